// The lexer's reserved words: spelling to token type, depending on the
// source language. Lexers share one immutable table per language and copy
// it only when a setting removes words.
#pragma once

#include "kestrun/StringTable.h"
#include "kestrun/TokenType.h"

#include <array>
#include <cstdint>
#include <cstring>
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
    uint64_t lo, hi;
    StringTable::copiedBlock(text, lo, hi);
    return reserved_word(text, hash, lo, hi, ownSpelling);
  }
  // The same with the word's block also given (see
  // StringTable::copiedBlock). A word of 16 bytes or fewer is compared
  // with no branch on its length.
  unsigned reserved_word(std::string_view text, uint32_t hash, uint64_t lo, uint64_t hi, bool& ownSpelling) const {
    if (text.size() > 20 || text.size() < 2) return identifier;
    // Most words are no keyword: the tags alone tell, from a small array.
    const uint8_t tag = tagOf(hash);
    for (size_t i = hash & (TableSize - 1);; i = (i + 1) & (TableSize - 1)) {
      if (!tags_[i]) return identifier;
      if (tags_[i] != tag) continue;
      const Entry& e = entries_[i];
      if (((e.lo ^ lo) | (e.hi ^ hi) | (e.length ^ text.size())) == 0 &&
          (text.size() <= 16 || std::memcmp(e.text + 16, text.data() + 16, text.size() - 16) == 0)) {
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
  static constexpr size_t TableSize = 1024;  // a power of two far above the ~90 words
  // An entry's tag: bits of its hash that its slot does not show; never 0,
  // which is an empty slot.
  static uint8_t tagOf(uint32_t hash) { return uint8_t(hash >> 24) | 1; }
  static uint32_t hashOf(std::string_view text);
  // 32 bytes, so that the table stays small in the cache.
  struct Entry {
    uint64_t lo = 0, hi = 0;  // its first 16 bytes, zeros past its end
    const char* text = nullptr;
    uint8_t length = 0;
    uint8_t type = 0;
    bool removed = false;
    bool ownSpelling = false;
  };
  size_t slotOf(std::string_view text) const;
  std::vector<Entry> entries_;
  std::array<uint8_t, TableSize> tags_{};  // 0: the slot is empty
};

}  // namespace kestrun
