// Writes the precompiled-header image of one header from a preprocessor
// engine that was set to precompiling before it read anything: the output
// tokens, the macros, the declarations, the bookkeeping the validity check
// needs, and the header last. Used by the compiler's -precomp mode.
#pragma once

#include "kestrun/Cpp.h"
#include "kestrun/PrecompFormat.h"

#include <cstdint>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace kestrun {

class PrecompWriter {
 public:
  // diag receives the declaration parser's reports; null discards them.
  PrecompWriter(Cpp& engine, std::ostream* diag);

  // Runs the engine over the whole header and writes one image in the
  // given order. False when the engine reported errors: then the first
  // 140 bytes are left zero, so that no reader accepts the file.
  bool write_precompiled(std::ostream& out, ByteOrder order);
  // The same into memory.
  bool write_precompiled(std::string& image, ByteOrder order);

  // The header record as it was filled (host order).
  const PrecompHeader& header() const { return header_; }
  // Errors of the declaration parse (its sections are empty when not 0).
  int declarationErrors() const { return declErrors_; }

  static int compare_def(const char* aName, uint32_t aFirst, const char* bName, uint32_t bFirst);

 private:
  struct Clause {
    uint32_t macrosStart = 0;
    uint32_t macrosEnd = 0;
  };

  uint32_t pos() const { return uint32_t(buf_.size()); }
  void put32(uint32_t v);
  void put16(uint16_t v);
  void put8(uint8_t v) { buf_.push_back(char(v)); }
  void putToken(const Token& t, bool alwaysValue = false);
  void putPDef(const PDef& d, bool wholeKindWord);
  const char* text(uint32_t h) const { return strings_->text(h); }

  void write_macros(PrecompSection& records, PrecompSection& bodies, bool exitMacros);
  void write_macro(Macro& m, PDef& record);
  void write_decls();
  void write_uniqueIdentifiers();
  void write_ifdefsNotTaken();
  void write_paths();
  void write_strings();
  void write_ifndefs();
  void write_headers();
  void sortedHeaders();
  void discover_ifndefsTakenOnce();
  const IfndefRecord* find_ifndefClause(const Header& h, unsigned line) const;
  bool isGuard(uint32_t name) const;
  void writeHeaderRecord();

  Cpp& engine_;
  std::ostream* diag_;
  std::shared_ptr<StringTable> strings_;
  bool swap_ = false;
  std::string buf_;
  PrecompHeader header_;
  std::string cwd_;
  std::set<uint32_t> identifiers_;
  std::set<uint32_t> notTaken_;
  std::vector<const Header*> sorted_;
  std::map<const IfndefRecord*, Clause> clauses_;
  int declErrors_ = 0;
};

}  // namespace kestrun
