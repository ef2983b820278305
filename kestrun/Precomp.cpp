/*
 * Picks the precompiled header image that suits an architecture out of a plain or fat file and
 * answers lookups straight from a private copy of its bytes. Selection unwraps fat layers until it
 * reaches an image, copies it and loads it. Loading fixes the byte order, then checks the section
 * bounds, then each record. Records point at tokens by byte offset from the image start and at
 * names by offset into the strings section, so the lookups and walks rely on those checks having
 * passed. After loading, the changing state is the token cursor and the lists of kept and tossed
 * ranges.
 */
#include "kestrun/Precomp.h"

#include "kestrun/ZRNamedStream.h"

#include <sys/utsname.h>
#include <algorithm>
#include <cstdio>
#include <cstring>

namespace kestrun {

namespace {

// Builds the word from single bytes, so p needs no alignment and the host's own order plays no
// part. Bytes 00 00 01 02 give 258 when read as big-endian.
uint32_t readWord(const char* p, bool bigEndian) {
  const auto* b = reinterpret_cast<const uint8_t*>(p);
  return bigEndian ? (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3]
                   : (uint32_t(b[3]) << 24) | (uint32_t(b[2]) << 16) | (uint32_t(b[1]) << 8) | b[0];
}

// Copies instead of casting because p may be unaligned. The value stays in host order, which is
// how the caller tells a native image from a swapped one.
uint32_t hostWord(const char* p) {
  uint32_t w;
  std::memcpy(&w, p, 4);
  return w;
}

uint16_t swap16(uint16_t v) { return uint16_t((v >> 8) | (v << 8)); }

// Names sorted by strcmp, compared by first byte, second byte, then the
// rest, all as signed bytes.
int compareName(const char* key, const char* name) {
  // The sign matters only for bytes from 0x80 up: 0xe9 counts as -23 and sorts before every ASCII
  // letter. The binary searches work only on sections sorted in this same order.
  auto k = reinterpret_cast<const signed char*>(key);
  auto n = reinterpret_cast<const signed char*>(name);
  if (k[0] != n[0]) return k[0] < n[0] ? -1 : 1;
  // The first bytes are equal here, so a zero means both names are empty. Without this return the
  // loop would read beyond the terminators.
  if (k[0] == 0) return 0;
  for (size_t i = 1;; ++i) {
    if (k[i] != n[i]) return k[i] < n[i] ? -1 : 1;
    if (k[i] == 0) return 0;
  }
}

// Depth counts from 0, so four wrappers are opened and a fifth is refused.
constexpr int MaxFatNesting = 4;

// Ties an architecture name to the cpu type number stored in fat records. The 64-bit types are the
// 32-bit number plus 0x01000000, as 7 for i386 becomes 0x01000007 for x86_64.
struct ArchEntry {
  const char* name;
  int cputype;
};
// Names as uname spells them, such as aarch64 and armv7l, stand beside arm64 and arm because
// localArchName hands over the machine string unchanged.
constexpr ArchEntry archTable[] = {
    {"m68k", 6},           {"i386", 7},
    {"i486", 7},           {"i586", 7},
    {"i686", 7},           {"x86_64", 0x01000007},
    {"hppa", 11},          {"arm", 12},
    {"armv7l", 12},        {"aarch64", 0x0100000c},
    {"arm64", 0x0100000c}, {"m88k", 13},
    {"sparc", 14},         {"ppc", 18},
    {"ppc64", 0x01000012},
};

}  // namespace

const char* Precomp::localArchName() {
  // Filled once, on the first call, so the returned pointer stays good for later calls. If uname
  // fails the name is "unknown", which the table does not hold.
  static std::string name = [] {
    struct utsname u;
    return ::uname(&u) == 0 ? std::string(u.machine) : std::string("unknown");
  }();
  return name.c_str();
}

int Precomp::cpuTypeForArch(const char* arch) {
  for (const ArchEntry& e : archTable)
    if (std::strcmp(e.name, arch) == 0) return e.cputype;
  return -1;
}

std::unique_ptr<Precomp> Precomp::selectBestPrecomp(const ZRNamedStream& stream, const char* arch,
                                                    std::string* reason) {
  if (!stream.ok()) {
    if (reason) *reason = "no stream";
    return nullptr;
  }
  return selectBestPrecomp(stream.data(), stream.size(), stream.name(), arch, reason);
}

// Each round finds either an image, which ends the loop, or a fat wrapper, which narrows data and
// size to one slice and goes round again. The architecture only chooses among slices: an unwrapped
// image is taken whatever arch says. A null arch means the host's machine, and reason is written
// only on failure.
std::unique_ptr<Precomp> Precomp::selectBestPrecomp(const char* data, size_t size, std::string name, const char* arch,
                                                    std::string* reason) {
  std::string why;
  if (!arch) arch = localArchName();
  // Stays 0, because entering a slice moves data itself. Slice offsets therefore count from the
  // wrapper that lists them.
  size_t at = 0;
  for (int depth = 0;; ++depth) {
    const size_t left = size - at;
    // Eight bytes cover either magic and version or fat magic and count. The check also keeps left
    // - 8 below from wrapping.
    if (left < 8) {
      why = "file too short";
      break;
    }
    const uint32_t magic = hostWord(data + at);
    const uint32_t version = hostWord(data + at + 4);
    bool swap = false;
    // Magic and version must match in the same byte order. A known magic with some other version
    // is not accepted as an image.
    if (magic == precomp::Magic && version == precomp::Version) {
      swap = false;
    } else if (magic == precomp::SwappedMagic && version == precomp::SwappedVersion) {
      swap = true;
    } else if (readWord(data + at, true) == precomp::FatMagic) {
      if (depth >= MaxFatNesting) {
        why = "fat wrappers nested too deep";
        break;
      }
      // Fat headers are big-endian on every host, so their fields go through readWord and not
      // hostWord.
      const uint32_t count = readWord(data + at + 4, true);
      // Dividing the space left, instead of multiplying count, keeps a huge count from overflowing
      // past the test.
      if (count > (left - 8) / sizeof(FatArch)) {
        why = "fat header counts more architectures than the file holds";
        break;
      }
      const int want = cpuTypeForArch(arch);
      const char* best = nullptr;
      for (uint32_t i = 0; i < count; ++i) {
        const char* rec = data + at + 8 + i * sizeof(FatArch);
        // Only the cpu type is compared, and the first match wins when several records share it.
        if (int(readWord(rec, true)) == want) {
          best = rec;
          break;
        }
      }
      if (!best) {
        why = std::string("no image for ") + arch;
        break;
      }
      const uint32_t offset = readWord(best + 8, true);
      const uint32_t sliceSize = readWord(best + 12, true);
      // Offset 0 would select the wrapper itself again. Testing offset against left first keeps
      // left - offset from wrapping: with 1000 bytes left, offset 900 and size 200, 200 exceeds
      // 100 and the slice is refused.
      if (offset == 0 || offset > left || sliceSize > left - offset) {
        why = "fat slice lies outside the file";
        break;
      }
      data += at + offset;
      size = sliceSize;
      at = 0;
      continue;
    } else {
      why = "not a precompiled header";
      break;
    }
    // The constructor copies the bytes, so the caller's data need not outlive the result. If load
    // fails, p is destroyed on leaving the loop and why holds the cause.
    std::unique_ptr<Precomp> p(new Precomp(std::move(name), data + at, left, swap));
    if (p->load(why)) return p;
    break;
  }
  if (reason) *reason = why;
  return nullptr;
}

// Rounds up to whole words, so 10 bytes take 3 words with the last two bytes zero. Word storage
// also gives the records the alignment that the casts to structs need, which the source bytes may
// lack.
Precomp::Precomp(std::string name, const char* data, size_t size, bool swap)
    : name_(std::move(name)), storage_((size + 3) / 4, 0), size_(size), swapped_(swap) {
  std::memcpy(storage_.data(), data, size);
}

Precomp::~Precomp() = default;

// The order of steps matters. The header is swapped first because checkLayout reads the section
// bounds from it, the layout is checked before swapContents writes within those bounds, and the
// contents are checked last because that needs host order throughout.
bool Precomp::load(std::string& reason) {
  if (size_ < precomp::HeaderSize) {
    reason = "image shorter than its header";
    return false;
  }
  if (size_ > 0xffffffffu) size_ = 0xffffffffu;  // offsets are 32-bit: nothing past this is reachable
  std::memcpy(static_cast<void*>(&hdr_), storage_.data(), sizeof hdr_);
  if (swapped_) {
    // Treats the whole header as 32-bit words, so a field of another width would come out
    // scrambled.
    auto* w = reinterpret_cast<uint32_t*>(&hdr_);
    for (size_t i = 0; i < precomp::HeaderSize / 4; ++i) w[i] = byteSwap32(w[i]);
    // Writes the swapped header back so that the stored image agrees with hdr_.
    std::memcpy(storage_.data(), &hdr_, sizeof hdr_);
  }
  if (!checkLayout(reason)) return false;
  if (swapped_) swapContents();
  if (!checkContents(reason)) return false;
  // The token buffer points into storage_ and owns no copy, so it is usable only while this object
  // lives.
  Token* first = reinterpret_cast<Token*>(const_cast<uint8_t*>(bytes()) + hdr_.tokens.start);
  Token* end = reinterpret_cast<Token*>(const_cast<uint8_t*>(bytes()) + hdr_.tokens.end);
  tokens_ = std::make_unique<TokenBuffer>(first, end);
  return true;
}

// Checks the bounds, alignment and size of the sections without looking at a record. Both tables
// are indexed by the section's place in the header and must change together with it. Token
// sections use 4, the size of the smallest token.
bool Precomp::checkLayout(std::string& reason) const {
  static const char* const names[PrecompHeader::SectionCount] = {"strings",
                                                                 "paths",
                                                                 "tokens",
                                                                 "entry macros",
                                                                 "entry macro tokens",
                                                                 "exit macros",
                                                                 "exit macro tokens",
                                                                 "decls",
                                                                 "tags",
                                                                 "methods",
                                                                 "headers",
                                                                 "gens",
                                                                 "unique identifiers",
                                                                 "ifdefs not taken",
                                                                 "ifndefs taken"};
  static const uint32_t recordSize[PrecompHeader::SectionCount] = {4, 4, 4, 16, 4, 16, 4, 16, 16, 16, 48, 8, 4, 4, 32};
  const PrecompSection* s = hdr_.sections();
  for (int i = 0; i < PrecompHeader::SectionCount; ++i) {
    const PrecompSection& r = s[i];
    if (r.start > r.end || r.end > size_) {
      reason = std::string(names[i]) + " section lies outside the image";
      return false;
    }
    // An empty section is never read, so its offset needs no further check.
    if (r.start == r.end) continue;
    // A section must start after the header on a word boundary and hold whole records: 100 bytes
    // of 48-byte headers leave 4 over and are refused.
    if (r.start < precomp::HeaderSize || r.start % 4 || r.size() % recordSize[i]) {
      reason = std::string(names[i]) + " section is malformed";
      return false;
    }
  }
  // With a zero as the last byte, a string read from any valid offset ends inside the section.
  if (hdr_.strings.size() && bytes()[hdr_.strings.end - 1] != 0) {
    reason = "strings section is not terminated";
    return false;
  }
  return true;
}

// Brings the sections of an image of the other byte order to host order in place. The strings are
// single bytes and need nothing.
void Precomp::swapContents() {
  auto* base = reinterpret_cast<uint8_t*>(storage_.data());
  // Swaps the first count words of each stride-byte record. A stride of 16 with a count of 3
  // leaves the last four bytes alone.
  auto words = [&](const PrecompSection& s, size_t stride, size_t count) {
    for (uint32_t o = s.start; o + stride <= s.end; o += uint32_t(stride))
      for (size_t i = 0; i < count; ++i) {
        auto* w = reinterpret_cast<uint32_t*>(base + o) + i;
        *w = byteSwap32(*w);
      }
  };
  auto tokens = [&](const PrecompSection& s, bool allLarge) {
    for (uint32_t o = s.start; o + 4 <= s.end;) {
      auto* w = reinterpret_cast<uint32_t*>(base + o);
      // This word must be swapped before its top byte can be read as the type, which decides
      // whether the token takes 4 or 8 bytes.
      w[0] = byteSwap32(w[0]);
      const bool large = allLarge || hasValueWord(w[0] >> 24);
      // A large token cut off by the section end gets only its first word swapped; walkTokens
      // refuses it afterwards.
      if (large && o + 8 <= s.end) w[1] = byteSwap32(w[1]);
      o += large ? 8 : 4;
    }
  };
  tokens(hdr_.tokens, false);
  words(hdr_.entryMacros, 16, 4);
  tokens(hdr_.entryMacroTokens, false);
  words(hdr_.exitMacros, 16, 4);
  // The #ifndef and #endif tokens between the bodies are tokens too.
  tokens(hdr_.exitMacroTokens, false);
  words(hdr_.decls, 16, 3);  // kind and mustKeep are single bytes
  words(hdr_.tags, 16, 3);
  // All four words are swapped here, since kind is a string offset in a method record.
  words(hdr_.methods, 16, 4);
  for (uint32_t o = hdr_.headers.start; o + 48 <= hdr_.headers.end; o += 48) {
    auto* h = reinterpret_cast<HDef*>(base + o);
    // Walks the fields from userPath to inode as consecutive 32-bit words, so it depends on their
    // order and width in HDef. The 16-bit fields after it are swapped one by one.
    for (uint32_t* w = &h->userPath; w <= &h->inode; ++w) *w = byteSwap32(*w);
    h->device = swap16(h->device);
    h->zero = swap16(h->zero);
    h->level = int16_t(swap16(uint16_t(h->level)));
  }
  tokens(hdr_.gens, true);
  words(hdr_.uniqueIdentifiers, 4, 1);
  words(hdr_.ifdefsNotTaken, 4, 1);
  words(hdr_.paths, 4, 1);
  words(hdr_.ifndefsTaken, 32, 8);
}

// Offsets count from the start of the strings section, so none is valid when that section is
// empty.
bool Precomp::validString(uint32_t offset) const { return offset < hdr_.strings.size(); }

// The section's end is accepted too, because last-token fields point just past the final token.
// Needs boundaries_ filled by walkTokens.
bool Precomp::inSection(const PrecompSection& s, uint32_t offset, bool mayBeZero) const {
  if (offset == 0) return mayBeZero;
  return offset >= s.start && offset <= s.end && isBoundary(offset);
}

bool Precomp::isBoundary(uint32_t offset) const {
  return offset % 4 == 0 && offset / 4 < boundaries_.size() && boundaries_[offset / 4];
}

// Steps through a section token by token, marking each start in boundaries_ so that records can
// later be refused if they point into the middle of an 8-byte token.
bool Precomp::walkTokens(const PrecompSection& s, bool allLarge, std::string& reason) {
  for (uint32_t o = s.start; o < s.end;) {
    boundaries_[o / 4] = true;
    const auto* t = reinterpret_cast<const Token*>(bytes() + o);
    const bool large = allLarge || hasValueWord(t->type());
    if (large && s.end - o < 8) {
      reason = "token runs past its section";
      return false;
    }
    if (hasText(t->type()) && !validString(t->value)) {
      reason = "token text lies outside the strings";
      return false;
    }
    // Compares addresses, so the caller must pass hdr_.tokens itself and not a copy. Offsets are
    // appended in rising order, which the binary search in tokenSource needs.
    if (&s == &hdr_.tokens && t->type() >= fileStart && t->type() <= fileLine) markers_.push_back(o);
    o += large ? 8 : 4;
  }
  // The end counts as a boundary because a range may stop there.
  boundaries_[s.end / 4] = true;
  return true;
}

bool Precomp::checkContents(std::string& reason) {
  // One flag per word and one more for a section that ends with the image: 100 bytes give 26
  // flags, and offset 100 uses index 25.
  boundaries_.assign(size_ / 4 + 1, false);
  // These walks come before the record checks, since inSection refuses offsets not yet marked.
  if (!walkTokens(hdr_.tokens, false, reason) || !walkTokens(hdr_.entryMacroTokens, false, reason) ||
      !walkTokens(hdr_.exitMacroTokens, false, reason) || !walkTokens(hdr_.gens, true, reason))
    return false;
  if (hdr_.tokens.start == hdr_.tokens.end) {
    reason = "image holds no tokens";
    return false;
  }
  if (!validString(hdr_.buildDirectory)) {
    reason = "build directory lies outside the strings";
    return false;
  }
  auto bad = [&](const char* what) {
    reason = std::string(what) + " record refers outside the image";
    return false;
  };
  // Two zeros mean the record has no tokens. Otherwise both ends must be token boundaries in the
  // given section and in order; equal ends make an empty range.
  auto range = [&](const PrecompSection& s, uint32_t a, uint32_t b) {
    if (a == 0 && b == 0) return true;
    return inSection(s, a, false) && inSection(s, b, false) && a <= b;
  };
  for (const PrecompSection* s : {&hdr_.entryMacros, &hdr_.exitMacros})
    for (const PDef* d = first<PDef>(*s); d; d = next(*s, d))
      if (!validString(d->name) ||
          !range(s == &hdr_.entryMacros ? hdr_.entryMacroTokens : hdr_.exitMacroTokens, d->firstToken, d->lastToken))
        return bad("macro");
  // The three sections share the PDef layout, but only in methods is kind a string offset to be
  // checked.
  for (const PrecompSection* s : {&hdr_.decls, &hdr_.tags, &hdr_.methods})
    for (const PDef* d = first<PDef>(*s); d; d = next(*s, d))
      if (!validString(d->name) || !range(hdr_.tokens, d->firstToken, d->lastToken) ||
          (s == &hdr_.methods && !validString(d->kind)))
        return bad("declaration");
  for (const HDef* h = headers_first(); h; h = headers_next(h)) {
    // Either there are no gens, with both ends equal, or the range holds whole 8-byte tokens
    // counted from the section start. With the section at 400, a range from 408 to 424 passes and
    // holds two. nextGen steps 8 bytes at a time and depends on this.
    const bool gensOk =
        (h->firstGen == h->endGen && (h->firstGen == 0 || inSection(hdr_.gens, h->firstGen, false))) ||
        (inSection(hdr_.gens, h->firstGen, false) && inSection(hdr_.gens, h->endGen, false) &&
         h->firstGen < h->endGen && (h->endGen - h->firstGen) % 8 == 0 && (h->firstGen - hdr_.gens.start) % 8 == 0);
    if (!validString(h->userPath) || !validString(h->extendedPath) || !validString(h->absolutePath) ||
        !validString(h->ifndef) || !inSection(hdr_.tokens, h->firstToken, false) ||
        !inSection(hdr_.tokens, h->lastToken, false) || h->firstToken > h->lastToken || !gensOk)
      return bad("header");
  }
  for (const PrecompSection* s : {&hdr_.paths, &hdr_.uniqueIdentifiers, &hdr_.ifdefsNotTaken})
    for (const uint32_t* n = first<uint32_t>(*s); n; n = next(*s, n))
      if (!validString(*n)) return bad("name");
  for (const IDef* d = ifndefTaken_first(); d; d = ifndefTaken_next(d)) {
    // Token offsets may be zero separately here, so order is compared only when both are set. A
    // header index equal to the count is allowed and stands for no header; header() answers null
    // for it.
    if (!validString(d->name) || !inSection(hdr_.tokens, d->firstToken, true) ||
        !inSection(hdr_.tokens, d->lastToken, true) || d->header > headers_count() ||
        (d->firstToken && d->lastToken && d->firstToken > d->lastToken) ||
        !inSection(hdr_.exitMacroTokens, d->macrosStart, true) ||
        !inSection(hdr_.exitMacroTokens, d->macrosEnd, true) ||
        (d->macrosStart && d->macrosEnd && d->macrosStart > d->macrosEnd))
      return bad("ifndef");
  }
  return true;
}

// A bad offset gives an empty string, so callers can compare the result without a null test.
const char* Precomp::string(uint32_t offset) const {
  if (!validString(offset)) return "";
  return reinterpret_cast<const char*>(bytes() + hdr_.strings.start + offset);
}

// Tokens with text take it from the strings section. Other types below 200 use their symbol, the
// rest their type name, and a missing one becomes an empty string.
const char* Precomp::tokenString(const Token* t) const {
  const unsigned type = t->type();
  if (hasText(type)) return string(t->value);
  if (type < 200) {
    const char* s = Token::symbol(type);
    return s ? s : "";
  }
  return Token::name(type) ? Token::name(type) : "";
}

// A null cursor means before the first token. At the end the result is null but the cursor stays
// on the last token.
Token* Precomp::nextToken() {
  Token* n = current_ ? tokens_->nextToken(current_) : tokens_->firstToken();
  if (n) current_ = n;
  return n;
}

// Leaves the cursor alone and never returns null: past the end it gives the shared end token.
Token* Precomp::peekToken() {
  Token* n = current_ ? tokens_->nextToken(current_) : tokens_->firstToken();
  return n ? n : &Token_eos;
}

// Stepping back from the first token returns null and puts the cursor before the start, so
// nextToken gives the first token again.
Token* Precomp::prevToken() {
  if (current_) current_ = current_ == tokens_->firstToken() ? nullptr : tokens_->prevToken(current_);
  return current_;
}

void Precomp::rewind() {
  current_ = nullptr;
  keep_.clear();
  toss_.clear();
}

const char* Precomp::tokenSource(const Token* t) {
  const uint32_t off = offsetOf(t);
  // Finds the first marker after the token; the one before it names the source. With markers at
  // 300 and 500, a token at 420 belongs to the one at 300. Tokens ahead of every marker get the
  // image's own name.
  auto it = std::upper_bound(markers_.begin(), markers_.end(), off);
  if (it == markers_.begin()) return name();
  const auto* m = reinterpret_cast<const Token*>(bytes() + *(it - 1));
  return string(m->value);
}

unsigned Precomp::tokenPosition(const Token* t) {
  const int64_t o = tokens_->token2offset(t);
  return o < 0 ? 0 : unsigned(o);
}

// Binary search over the half-open range from lo to hi. Among records of equal name it may return
// any one of them.
const PDef* Precomp::search(const PrecompSection& s, const char* key) const {
  const PDef* lo = first<PDef>(s);
  if (!lo) return nullptr;
  const PDef* hi = lo + s.size() / sizeof(PDef);
  while (lo < hi) {
    const PDef* mid = lo + (hi - lo) / 2;
    const int c = compareName(key, string(mid->name));
    if (c == 0) return mid;
    if (c < 0)
      hi = mid;
    else
      lo = mid + 1;
  }
  return nullptr;
}

// Equal names lie side by side in a sorted section, so walking back from any hit reaches the
// first: a hit on record 5 of 4 to 6 gives 4.
const PDef* Precomp::searchFirst(const PrecompSection& s, const char* key) const {
  const PDef* p = search(s, key);
  const PDef* start = first<PDef>(s);
  while (p && p > start && std::strcmp(string((p - 1)->name), key) == 0) --p;
  return p;
}

const PDef* Precomp::entry_macros_find(const char* name) const { return search(hdr_.entryMacros, name); }

const PDef* Precomp::exit_macros_find(const char* name) const {
  const PDef* d = search(hdr_.exitMacros, name);
  if (!d) return nullptr;
  const Token* f = address(d->firstToken);
  const Token* l = address(d->lastToken);
  // Hides a macro whose tokens lie wholly inside one tossed range. A macro with a null first
  // address is never hidden.
  for (const auto& [a, b] : tossMacros_)
    if (f && f >= a && l <= b) return nullptr;
  return d;
}

const PDef* Precomp::decls_find(const char* name) const { return searchFirst(hdr_.decls, name); }
const PDef* Precomp::tags_find(const char* name) const { return searchFirst(hdr_.tags, name); }
const PDef* Precomp::methods_find(const char* name) const { return searchFirst(hdr_.methods, name); }

// Same search as for the records, but over plain string offsets sorted by the names they refer to.
const uint32_t* Precomp::identifiers_find(const char* name) const {
  const uint32_t* lo = identifiers_first();
  if (!lo) return nullptr;
  const uint32_t* hi = lo + hdr_.uniqueIdentifiers.size() / 4;
  while (lo < hi) {
    const uint32_t* mid = lo + (hi - lo) / 2;
    const int c = compareName(name, string(*mid));
    if (c == 0) return mid;
    if (c < 0)
      hi = mid;
    else
      lo = mid + 1;
  }
  return nullptr;
}

// Scans the gens of each header in stored order and returns the first header with a gen of the
// record's name. Only the text is compared, not the sort of record. When gdef is given it receives
// the matching gen, or null.
const HDef* Precomp::header_find(const PDef* record, const Token** gdef) const {
  const char* name = string(record->name);
  for (const HDef* h = headers_first(); h; h = headers_next(h))
    for (const Token* g = firstGen(h); g; g = nextGen(h, g))
      if (hasText(g->type()) && std::strcmp(string(g->value), name) == 0) {
        if (gdef) *gdef = g;
        return h;
      }
  if (gdef) *gdef = nullptr;
  return nullptr;
}

// Compares whole strings only, so text that is merely the tail of a stored string is not found.
bool Precomp::is_string(const char* text) const {
  for (const char* s = strings_first(); s; s = strings_next(s))
    if (std::strcmp(s, text) == 0) return true;
  return false;
}

const char* Precomp::strings_first() const {
  return hdr_.strings.size() ? reinterpret_cast<const char*>(bytes() + hdr_.strings.start) : nullptr;
}

const char* Precomp::strings_next(const char* s) const {
  const char* end = reinterpret_cast<const char*>(bytes() + hdr_.strings.end);
  // Neither this step nor the skipping below can leave the section, because checkLayout made sure
  // its last byte is zero.
  const char* n = s + std::strlen(s) + 1;
  // The zero bytes that pad the section are no strings.
  while (n < end && *n == 0) ++n;
  return n < end ? n : nullptr;
}

const PDef* Precomp::mustKeep_first() const {
  // The header flag saves a scan of all declarations when none must be kept.
  if (!hdr_.any_mustKeep) return nullptr;
  for (const PDef* d = decls_first(); d; d = decls_next(d))
    if (d->mustKeep()) return d;
  return nullptr;
}

const PDef* Precomp::mustKeep_next(const PDef* p) const {
  for (const PDef* d = decls_next(p); d; d = decls_next(d))
    if (d->mustKeep()) return d;
  return nullptr;
}

// Sorts the kept records into token order, the shorter first when two start together: 100 to 140
// precedes 100 to 180. Call it before keep_next, and again after setKeep, which appends at the
// end.
const PDef* Precomp::keep_first() {
  std::sort(keep_.begin(), keep_.end(), [](const PDef* a, const PDef* b) {
    return a->firstToken != b->firstToken ? a->firstToken < b->firstToken : a->lastToken < b->lastToken;
  });
  return keep_.empty() ? nullptr : keep_.front();
}

const PDef* Precomp::keep_next(const PDef* p) const {
  auto it = std::find(keep_.begin(), keep_.end(), p);
  return it == keep_.end() || it + 1 == keep_.end() ? nullptr : *(it + 1);
}

bool Precomp::isTossed(const Token* t) const {
  for (const auto& [a, b] : toss_)
    if (t >= a && t < b) return true;
  return false;
}

// Refuses a record only if one tossed range covers it whole. With 100 to 200 tossed, 120 to 160 is
// refused but 180 to 220 is kept.
bool Precomp::setKeep(const PDef* d) {
  const Token* f = address(d->firstToken);
  const Token* l = address(d->lastToken);
  for (const auto& [a, b] : toss_)
    if (f >= a && l <= b) return false;
  keep_.push_back(d);
  return true;
}

size_t Precomp::token_bytes() const {
  return hdr_.tokens.size() + hdr_.entryMacroTokens.size() + hdr_.exitMacroTokens.size();
}

size_t Precomp::definition_bytes() const {
  return hdr_.entryMacros.size() + hdr_.exitMacros.size() + hdr_.decls.size() + hdr_.tags.size() + hdr_.methods.size() +
         hdr_.headers.size() + hdr_.paths.size();
}

// Tells the sort of a record from the section its address falls in, so d must point into this
// image and not to a copy. Macros match none of the tests and give 12.
int Precomp::defType(const PDef* d) const {
  const uint32_t o = offsetOf(d);
  auto in = [&](const PrecompSection& s) { return o >= s.start && o < s.end; };
  if (in(hdr_.decls)) return d->body();
  if (in(hdr_.tags)) return 11;
  if (in(hdr_.methods)) return 13;
  if (in(hdr_.headers)) return 15;
  return 12;
}

std::unique_ptr<TokenBuffer> Precomp::bufferOver(uint32_t first, uint32_t last) const {
  // Offset 0 marks a record without tokens, as in checkContents, and yields no buffer.
  if (!first) return nullptr;
  return std::make_unique<TokenBuffer>(address(first), address(last));
}

std::unique_ptr<TokenBuffer> Precomp::buffer(const PDef* d) const {
  return bufferOver(d->firstToken, d->lastToken);
}
std::unique_ptr<TokenBuffer> Precomp::buffer(const HDef* h) const {
  return bufferOver(h->firstToken, h->lastToken);
}

std::unique_ptr<TokenBuffer> Precomp::buffer(const IDef* d) const {
  // An ifndef record may have a first token but no last one, and then there is no range to cover.
  return d->lastToken ? bufferOver(d->firstToken, d->lastToken) : nullptr;
}

// Walks back to the nearest earlier header one level up. With levels 0, 1, 2, 1, the last header
// passes over 2 and 1 and finds the one at 0. The first header has no parent.
const HDef* Precomp::parent(const HDef* h) const {
  for (const HDef* p = h; p > headers_first();) {
    --p;
    if (p->level == h->level - 1) return p;
  }
  return nullptr;
}

const Token* Precomp::firstGen(const HDef* h) const {
  return h->firstGen == h->endGen ? nullptr : reinterpret_cast<const Token*>(bytes() + h->firstGen);
}

const Token* Precomp::nextGen(const HDef* h, const Token* g) const {
  const Token* n = g + 1;  // every gen is 8 bytes
  return offsetOf(n) >= h->endGen ? nullptr : n;
}

const HDef* Precomp::header(const IDef* d) const {
  return d->header < headers_count() ? headers_first() + d->header : nullptr;
}

// The first header record stands for the main file. Without headers the result is null, not an
// empty string.
const char* Precomp::mainName() const {
  const HDef* h = headers_first();
  return h ? string(h->userPath) : nullptr;
}

uint32_t Precomp::modtime() const {
  const HDef* h = headers_first();
  return h ? h->modtime : 0;
}

const char* Precomp::ifndef() const {
  const HDef* h = headers_first();
  return h ? ifndef(h) : nullptr;
}

void Precomp::stats(std::ostream& out) const {
  char line[100];
  // Both helpers add to total as they print, so the total line has to come last. It sums the
  // header and the sections and does not use size_.
  size_t total = precomp::HeaderSize;
  auto one = [&](const char* label, size_t bytes) {
    std::snprintf(line, sizeof line, "%s%6d\n", label, int(bytes));
    out << line;
    total += bytes;
  };
  auto two = [&](const char* label, size_t bytes, size_t n) {
    std::snprintf(line, sizeof line, "%s%6d (%d)\n", label, int(bytes), int(n));
    out << line;
    total += bytes;
  };
  std::snprintf(line, sizeof line, "header             %6d\n", int(precomp::HeaderSize));
  out << line;
  one("strings            ", hdr_.strings.size());
  one("paths              ", hdr_.paths.size());
  one("tokens             ", hdr_.tokens.size());
  // The divisors here and below are the record sizes from checkLayout and must follow any change
  // there.
  two("entry macros       ", hdr_.entryMacros.size(), hdr_.entryMacros.size() / 16);
  one("entry macro tokens ", hdr_.entryMacroTokens.size());
  two("exit macros        ", hdr_.exitMacros.size(), hdr_.exitMacros.size() / 16);
  one("exit macro tokens  ", hdr_.exitMacroTokens.size());
  two("decls              ", hdr_.decls.size(), hdr_.decls.size() / 16);
  two("tags               ", hdr_.tags.size(), hdr_.tags.size() / 16);
  two("methods            ", hdr_.methods.size(), hdr_.methods.size() / 16);
  two("headers            ", hdr_.headers.size(), hdr_.headers.size() / 48);
  two("gens               ", hdr_.gens.size(), hdr_.gens.size() / 8);
  two("unique idents      ", hdr_.uniqueIdentifiers.size(), hdr_.uniqueIdentifiers.size() / 4);
  two("ifdef's not taken  ", hdr_.ifdefsNotTaken.size(), hdr_.ifdefsNotTaken.size() / 4);
  two("ifndef's taken     ", hdr_.ifndefsTaken.size(), hdr_.ifndefsTaken.size() / 32);
  std::snprintf(line, sizeof line, "total bytes        %6d\n", int(total));
  out << line;
  out.flush();
}

}  // namespace kestrun
