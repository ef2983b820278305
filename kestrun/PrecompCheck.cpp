/*
 * Decides whether a precompiled image can be used in the current compilation, by comparing what
 * the image recorded when it was built with the files on disk and with the macros the engine holds
 * now. checkPrecomp runs its tests in a fixed order, headers first and then macros, and starts
 * each one only while the rejection counter is still zero. Every test reports through
 * reject_precomp, which raises that counter and stores the text in reasons_, so the counter is the
 * verdict and reasons_ is the explanation. isPrecompStillCurrent loads an image itself and runs
 * only the header test, in its stricter checker mode. Both entry points clear reasons_ first, so
 * it describes the latest call only.
 */
#include "kestrun/PrecompCheck.h"

#include "kestrun/ZRNamedStream.h"

#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace kestrun {

namespace {

// The first "%s" takes a and every later one takes b; any other character, a lone '%' included, is
// copied. Inserted text is not scanned again, so a path that itself contains "%s" comes out
// unchanged.
std::string format(const char* f, const std::string& a = {}, const std::string& b = {}) {
  // The texts hold at most two "%s" and one "%d" filled by the caller.
  std::string out;
  int n = 0;
  for (const char* p = f; *p; ++p) {
    if (p[0] == '%' && p[1] == 's') {
      out += n++ == 0 ? a : b;
      ++p;
    } else {
      out += *p;
    }
  }
  return out;
}

// A directory counts as missing, which lets a header search move on to its next candidate.
// Symbolic links are followed, so st describes the target.
bool statFile(const std::string& path, struct stat& st) {
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

std::string cwd() {
  std::vector<char> b(4096);
  // ERANGE means the buffer was too short, so it doubles and tries again; any other failure gives
  // an empty string.
  while (!::getcwd(b.data(), b.size())) {
    if (errno != ERANGE) return "";
    b.resize(b.size() * 2);
  }
  return b.data();
}

std::string ctimeText(time_t t) {
  char buf[64];
  // ctime_r ends its text with a newline, so callers add none, and the fallback keeps to that with
  // a bare newline.
  return ::ctime_r(&t, buf) ? buf : "\n";
}

}  // namespace

PrecompCheck::PrecompCheck(Cpp& engine, std::ostream* diag) : engine_(engine), diag_(diag) {}

// The counter and reasons_ are updated even when warnings are off, because callers rely on them
// for the verdict. Without verbose_, the first rejection prints the heading and its reason, the
// second to fourth print their reasons, the fifth prints only "and others...", and later ones
// print nothing.
void PrecompCheck::reject_precomp(Precomp& image, int& counter, const std::string& reason) {
  ++counter;
  reasons_.push_back(reason);
  if (noWarnings_) return;
  if (counter == 1)
    engine_.warning({}, std::string("could not use precompiled header '") + image.name() + "', because:");
  if (counter < 5 || verbose_)
    engine_.warning({}, reason);
  else if (counter == 5)
    engine_.warning({}, "  and others...");
}

// Adds detail to the rejection just made, so it leaves the counter alone. It uses the same limit
// as the reason it follows: detail for the fourth rejection is printed, detail for the fifth is
// only stored.
void PrecompCheck::reject_precomp_continuation(int& counter, const std::string& line) {
  reasons_.push_back(line);
  if (!noWarnings_ && (counter < 5 || verbose_)) engine_.warning({}, line);
}

// This compares text, so the same directory spelled another way counts as a different one, and
// absolute paths are then used.
bool PrecompCheck::precompWasBuiltRelativeToTheCWD(Precomp& image) { return cwd() == image.buildDirectory(); }

const char* PrecompCheck::chosenPath(Precomp& image, const HDef* h, bool relativeToCWD) {
  return relativeToCWD ? image.extendedPath(h) : image.absolutePath(h);
}

// Matches the exact path text, not the file's identity. The result points to an object the
// engine's list holds, so it must not be kept beyond that.
const Header* PrecompCheck::knownHeader(const std::string& path) const {
  for (const auto& h : engine_.headers())
    if (path == engine_.text(h->path)) return h.get();
  return nullptr;
}

// The same search an include makes: an absolute name as it stands; a quoted
// name beside its includer, then in the header directories; a bracketed
// name with a '/' in the frameworks, then in the header directories.
std::string PrecompCheck::findHeader(Precomp& image, const HDef* h, bool relativeToCWD) {
  struct stat st;
  const std::string user = image.userPath(h);
  if (!user.empty() && user[0] == '/') return statFile(user, st) ? user : "";
  if (!h->sys) {
    // With no recorded parent there is no directory to start from, and the search goes straight to
    // the header directories.
    if (const HDef* parent = image.parent(h)) {
      const std::string p = chosenPath(image, parent, relativeToCWD);
      const size_t slash = p.rfind('/');
      // For an includer "/src/a/b.h" and the name "c.h" this gives "/src/a/c.h"; an includer path
      // without a slash leaves the name as it is.
      const std::string path = slash == std::string::npos ? user : p.substr(0, slash) + "/" + user;
      if (statFile(path, st)) return path;
    }
  }
  const size_t slash = user.find('/');
  if (h->sys && slash != std::string::npos) {
    // The split is at the first slash: "Foo/Bar/x.h" is tried as
    // "Foo.framework/PrivateHeaders/Bar/x.h" and then under "Headers", in each framework directory
    // in turn.
    const std::string framework = user.substr(0, slash), rest = user.substr(slash + 1);
    for (const std::string& dir : engine_.frameworkPaths())
      for (const char* sub : {"PrivateHeaders", "Headers"}) {
        const std::string path = dir + "/" + framework + ".framework/" + sub + "/" + rest;
        if (statFile(path, st)) return path;
      }
  }
  for (const std::string& dir : engine_.headerPaths()) {
    const std::string path = dir + "/" + user;
    if (statFile(path, st)) return path;
  }
  return "";
}

// Any difference rejects, so a file older than the recorded time fails just as a newer one does.
void PrecompCheck::check_time(Precomp& image, const HDef* h, uint32_t modtime, int& counter) {
  if (h->modtime == modtime) return;
  reject_precomp(image, counter, format("'%s' has different date than in precomp", image.userPath(h)));
  if (debug_ && diag_) {
    *diag_ << "  modify time  = " << ctimeText(time_t(modtime));
    *diag_ << "  precomp time = " << ctimeText(time_t(h->modtime));
  }
}

void PrecompCheck::check_headers(Precomp& image, int& counter, bool checkerMode) {
  const bool rel = precompWasBuiltRelativeToTheCWD(image);
  const HDef* first = image.headers_first();
  if (!first) return;
  // The walk starts at the second record. The first stands for the image's own header, whose time
  // checkPrecomp compares separately with a value from its caller.
  for (const HDef* h = image.headers_next(first); h; h = image.headers_next(h)) {
    const std::string recorded = chosenPath(image, h, rel);
    // A header the engine already has is judged by the time the engine noted, with no new search.
    // In checker mode, finding it there is itself a rejection.
    if (const Header* known = knownHeader(recorded)) {
      check_time(image, h, uint32_t(known->fileId.mtime), counter);
      if (checkerMode)
        reject_precomp(image, counter, format("  header filed '%s' was in  the\nheader cache!!", recorded));
      continue;
    }
    const std::string found = findHeader(image, h, rel);
    if (found.empty()) {
      reject_precomp(image, counter, format("  could not find '%s'", recorded));
      continue;
    }
    struct stat st;
    // findHeader returns only a path, so the file is examined again here, and it may have gone in
    // the meantime.
    if (!statFile(found, st)) {
      reject_precomp(image, counter, format("  could not find '%s'", recorded));
      continue;
    }
    // The image keeps 32-bit times and inodes and a 16-bit device:
    // compare the file's values cut the same way.
    const uint32_t mtime = uint32_t(st.st_mtime), inode = uint32_t(st.st_ino);
    // A device number 0x12345, for example, is compared as 0x2345.
    const uint16_t dev = uint16_t(st.st_dev);
    if (checkerMode) {
      // Checker mode is strict about identity: a file replaced by a copy with the same time is
      // still rejected, because its inode differs.
      if (inode != h->inode || dev != h->device || mtime != h->modtime)
        reject_precomp(image, counter, format("  header file '%s' has been touched", found));
      continue;
    }
    struct stat rst;
    const bool recordedExists = statFile(recorded, rst);
    // Both sides come from the disk now, so the full values are compared. This accepts two names
    // for one file, such as a link.
    const bool sameFile = recordedExists && rst.st_ino == st.st_ino && rst.st_dev == st.st_dev;
    // An override needs all three: the search ends at another path, that file is not the one
    // recorded, and the recorded path does not lead to it either. The test stops at the first
    // override.
    if (found != recorded && (inode != h->inode || dev != h->device) && !sameFile) {
      reject_precomp(image, counter, format("header '%s' overridden, ", image.userPath(h)));
      reject_precomp_continuation(counter, format(" %s vs. %s (within the precomp) ", found, recorded));
      return;
    }
    check_time(image, h, sameFile ? uint32_t(rst.st_mtime) : mtime, counter);
  }
}

// A null definitionSource stands for the command line. A source without a definitionToken can be
// named, but has no line to give.
std::string PrecompCheck::macroPlace(Macro& m) {
  if (!m.definitionSource) return "  on the command line";
  const char* src = m.definitionSource->name();
  if (m.definitionToken)
    return std::string("  at ") + (src ? src : "") + ":" + std::to_string(m.definitionToken->line());
  return std::string("  in ") + (src ? src : "");
}

// A name that was undefined when the image was built must still be undefined, or a skipped #ifdef
// would now be taken. A macro marked undefined counts as absent. The loop goes on after a
// conflict, so each one is reported.
void PrecompCheck::check_ifdefsNotTaken(Precomp& image, int& counter) {
  for (const uint32_t* n = image.ifdefNotTaken_first(); n; n = image.ifdefNotTaken_next(n)) {
    Macro* m = engine_.find_macro(std::string(image.name(n)));
    if (!m || m->undefined) continue;
    reject_precomp(image, counter,
                   format("#ifdef '%s' not defined when precompiled, but now defined:", image.name(n)));
    reject_precomp_continuation(counter, macroPlace(*m));
  }
}

void PrecompCheck::check_defined(Precomp& image, int& counter) {
  for (const auto& [name, mp] : engine_.macros()) {
    Macro& m = *mp;
    if (m.undefined) continue;
    const std::string n = engine_.text(name);
    // A name that is not among the image's identifiers cannot change its contents. One with an
    // entry macro record is left to check_undefined, which compares the definitions.
    if (!image.identifiers_find(n.c_str()) || image.entry_macros_find(n.c_str())) continue;
    if (const PDef* rec = image.exit_macros_find(n.c_str())) {
      // The image defines this macro itself, so a differing current definition matters only if the
      // record is marked referenced.
      if (image.referenced(rec)) check_macros(m, rec, image, counter);
      continue;
    }
    if (n == "index") continue;
    if (!m.definitionSource)
      reject_precomp(image, counter, format("macro '%s' defined on command line conflicts with precomp", n));
    else
      reject_precomp(image, counter,
                     format("macro '%s' defined by %s conflicts with precomp", n,
                            m.definitionSource->name() ? m.definitionSource->name() : ""));
    // One conflict of this kind is enough for a verdict; debug_ keeps going to list the rest.
    if (!debug_) return;
  }
  if (used_.empty()) return;
  // Only the most recently added image is compared here, macro by macro, against the candidate.
  Precomp& other = *used_.back();
  for (const PDef* d = other.exit_macros_first(); d; d = other.exit_macros_next(d)) {
    const char* n = other.name(d);
    if (!image.identifiers_find(n) || image.entry_macros_find(n)) continue;
    const PDef* rec = image.exit_macros_find(n);
    if (rec && image.referenced(rec)) {
      if (!check_macros(rec, image, d, other, counter)) return;
    } else if (!(std::strcmp(n, "index") == 0 && other.nParams(d) == 2)) {
      reject_precomp(image, counter, format("macro '%s' defined by %s conflicts with precomp", n, other.name()));
      return;
    }
  }
}

// Each macro recorded on entry to the image must still be defined, with the same body, if the
// image's identifiers include its name. Without debug_, the first failure ends the test.
void PrecompCheck::check_undefined(Precomp& image, int& counter) {
  for (const PDef* d = image.entry_macros_first(); d; d = image.entry_macros_next(d)) {
    const char* n = image.name(d);
    if (!image.identifiers_find(n)) continue;
    Macro* m = engine_.find_macro(std::string(n));
    bool ok = true;
    if (!m || m->undefined) {
      reject_precomp(image, counter,
                     format("macro '%s' previously defined on command line for precomp not defined", n));
      ok = false;
    } else {
      ok = check_macros(*m, d, image, counter);
    }
    if (!ok && !debug_) return;
  }
}

bool PrecompCheck::macroBodiesAreIdentical(Macro& current, const PDef* record, Precomp& image) {
  // When the definition is still held as text, this call has to come before body is read on the
  // next line.
  if (current.text) engine_.macroDefinitionText(current);
  TokenBuffer* a = current.body.get();
  auto b = image.buffer(record);
  Token* x = a ? a->firstToken() : nullptr;
  Token* y = b ? b->firstToken() : nullptr;
  while (x && y) {
    if (x->type() != y->type()) break;
    // The two values refer to different string tables, the engine's and the image's, so spellings
    // are compared and never the values themselves.
    if (hasText(x->type()) && std::strcmp(engine_.text(x->value), image.string(y->value)) != 0) break;
    x = a->nextToken(x);
    y = b->nextToken(y);
  }
  // Either a null token or eos marks the end, and both sides must have reached it. For "1 + 2"
  // against "1 + 2 + 3", the second side still stands on '+', so the result is false.
  return (!x || x->type() == eos) && (!y || y->type() == eos);
}

// Each token's text is looked up in its own image, since equal offsets in two images need not name
// the same string.
bool PrecompCheck::macroBodiesAreIdentical(const PDef* ra, Precomp& ia, const PDef* rb, Precomp& ib) {
  auto a = ia.buffer(ra);
  auto b = ib.buffer(rb);
  Token* x = a ? a->firstToken() : nullptr;
  Token* y = b ? b->firstToken() : nullptr;
  while (x && y) {
    if (x->type() != y->type()) break;
    if (hasText(x->type()) && std::strcmp(ia.string(x->value), ib.string(y->value)) != 0) break;
    x = a->nextToken(x);
    y = b->nextToken(y);
  }
  return (!x || x->type() == eos) && (!y || y->type() == eos);
}

bool PrecompCheck::check_macros(Macro& current, const PDef* record, Precomp& image, int& counter) {
  const bool currentEmpty = !current.text && (!current.body || current.body->empty());
  // A record whose first and last token offsets are equal has an empty body.
  const bool recordEmpty = record->firstToken == record->lastToken;
  if ((currentEmpty && recordEmpty) || macroBodiesAreIdentical(current, record, image)) return true;
  const char* n = image.name(record);
  const Token* gdef = nullptr;
  // A header that defines the macro gives a place to report. With none, the definition is taken to
  // have come from the command line of the build.
  if (const HDef* h = image.header_find(record, &gdef)) {
    reject_precomp(image, counter, format("macro '%s' redefined, locations of the conflict are:", n));
    reject_precomp_continuation(counter, std::string("  ") + image.extendedPath(h) + ":" +
                                             std::to_string(gdef ? gdef->line() : 0) +
                                             " (within this precompiled header)");
    if (!current.definitionSource)
      reject_precomp_continuation(counter, "  the command line");
    else if (current.definitionToken)
      reject_precomp_continuation(
          counter, std::string("  ") + (current.definitionSource->name() ? current.definitionSource->name() : "") +
                       ":" + std::to_string(current.definitionToken->line()));
    else if (current.definitionSource->mytype() == Precomp::PrecompStream) {
      // The stream type tested just above is what makes this cast valid. The macro came from
      // another image, so its place is looked up in that image's own records.
      auto* src = static_cast<Precomp*>(current.definitionSource);
      if (const PDef* there = src->exit_macros_find(n)) {
        const Token* g = nullptr;
        const HDef* sh = src->header_find(there, &g);
        reject_precomp_continuation(counter, std::string("  ") + (sh ? src->extendedPath(sh) : "") + ":" +
                                                 std::to_string(g ? g->line() : 0) + " (within " + src->name() + ")");
      }
    }
  } else {
    reject_precomp(
        image, counter,
        format(
            "macro '%s' previously defined on command line for precomp does not match current command line definition",
            n));
  }
  return false;
}

bool PrecompCheck::check_macros(const PDef* record, Precomp& image, const PDef* other, Precomp& otherImage,
                                int& counter) {
  const bool bothEmpty = record->firstToken == record->lastToken && other->firstToken == other->lastToken;
  if (bothEmpty || macroBodiesAreIdentical(record, image, other, otherImage)) return true;
  const char* n = image.name(record);
  reject_precomp(image, counter, format("macro '%s' redefined, locations of the conflict are:", n));
  const Token* g1 = nullptr;
  const HDef* h1 = image.header_find(record, &g1);
  reject_precomp_continuation(
      counter, std::string("  ") + (h1 ? image.extendedPath(h1) : "") + ":" + std::to_string(g1 ? g1->line() : 0));
  const Token* g2 = nullptr;
  const HDef* h2 = otherImage.header_find(other, &g2);
  reject_precomp_continuation(counter, std::string("  ") + (h2 ? otherImage.extendedPath(h2) : "") + ":" +
                                           std::to_string(g2 ? g2->line() : 0) + " (within the precompiled header)");
  return false;
}

// The order matters for the messages: a changed header can cause macro differences too, so the
// macro tests are skipped once a header has failed.
bool PrecompCheck::checkPrecomp(Precomp& image, time_t headerModtime) {
  reasons_.clear();
  int counter = 0;
  check_headers(image, counter, false);
  if (counter == 0) check_ifdefsNotTaken(image, counter);
  if (counter == 0) check_defined(image, counter);
  if (counter == 0) check_undefined(image, counter);
  if (counter == 0)
    if (const HDef* own = image.headers_first()) check_time(image, own, uint32_t(headerModtime), counter);
  return counter == 0;
}

bool PrecompCheck::isPrecompStillCurrent(const std::string& path) {
  reasons_.clear();
  // The mapping is released when the stream goes at the end of the call.
  ZRNamedStream file = ZRNamedStream::fromPath(path);
  if (!file.ok()) {
    reasons_.push_back("cannot read " + path);
    return false;
  }
  std::string why;
  // The null architecture selects the local one. If there is no usable image, the loader's own
  // explanation becomes the single reason.
  std::unique_ptr<Precomp> image = Precomp::selectBestPrecomp(file, nullptr, &why);
  if (!image) {
    reasons_.push_back(why);
    return false;
  }
  int counter = 0;
  check_headers(*image, counter, true);
  return counter == 0;
}

}  // namespace kestrun
