// One precompiled-header image read into memory: picks the slice for an
// architecture in a fat file, brings a foreign byte order to the host's,
// checks every offset and count against the image's size, and answers the
// finders, iterators and accessors the validity check and the engine use.
// It is also a token stream over the image's tokens.
#pragma once

#include "kestrun/PrecompFormat.h"
#include "kestrun/TokenBuffer.h"
#include "kestrun/TokenStream.h"

#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace kestrun {

class ZRNamedStream;

struct PrecompFileIdent {
  uint32_t modtime = 0;
  uint32_t inode = 0;
  uint16_t device = 0;
};

class Precomp : public TokenStream {
 public:
  enum { PrecompStream = 4 };

  // The image for arch (null: the local architecture) in stream's bytes,
  // or null; reason (when given) says why there is none.
  static std::unique_ptr<Precomp> selectBestPrecomp(const ZRNamedStream& stream, const char* arch = nullptr,
                                                    std::string* reason = nullptr);
  static std::unique_ptr<Precomp> selectBestPrecomp(const char* data, size_t size, std::string name,
                                                    const char* arch = nullptr, std::string* reason = nullptr);
  // The local architecture's name and the processor type of a name
  // (-1 for an unknown one).
  static const char* localArchName();
  static int cpuTypeForArch(const char* arch);

  ~Precomp() override;

  // TokenStream over the tokens section.
  Token* nextToken() override;
  Token* peekToken() override;
  Token* currToken() override { return current_; }
  Token* prevToken() override;
  void rewind() override;
  const char* name() override { return name_.c_str(); }
  uint32_t tokenValue(const Token* t) override { return hasValueWord(t->type()) ? t->value : 0; }
  const char* tokenSource(const Token* t) override;
  unsigned tokenLine(const Token* t) override { return t->line(); }
  unsigned tokenPositionInLine(const Token* t) override { return t->column(); }
  unsigned tokenPosition(const Token* t) override;
  bool tokenIsIn(const Token* t) override { return tokens_->tokenIsIn(t); }
  int tokenCmp(const Token* a, const Token* b) override { return tokens_->tokenCmp(a, b); }
  int mytype() const override { return PrecompStream; }
  // Texts live in the image's strings section, not in an engine table.
  const StringTable* stringTable() override { return nullptr; }
  // Spelling below type 200, the image's string for types 201-219.
  const char* tokenString(const Token* t) const;

  // The string at an offset of the strings section (checked on reading).
  const char* string(uint32_t offset) const;

  // Finders; null when absent.
  const PDef* entry_macros_find(const char* name) const;
  const PDef* exit_macros_find(const char* name) const;
  const PDef* decls_find(const char* name) const;
  const PDef* tags_find(const char* name) const;
  const PDef* methods_find(const char* name) const;
  const uint32_t* identifiers_find(const char* name) const;
  const HDef* header_find(const PDef* record, const Token** gdef = nullptr) const;
  bool is_string(const char* text) const;

  // Iterators: first is null for an empty section, next null past the end.
  const PDef* entry_macros_first() const { return first<PDef>(hdr_.entryMacros); }
  const PDef* entry_macros_next(const PDef* p) const { return next(hdr_.entryMacros, p); }
  const PDef* exit_macros_first() const { return first<PDef>(hdr_.exitMacros); }
  const PDef* exit_macros_next(const PDef* p) const { return next(hdr_.exitMacros, p); }
  const PDef* decls_first() const { return first<PDef>(hdr_.decls); }
  const PDef* decls_next(const PDef* p) const { return next(hdr_.decls, p); }
  const PDef* tags_first() const { return first<PDef>(hdr_.tags); }
  const PDef* tags_next(const PDef* p) const { return next(hdr_.tags, p); }
  const PDef* methods_first() const { return first<PDef>(hdr_.methods); }
  const PDef* methods_next(const PDef* p) const { return next(hdr_.methods, p); }
  const HDef* headers_first() const { return first<HDef>(hdr_.headers); }
  const HDef* headers_next(const HDef* p) const { return next(hdr_.headers, p); }
  const uint32_t* paths_first() const { return first<uint32_t>(hdr_.paths); }
  const uint32_t* paths_next(const uint32_t* p) const { return next(hdr_.paths, p); }
  const uint32_t* identifiers_first() const { return first<uint32_t>(hdr_.uniqueIdentifiers); }
  const uint32_t* identifiers_next(const uint32_t* p) const { return next(hdr_.uniqueIdentifiers, p); }
  const uint32_t* ifdefNotTaken_first() const { return first<uint32_t>(hdr_.ifdefsNotTaken); }
  const uint32_t* ifdefNotTaken_next(const uint32_t* p) const { return next(hdr_.ifdefsNotTaken, p); }
  const IDef* ifndefTaken_first() const { return first<IDef>(hdr_.ifndefsTaken); }
  const IDef* ifndefTaken_next(const IDef* p) const { return next(hdr_.ifndefsTaken, p); }
  const char* strings_first() const;
  const char* strings_next(const char* s) const;
  const PDef* mustKeep_first() const;
  const PDef* mustKeep_next(const PDef* p) const;
  const PDef* keep_first();
  const PDef* keep_next(const PDef* p) const;

  // Counts and sizes.
  size_t entry_macros_count() const { return hdr_.entryMacros.size() / sizeof(PDef); }
  size_t exit_macros_count() const { return hdr_.exitMacros.size() / sizeof(PDef); }
  size_t headers_count() const { return hdr_.headers.size() / sizeof(HDef); }
  size_t gen_count(const HDef* h) const { return (h->endGen - h->firstGen) / 8; }
  size_t token_bytes() const;
  size_t definition_bytes() const;
  size_t string_bytes() const { return hdr_.strings.size(); }

