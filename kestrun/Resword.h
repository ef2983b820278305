// The lexer's reserved words: spelling to token type, depending on the
// source language. Lexers share one immutable table per language and copy
// it only when a setting removes words.
#pragma once

#include "kestrun/StringTable.h"
#include "kestrun/TokenType.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace kestrun {

class Resword {
 public:
  Resword();
  // Fills the table with every reserved spelling.
  void init();
  // The type of a reserved word, or 210 (identifier).
  unsigned reserved_word(std::string_view text) const { return reserved_word(text, hashOf(text)); }
  // The same with the text's string-table hash already known (the lexer
  // computes it while it scans a word).
  unsigned reserved_word(std::string_view text, uint32_t hash) const {
    bool ownSpelling = true;
    return reserved_word(text, hash, ownSpelling);
  }
  // The same, telling whether text is the keyword's own spelling (not one
  // of its GNU spellings).
  unsigned reserved_word(std::string_view text, uint32_t hash, bool& ownSpelling) const {
    if (text.size() > 20 || text.size() < 2) return identifier;
    for (size_t i = hash & (TableSize - 1);; i = (i + 1) & (TableSize - 1)) {
      const Entry& e = entries_[i];
      if (!e.used) return identifier;
      if (e.hash == hash && e.text.size() == text.size() &&
          StringTable::sameBytes(e.text.data(), text.data(), text.size())) {
        ownSpelling = e.ownSpelling;
        return e.removed ? unsigned(identifier) : e.type;
      }
    }
  }
  void unreserve_word(std::string_view text);
  void add(std::string_view text, unsigned type);
  // Removes the words the language does not reserve.
  void applyLanguage(int language);

  // The GNU spellings of keywords ("__inline__"), reserved in every
  // language; some are also the keyword's own spelling ("asm").
  struct Spelling {
    const char* text;
    unsigned type;
  };
  static std::span<const Spelling> gnuSpellings();

  // The shared table for a language.
  static std::shared_ptr<const Resword> forLanguage(int language);

 private:
  static constexpr size_t TableSize = 512;  // a power of two well above the ~90 words
  static uint32_t hashOf(std::string_view text);
  struct Entry {
    std::string_view text;
    uint32_t hash = 0;
    uint8_t type = 0;
    bool used = false;
    bool removed = false;
    bool ownSpelling = false;
  };
  size_t slotOf(std::string_view text) const;
  std::vector<Entry> entries_;
};

}  // namespace kestrun
