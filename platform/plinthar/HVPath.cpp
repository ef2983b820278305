/*
 * Treats paths as plain text, except that expanding a tilde consults the environment or the
 * password database and resolving links asks the file system. Functions that take off or add an
 * ending trim trailing separators first, so "/tmp/a/" and "/tmp/a" give the same answer.
 * Standardising and resolving both expand the tilde, split the path into components and rebuild it
 * one component at a time. Standardising cancels ".." by text alone, while resolving applies it to
 * the directory actually reached.
 */
#include "plinthar/HVPath.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace {
// The path without trailing separators (the root stays "/").
std::string_view trimTrailing(std::string_view p) {
  while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
  // This is a view into the caller's characters, so it must not outlive them.
  return p;
}

// An empty result means that no home was found, and HVExpandingTildeInPath then leaves the path
// alone. The passwd fields point into buf, so the directory is copied into the returned string
// before buf goes away.
std::string homeOf(std::string_view user) {
  std::vector<char> buf(16384);
  passwd pw{}, *res = nullptr;
  if (user.empty()) {
    // A HOME that is set but empty counts as unset and falls through to the password database.
    if (const char* h = std::getenv("HOME"); h && *h) return h;
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &res) == 0 && res && res->pw_dir) return res->pw_dir;
    return {};
  }
  std::string name(user);
  if (getpwnam_r(name.c_str(), &pw, buf.data(), buf.size(), &res) == 0 && res && res->pw_dir) return res->pw_dir;
  return {};
}

bool readLink(const std::string& path, std::string& target) {
  std::vector<char> buf(PATH_MAX);
  for (;;) {
    ssize_t n = readlink(path.c_str(), buf.data(), buf.size());
    if (n < 0) return false;
    // readlink does not report a cut, so a result that fills the whole buffer may be incomplete
    // and is asked for again with twice the room.
    if (static_cast<std::size_t>(n) < buf.size()) {
      target.assign(buf.data(), static_cast<std::size_t>(n));
      return true;
    }
    buf.resize(buf.size() * 2);
  }
}
}  // namespace

bool HVIsAbsolutePath(std::string_view path) { return !path.empty() && (path[0] == '/' || path[0] == '~'); }

std::string HVPathByAppendingComponent(std::string_view path, std::string_view component) {
  while (!component.empty() && component.front() == '/') component.remove_prefix(1);
  component = component.empty() ? component : trimTrailing(component);
  std::string base(trimTrailing(path));
  if (component.empty()) return base;
  if (base.empty()) return std::string(component);
  // The root already ends in a separator, so "/" + "tmp" must not gain a second one.
  if (base != "/") base += '/';
  base += component;
  return base;
}

std::string HVLastPathComponent(std::string_view path) {
  std::string_view p = trimTrailing(path);
  if (p == "/") return "/";
  auto slash = p.rfind('/');
  return std::string(slash == std::string_view::npos ? p : p.substr(slash + 1));
}

std::string HVPathByDeletingLastComponent(std::string_view path) {
  std::string_view p = trimTrailing(path);
  if (p == "/") return "/";
  auto slash = p.rfind('/');
  if (slash == std::string_view::npos) return {};
  // The second trim handles doubled separators: "/tmp//a" is cut to "/tmp/" and then to "/tmp".
  // For "/a" nothing is left before the slash, which means the root.
  std::string_view dir = trimTrailing(p.substr(0, slash));
  return dir.empty() ? std::string("/") : std::string(dir);
}

std::string HVPathExtension(std::string_view path) {
  std::string last = HVLastPathComponent(path);
  auto dot = last.rfind('.');
  if (dot == std::string::npos || dot == 0 || last == "/") return {};
  return last.substr(dot + 1);
}

std::string HVPathByDeletingExtension(std::string_view path) {
  std::string_view p = trimTrailing(path);
  std::string last = HVLastPathComponent(p);
  auto dot = last.rfind('.');
  if (dot == std::string::npos || dot == 0 || last == "/") return std::string(p);
  // Only the end is cut. In "/tmp/a.tar.gz" the last component has 8 characters with its last dot
  // at 5, so 3 go and "/tmp/a.tar" is left.
  return std::string(p.substr(0, p.size() - (last.size() - dot)));
}

