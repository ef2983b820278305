/*
 * Sorts paths by extension, builds the directory lists an include is searched in, resolves an
 * include line to a file and shapes index names into completion candidates. The functions keep no
 * state between calls apart from constant extension tables. A caller builds the two lists with
 * getFPaths and getIPaths and passes them to getFullPathForFile, which reduces the text to a bare
 * name and leaves the search to getFullPathForFileWithQuoteSemantics. Files are tested only
 * through the exists callback, so the caller decides what counts as present.
 */
#include "find/SourceFileServices.h"

#include <algorithm>

const std::vector<std::string>& SourceFileServices::sourceCodeExtensions() {
  static const std::vector<std::string> list = {"h", "H", "m", "c", "C", "M", "cc", "CC", "cpp", "CPP", "cxx", "java"};
  return list;
}

const std::vector<std::string>& SourceFileServices::moduleExtensions() {
  static const std::vector<std::string> list = {"m", "c", "C", "M", "cc", "cpp", "cxx", "java"};
  return list;
}

bool SourceFileServices::isPathOfExtension(const std::string& path, const std::vector<std::string>& list) {
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  // The last dot must come after the last slash: "/a.b/Makefile" has its dot in a directory name
  // and so has no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
  const std::string ext = path.substr(dot + 1);
  return !ext.empty() && std::find(list.begin(), list.end(), ext) != list.end();
}

std::vector<std::string> SourceFileServices::getFPaths(const std::vector<std::string>& frameworkSearch,
                                                       const std::string& root) {
  std::vector<std::string> out = frameworkSearch;
  out.push_back(root + "/LocalLibrary/Frameworks");
  out.push_back(root + "/ZarvoLibrary/Frameworks");
  return out;
}

std::vector<std::string> SourceFileServices::getIPaths(const std::string& ownDirectory,
                                                       const std::vector<std::string>& headerSearch,
                                                       const std::string& root) {
  std::vector<std::string> out;
  if (!ownDirectory.empty()) out.push_back(ownDirectory);
  // The own directory above goes in without a slash; the lookup adds one where it is missing, so
  // both forms work.
  for (const auto& h : headerSearch) out.push_back(h + "/");
  for (const char* d : {"ZarvoLibrary/Frameworks/System.framework/PrivateHeaders",
                        "ZarvoLibrary/Frameworks/System.framework/Headers",
                        "ZarvoLibrary/Frameworks/System.framework/Headers/ansi",
                        "ZarvoLibrary/Frameworks/System.framework/Headers/bsd", "ZarvoDeveloper/Headers",
                        "ZarvoDeveloper/Headers/ansi", "ZarvoDeveloper/Headers/bsd", "LocalDeveloper/Headers"})
    out.push_back(root + "/" + d);
  return out;
}

std::string SourceFileServices::getFullPathForFile(const std::string& text, const std::vector<std::string>& fpaths,
                                                   const std::vector<std::string>& ipaths, const Exists& exists) {
  std::string t = text;
  // Each pass drops leading blanks and one directive, and the loop ends at the first text that is
  // neither. "#import <a.h>" becomes " <a.h>", then "<a.h>".
  for (;;) {
    const size_t lead = t.find_first_not_of(" \t");
    t = lead == std::string::npos ? std::string() : t.substr(lead);
    if (t.empty()) return "";
    if (t.rfind("#import", 0) == 0) {
      t.erase(0, 7);
      continue;
    }
    if (t.rfind("#include", 0) == 0) {
      t.erase(0, 8);
      continue;
    }
    break;
  }
  std::string name = t;
  if (t[0] == '"' || t[0] == '<') {
    // The name starts at index 1, so its length is end - 1: for "x.h" in quotes, end is 4 and the
    // length 3. Text after the closing mark is dropped; without a closing mark the whole rest is
    // the name.
    const size_t end = t.find(t[0] == '"' ? '"' : '>', 1);
    name = t.substr(1, end == std::string::npos ? std::string::npos : end - 1);
  }
  if (name.empty()) return "";
  return getFullPathForFileWithQuoteSemantics(name, fpaths, ipaths, exists);
}

std::string SourceFileServices::getFullPathForFileWithQuoteSemantics(const std::string& name,
                                                                     const std::vector<std::string>& fpaths,
                                                                     const std::vector<std::string>& ipaths,
                                                                     const Exists& exists) {
  const size_t slash = name.find('/');
  // Only the first slash splits the name: "Foo/sub/bar.h" is tried as
  // Foo.framework/Headers/sub/bar.h in each framework directory. A name starting with a slash has
  // no framework part, and a miss falls through to the header directories.
  if (slash != std::string::npos && slash > 0) {
    const std::string framework = name.substr(0, slash);
    const std::string rest = name.substr(slash + 1);
    for (const auto& dir : fpaths) {
      const std::string candidate = dir + "/" + framework + ".framework/Headers/" + rest;
      if (exists(candidate)) return candidate;
    }
  }
  for (size_t i = ipaths.size(); i-- > 0;) {
    std::string dir = ipaths[i];
    const std::string candidate = dir + (dir.empty() || dir.back() == '/' ? "" : "/") + name;
    if (exists(candidate)) return candidate;
  }
  return "";
}

std::vector<std::string> SourceFileServices::completionAlternatives(const std::vector<std::string>& names,
                                                                    const std::string& prefix, bool methodCompletion) {
  // The colon count tells how many keywords are already typed. With prefix "setA:b" it is 1, so
  // "setA:b:c:" keeps two keywords and is offered as "setA:b:". Names that become equal after the
  // cut are each kept.
  const size_t k = size_t(std::count(prefix.begin(), prefix.end(), ':'));
  std::vector<std::string> out;
  for (size_t i = names.size(); i-- > 0;) {
    std::string n = names[i];
    if (methodCompletion) {
      std::vector<std::string> parts;
      size_t start = 0;
      // Running j up to n.size() closes the last piece as well, so a name ending in a colon yields
      // a final empty piece, and a name without colons yields exactly one.
      for (size_t j = 0; j <= n.size(); ++j)
        if (j == n.size() || n[j] == ':') {
          parts.push_back(n.substr(start, j - start));
          start = j + 1;
        }
      const size_t keep = std::min(parts.size(), k + 1);
      std::string cut;
      for (size_t j = 0; j < keep; ++j) cut += (j ? ":" : "") + parts[j];
      if (parts.size() > 1) cut += ":";
      n = cut;
    }
    out.push_back(n);
  }
  return out;
}