  // Record accessors.
  const char* name(const PDef* d) const { return string(d->name); }
  Token* firstToken(const PDef* d) const { return address(d->firstToken); }
  Token* lastToken(const PDef* d) const { return address(d->lastToken); }
  std::unique_ptr<TokenBuffer> buffer(const PDef* d) const;
  int nParams(const PDef* d) const { return d->nParams(); }
  bool referenced(const PDef* d) const { return d->referenced(); }
  int body(const PDef* d) const { return d->body(); }
  int mustKeep(const PDef* d) const { return d->mustKeep(); }
  const char* clas(const PDef* d) const { return string(d->kind); }
  int defType(const PDef* d) const;

  const char* userPath(const HDef* h) const { return string(h->userPath); }
  const char* extendedPath(const HDef* h) const { return string(h->extendedPath); }
  const char* absolutePath(const HDef* h) const { return string(h->absolutePath); }
  const HDef* parent(const HDef* h) const;
  std::unique_ptr<TokenBuffer> buffer(const HDef* h) const;
  Token* firstToken(const HDef* h) const { return address(h->firstToken); }
  Token* lastToken(const HDef* h) const { return address(h->lastToken); }
  const Token* firstGen(const HDef* h) const;
  const Token* nextGen(const HDef* h, const Token* g) const;
  bool sys(const HDef* h) const { return h->sys; }
  bool import(const HDef* h) const { return h->import; }
  int level(const HDef* h) const { return h->level; }
  uint32_t modtime(const HDef* h) const { return h->modtime; }
  PrecompFileIdent fileIdent(const HDef* h) const { return {h->modtime, h->inode, h->device}; }
  const char* ifndef(const HDef* h) const { return h->ifndef ? string(h->ifndef) : nullptr; }

  const char* name(const Token* gdef) const { return string(gdef->value); }
  const char* name(const uint32_t* ndef) const { return string(*ndef); }
  const char* name(const IDef* d) const { return string(d->name); }
  std::unique_ptr<TokenBuffer> buffer(const IDef* d) const;
  const HDef* header(const IDef* d) const;

  // The image as a whole (the first header's name, time and guard).
  const char* mainName() const;
  uint32_t modtime() const;
  const char* ifndef() const;
  uint32_t version() const { return hdr_.version; }
  uint32_t buildtime() const { return hdr_.buildtime; }
  bool anyMustKeep() const { return hdr_.any_mustKeep != 0; }
  const char* buildDirectory() const { return string(hdr_.buildDirectory); }
  TokenBuffer* tokenBuffer() const { return tokens_.get(); }
  const PrecompHeader& header() const { return hdr_; }
  bool wasSwapped() const { return swapped_; }

  // Marks.
  bool setKeep(const PDef* d);
  void setToss(const Token* first, const Token* last) { toss_.emplace_back(first, last); }
  void setTossMacros(const Token* first, const Token* last) { tossMacros_.emplace_back(first, last); }
  // Whether a token of the tokens section lies in a tossed range (a
  // reader of the image's tokens passes over those).
  bool isTossed(const Token* t) const;
  // The token at a file offset (null for 0); offsets come from records
  // already checked against the image.
  Token* tokenAt(uint32_t offset) const { return address(offset); }

  void stats(std::ostream& out) const;

 private:
  Precomp(std::string name, const char* data, size_t size, bool swap);
  bool load(std::string& reason);
  bool checkLayout(std::string& reason) const;
  void swapContents();
  bool checkContents(std::string& reason);
  bool walkTokens(const PrecompSection& s, bool allLarge, std::string& reason);
  bool isBoundary(uint32_t offset) const;
  bool validString(uint32_t offset) const;
  bool inSection(const PrecompSection& s, uint32_t offset, bool mayBeZero) const;

  template <class T>
  const T* first(const PrecompSection& s) const {
    return s.start == s.end ? nullptr : reinterpret_cast<const T*>(bytes() + s.start);
  }
  template <class T>
  const T* next(const PrecompSection& s, const T* p) const {
    const T* n = p + 1;
    return reinterpret_cast<const uint8_t*>(n) >= bytes() + s.end ? nullptr : n;
  }
  const PDef* search(const PrecompSection& s, const char* key) const;
  const PDef* searchFirst(const PrecompSection& s, const char* key) const;
  Token* address(uint32_t offset) const {
    return offset ? reinterpret_cast<Token*>(const_cast<uint8_t*>(bytes()) + offset) : nullptr;
  }
  uint32_t offsetOf(const void* p) const { return uint32_t(reinterpret_cast<const uint8_t*>(p) - bytes()); }
  const uint8_t* bytes() const { return reinterpret_cast<const uint8_t*>(storage_.data()); }
  std::unique_ptr<TokenBuffer> bufferOver(uint32_t first, uint32_t last) const;

  std::string name_;
  std::vector<uint32_t> storage_;  // the image, private and in host order
  size_t size_;
  bool swapped_;
  PrecompHeader hdr_;
  std::vector<bool> boundaries_;   // token starts (and section ends), by word
  std::vector<uint32_t> markers_;  // offsets of file markers in the tokens section
  std::unique_ptr<TokenBuffer> tokens_;
  Token* current_ = nullptr;
  std::vector<const PDef*> keep_;
  std::vector<std::pair<const Token*, const Token*>> toss_, tossMacros_;
};

}  // namespace kestrun