std::string HVPathByAppendingExtension(std::string_view path, std::string_view extension) {
  std::string p(trimTrailing(path));
  if (extension.empty() || p.empty() || p == "/") return p;
  return p + "." + std::string(extension);
}

std::vector<std::string> HVPathComponents(std::string_view path) {
  std::vector<std::string> out;
  if (!path.empty() && path[0] == '/') out.emplace_back("/");
  std::size_t i = 0;
  while (i < path.size()) {
    auto j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    if (j > i) out.emplace_back(path.substr(i, j - i));
    i = j + 1;
  }
  return out;
}

std::string HVPathWithComponents(const std::vector<std::string>& components) {
  std::string out;
  for (const auto& c : components) out = (c == "/" && out.empty()) ? "/" : HVPathByAppendingComponent(out, c);
  return out;
}

std::string HVExpandingTildeInPath(std::string_view path) {
  if (path.empty() || path[0] != '~') return std::string(path);
  auto slash = path.find('/');
  // For "~bob/x" the slash is at 4, so the name is the 3 characters after the tilde. "~/x" gives
  // an empty name, which homeOf takes as the current user.
  std::string_view user = path.substr(1, slash == std::string_view::npos ? std::string_view::npos : slash - 1);
  std::string home = homeOf(user);
  if (home.empty()) return std::string(path);
  if (slash == std::string_view::npos) return std::string(trimTrailing(home));
  return HVPathByAppendingComponent(home, path.substr(slash + 1));
}

std::string HVStandardizingPath(std::string_view input) {
  std::string expanded = HVExpandingTildeInPath(input);
  bool absolute = !expanded.empty() && expanded[0] == '/';
  std::vector<std::string> kept;
  for (auto& c : HVPathComponents(expanded)) {
    if (c == "/" || c == ".") continue;
    if (c == "..") {
      // A ".." cancels the name before it but never an earlier ".." that was kept: "a/../../b"
      // becomes "../b".
      if (!kept.empty() && kept.back() != "..") {
        kept.pop_back();
        continue;
      }
      if (absolute) continue;  // "/.." is "/"
    }
    kept.push_back(std::move(c));
  }
  std::string out = absolute ? "/" : "";
  for (const auto& c : kept) out = HVPathByAppendingComponent(out, c);
  // Here "a/.." has cancelled to nothing, which means the current directory, whereas an empty
  // input stays empty.
  if (out.empty() && !expanded.empty() && !absolute) return ".";
  return out;
}

std::string HVResolvingSymlinksInPath(std::string_view input) {
  std::string path = HVExpandingTildeInPath(input);
  if (path.empty()) return {};
  if (path[0] != '/') {
    std::vector<char> cwd(PATH_MAX);
    if (!getcwd(cwd.data(), cwd.size())) return HVStandardizingPath(path);
    path = HVPathByAppendingComponent(cwd.data(), path);
  }
  // Walk the components left to right; a link's target is spliced in front
  // of the components still to do.
  std::vector<std::string> todo = HVPathComponents(path);
  std::reverse(todo.begin(), todo.end());
  todo.pop_back();  // the root
  std::string done = "/";
  int links = 0;
  bool exists = true;
  while (!todo.empty()) {
    std::string c = std::move(todo.back());
    todo.pop_back();
    if (c == ".") continue;
    if (c == "..") {
      // The names in done are already resolved, so this is the parent of a link's target: if /a
      // links to /x/y, "/a/../b" gives "/x/b".
      done = HVPathByDeletingLastComponent(done);
      continue;
    }
    std::string next = HVPathByAppendingComponent(done, c);
    std::string target;
    struct stat st{};
    // The cap of 40 ends loops such as a link to itself; links met after that are kept as ordinary
    // names.
    if (exists && links < 40 && lstat(next.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && readLink(next, target)) {
      ++links;
      auto parts = HVPathComponents(target);
      bool rooted = !target.empty() && target[0] == '/';
      // Pushing in reverse puts the target's first part next in turn. If /a links to "b/c", "/a/d"
      // leaves b, c and d to do, still starting from the link's own directory.
      for (auto it = parts.rbegin(); it != parts.rend(); ++it)
        if (*it != "/") todo.push_back(*it);
      if (rooted) done = "/";
      continue;
    }
    // From the first missing component on, the file system is not asked again.
    if (exists && lstat(next.c_str(), &st) != 0) exists = false;
    done = std::move(next);
  }
  return done;
}
