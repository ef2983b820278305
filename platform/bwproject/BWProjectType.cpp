/*
 * Turns the built-in type tables into one shared object per project kind and answers questions
 * about a kind from its table. The first lookup by name or request for a name list builds the
 * registry, which later calls only read. The getters go through three small helpers, list, flag
 * and text, so a missing table entry reads as empty or false and not as an error. Making a new
 * project is the one step that touches the disk: it builds a description from the same table and
 * lets BWProject check and write it.
 */
#include "bwproject/BWProjectType.h"

#include <algorithm>
#include <map>
#include <memory>

#include "bwproject/BWProject.h"
#include "bwproject/BWProjectResources.h"
#include "plinthar/HVException.h"
#include "plinthar/HVFileManager.h"
#include "plinthar/HVFormat.h"
#include "plinthar/HVPath.h"
#include "plinthar/HVPropertyList.h"

HV_CLASS_DEFINE(BWProjectType, {"projectTypeName", HVMethodOf(&BWProjectType::projectTypeName)},
                {"isAggregate", HVMethodOf(&BWProjectType::isAggregate)},
                {"inspectorClassName", HVMethodOf(&BWProjectType::inspectorClassName)},
                {"maintainsFile:", HVMethodOf(&BWProjectType::maintainsFile)})

namespace {

// Both members hold the same names: the map finds a type, the vector keeps the order in which
// names are shown.
struct TypeRegistry {
  std::vector<std::string> order;
  std::map<std::string, HVRef<BWProjectType>> types;
};

// The tables are data built into the library; a table that does not parse
// is a build fault, so it stops the program at once rather than leaving a
// type silently missing.
const TypeRegistry& registry() {
  // C++ runs this initialiser once, at the first call, and threads that arrive meanwhile wait for
  // it. Nothing changes the registry afterwards.
  static const TypeRegistry reg = [] {
    TypeRegistry r;
    for (const auto& [file, text] : BWProjectTypeTableTexts()) {
      HVValue v = HVPropertyListFromString(text);
      auto type = HVMake<BWProjectType>(v.dictionary());
      // The key is the table's own TypeName, not its file name. Of two tables with the same
      // TypeName, the later one replaces the earlier.
      r.types[type->projectTypeName()] = type;
    }
    // A fixed order for menus: the common kinds first.
    for (const char* n : {"Application", "Tool", "Library", "Loadable Bundle", "Palette", "Aggregate", "Subproject"})
      if (r.types.count(n)) r.order.push_back(n);
    // Types not named above follow in alphabetical order, since the map is sorted, so a new table
    // gets its place in the lists without a change here.
    for (const auto& [n, t] : r.types)
      if (std::find(r.order.begin(), r.order.end(), n) == r.order.end()) r.order.push_back(n);
    return r;
  }();
  return reg;
}

}  // namespace

// Keeps order and duplicates. A value that is not an array gives an empty vector.
std::vector<std::string> BWStringsOf(const HVValue& array) {
  std::vector<std::string> out;
  if (const HVArray* a = array.arrayIf())
    for (const HVValue& v : *a)
      if (const std::string* s = v.stringIf()) out.push_back(*s);
  return out;
}

// A table without TypeName leaves the name empty.
BWProjectType::BWProjectType(HVDictionary table) : table_(std::move(table)) {
  auto it = table_.find("TypeName");
  if (it != table_.end()) name_ = it->second.stringValue();
}

HVRef<BWProjectType> BWProjectType::projectTypeNamed(const std::string& name) {
  const auto& reg = registry();
  auto it = reg.types.find(name);
  return it == reg.types.end() ? HVRef<BWProjectType>() : it->second;
}

std::vector<std::string> BWProjectType::allTypeNames() { return registry().order; }

std::vector<std::string> BWProjectType::rootProjectTypeNames() {
  std::vector<std::string> out;
  // The result needs no null test, because order only ever receives names that are in the map.
  for (const auto& n : registry().order)
    if (projectTypeNamed(n)->isRootType()) out.push_back(n);
  return out;
}

std::vector<std::string> BWProjectType::list(const char* key) const {
  auto it = table_.find(key);
  return it == table_.end() ? std::vector<std::string>() : BWStringsOf(it->second);
}

bool BWProjectType::flag(const char* key) const {
  auto it = table_.find(key);
  return it != table_.end() && it->second.boolValue();
}

std::string BWProjectType::text(const char* key) const {
  auto it = table_.find(key);
  return it == table_.end() ? std::string() : it->second.stringValue();
}

std::string BWProjectType::productKind() const { return text("Product"); }

bool BWProjectType::maintainsFile(const std::string& file) const {
  for (const auto& f : list("MaintainedFiles"))
    if (f == file) return true;
  return false;
}

