// Precompiled headers in the engine: finding the image beside a header,
// checking it, and using an accepted one in place of the header's text
// (its headers, #ifndef clauses and macros become the engine's).
#include "kestrun/Cpp.h"

#include "kestrun/Precomp.h"
#include "kestrun/PrecompCheck.h"

#include <sys/stat.h>

namespace kestrun {

// Creates the checker on first use but passes the options on each call, so that a later change of
// them still reaches it.
PrecompCheck& Cpp::precompCheck() {
  if (!check_) check_ = std::make_unique<PrecompCheck>(*this, diag_);
  check_->setDebug(debug_);
  check_->setNoPrecompWarnings(noPrecompWarnings_);
  check_->setVerbosePrecompWarnings(verbosePrecompWarnings_);
  return *check_;
}

// With dir "d", "a/foo.h" becomes "d/foo.p". A name that doesn't end in ".h" gives an empty
// string, which findPrecomp takes as no candidate.
std::string Cpp::precompFileName(const std::string& dir, const std::string& headerPath) {
  const size_t slash = headerPath.rfind('/');
  std::string base = slash == std::string::npos ? headerPath : headerPath.substr(slash + 1);
  if (base.size() < 2 || base.compare(base.size() - 2, 2, ".h") != 0) return "";
  base.back() = 'p';
  return dir + "/" + base;
}

std::unique_ptr<Precomp> Cpp::findPrecomp(Header& h) {
  if (dontUsePrecomps_ || precompiling_ || multipleArchFlags_) return nullptr;
  const std::string path = text(h.path);
  struct stat st;
  for (const std::string& dir : precompPaths_) {
    const std::string candidate = precompFileName(dir, path);
    // The first directory holding such a file decides: if its image is rejected, neither the
    // remaining directories nor the place beside the header is tried.
    if (!candidate.empty() && ::stat(candidate.c_str(), &st) == 0) return tryPrecomp(candidate, h);
  }
  if (path.size() < 3 || path.compare(path.size() - 2, 2, ".h") != 0) return nullptr;
  std::string beside = path;
  beside.back() = 'p';
  return tryPrecomp(beside, h);
}

// Returns null when the file can't be opened, holds no usable image for arch_, or fails the check
// against the header's modification time.
std::unique_ptr<Precomp> Cpp::tryPrecomp(const std::string& path, Header& h) {
  ZRNamedStream file = ZRNamedStream::fromPath(path);
  if (!file.ok()) return nullptr;
  std::string why;
  std::unique_ptr<Precomp> image = Precomp::selectBestPrecomp(file, arch_.c_str(), &why);
  if (!image) {
    // A file that is no image at all is simply not ours; one that looks
    // like an image but is damaged is worth a word.
    if (!noPrecompWarnings_ && why != "not a precompiled header" && why != "file too short") {
      warning({}, "could not use precompiled header '" + path + "', because:");
      warning({}, "  " + why);
    }
    return nullptr;
  }
  if (!precompCheck().checkPrecomp(*image, h.fileId.mtime)) return nullptr;
  return image;
}

// Writes fileStart, a reference to the image and fileEnd to the output. No source is pushed, so
// the header's own text isn't read.
void Cpp::pushPrecomp(std::unique_ptr<Precomp> owned, Header& h) {
  std::shared_ptr<Precomp> image(std::move(owned));
  TokenStream* includer = sources_.empty() ? nullptr : sources_.back().stream;
  unsigned line = 0;
  if (includer)
    if (Token* c = includer->currToken()) line = c->line();
  Token* start = putToken(Token{Token::makeWord(fileStart, line, 0), h.path});
  if (!h.startToken) {
    h.startToken = *start;
    h.startOffset = output_->token2offset(start);
  }

  const HDef* own = image->headers_first();
  if (const char* guard = own ? image->ifndef(own) : nullptr) h.guard = intern(guard);
  h.precomp = image.get();
  h.hdef = own;
  if (!h.import) enterHeaderMaps(h);
  fill_headers(*image, h);
  fill_ifndefs(*image);

  // The image's tokens stand in the output as one reference to it.
  putToken(Token{Token::makeWord(fileReference, line, 0), uint32_t(precomps_.size())});
  Token* end = putToken(Token{Token::makeWord(fileEnd, line, 0), intern(sourceName(includer))});
  h.endToken = *end;
  h.endOffset = output_->token2offset(end);
  if (h.sys && sysDepth_ > 0) --sysDepth_;
  precompCheck().notePrecompUsed(image);
  // This comes last because the fileReference token holds the size before the push as the image's
  // index, and because fill_ifndefs must look macros up without this image. Its own macros would
  // otherwise make it toss its own clauses.
  precomps_.push_back(image);
}

// Makes the headers inside the image known to the engine, so that a later #include finds their
// records. The first one is the included header itself, which pushPrecomp handles.
void Cpp::fill_headers(Precomp& image, Header& includer) {
  const bool rel = precompCheck().precompWasBuiltRelativeToTheCWD(image);
  const HDef* own = image.headers_first();
  if (!own) return;
  for (const HDef* d = image.headers_next(own); d; d = image.headers_next(d)) {
    const std::string path = rel ? image.extendedPath(d) : image.absolutePath(d);
    const uint32_t p = intern(path);
    // The image keeps a cut-down identity; the file itself gives the
    // full one the identity map is keyed by (the check found it).
    UnixFileId id;
    const bool exists = getUnixFileId(path, id);
    if (!exists) {
      id.mtime = d->modtime;
      id.inode = d->inode;
      id.device = d->device;
    }
    Header* known = nullptr;
    // The path is tried first, then the identity, but the latter only if the file exists: the
    // image's cut-down identity would not match the map's keys.
    if (auto it = headersByPath_.find(p); it != headersByPath_.end())
      known = it->second;
    else if (auto jt = headersById_.find({id.inode, id.device}); exists && jt != headersById_.end())
      known = jt->second;
    if (known) {
      // An imported or guarded header that is already known would add nothing as text, so its
      // tokens in the image are tossed. Without a guard the repetition counts, and the tokens
      // stay.
      if (d->import || d->ifndef) {
        known->skip = true;
        known->import = known->import || d->import;
        image.setToss(image.firstToken(d), image.lastToken(d));
      } else {
        known->skip = false;
      }
      continue;
    }
    auto h = std::make_unique<Header>();
    h->userPath = intern(image.userPath(d));
    h->path = p;
    h->fileId = id;
    if (const char* guard = image.ifndef(d)) h->guard = intern(guard);
    h->sys = d->sys;
    h->import = d->import;
    h->level = int16_t(includer.level + d->level);
    h->precomp = &image;
    h->hdef = d;
    enterHeaderMaps(*h);
    allHeaders_.push_back(std::move(h));
  }
}

// Tests each #ifndef clause the image took against the macros defined now. Where the name is
// already defined the text would have been skipped, so the clause's tokens and macros are tossed.
// A clause without a last token runs to the end of the image's tokens.
void Cpp::fill_ifndefs(Precomp& image) {
  const Token* tokensEnd = image.tokenAt(image.header().tokens.end);
  for (const IDef* d = image.ifndefTaken_first(); d; d = image.ifndefTaken_next(d)) {
    if (!find_macro(std::string(image.name(d)))) continue;
    if (d->firstToken)
      image.setToss(image.tokenAt(d->firstToken), d->lastToken ? image.tokenAt(d->lastToken) : tokensEnd);
    if (d->macrosStart < d->macrosEnd) image.setTossMacros(image.tokenAt(d->macrosStart), image.tokenAt(d->macrosEnd));
  }
}

// Starts at the record's scope, since the record overrides the images before it. The loop runs on
// after a hit so that the latest image wins: with scope 1 and three images, index 2 beats index 1.
// newMacro stamps the result with the current count, so the next lookup is answered by the table.
Macro* Cpp::macroFromPrecomps(uint32_t name, Macro* record) {
  const char* n = text(name);
  Precomp* holder = nullptr;
  const PDef* def = nullptr;
  for (size_t i = record ? record->scope : 0; i < precomps_.size(); ++i)
    if (const PDef* d = precomps_[i]->exit_macros_find(n)) {
      holder = precomps_[i].get();
      def = d;
    }
  if (!def) return nullptr;
  Macro* m = newMacro(name);
  m->referenced = true;
  m->definitionSource = holder;
  // The image ends with this name undefined. The record is still returned, so that find_macro
  // doesn't fall back to the older definition.
  if (!def->firstToken) {
    m->undefined = true;
    return m;
  }
  m->nParams = holder->nParams(def);
  m->variadic = def->variadic();
  m->body = std::make_unique<TokenBuffer>(128, strings_.get());
  if (auto image = holder->buffer(def))
    for (Token* t = image->firstToken(); t; t = image->nextToken(t)) {
      Token c = *t;
      // Texts move from the image's strings to the engine's table.
      if (hasText(c.type())) c.value = intern(holder->string(t->value));
      if (c.type() == sharpSharpOp) m->hasPaste = true;
      Token* added = m->body->addToken(c);
      const bool word = c.type() == identifier || isKeywordType(c.type());
      if (word && (c.type() == identifier ? c.value : keywordHandle(c.type())) == name)
        m->selfReferences.push_back(uint32_t(m->body->token2offset(added)));
    }
  for (uint32_t off : m->selfReferences) marks_[m->body.get()].insert(off);
  return m;
}

}  // namespace kestrun
