/*
 * Converts between stored launch records and the settings of one run. Lists read with
 * unarchiveExecs can be combined in two ways: mergeExecs replaces whole records by name, while
 * patchAdditionalInfo copies just the user's keys into fresh records. For a run, resolve takes one
 * record and one argument row, splits the row with factorizeArgs and keeps the variables and
 * library paths that are switched on. The functions share no mutable state; the record name is the
 * link between lists.
 */
#include "buildrun/LaunchStore.h"

#include "plinthar/HVLog.h"

namespace BWLaunchStore {

namespace {

std::string nameOf(const HVValue& record) {
  const HVValue* n = record.find("name");
  return n && n->isString() ? n->string() : std::string();
}

// The keys a user edits. patchAdditionalInfo carries them over and mergeExecs fills them in;
// "psrcDirs" is left out, so it comes from the fresh record.
const char* kUserKeys[] = {"asrcDirs", "args", "env", "dllPaths"};

}  // namespace

HVArray unarchiveExecs(const HVValue& stored, const std::string& key) {
  HVArray out;
  if (stored.isNone()) return out;
  const HVArray* list = stored.arrayIf();
  if (!list) {
    HVLog("Launcher: ignoring the stored %s: it is not a list of executables", key);
    return out;
  }
  for (const HVValue& r : *list) {
    if (!r.isDictionary()) {
      HVLog("Launcher: ignoring an entry of the stored %s that is not an executable record", key);
      continue;
    }
    HVValue copy = r;
    if (!copy.find("dllPaths")) copy.dictionary()["dllPaths"] = HVValue(HVArray{});
    out.push_back(std::move(copy));
  }
  return out;
}

HVArray mergeExecs(const HVArray& stored, const HVArray& given) {
  HVArray out = stored;
  for (const HVValue& g : given) {
    std::string name = nameOf(g);
    bool replaced = false;
    // The search covers records appended earlier in this call too, so of two given records with
    // one name the later wins. The whole record is replaced, the user's keys included.
    for (HVValue& s : out)
      if (nameOf(s) == name) {
        s = g;
        replaced = true;
        break;
      }
    if (replaced) continue;
    HVValue added = g;
    if (added.isDictionary())
      for (const char* k : kUserKeys)
        if (!added.find(k)) added.dictionary()[k] = HVValue(HVArray{});
    out.push_back(std::move(added));
  }
  return out;
}

// A key the stored record lacks leaves the fresh value as it is. Name and paths are not touched.
void patchAdditionalInfo(HVArray& fresh, const HVArray& stored) {
  for (const HVValue& s : stored)
    for (HVValue& f : fresh)
      if (f.isDictionary() && nameOf(f) == nameOf(s))
        for (const char* k : kUserKeys)
          if (const HVValue* v = s.find(k)) f.dictionary()[k] = *v;
}

bool readOlderSettings(const HVValue& stored, int* executableRow, int* argumentsRow) {
  if (!stored.isDictionary()) return false;
  // The defaults keep numbers as their text.
  auto row = [](const HVValue* v, int* out) {
    if (!v) return false;
    if (v->isNumber()) {
      *out = v->intValue();
      return true;
    }
    if (!v->isString() || v->string().empty()) return false;
    const std::string& t = v->string();
    std::size_t i = t[0] == '-' ? 1 : 0;
    // At most nine characters, so the largest value is 999999999, which fits an int and keeps
    // std::stoi from throwing. A lone "-" is refused.
    if (i == t.size() || t.size() > 9 || t.find_first_not_of("0123456789", i) != std::string::npos) return false;
    *out = std::stoi(t);
    return true;
  };
  int e = 0, a = 0;
  // Both rows are parsed before either result is written, so on failure the caller's values stay
  // unchanged.
  if (!row(stored.find("executableRow"), &e) || !row(stored.find("argumentsRow"), &a)) return false;
  *executableRow = e;
  *argumentsRow = a;
  return true;
}

std::vector<std::string> factorizeArgs(const std::string& row, bool* mismatched) {
  std::vector<std::string> words;
  if (mismatched) *mismatched = false;
  std::size_t i = 0, n = row.size();
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (i < n) {
    while (i < n && blank(row[i])) ++i;
    if (i >= n) break;
    std::string word;
    if (row[i] == '"' || row[i] == '\'') {
      char quote = row[i++];
      std::size_t close = row.find(quote, i);
      if (close == std::string::npos) {
        HVLog("Mismatched quotes");
        if (mismatched) *mismatched = true;
        // Words already collected are dropped as well: a row such as -v "abc gives an empty list,
        // not just -v.
        return {};
      }
      word = row.substr(i, close - i);
      // Scanning resumes right after the closing quote, so "a b"c gives two words, a b and c.
      i = close + 1;
    } else {
      std::size_t end = i;
      while (end < n && row[end] != ' ') ++end;
      word = row.substr(i, end - i);
      i = end;
    }
    if (!word.empty()) words.push_back(std::move(word));
  }
  return words;
}

ResolvedRecord resolve(const HVValue& record, int argumentsRow, const std::string& rootDirectory,
                       const std::string& absoluteExecPath) {
  ResolvedRecord r;
  r.name = nameOf(record);
  r.settings.executablePath = absoluteExecPath;
  const HVValue* src = record.find("srcPath");
  std::string srcPath = src && src->isString() ? src->string() : ".";
  // With root /p, a srcPath of "tools" gives /p/tools, while "." or an empty or absent one gives
  // /p itself.
  r.settings.workingDirectory = srcPath == "." || srcPath.empty() ? rootDirectory : rootDirectory + "/" + srcPath;
  for (const char* key : {"psrcDirs", "asrcDirs"})
    if (const HVValue* dirs = record.find(key); dirs && dirs->isArray())
      for (const HVValue& d : dirs->array())
        if (d.isString()) r.sourceDirectories.push_back(d.string());
  // A row outside the list, negative ones included, means no arguments. So does a row with an
  // unclosed quote.
  if (const HVValue* args = record.find("args"); args && args->isArray() && argumentsRow >= 0 &&
                                                 argumentsRow < static_cast<int>(args->array().size()))
    for (auto& w : factorizeArgs(args->array()[static_cast<std::size_t>(argumentsRow)].stringValue()))
      r.settings.args.emplace_back(w);
  // Rows that are off are dropped here, so the ones passed on keep LaunchRow's default of being
  // used. A row without the key counts as off.
  auto used = [](const HVValue& row) {
    const HVValue* u = row.find("UseThisRow");
    return u && u->stringValue() == "YES";
  };
  if (const HVValue* env = record.find("env"); env && env->isArray())
    for (const HVValue& row : env->array())
      if (row.isDictionary() && used(row)) r.settings.env.emplace_back(row.get("value").stringValue(), row.get("var").stringValue());
  if (const HVValue* dll = record.find("dllPaths"); dll && dll->isArray())
    for (const HVValue& row : dll->array())
      if (row.isDictionary() && used(row)) r.settings.dllPaths.emplace_back(row.get("Path").stringValue());
  return r;
}

}  // namespace BWLaunchStore
