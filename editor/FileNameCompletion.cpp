/*
 * Builds file-name candidates by splitting a typed name into a directory to read and a last
 * component to match. addFileAlternatives strips an opening quote, undoes the escapes, expands a
 * leading tilde and asks loadExternalAlternatives, or loadLoginNameAlternatives when a bare tilde
 * name does not expand. The entries are then put back into the typed form, escaped again and added
 * to the caller's table. No state is kept between calls.
 */
#include "editor/FileNameCompletion.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "plinthar/HVString.h"

namespace FileNameCompletion {
namespace {
bool hasPrefix(const std::string& s, const std::string& prefix, bool caseInsensitive) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    // std::tolower takes only unsigned char values and EOF, so bytes above 127 must not reach it
    // as negative numbers.
    unsigned char a = static_cast<unsigned char>(s[i]), b = static_cast<unsigned char>(prefix[i]);
    if (a != b && (!caseInsensitive || std::tolower(a) != std::tolower(b))) return false;
  }
  return true;
}

bool isDirectory(const std::string& path) {
  struct stat st;
  // stat follows symbolic links, so a link to a directory counts as one; a dangling link fails and
  // counts as a file.
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string lastComponent(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string expandTilde(const std::string& path) {
  if (path.empty() || path[0] != '~') return path;
  std::size_t slash = path.find('/');
  // For "~bob/src" the slash is at 4 and the user is the 3 characters "bob"; for "~/src" the user
  // is empty and HOME is used.
  std::string user = path.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
  std::string home;
  if (user.empty()) {
    const char* h = std::getenv("HOME");
    if (h) home = h;
  } else if (const passwd* pw = ::getpwnam(user.c_str())) {
    home = pw->pw_dir;
  }
  if (home.empty()) return path;
  return home + (slash == std::string::npos ? std::string() : path.substr(slash));
}
}  // namespace

std::string escape(const std::string& name) {
  std::string out;
  for (char c : name) {
    // The backslash is escaped too, so that unescape gets the exact name back.
    if (c == ' ' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

std::string unescape(const std::string& name) {
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    // A lone backslash at the end has nothing to escape and stays in the name.
    if (name[i] == '\\' && i + 1 < name.size()) ++i;
    out += name[i];
  }
  return out;
}

std::vector<std::string> loadExternalAlternatives(const std::string& prefix, const std::string& directory,
                                                  bool caseInsensitive) {
  std::vector<std::string> out;
  DIR* d = ::opendir(directory.empty() ? "." : directory.c_str());
  if (!d) return out;
  while (const dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == ".." || !hasPrefix(name, prefix, caseInsensitive)) continue;
    std::string full = directory.empty() ? name : (directory.back() == '/' ? directory : directory + "/") + name;
    out.push_back(isDirectory(full) ? name + "/" : name);
  }
  ::closedir(d);
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::string> loadLoginNameAlternatives(const std::string& prefix) {
  std::vector<std::string> out;
  ::setpwent();
  // getpwent may reuse its storage on the next call, so the name is copied at once.
  while (const passwd* pw = ::getpwent())
    if (hasPrefix(pw->pw_name, prefix, false)) out.push_back(std::string(pw->pw_name) + "/");
  ::endpwent();
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

void addFileAlternatives(const std::u16string& typedName16, const std::vector<std::string>& dirs,
                         CompletionTable& table) {
  std::string typed = HVUTF8FromUTF16(typedName16);
  char quote = 0;
  if (!typed.empty() && (typed[0] == '"' || typed[0] == '<')) {
    quote = typed[0];
    typed.erase(0, 1);
  }
  std::string name = unescape(typed);
  bool absolute = !name.empty() && (name[0] == '/' || name[0] == '~');
  std::vector<std::string> searchDirs = absolute ? std::vector<std::string>{""} : dirs;
  bool ci = completionIsCaseInsensitive();
  // The typed text up to its last component stays as typed.
  std::size_t typedCut = typed.rfind('/');
  std::string typedHead = typedCut == std::string::npos ? std::string() : typed.substr(0, typedCut + 1);
  for (const std::string& dir : searchDirs) {
    std::vector<std::string> entries;
    // expandTilde gives back an unknown user unchanged: "~bo" with no user "bo" is an unfinished
    // login name. "~" alone gets here only when HOME gives nothing.
    bool login = !name.empty() && name[0] == '~' && name.find('/') == std::string::npos &&
                 expandTilde(name) == name;
    if (login) {
      for (const std::string& e : loadLoginNameAlternatives(name.substr(1))) {
        std::string cand = std::string(quote ? 1 : 0, quote) + "~" + escape(e);
        table.addAlternative(HVUTF16FromUTF8(cand), 0);
      }
      continue;
    }
    // With dir "/p" and name "src/ma", joined is "/p/src/ma": "/p/src/" is read for entries
    // starting with "ma", and typedHead "src/" leads the candidate "src/main.c".
    std::string joined = absolute ? expandTilde(name) : (dir.empty() || dir.back() == '/' ? dir : dir + "/") + name;
    std::size_t slash = joined.rfind('/');
    std::string directory = slash == std::string::npos ? std::string() : joined.substr(0, slash + 1);
    std::string last = slash == std::string::npos ? joined : joined.substr(slash + 1);
    if (name.empty() || name == "~") {
      // "~" alone is the home directory itself.
      if (name == "~") directory = expandTilde("~") + "/", last.clear();
    }
    for (const std::string& e : loadExternalAlternatives(last, directory, ci)) {
      bool dirEntry = e.back() == '/';
      std::string cand = std::string(quote ? 1 : 0, quote) + typedHead + (name == "~" ? "~/" : "") + escape(e);
      if (quote && !dirEntry) cand += quote == '<' ? '>' : '"';
      // The closing quote is already on, so ".h" sits 3 from the end: in "<foo.h>" n is 7 and the
      // comparison starts at 4. Directories skip this test and stay unclosed, so typing can go on.
      if (quote && !dirEntry) {
        std::size_t n = cand.size();
        if (n < 3 || cand.compare(n - 3, 2, ".h") != 0) continue;
      }
      table.addAlternative(HVUTF16FromUTF8(cand), 0);
    }
  }
}

std::vector<std::string> findFileInList(const std::vector<std::string>& list, const std::string& name, bool prefix,
                                        bool caseInsensitive) {
  std::vector<std::string> out;
  for (const std::string& path : list) {  // every entry, the first one too
    std::string last = lastComponent(path);
    if (prefix ? hasPrefix(last, name, caseInsensitive) : last == name) out.push_back(path);
  }
  return out;
}
}  // namespace FileNameCompletion
