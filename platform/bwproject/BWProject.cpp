#include "bwproject/BWProject.h"

#include <algorithm>
#include <climits>
#include <cctype>

#include "bwproject/BWProjectResources.h"
#include "plinthar/HVArchitecture.h"
#include "plinthar/HVFileManager.h"
#include "plinthar/HVFormat.h"
#include "plinthar/HVNotificationCenter.h"
#include "plinthar/HVPath.h"
#include "plinthar/HVPropertyList.h"

HV_CLASS_DEFINE(BWProject, {"projectName", HVMethodOf(&BWProject::projectName)},
                {"projectDir", HVMethodOf(&BWProject::projectDir)},
                {"projectTypeName", HVMethodOf(&BWProject::projectTypeName)},
                {"touched", HVMethodOf(&BWProject::touched)},
                {"setTouched:", HVMethodOf(&BWProject::setTouched)},
                {"unparse", HVMethodOf(&BWProject::unparse)},
                {"expandProjectString:", HVMethodOf(&BWProject::expandProjectString)})

namespace {

const HVDictionary& keyTable() {
  static const HVDictionary table = [] {
    HVValue v = HVPropertyListFromString(BWProjectKeyTableText());
    return v.dictionary();
  }();
  return table;
}

const HVValue* keyInfo(const std::string& key) {
  const HVValue* keys = nullptr;
  auto it = keyTable().find("Keys");
  if (it != keyTable().end()) keys = it->second.find(key);
  return keys;
}

bool keyFlag(const std::string& key, const char* flag) {
  const HVValue* info = keyInfo(key);
  return info && info->get(flag).boolValue();
}

bool contains(const HVArray* list, const std::string& name) {
  if (!list) return false;
  return std::any_of(list->begin(), list->end(), [&](const HVValue& v) {
    const std::string* s = v.stringIf();
    return s && *s == name;
  });
}

bool removeFrom(HVArray* list, const std::string& name) {
  if (!list) return false;
  auto old = list->size();
  list->erase(std::remove_if(list->begin(), list->end(),
                             [&](const HVValue& v) { return v.stringIf() && *v.stringIf() == name; }),
              list->end());
  return list->size() != old;
}

// Characters that a shell or make would read as more than part of a name.
constexpr std::string_view kSpecial = " \t\"'`$&|;<>()[]{}*?!#%=\\:^,";

// "$(NAME)" sequences removed, for the keys whose paths may name variables;
// a malformed "$" stays and is refused by the caller.
std::string withoutVariables(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '$' && i + 1 < s.size() && s[i + 1] == '(') {
      std::size_t j = i + 2;
      while (j < s.size() && (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '_')) ++j;
      if (j < s.size() && s[j] == ')' && j > i + 2 && !std::isdigit(static_cast<unsigned char>(s[i + 2]))) {
        out += 'V';
        i = j;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

std::string problemWithCharacters(const std::string& name, std::string_view special, bool optionsAllowed = false) {
  if (!optionsAllowed && !name.empty() && name[0] == '-') return "it begins with '-', which a command reads as an option";
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7f) return "it holds a control character";
    if (special.find(static_cast<char>(c)) != std::string_view::npos)
      return HVFormat("it holds the character '%c', which a shell or make reads specially", c);
  }
  return "";
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

// --- Construction, reading and writing ----------------------------------

BWProject::BWProject(std::string projectDir, HVDictionary dictionary)
    : dir_(std::move(projectDir)), dict_(std::move(dictionary)) {}

BWProject::~BWProject() = default;

HVRef<BWProject> BWProject::parse(const std::string& path, std::string* error) {
  auto& fm = HVFileManager::defaultManager();
  std::string file = path;
  bool isDir = false;
  if (fm.fileExistsAtPath(file, &isDir) && isDir) file = HVPathByAppendingComponent(file, projectFileName());
  if (!HVIsAbsolutePath(file)) file = HVPathByAppendingComponent(fm.currentDirectoryPath(), file);
  file = HVStandardizingPath(file);
  HVFileError ferr;
  auto data = fm.contentsAtPath(file, &ferr);
  if (!data) {
    if (error) *error = HVFormat("Cannot read %@: %@", file, ferr.message);
    return {};
  }
  return parseString(std::string(data->bytes.begin(), data->bytes.end()), HVPathByDeletingLastComponent(file), error);
}

HVRef<BWProject> BWProject::parseString(const std::string& text, const std::string& projectDir, std::string* error) {
  std::string file = HVPathByAppendingComponent(projectDir, projectFileName());
  HVPropertyListError perr;
  std::optional<HVValue> v;
  try {
    v = HVPropertyListTryFromString(text, &perr);
  } catch (const std::exception& e) {  // the parser answers errors; this is only a guard
    perr.message = e.what();
  }
  if (!v) {
    if (error) *error = HVFormat("%@: line %d: %@", file, perr.line, perr.message);
    return {};
  }
  if (!v->isDictionary()) {
    if (error) *error = HVFormat("%@: the project description is not a dictionary", file);
    return {};
  }
  auto project = HVMake<BWProject>(HVStandardizingPath(projectDir), v->dictionary());
  if (!project->checkDictionary()) {
    if (error) {
      *error = project->errorMessage();
      // The values carry no positions: the line is where the refused entry
      // is first written, as the writer or a person would write it.
      const std::string& entry = project->errorEntry_;
      std::size_t at = entry.empty() ? std::string::npos : text.find(HVPropertyListQuotedString(entry));
      if (at == std::string::npos && !entry.empty()) at = text.find(entry);
      if (at != std::string::npos) {
        int line = 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
        std::string prefix = file + ": ";
        if (error->compare(0, prefix.size(), prefix) == 0) error->insert(prefix.size(), HVFormat("line %d: ", line));
      }
    }
    return {};
  }
  return project;
}

bool BWProject::fail(std::string message) {
  error_ = std::move(message);
  return false;
}

bool BWProject::checkDictionary() {
  std::string file = projectFilePath();
  auto refuse = [&](const std::string& what, const std::string& entry, const std::string& reason,
                    const std::string& where = "") {
    errorEntry_ = entry;
    if (where.empty()) return fail(HVFormat("%@: %@ \"%@\" is refused: %@", file, what, entry, reason));
    return fail(HVFormat("%@: %@ \"%@\" under %@ is refused: %@", file, what, entry, where, reason));
  };
  auto stringAttr = [&](const char* key, bool required) -> const std::string* {
    auto it = dict_.find(key);
    if (it == dict_.end()) {
      if (required) fail(HVFormat("%@: %@ is missing", file, key));
      return nullptr;
    }
    if (!it->second.isString()) {
      fail(HVFormat("%@: %@ is not a string", file, key));
      return nullptr;
    }
    return it->second.stringIf();
  };
  error_.clear();
  errorEntry_.clear();

  const std::string* name = stringAttr(BW_ProjectName_ProjectAttribute, true);
  if (!name) return false;
  if (auto p = problemWithProjectName(*name); !p.empty()) return refuse("the project name", *name, p);
  if (!stringAttr(BW_ProjectType_ProjectAttribute, true)) return false;
  if (dict_.count(BW_Language_ProjectAttribute)) {
    const std::string* lang = stringAttr(BW_Language_ProjectAttribute, false);
    if (!lang) return false;
    if (auto p = problemWithProjectName(*lang); !p.empty()) return refuse("the language", *lang, p);
  }

  auto checkList = [&](const HVValue& list, const std::string& key, const std::string& what,
                       auto&& problem) -> bool {
    if (!list.isArray()) return fail(HVFormat("%@: %@ is not a list", file, key));
    for (const HVValue& e : list.array()) {
      if (!e.isString()) return fail(HVFormat("%@: an entry of %@ is not a string", file, key));
      if (auto p = problem(e.string()); !p.empty()) return refuse(what, e.string(), p, key);
    }
    return true;
  };

  if (auto it = dict_.find(BW_FilesTable_ProjectAttribute); it != dict_.end()) {
    if (!it->second.isDictionary()) return fail(HVFormat("%@: FILESTABLE is not a dictionary", file));
    for (const auto& entry : it->second.dictionary()) {
      const std::string& key = entry.first;
      const HVValue& list = entry.second;
      bool sub = keyIsSubprojOrBundle(key);
      auto problem = [&](const std::string& n) { return sub ? problemWithProjectName(n) : problemWithFileName(n, key); };
      if (!checkList(list, key, sub ? "the subproject" : "the file name", problem)) return false;
    }
  }
  if (auto it = dict_.find(BW_LocalizableFiles_ProjectAttribute); it != dict_.end())
    if (!checkList(it->second, BW_LocalizableFiles_ProjectAttribute, "the file name",
                   [](const std::string& n) { return problemWithFileName(n, ""); }))
      return false;
  // The build tool of every system is run by the build panel's command line.
  for (const auto& [key, value] : dict_) {
    if (key.size() < 10 || key.compare(key.size() - 10, 10, "_BUILDTOOL") != 0) continue;
    if (!value.isString()) return fail(HVFormat("%@: %@ is not a string", file, key));
    if (value.string().empty()) continue;
    if (auto p = problemWithCommandWord(value.string()); !p.empty()) return refuse("the build tool", value.string(), p, key);
  }
  if (auto it = dict_.find(BW_Targets_ProjectAttribute); it != dict_.end())
    if (!checkList(it->second, BW_Targets_ProjectAttribute, "the target",
                   [](const std::string& n) { return problemWithProjectName(n); }))
      return false;
  return true;
}

std::string BWProject::projectFilePath() const { return HVPathByAppendingComponent(dir_, projectFileName()); }

std::string BWProject::canonicalFile() const { return HVResolvingSymlinksInPath(projectFilePath()); }

std::string BWProject::unparsedText() const { return HVPropertyListToString(HVValue(dict_)) + "\n"; }

bool BWProject::unparse() {
  if (!checkDictionary()) return false;
  HVFileError err;
  if (!HVFileManager::defaultManager().writeAtomically(projectFilePath(), unparsedText(), std::nullopt, &err))
    return fail(HVFormat("Cannot write %@: %@", projectFilePath(), err.message));
  return true;
}

HVRef<BWProject> BWProject::copy() const {
  auto c = HVMake<BWProject>(dir_, dict_);
  c->touched_ = touched_;
  c->rootDir_ = rootProjectDir();
  for (const auto& [name, sub] : subprojects_) {
    auto sc = sub->copy();
    sc->rootDir_.clear();
    c->adoptSubproject(name, sc);
  }
  return c;
}

void BWProject::adoptSubproject(const std::string& name, HVRef<BWProject> sub) {
  sub->super_ = HVWeak<BWProject>(this);
  subprojects_[name] = std::move(sub);
}

HVValue BWProject::encode() const {
  HVDictionary subs;
  for (const auto& [name, sub] : subprojects_) subs[name] = sub->encode();
  return HVValue::makeDictionary({{"projectDir", dir_},
                                  {"dictionary", dict_},
                                  {"touched", touched_},
                                  {"rootProjectDir", rootProjectDir()},
                                  {"subprojects", subs}});
}

HVRef<BWProject> BWProject::decode(const HVValue& value, std::string* error) {
  const HVValue* dir = value.find("projectDir");
  const HVValue* dict = value.find("dictionary");
  if (!dir || !dir->isString() || !dict || !dict->isDictionary() || !HVIsAbsolutePath(dir->string())) {
    if (error) *error = "The encoded project lacks its directory or description";
    return {};
  }
  auto p = HVMake<BWProject>(dir->string(), dict->dictionary());
  if (!p->checkDictionary()) {
    if (error) *error = p->errorMessage();
    return {};
  }
  p->touched_ = static_cast<int>(value.get("touched").integerValue());
  p->rootDir_ = value.get("rootProjectDir").stringValue();
  if (const HVValue* subs = value.find("subprojects"); subs && subs->isDictionary()) {
    for (const auto& [name, enc] : subs->dictionary()) {
      if (!problemWithProjectName(name).empty()) continue;
      auto sub = decode(enc, error);
      if (!sub) return {};
      sub->rootDir_.clear();
      p->adoptSubproject(name, sub);
    }
  }
  return p;
}

bool BWProject::isEqual(const BWProject* other) const {
  return other && other->isKindOfClass(hvClass()) && other->dir_ == dir_;
}

// --- Class tables ---------------------------------------------------------

std::vector<std::string> BWProject::projectTypeList() { return BWProjectType::allTypeNames(); }

std::vector<std::string> BWProject::subProjectTypeList() {
  std::vector<std::string> all = BWProjectType::allTypeNames(), out;
  for (const auto& n : all) {
    bool listed = false;
    for (const auto& t : all)
      for (const auto& s : BWProjectType::projectTypeNamed(t)->allowableSubprojectTypes()) listed |= s == n;
    if (listed) out.push_back(n);
  }
  return out;
}

#define BW_TYPE_LIST(fn, member)                                     \
  std::vector<std::string> BWProject::fn(const std::string& typeName) { \
    auto t = BWProjectType::projectTypeNamed(typeName);               \
    return t ? t->member() : std::vector<std::string>();              \
  }
BW_TYPE_LIST(subProjectTypesForProjectType, allowableSubprojectTypes)
BW_TYPE_LIST(getKeysFor, keys)
BW_TYPE_LIST(getSourceKeysFor, sourceKeys)
BW_TYPE_LIST(getSubprojKeysFor, subprojectKeys)
BW_TYPE_LIST(getPublicKeysFor, publicKeys)
BW_TYPE_LIST(getResourceKeysFor, resourceKeys)
BW_TYPE_LIST(getOtherKeysFor, otherKeys)
#undef BW_TYPE_LIST

std::vector<std::string> BWProject::subkeyListForKey(const std::string& key) {
  const HVValue* info = keyInfo(key);
  return info ? BWStringsOf(info->get("Subkeys")) : std::vector<std::string>();
}

std::vector<std::string> BWProject::extensionListForKey(const std::string& key) {
  const HVValue* info = keyInfo(key);
  return info ? BWStringsOf(info->get("Extensions")) : std::vector<std::string>();
}

HVDictionary BWProject::infoTableFor(const std::string& typeName) {
  auto t = BWProjectType::projectTypeNamed(typeName);
  return t ? t->infoTable() : HVDictionary();
}

bool BWProject::keyIsSubprojOrBundle(const std::string& key) { return keyFlag(key, "IsSubprojOrBundle"); }

std::vector<std::string> BWProject::OSList() { return {"halvane", "winnt", "solaris", "hpux", "linux"}; }

int BWProject::OSTypeNamed(const std::string& name) {
  auto l = OSList();
  auto it = std::find(l.begin(), l.end(), name);
  return it == l.end() ? -1 : static_cast<int>(it - l.begin());
}

std::vector<std::string> BWProject::OSIconTypesList() { return {"png tiff", "ico", "", "", "png xpm"}; }

std::string BWProject::prefixString(const std::string& setting, int osType) {
  auto l = OSList();
  if (osType < 0 || osType >= static_cast<int>(l.size())) return "";
  return upper(l[osType]) + "_" + setting;
}

std::vector<std::string> BWProject::archList() {
  // One name per CPU type: the table lists each family before its models.
  std::vector<std::string> out;
  std::vector<std::int32_t> seen;
  for (const HVArchInfo& a : HVArchInfo::all()) {
    if (std::find(seen.begin(), seen.end(), a.cputype) != seen.end()) continue;
    seen.push_back(a.cputype);
    out.push_back(a.name);
  }
  return out;
}

std::vector<std::string> BWProject::systemExtensions() {
  auto it = keyTable().find("SystemExtensions");
  return it == keyTable().end() ? std::vector<std::string>() : BWStringsOf(it->second);
}

std::string BWProject::problemWithFileName(const std::string& name, const std::string& key) {
  if (name.empty()) return "the name is empty";
  bool variables = keyFlag(key, "AllowsVariables");
  std::string checked = variables ? withoutVariables(name) : name;
  if (auto p = problemWithCharacters(checked, kSpecial); !p.empty()) return p;
  bool slash = name.find('/') != std::string::npos;
  if (slash && !keyFlag(key, "AllowsSubpaths")) return "it names a path (\"/\") where a plain file name belongs";
  if (HVIsAbsolutePath(name) && !keyFlag(key, "AllowsAbsolute")) return "it is an absolute path";
  for (const auto& c : HVPathComponents(name)) {
    if (c == "..") return "it climbs out of the project directory (\"..\")";
    if (c.size() > NAME_MAX) return HVFormat("it is longer than a file name may be (%d bytes)", NAME_MAX);
  }
  if (name == ".") return "it names the project directory itself";
  return "";
}

std::string BWProject::problemWithProjectName(const std::string& name) {
  if (name.empty()) return "the name is empty";
  if (auto p = problemWithCharacters(name, kSpecial); !p.empty()) return p;
  if (name.find('/') != std::string::npos) return "it names a path (\"/\") where a plain name belongs";
  if (name == "." || name == "..") return "it names a directory itself";
  if (name.size() > NAME_MAX) return HVFormat("it is longer than a file name may be (%d bytes)", NAME_MAX);
  return "";
}

std::string BWProject::problemWithCommandWord(const std::string& word) {
  if (word.empty()) return "the word is empty";
  return problemWithCharacters(withoutVariables(word), " \t\"'`$&|;<>()[]{}*?!#\\^", true);
}

// --- Attributes -----------------------------------------------------------

void BWProject::changed(int kind, const std::string& key) {
  touched_ |= kind;
  HVNotificationCenter::defaultCenter()->post(BWProjectDidChangeNotification, HVValue(static_cast<HVObject*>(this)),
                                              HVDictionary{{"touched", kind}, {"key", key}});
}

HVValue BWProject::objectForKey(const std::string& key) const {
  auto it = dict_.find(key);
  return it == dict_.end() ? HVValue() : it->second;
}

static int kindForAttribute(const std::string& key) {
  if (key == BW_Targets_ProjectAttribute) return BWTouchedAttributes | BWTouchedBuildTargets;
  if (key == BW_ProjectType_ProjectAttribute) return BWTouchedType | BWTouchedBuildTargets;
  if (key == BW_ProjectName_ProjectAttribute) return BWTouchedName;
  if (key == BW_FilesTable_ProjectAttribute) return BWTouchedFiles;
  return BWTouchedAttributes;
}

void BWProject::setObject(const HVValue& value, const std::string& key) {
  if (value.isNone()) return removeObjectForKey(key);
  dict_[key] = value;
  changed(kindForAttribute(key), key);
}

void BWProject::removeObjectForKey(const std::string& key) {
  if (dict_.erase(key)) changed(kindForAttribute(key), key);
}

bool BWProject::projectHasAttribute(const std::string& attribute) const {
  auto t = projectType();
  return t && t->projectHasAttribute(attribute);
}

std::string BWProject::projectName() const {
  auto it = dict_.find(BW_ProjectName_ProjectAttribute);
  return it != dict_.end() && it->second.isString() ? it->second.string() : HVLastPathComponent(dir_);
}

bool BWProject::setProjectName(const std::string& name) {
  if (auto p = problemWithProjectName(name); !p.empty())
    return fail(HVFormat("The project name \"%@\" is refused: %@", name, p));
  setObject(name, BW_ProjectName_ProjectAttribute);
  return true;
}

HVRef<BWProjectType> BWProject::projectType() const { return BWProjectType::projectTypeNamed(projectTypeName()); }

std::string BWProject::projectTypeName() const { return objectForKey(BW_ProjectType_ProjectAttribute).stringValue(); }

bool BWProject::setProjectType(const std::string& typeName) {
  if (!BWProjectType::projectTypeNamed(typeName)) return fail(HVFormat("Unknown project type \"%@\"", typeName));
  setObject(typeName, BW_ProjectType_ProjectAttribute);
  return true;
}

std::string BWProject::languageName() const {
  std::string l = objectForKey(BW_Language_ProjectAttribute).stringValue();
  return l.empty() ? "English" : l;
}

void BWProject::setLanguageName(const std::string& name) {
  if (problemWithProjectName(name).empty()) setObject(name, BW_Language_ProjectAttribute);
}

std::string BWProject::languageDir() const {
  return HVPathByAppendingComponent(dir_, HVPathByAppendingExtension(languageName(), "lproj"));
}

std::string BWProject::buildDir() const {
  const BWProject* root = rootProject();
  std::string base = rootProjectDir();
  std::string d = root->perOSString("BUILDDIR", halvaneOSType());
  if (d.empty()) return base;
  return HVStandardizingPath(HVIsAbsolutePath(d) ? d : HVPathByAppendingComponent(base, d));
}

void BWProject::setBuildDir(const std::string& dir) { rootProject()->setPerOSString("BUILDDIR", halvaneOSType(), dir); }

std::string BWProject::principalClass() const { return objectForKey(BW_PrincipalClass_ProjectAttribute).stringValue(); }

void BWProject::setPrincipalClass(const std::string& name) { setObject(name, BW_PrincipalClass_ProjectAttribute); }

std::string BWProject::bundleExtension() const {
  std::string e = objectForKey(BW_BundleExtension_ProjectAttribute).stringValue();
  if (!e.empty()) return e;
  auto t = projectType();
  return t ? t->defaultBundleExtension() : std::string();
}

void BWProject::setBundleExtension(const std::string& extension) {
  setObject(extension, BW_BundleExtension_ProjectAttribute);
}

void BWProject::setApplicationClass(const std::string& name) { setObject(name, BW_ApplicationClass_ProjectAttribute); }

void BWProject::renameProject(const std::string& newProjectFile) {
  std::string file = newProjectFile;
  if (HVLastPathComponent(file) != projectFileName()) file = HVPathByAppendingComponent(file, projectFileName());
  std::string oldName = HVLastPathComponent(dir_);
  dir_ = HVStandardizingPath(HVPathByDeletingLastComponent(file));
  if (BWProject* up = super_.get()) {
    auto it = up->subprojects_.find(oldName);
    if (it != up->subprojects_.end() && it->second.get() == this) {
      HVRef<BWProject> self = it->second;
      up->subprojects_.erase(it);
      up->subprojects_[HVLastPathComponent(dir_)] = self;
    }
  }
  changed(BWTouchedName, BW_ProjectName_ProjectAttribute);
}

// --- Files ------------------------------------------------------------------

HVDictionary& BWProject::filesTable(bool create) {
  HVValue& t = dict_[BW_FilesTable_ProjectAttribute];
  if (!t.isDictionary()) t = HVValue(HVDictionary());
  (void)create;
  return t.dictionary();
}

const HVDictionary* BWProject::filesTable() const {
  auto it = dict_.find(BW_FilesTable_ProjectAttribute);
  return it == dict_.end() ? nullptr : it->second.dictionaryIf();
}

HVArray* BWProject::fileListForKey(const std::string& key) { return fileListForKey(key, false); }

const HVArray* BWProject::fileListForKey(const std::string& key) const {
  const HVDictionary* t = filesTable();
  if (!t) return nullptr;
  auto it = t->find(key);
  return it == t->end() ? nullptr : it->second.arrayIf();
}

HVArray* BWProject::fileListForKey(const std::string& key, bool create) {
  if (!create) return const_cast<HVArray*>(static_cast<const BWProject*>(this)->fileListForKey(key));
  HVValue& list = filesTable(true)[key];
  if (!list.isArray()) list = HVValue(HVArray());
  return &list.array();
}

std::vector<std::string> BWProject::filesForKey(const std::string& key) const {
  const HVArray* l = fileListForKey(key);
  return l ? BWStringsOf(HVValue(*l)) : std::vector<std::string>();
}

bool BWProject::addFile(const std::string& name, const std::string& key) {
  std::string p = keyIsSubprojOrBundle(key) ? problemWithProjectName(name) : problemWithFileName(name, key);
  if (!p.empty()) return fail(HVFormat("%@: the file name \"%@\" under %@ is refused: %@", projectFilePath(), name, key, p));
  HVArray* list = fileListForKey(key, true);
  if (!contains(list, name)) {
    list->push_back(name);
    changed(BWTouchedFiles, key);
  }
  return true;
}

bool BWProject::addFileToFront(const std::string& name, const std::string& key) {
  std::string p = keyIsSubprojOrBundle(key) ? problemWithProjectName(name) : problemWithFileName(name, key);
  if (!p.empty()) return fail(HVFormat("%@: the file name \"%@\" under %@ is refused: %@", projectFilePath(), name, key, p));
  HVArray* list = fileListForKey(key, true);
  removeFrom(list, name);
  list->insert(list->begin(), HVValue(name));
  changed(BWTouchedFiles, key);
  return true;
}

bool BWProject::removeFile(const std::string& name, const std::string& key) {
  if (!removeFrom(fileListForKey(key), name)) return false;
  if (keyIsSubprojOrBundle(key)) subprojects_.erase(name);
  changed(BWTouchedFiles, key);
  return true;
}

std::optional<std::string> BWProject::keyForFile(const std::string& name) const {
  const HVDictionary* t = filesTable();
  if (!t) return std::nullopt;
  // The type's own keys first, in its order, so that a header listed both
  // as a header and as public answers the header key.
  auto type = projectType();
  if (type)
    for (const auto& k : type->keys())
      if (contains(fileListForKey(k), name)) return k;
  for (const auto& [k, list] : *t)
    if (contains(list.arrayIf(), name)) return k;
  return std::nullopt;
}

HVArray* BWProject::localizableList(bool create) {
  auto it = dict_.find(BW_LocalizableFiles_ProjectAttribute);
  if (it != dict_.end() && it->second.isArray()) return &it->second.array();
  if (!create) return nullptr;
  dict_[BW_LocalizableFiles_ProjectAttribute] = HVArray();
  return &dict_[BW_LocalizableFiles_ProjectAttribute].array();
}

bool BWProject::isLocalizable(const std::string& name) const {
  auto it = dict_.find(BW_LocalizableFiles_ProjectAttribute);
  return it != dict_.end() && contains(it->second.arrayIf(), name);
}

bool BWProject::isPublic(const std::string& name) const { return contains(fileListForKey(BW_PublicHeadersKey), name); }

void BWProject::makeFileLocalizable(const std::string& name, bool localizable) {
  if (localizable == isLocalizable(name)) return;
  if (localizable) {
    if (!problemWithFileName(name, "").empty()) return;
    localizableList(true)->push_back(name);
  } else {
    removeFrom(localizableList(false), name);
  }
  changed(BWTouchedFileAttributes, BW_LocalizableFiles_ProjectAttribute);
}

void BWProject::makeFilePublic(const std::string& name, bool makePublic) {
  if (makePublic == isPublic(name)) return;
  if (makePublic) {
    if (!problemWithFileName(name, BW_PublicHeadersKey).empty()) return;
    fileListForKey(BW_PublicHeadersKey, true)->push_back(name);
  } else {
    removeFrom(fileListForKey(BW_PublicHeadersKey), name);
  }
  changed(BWTouchedFileAttributes, BW_PublicHeadersKey);
}

// --- Tree -------------------------------------------------------------------

BWProject* BWProject::rootProject() {
  BWProject* p = this;
  while (BWProject* up = p->super_.get()) p = up;
  return p;
}

const BWProject* BWProject::rootProject() const { return const_cast<BWProject*>(this)->rootProject(); }

std::string BWProject::rootProjectDir() const {
  const BWProject* root = rootProject();
  return root->rootDir_.empty() ? root->dir_ : root->rootDir_;
}

std::vector<HVRef<BWProject>> BWProject::subprojects() const {
  std::vector<HVRef<BWProject>> out;
  for (const char* key : {BW_SubprojectsKey, BW_BundlesKey})
    for (const auto& n : filesForKey(key)) {
      auto it = subprojects_.find(n);
      if (it != subprojects_.end()) out.push_back(it->second);
    }
  return out;
}

HVRef<BWProject> BWProject::parseSubproject(const std::string& name) {
  if (auto it = subprojects_.find(name); it != subprojects_.end()) return it->second;
  bool listed = false;
  for (const char* key : {BW_SubprojectsKey, BW_BundlesKey}) listed |= contains(fileListForKey(key), name);
  if (!listed) {
    fail(HVFormat("%@: \"%@\" is not a subproject", projectFilePath(), name));
    return {};
  }
  if (auto p = problemWithProjectName(name); !p.empty()) {
    fail(HVFormat("%@: the subproject \"%@\" is refused: %@", projectFilePath(), name, p));
    return {};
  }
  // A subproject that is a link back to this project or one above it
  // would be read again and again, each time one level deeper.
  const std::string subDir = HVResolvingSymlinksInPath(HVPathByAppendingComponent(dir_, name));
  for (const BWProject* p = this; p; p = p->super_.get()) {
    if (HVResolvingSymlinksInPath(p->dir_) == subDir) {
      fail(HVFormat("%@: the subproject \"%@\" leads back to the project in %@", projectFilePath(), name, p->dir_));
      return {};
    }
  }
  std::string err;
  auto sub = parse(HVPathByAppendingComponent(HVPathByAppendingComponent(dir_, name), projectFileName()), &err);
  if (!sub) {
    fail(err);
    return {};
  }
  adoptSubproject(name, sub);
  return sub;
}

std::vector<HVRef<BWProject>> BWProject::parseSubprojects() {
  std::vector<HVRef<BWProject>> out;
  for (const char* key : {BW_SubprojectsKey, BW_BundlesKey})
    for (const auto& n : filesForKey(key))
      if (auto sub = parseSubproject(n)) out.push_back(sub);
  return out;
}

BWProject* BWProject::nonAggregateRootProject() {
  BWProject* p = this;
  while (BWProject* up = p->super_.get()) {
    auto t = up->projectType();
    if (t && t->isAggregate()) break;
    p = up;
  }
  return p;
}

// --- Per system ---------------------------------------------------------------

std::string BWProject::perOSString(const char* setting, int os) const {
  std::string key = prefixString(setting, os);
  return key.empty() ? std::string() : objectForKey(key).stringValue();
}

void BWProject::setPerOSString(const char* setting, int os, const std::string& value) {
  std::string key = prefixString(setting, os);
  if (key.empty()) return;
  if (value.empty())
    removeObjectForKey(key);
  else
    setObject(value, key);
}

std::string BWProject::mainGxfFileForOSType(int os) const { return perOSString("MAINGXF", os); }
void BWProject::setMainGxfFile(const std::string& file, int os) { setPerOSString("MAINGXF", os, file); }
std::string BWProject::appIconFileForOSType(int os) const { return perOSString("APPICON", os); }
void BWProject::setAppIconFile(const std::string& file, int os) { setPerOSString("APPICON", os, file); }
std::string BWProject::appHelpFileForOSType(int os) const { return perOSString("HELPFILE", os); }
void BWProject::setAppHelpFile(const std::string& file, int os) { setPerOSString("HELPFILE", os, file); }

HVArray& BWProject::docExtensionsForOSType(int os) {
  std::string key = prefixString("DOCEXTENSIONS", os);
  if (key.empty()) key = "DOCEXTENSIONS";
  HVValue& v = dict_[key];
  if (!v.isArray()) v = HVValue(HVArray());
  return v.array();
}

// --- Variables ------------------------------------------------------------------

std::map<std::string, std::string> BWProject::variables() const {
  std::map<std::string, std::string> vars;
  for (const auto& [k, v] : dict_)
    if (v.isString()) vars[k] = v.string();
  vars["PROJECT_NAME"] = projectName();
  vars["PROJECT_DIR"] = dir_;
  vars["PROJECT_TYPE"] = projectTypeName();
  vars["LANGUAGE"] = languageName();
  vars["BUILD_DIR"] = buildDir();
  vars["ROOT_PROJECT_DIR"] = rootProjectDir();
  return vars;
}

std::string BWProject::expandProjectString(const std::string& text) const {
  if (text.find('$') == std::string::npos) return text;
  auto vars = variables();
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '$' && i + 1 < text.size() && (text[i + 1] == '(' || text[i + 1] == '{')) {
      char close = text[i + 1] == '(' ? ')' : '}';
      std::size_t end = text.find(close, i + 2);
      if (end != std::string::npos) {
        auto it = vars.find(text.substr(i + 2, end - i - 2));
        if (it != vars.end()) {
          out += it->second;
          i = end;
          continue;
        }
      }
    }
    out += text[i];
  }
  return out;
}

std::string BWProject::description() const {
  return HVFormat("<BWProject %@ (%@) %@>", projectName(), projectTypeName(), dir_);
}
