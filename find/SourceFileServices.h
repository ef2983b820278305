// Source-file services of an open file: which names are source code, the
// framework and header search lists of its project, the file an #import
// or #include line names, and completion candidates from the index.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class SourceFileServices {
 public:
  static const std::vector<std::string>& sourceCodeExtensions();
  static const std::vector<std::string>& moduleExtensions();
  // A non-empty extension in the list (exact case); false for an empty path.
  static bool isPathOfExtension(const std::string& path, const std::vector<std::string>& list);
  static bool isSourcePath(const std::string& path) { return isPathOfExtension(path, sourceCodeExtensions()); }
  static bool isModuleSourcePath(const std::string& path) { return isPathOfExtension(path, moduleExtensions()); }

  // The project's FRAMEWORKSEARCH entries, then the installation's frameworks.
  static std::vector<std::string> getFPaths(const std::vector<std::string>& frameworkSearch,
                                            const std::string& installationRoot);
  // The file's own directory (when given), the project's HEADERSEARCH
  // entries with "/" appended, then the installation's header directories.
  static std::vector<std::string> getIPaths(const std::string& ownDirectory, const std::vector<std::string>& headerSearch,
                                            const std::string& installationRoot);

  using Exists = std::function<bool(const std::string&)>;
  // "#import <x>", "#include \"x\"", "<x>", "\"x\"" or a bare name: the
  // file it names, or "" when none is found.
  static std::string getFullPathForFile(const std::string& text, const std::vector<std::string>& fpaths,
                                        const std::vector<std::string>& ipaths, const Exists& exists);
  // The name tried as a framework header first (when it has a "/"), then in
  // each header directory from the end of the list to its start, so the
  // file's own directory is tried last.
  static std::string getFullPathForFileWithQuoteSemantics(const std::string& name, const std::vector<std::string>& fpaths,
                                                          const std::vector<std::string>& ipaths, const Exists& exists);

  // The kinds a completion query asks for.
  static std::uint32_t completionMask(bool methodCompletion) { return methodCompletion ? 0xF400C00u : 0xF40FFFFu; }
  // The alternatives to offer for the names the index matched, last first:
  // while a selector is completed, each cut after as many keywords as the
  // prefix has colons, plus one.
  static std::vector<std::string> completionAlternatives(const std::vector<std::string>& names, const std::string& prefix,
                                                         bool methodCompletion);
};