std::string BWProjectType::inspectorClassName() const { return text("InspectorClassName"); }
std::vector<std::string> BWProjectType::allowableSubprojectTypes() const { return list("AllowableSubprojectTypes"); }
std::vector<std::string> BWProjectType::buildTargets() const { return list("BuildTargets"); }
std::vector<std::string> BWProjectType::resourceKeys() const { return list("ResourceKeys"); }
bool BWProjectType::isAggregate() const { return flag("Aggregate"); }
bool BWProjectType::isRootType() const { return flag("RootType"); }
std::string BWProjectType::defaultExtensionForProjectDir() const { return text("DefaultExtension"); }
std::string BWProjectType::defaultBundleExtension() const { return text("BundleExtension"); }

// Tells whether the type's table lists the attribute, not whether a given project has set it.
bool BWProjectType::projectHasAttribute(const std::string& attribute) const {
  for (const auto& a : list("Attributes"))
    if (a == attribute) return true;
  return false;
}

std::vector<std::string> BWProjectType::keys() const { return list("Keys"); }
std::vector<std::string> BWProjectType::sourceKeys() const { return list("SourceKeys"); }
std::vector<std::string> BWProjectType::subprojectKeys() const { return list("SubprojectKeys"); }
std::vector<std::string> BWProjectType::publicKeys() const { return list("PublicKeys"); }
std::vector<std::string> BWProjectType::otherKeys() const { return list("OtherKeys"); }

// All three entries are present in the result: one the table lacks becomes an empty array, so
// callers need not test for it.
HVDictionary BWProjectType::infoTable() const {
  HVDictionary info;
  for (const char* k : {"Localizable_Keys", "Public_Keys", "Default_Localizable_Keys"}) {
    auto it = table_.find(k);
    info[k] = it == table_.end() ? HVValue(HVArray()) : it->second;
  }
  return info;
}

HVRef<BWProject> BWProjectType::instantiateProjectNamed(const std::string& name, const std::string& dir,
                                                        bool appendProjectExtension) const {
  // The name is checked before it becomes part of a path, so a refused name leaves the disk
  // untouched.
  std::string problem = BWProject::problemWithProjectName(name);
  if (!problem.empty())
    throw HVException("BWProjectException", HVFormat("Cannot make the project %@: %@", name, problem));
  std::string base = name;
  std::string ext = defaultExtensionForProjectDir();
  // With a default extension of "proj", "Draw" becomes "Draw.proj", while "Draw.proj" stays as it
  // is and does not get the extension twice.
  if (appendProjectExtension && !ext.empty() && HVPathExtension(base) != ext) base = HVPathByAppendingExtension(base, ext);
  std::string projectDir = HVStandardizingPath(HVPathByAppendingComponent(dir, base));
  auto& fm = HVFileManager::defaultManager();
  HVFileError err;
  if (!fm.createDirectoryAtPath(projectDir, true, 0777, &err))
    throw HVException("BWProjectException", HVFormat("Cannot make the directory %@: %@", projectDir, err.message));
  std::string file = HVPathByAppendingComponent(projectDir, BWProject::projectFileName());
  // This test must come before unparse, which would replace an existing description.
  if (fm.fileExistsAtPath(file))
    throw HVException("BWProjectException", HVFormat("%@ already exists", file));

  HVDictionary d;
  // Taken from name, not base, and without its extension: "Draw.proj" gives the project name
  // "Draw", whatever the directory is called.
  d[BW_ProjectName_ProjectAttribute] = HVPathByDeletingExtension(name);
  d[BW_ProjectType_ProjectAttribute] = name_;
  d[BW_ProjectVersion_ProjectAttribute] = "1";
  d[BW_Language_ProjectAttribute] = "English";
  HVDictionary files;
  // Every key of the type starts with an empty list, so the file lists exist before the first file
  // is added.
  for (const auto& k : keys()) files[k] = HVArray();
  d[BW_FilesTable_ProjectAttribute] = files;
  int os = BWProject::halvaneOSType();
  d[BWProject::prefixString("BUILDTOOL", os)] = "make";
  // The products of an aggregate's members are named like their
  // directories; they need a directory of their own.
  if (isAggregate()) d[BWProject::prefixString("BUILDDIR", os)] = "build";
  // The constructor does not check the description; unparse below does. The object is needed first
  // because languageDir is worked out from its directory and the LANGUAGE entry set above.
  auto project = HVMake<BWProject>(projectDir, d);
  // Localizable resources live in the language directory.
  if (!resourceKeys().empty() && !fm.createDirectoryAtPath(project->languageDir(), true, 0777, &err))
    throw HVException("BWProjectException", HVFormat("Cannot make the directory %@: %@", project->languageDir(), err.message));
  if (!project->unparse()) throw HVException("BWProjectException", project->errorMessage());
  return project;
}

std::string BWProjectType::description() const { return HVFormat("<BWProjectType %@>", name_); }
