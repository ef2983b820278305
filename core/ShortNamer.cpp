/*
 * Gives each file in a list a short display name and finds files by it. The items are sorted by
 * file name and then by enclosing directories, which brings paths with like endings together. Each
 * path is then compared from its end with its two neighbours, and the tail kept is just long
 * enough to differ from both.
 */
#include "core/ShortNamer.h"

#include <algorithm>
#include <strings.h>

HV_CLASS_DEFINE(ShortNamer)

namespace {

// Trailing slashes are ignored: "/a/b/" gives "b". The root and an empty path give "".
std::string lastComponent(const std::string& path) {
  std::size_t end = path.size();
  while (end > 1 && path[end - 1] == '/') --end;
  std::size_t slash = path.rfind('/', end == 0 ? 0 : end - 1);
  if (slash == std::string::npos) return path.substr(0, end);
  return path.substr(slash + 1, end - slash - 1);
}

// The directory part, "" when nothing is left (a bare name, or the root).
std::string parentOf(const std::string& path) {
  // Each result is shorter than its input, which is what ends the loop in fullPathCompare.
  std::size_t end = path.size();
  while (end > 1 && path[end - 1] == '/') --end;
  std::size_t slash = path.rfind('/', end == 0 ? 0 : end - 1);
  if (slash == std::string::npos || slash == 0) return "";
  return path.substr(0, slash);
}

// Reduced to -1, 0 or 1, so callers can negate it without overflow.
int caseCompare(const std::string& a, const std::string& b) {
  int r = ::strcasecmp(a.c_str(), b.c_str());
  return r < 0 ? -1 : r > 0 ? 1 : 0;
}

// "/" first for an absolute path, then each name.
std::vector<std::string> components(const std::string& path) {
  // "/a//b.c" gives "/", "a", "b.c": doubled slashes add no empty names.
  std::vector<std::string> out;
  if (!path.empty() && path[0] == '/') out.push_back("/");
  std::size_t i = 0;
  while (i < path.size()) {
    std::size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    if (j > i) out.push_back(path.substr(i, j - i));
    i = j + 1;
  }
  return out;
}

}  // namespace

// "/x/a/Foo.c" sorts before "/x/b/foo.c": the file names tie without regard to case, then "a"
// precedes "b". When either path runs out of directories, the whole paths decide.
int fullPathCompare(const std::string& a, const std::string& b) {
  if (int r = caseCompare(lastComponent(a), lastComponent(b))) return r;
  std::string pa = parentOf(a), pb = parentOf(b);
  while (!pa.empty() && !pb.empty()) {
    if (int r = caseCompare(lastComponent(pa), lastComponent(pb))) return r;
    pa = parentOf(pa);
    pb = parentOf(pb);
  }
  return caseCompare(a, b);
}

std::string BWFileNameOf(HVObject* item) {
  if (!item) return "";
  if (auto* f = BWAsFileItem(item)) return f->fileName();
  if (item->respondsToSelector(HVSelector("fileName"))) {
    HVValue v = item->perform(HVSelector("fileName"));
    if (v.isString()) return v.stringValue();
  }
  return "";
}

void ShortNamer::recomputeShortNames(const std::vector<HVRef<HVObject>>& items) {
  names_.clear();
  struct Entry {
    HVRef<HVObject> item;
    std::string path;
    std::vector<std::string> parts;
  };
  std::vector<Entry> list;
  for (const auto& it : items) {
    if (!it) continue;
    std::string p = BWFileNameOf(it.get());
    list.push_back({it, p, components(p)});
  }
  std::stable_sort(list.begin(), list.end(),
                   [](const Entry& x, const Entry& y) { return fullPathCompare(x.path, y.path) < 0; });
  const long n = long(list.size());
  // d[i]: where item i first differs from item i-1, from the end; e[i]: where
  // it first differs from item i+1 (positions in its own components).
  std::vector<long> d(n, 0), e(n, 0);
  // For "/p/a/x.c" and "/p/b/x.c" the last parts match and index 2 differs, so both get 2. An
  // index of -1 means one path ran out without a difference, as with duplicates.
  for (long i = n - 1; i > 0; --i) {
    const auto& a = list[i].parts;
    const auto& b = list[i - 1].parts;
    long x = long(a.size()) - 1, y = long(b.size()) - 1;
    while (x >= 0 && y >= 0 && a[x] == b[y]) {
      --x;
      --y;
    }
    d[i] = x;
    e[i - 1] = y;
  }
  for (long i = 0; i < n; ++i) {
    long k;
    // A lone item has no neighbour and gets its full path. Otherwise the smaller index wins, since
    // it gives the longer tail.
    if (n == 1) k = 0;
    else if (i == 0) k = e[0];
    else if (i == n - 1) k = d[i];
    else k = std::min(d[i], e[i]);
    const auto& parts = list[i].parts;
    long c = long(parts.size());
    std::string name;
    // At index 1 or below hardly anything would be cut, so the whole path is used; this also
    // catches -1.
    if (k <= 1) {
      name = list[i].path;
    } else {
      for (long j = k; j < c; ++j) {
        if (!name.empty()) name += "/";
        name += parts[j];
      }
      // Index 2 of four parts gives ".../a/x.c"; a difference in the file name itself leaves the
      // bare name.
      if (k != c - 1) name = ".../" + name;
    }
    names_.emplace_back(list[i].item, name);
  }
}

std::string ShortNamer::shortNameForFile(HVObject* file) {
  // Matched by identity, not by path; an item outside the last list gets its full path.
  for (const auto& [item, name] : names_)
    if (item.get() == file) return name;
  return BWFileNameOf(file);
}

HVObject* ShortNamer::fileForShortName(const std::string& name) {
  // If two items share a name, as duplicates do, the one sorted first is returned.
  for (const auto& [item, n] : names_)
    if (n == name) return item.get();
  return nullptr;
}
