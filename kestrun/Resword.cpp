/*
 * Keeps the reserved spellings in an open-addressed hash table. Each word goes to the slot given
 * by the low bits of its hash, or the next free one after it, and lookups walk the same chain
 * until an empty tag. init fills the table, applyLanguage then marks words as removed, and
 * forLanguage keeps the finished tables for sharing.
 */
#include "kestrun/Resword.h"

#include "kestrun/StringTable.h"
#include "kestrun/Token.h"

#include <mutex>

namespace kestrun {

// The string table's hash: the lexer has it at hand for every word.
uint32_t Resword::hashOf(std::string_view text) { return StringTable::hash(text); }

Resword::Resword() : entries_(TableSize) {}

// Ends at the word's own slot or the first empty one, so the table must never fill up.
size_t Resword::slotOf(std::string_view text) const {
  size_t i = hashOf(text) & (TableSize - 1);
  while (tags_[i] && std::string_view(entries_[i].text, entries_[i].length) != text)
    i = (i + 1) & (TableSize - 1);
  return i;
}

// Keeps only a pointer to the spelling, so the text must outlive the table. Adding a spelling
// again reuses its slot.
void Resword::add(std::string_view text, unsigned type) {
  const size_t slot = slotOf(text);
  Entry& e = entries_[slot];
  tags_[slot] = tagOf(hashOf(text));
  e.text = text.data();
  e.length = uint8_t(text.size());
  StringTable::copiedBlock(text, e.lo, e.hi);
  e.type = uint8_t(type);
  e.removed = false;
  const char* own = Token::symbol(type);
  e.ownSpelling = own && text == own;
}

void Resword::unreserve_word(std::string_view text) {
  const size_t slot = slotOf(text);
  if (tags_[slot]) entries_[slot].removed = true;  // keeps the probe chain intact
}

namespace {

const Resword::Spelling gnuSpellingTable[] = {
    {"asm", asmKey},
    {"__asm", asmKey},
    {"__asm__", asmKey},
    {"__alignof", alignofKey},
    {"__alignof__", alignofKey},
    {"__attribute", attributeKey},
    {"__attribute__", attributeKey},
    {"__typeof", typeofKey},
    {"__typeof__", typeofKey},
    {"typeof", typeofKey},
    {"__extension__", extensionKey},
    {"__volatile__", volatileKey},
    {"__volatile", volatileKey},
    {"__const__", constKey},
    {"__const", constKey},
    {"__signed__", signedKey},
    {"__signed", signedKey},
    {"__inline__", inlineKey},
    {"__inline", inlineKey},
    {"__private_extern__", Tok_privateExternKey},
    {"__direct__", Tok_directKey},
};

}  // namespace

std::span<const Resword::Spelling> Resword::gnuSpellings() { return gnuSpellingTable; }

void Resword::init() {
  for (unsigned t = 2; t <= 64; ++t) add(Token::symbol(t), t);
  for (const auto& e : gnuSpellings()) add(e.text, e.type);
}

void Resword::applyLanguage(int language) {
  if (language == 0 || language == 1)
    for (unsigned t = 47; t <= 64; ++t) unreserve_word(Token::symbol(t));
  if (language == 1 || language == 2) unreserve_word("id");
}

// Values outside 0 to 2 share slot 3, for which applyLanguage removes nothing, so -1 and 7 get the
// same table. The lock covers both the test and the build, so each table is made once.
std::shared_ptr<const Resword> Resword::forLanguage(int language) {
  static std::mutex lock;
  static std::shared_ptr<const Resword> tables[4];
  const int slot = (language >= 0 && language <= 2) ? language : 3;
  std::lock_guard<std::mutex> g(lock);
  if (!tables[slot]) {
    auto r = std::make_shared<Resword>();
    r->init();
    r->applyLanguage(slot);
    tables[slot] = r;
  }
  return tables[slot];
}

}  // namespace kestrun
