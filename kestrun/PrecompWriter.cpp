/*
 * Assembles the whole image in buf_, so the positions it records are byte offsets from the image's
 * start. Room for the header comes first, then each section is appended and its bounds noted in
 * header_, which overwrites the reserved room at the very end. The order of steps matters: entry
 * macros are taken before the engine reads anything, exit macros need the sorted headers, and
 * every string must be in the shared table before write_strings copies it out. The sets and lists
 * filled on the way are not cleared, so one writer makes one image.
 */
#include "kestrun/PrecompWriter.h"

#include "kestrun/DeclActions.h"
#include "kestrun/ObjcParse.h"

#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <sstream>

namespace kestrun {

namespace {

bool isText(unsigned type) { return hasText(type); }

std::string currentDirectory() {
  std::vector<char> b(4096);
  while (!::getcwd(b.data(), b.size())) {
    if (errno != ERANGE) return ".";
    b.resize(b.size() * 2);
  }
  return b.data();
}

}  // namespace

PrecompWriter::PrecompWriter(Cpp& engine, std::ostream* diag)
    : engine_(engine), diag_(diag), strings_(engine.sharedStringTable()) {}

int PrecompWriter::compare_def(const char* aName, uint32_t aFirst, const char* bName, uint32_t bFirst) {
  if (int c = std::strcmp(aName, bName)) return c;
  return aFirst < bFirst ? -1 : aFirst > bFirst ? 1 : 0;
}

// Callers pass host-order values here and to put16, so swapping for a foreign byte order stays in
// these two methods; header_ itself stays in host order.
void PrecompWriter::put32(uint32_t v) {
  if (swap_) v = byteSwap32(v);
  buf_.append(reinterpret_cast<const char*>(&v), 4);
}

void PrecompWriter::put16(uint16_t v) {
  if (swap_) v = uint16_t((v >> 8) | (v << 8));
  buf_.append(reinterpret_cast<const char*>(&v), 2);
}

// Writes 4 bytes, or 8 when the type carries a value. With alwaysValue a type without one gets a
// zero word, so such entries all take 8 bytes.
void PrecompWriter::putToken(const Token& t, bool alwaysValue) {
  put32(t.word);
  if (alwaysValue || hasValueWord(t.type())) put32(hasValueWord(t.type()) ? t.value : 0);
}

// A declaration's kind holds separate bytes, which must keep their memory order; swapping them as
// a word would exchange the fields. For macros and methods the kind is one 32-bit number and does
// need the swap.
void PrecompWriter::putPDef(const PDef& d, bool wholeKindWord) {
  put32(d.name);
  put32(d.firstToken);
  put32(d.lastToken);
  if (wholeKindWord)
    put32(d.kind);
  else  // kind and mustKeep are single bytes
    buf_.append(reinterpret_cast<const char*>(&d.kind), 4);
}

bool PrecompWriter::write_precompiled(std::ostream& out, ByteOrder order) {
  std::string image;
  const bool ok = write_precompiled(image, order);
  out.write(image.data(), std::streamsize(image.size()));
  out.flush();
  return ok && bool(out);
}

bool PrecompWriter::write_precompiled(std::string& image, ByteOrder order) {
  swap_ = order != hostByteOrder();
  buf_.assign(precomp::HeaderSize, '\0');
  header_ = PrecompHeader{};
  header_.magic = precomp::Magic;
  header_.version = precomp::Version;
  header_.buildtime = uint32_t(std::time(nullptr));
  cwd_ = currentDirectory();
  header_.buildDirectory = strings_->lookup(cwd_);

  // Nothing has been read yet: these are the built-in, predefined and
  // command-line macros.
  write_macros(header_.entryMacros, header_.entryMacroTokens, false);

  header_.tokens.start = pos();
  engine_.rewind();
  for (;;) {
    Token* t = engine_.nextToken();
    if (!t) break;
    putToken(*t);
    if (t->type() == identifier) identifiers_.insert(t->value);
    if (t->type() == eos) break;
  }
  header_.tokens.end = pos();

  // Leaving here skips writeHeaderRecord, so the reserved header room stays zero.
  if (engine_.nErrors() > 0 || engine_.lexerErrors() > 0) {
    image = std::move(buf_);
    return false;
  }

  notTaken_.insert(engine_.ifdefsNotTaken().begin(), engine_.ifdefsNotTaken().end());
  discover_ifndefsTakenOnce();
  sortedHeaders();
  write_macros(header_.exitMacros, header_.exitMacroTokens, true);
  write_decls();
  write_uniqueIdentifiers();
  write_ifdefsNotTaken();
  write_paths();
  // The handle is not needed yet, but the absolute path must be in the table before write_strings:
  // write_headers looks it up again later, and its handle has to fall inside the strings already
  // written.
  for (const Header* h : sorted_) {
    const char* p = text(h->path);
    if (p[0] != '/') strings_->lookup(cwd_ + "/" + p);
  }
  write_strings();
  write_ifndefs();
  write_headers();
  writeHeaderRecord();
  image = std::move(buf_);
  return true;
}

// Adds names whose #ifndef was taken and that are still undefined at the end. With #ifndef DEBUG
// and no later definition, DEBUG joins the list; a guard its header goes on to define does not.
void PrecompWriter::discover_ifndefsTakenOnce() {
  for (const auto& [name, rec] : engine_.ifndefsTaken()) {
    Macro* m = engine_.find_macro(name);
    if (!m || m->undefined) notTaken_.insert(name);
  }
}

// Leaves out headers with a negative start offset. write_headers treats the first entry as the
// header being precompiled, and write_ifndefs stores indexes into this list, so its order must not
// change once built.
void PrecompWriter::sortedHeaders() {
  for (const auto& h : engine_.headers())
    if (h->startOffset >= 0) sorted_.push_back(h.get());
  std::stable_sort(sorted_.begin(), sorted_.end(),
                   [](const Header* a, const Header* b) { return a->startOffset < b->startOffset; });
}

bool PrecompWriter::isGuard(uint32_t name) const {
  for (const auto& h : engine_.headers())
    if (h->guard && *h->guard == name) return true;
  return false;
}

// Finds the clause that opens or closes on this line of h. The source test is needed because line
// numbers repeat between headers; a header's own guard is passed over.
const IfndefRecord* PrecompWriter::find_ifndefClause(const Header& h, unsigned line) const {
  for (const auto& [name, rec] : engine_.ifndefsTaken()) {
    if (rec->source != &h || (h.guard && *h.guard == rec->name)) continue;
    if ((rec->directive && rec->directive->line() == line) || (rec->closing && rec->closing->line() == line))
      return rec.get();
  }
  return nullptr;
}

// Appends the body tokens at once but only fills the record, which the caller sorts and writes
// later. An undefined macro gets zero positions and kind; one without a body gets an empty range.
void PrecompWriter::write_macro(Macro& m, PDef& record) {
  record.name = m.name;
  if (m.undefined) {
    record.firstToken = record.lastToken = record.kind = 0;
    return;
  }
  if (m.text) engine_.macroDefinitionText(m);  // parses the pending text
  record.firstToken = pos();
  if (m.body)
    for (Token* t = m.body->firstToken(); t; t = m.body->nextToken(t)) putToken(*t);
  record.lastToken = pos();
  record.kind = PDef::macroKind(m.nParams, m.referenced, m.variadic);
}

void PrecompWriter::write_macros(PrecompSection& records, PrecompSection& bodies, bool exitMacros) {
  std::vector<PDef> defs;
  bodies.start = pos();
  if (!exitMacros) {
    // The table's own order is a hash order; the records are sorted below.
    for (const auto& [name, m] : engine_.macros()) {
      PDef d;
      write_macro(*m, d);
      defs.push_back(d);
    }
  } else {
    // Each name is written once, where it first turns up in the headers' gens, with the definition
    // the engine holds at the end of its run.
    std::set<uint32_t> written;
    for (const Header* h : sorted_) {
      for (const Token& g : h->gens) {
        if (isText(g.type())) {
          if (!written.insert(g.value).second) continue;
          if (Macro* m = engine_.find_macro(g.value)) {
            PDef d;
            write_macro(*m, d);
            defs.push_back(d);
          }
        } else if (const IfndefRecord* c = find_ifndefClause(*h, g.line())) {
          // The range covers what is written between the two directives, without their own tokens.
          // If the opening token fills 5000 to 5004 and bodies follow up to 5060, the range is
          // 5004 to 5060.
          Clause& cl = clauses_[c];
          if (g.type() == CPPendif) {
            cl.macrosEnd = pos();
            putToken(g);
          } else {
            putToken(g);
            cl.macrosStart = pos();
          }
        }
      }
    }
  }
  bodies.end = pos();
  std::sort(defs.begin(), defs.end(), [this](const PDef& a, const PDef& b) {
    return compare_def(text(a.name), a.firstToken, text(b.name), b.firstToken) < 0;
  });
  records.start = pos();
  for (const PDef& d : defs) putPDef(d, true);
  records.end = pos();
}

void PrecompWriter::write_decls() {
  // Begins with three empty sections at the current position, which is what remains if the parse
  // has errors. Such errors do not fail the image.
  header_.decls.start = header_.decls.end = pos();
  header_.tags = header_.methods = header_.decls;
  header_.any_mustKeep = 0;
  engine_.rewind();
  std::ostringstream quiet;
  std::ostream* diag = diag_ ? diag_ : &quiet;
  DeclActions actions(diag, *strings_);
  ObjcParse parser(engine_, diag, actions);
  parser.translationUnit();
  declErrors_ = parser.errorCount() + actions.errorCount();
  if (declErrors_ > 0) {
    *diag << "cannot preparse...\n";
    return;
  }
  TokenBuffer* out = engine_.tokenBuffer();
  const uint32_t tokens = header_.tokens.start;
  const uint32_t tokensSize = header_.tokens.size();
  // Turns a token into an image position, relying on putToken having laid the tokens out as the
  // engine's buffer does. With tokens at 1000, a token at offset 40 of size 8 gives 1040 as a
  // first and 1048 as a last position. Null maps to the section's start, a token outside the
  // buffer to its end.
  auto offset = [&](const Token* t, bool past) -> uint32_t {
    if (!t) return tokens;
    const int64_t o = out->token2offset(t);
    if (o < 0) return tokens + tokensSize;
    return tokens + uint32_t(o) + (past ? t->size() : 0);
  };
  auto convert = [&](const std::vector<DeclActions::Record>& recs, bool isMethod) {
    std::vector<PDef> defs;
    for (const auto& r : recs) {
      PDef d;
      d.name = r.name;
      d.firstToken = offset(r.first, false);
      d.lastToken = offset(r.last, true);
      if (isMethod)
        d.kind = r.clas;
      else
        d.setDeclBytes(r.kind, r.mustKeep);
      defs.push_back(d);
    }
    if (isMethod)
      std::sort(defs.begin(), defs.end(), [this](const PDef& a, const PDef& b) {
        // A method's kind is its class name's handle, so methods of the same name are ordered by
        // class.
        if (int c = std::strcmp(text(a.name), text(b.name))) return c < 0;
        return std::strcmp(text(a.kind), text(b.kind)) < 0;
      });
    else
      std::sort(defs.begin(), defs.end(), [this](const PDef& a, const PDef& b) {
        return compare_def(text(a.name), a.firstToken, text(b.name), b.firstToken) < 0;
      });
    return defs;
  };
  const auto decls = convert(actions.decls(), false);
  const auto tags = convert(actions.tags(), false);
  const auto methods = convert(actions.methods(), true);
  header_.decls.start = pos();
  for (const PDef& d : decls) {
    putPDef(d, false);
    if (d.mustKeep()) header_.any_mustKeep = 1;
  }
  header_.decls.end = header_.tags.start = pos();
  for (const PDef& d : tags) putPDef(d, false);
  header_.tags.end = header_.methods.start = pos();
  for (const PDef& d : methods) putPDef(d, true);
  header_.methods.end = pos();
}

void PrecompWriter::write_uniqueIdentifiers() {
  std::set<uint32_t> names = identifiers_;
  for (const auto& [name, m] : engine_.macros())
    if (m->referenced && !isGuard(name)) names.insert(name);
  // Handles follow the order in which strings were first stored, so the list is sorted again by
  // spelling.
  std::vector<uint32_t> sorted(names.begin(), names.end());
  std::sort(sorted.begin(), sorted.end(), [this](uint32_t a, uint32_t b) { return std::strcmp(text(a), text(b)) < 0; });
  header_.uniqueIdentifiers.start = pos();
  for (uint32_t n : sorted) put32(n);
  header_.uniqueIdentifiers.end = pos();
}

void PrecompWriter::write_ifdefsNotTaken() {
  std::vector<uint32_t> sorted(notTaken_.begin(), notTaken_.end());
  std::sort(sorted.begin(), sorted.end(), [this](uint32_t a, uint32_t b) { return std::strcmp(text(a), text(b)) < 0; });
  header_.ifdefsNotTaken.start = pos();
  for (uint32_t n : sorted) put32(n);
  header_.ifdefsNotTaken.end = pos();
}

void PrecompWriter::write_paths() {
  header_.paths.start = pos();
  for (const std::string& dir : engine_.headerPaths()) put32(strings_->lookup(dir));
  header_.paths.end = pos();
}

void PrecompWriter::write_strings() {
  header_.strings.start = pos();
  std::ostringstream s;
  strings_->write(s);
  buf_ += s.str();
  // 1 to 4 zero bytes: an aligned end still gets a whole word.
  const uint32_t pad = 4 - pos() % 4;
  // At 1001 this adds 3 bytes and at 1000 it adds 4; both end at 1004, so the words that follow
  // are aligned.
  buf_.append(pad, '\0');
  header_.strings.end = pos();
}

void PrecompWriter::write_ifndefs() {
  const uint32_t tokens = header_.tokens.start;
  header_.ifndefsTaken.start = pos();
  for (size_t i = 0; i < sorted_.size(); ++i) {
    const Header* h = sorted_[i];
    for (const auto& [name, rec] : engine_.ifndefsTaken()) {
      if (rec->source != h || (h->guard && *h->guard == rec->name)) continue;
      IDef d;
      d.name = rec->name;
      const uint32_t start = rec->startOffset < 0 ? 0 : uint32_t(rec->startOffset);
      const uint32_t startSize = rec->startOutput ? rec->startOutput->size() : 0;
      // A clause whose start and end offsets are equal is marked by firstToken 0. Otherwise the
      // range begins after the opening directive's output and includes the closing one's: with
      // tokens at 1000, start 40, end 80 and 4 bytes for each directive, it is 1044 to 1084. A
      // negative end offset leaves lastToken 0.
      if (rec->endOffset == rec->startOffset) {
        d.firstToken = 0;
        d.lastToken = tokens + start;
      } else {
        d.firstToken = tokens + start + startSize;
        d.lastToken = rec->endOffset < 0 ? 0 : tokens + uint32_t(rec->endOffset) + rec->endOutput->size();
      }
      auto c = clauses_.find(rec.get());
      if (c != clauses_.end()) {
        d.macrosStart = c->second.macrosStart;
        d.macrosEnd = c->second.macrosEnd;
      }
      d.header = uint32_t(i);
      d.ifndefLine = rec->directive ? rec->directive->line() : 0;
      d.endifLine = rec->closing ? rec->closing->line() : 0;
      for (uint32_t w :
           {d.name, d.firstToken, d.lastToken, d.macrosStart, d.macrosEnd, d.header, d.ifndefLine, d.endifLine})
        put32(w);
    }
  }
  header_.ifndefsTaken.end = pos();
}

void PrecompWriter::write_headers() {
  const uint32_t tokens = header_.tokens.start;
  std::vector<HDef> defs;
  header_.gens.start = pos();
  for (const Header* h : sorted_) {
    HDef d;
    d.userPath = h->userPath;
    d.extendedPath = h->path;
    const char* p = text(h->path);
    d.absolutePath = p[0] == '/' ? h->path : strings_->lookup(cwd_ + "/" + p);
    d.firstToken = tokens + uint32_t(h->startOffset);
    const uint32_t endSize = h->endToken ? h->endToken->size() : 0;
    d.lastToken = h->endOffset < 0 ? tokens + uint32_t(h->startOffset) : tokens + uint32_t(h->endOffset) + endSize;
    if (h == sorted_.front())  // its own header runs to the end-of-stream token
      d.lastToken = header_.tokens.end;
    // The format keeps 32-bit times and inodes and a 16-bit device.
    d.modtime = uint32_t(h->fileId.mtime);
    d.inode = uint32_t(h->fileId.inode);
    d.device = uint16_t(h->fileId.device);
    d.ifndef = h->guard ? *h->guard : 0;
    d.sys = h->sys;
    d.import = h->import;
    d.level = h->level;
    d.firstGen = pos();
    for (const Token& g : h->gens) {
      // Directives are kept only when they belong to a recorded clause, the same test write_macros
      // uses.
      if (isText(g.type()))
        putToken(g, true);
      else if (find_ifndefClause(*h, g.line()))
        putToken(g, true);
    }
    d.endGen = pos();
    defs.push_back(d);
  }
  header_.gens.end = pos();
  header_.headers.start = pos();
  for (const HDef& d : defs) {
    // Ten words, three 16-bit fields and two single bytes make 48 bytes a record; each field is
    // put by its own width so that swapping does not mix neighbours.
    for (uint32_t w : {d.userPath, d.extendedPath, d.absolutePath, d.firstToken, d.lastToken, d.firstGen, d.endGen,
                       d.ifndef, d.modtime, d.inode})
      put32(w);
    put16(d.device);
    put16(0);
    put16(uint16_t(d.level));
    put8(d.sys);
    put8(d.import);
  }
  header_.headers.end = pos();
}

void PrecompWriter::writeHeaderRecord() {
  // Empties buf_ so that put32 can serialize the header in the target byte order, then overlays it
  // on the reserved room. The sizes match, so no recorded position shifts. Reading header_ as an
  // array of words requires it to consist of 32-bit fields alone.
  std::string body = std::move(buf_);
  buf_.clear();
  const auto* w = reinterpret_cast<const uint32_t*>(&header_);
  for (size_t i = 0; i < precomp::HeaderSize / 4; ++i) put32(w[i]);
  body.replace(0, precomp::HeaderSize, buf_);
  buf_ = std::move(body);
}

}  // namespace kestrun
