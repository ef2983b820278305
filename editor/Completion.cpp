/*
 * A scan of the text hands its matches to a table that merges duplicates; the records are then
 * ranked, and stepping picks an index from the ranked list. Stepping keeps no place of its own: it
 * looks the current word up again, so the order of the list decides what comes next. Case folding
 * covers ASCII letters only.
 */
#include "editor/Completion.h"

#include <algorithm>

#include "core/BWDefaults.h"

namespace {
char16_t lower(char16_t c) { return (c >= 'A' && c <= 'Z') ? static_cast<char16_t>(c - 'A' + 'a') : c; }

bool isWordChar(char16_t c) {
  // From 0xC0 up, letters and most else below 0x2000 count, but not the multiplication and
  // division signs.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         (c >= 0xC0 && c != 0xD7 && c != 0xF7 && c < 0x2000);
}

bool startsWith(const std::u16string& s, std::size_t at, const std::u16string& prefix, bool caseInsensitive) {
  // The subtraction is unsigned, so at must not exceed the size of s.
  if (s.size() - at < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char16_t a = s[at + i], b = prefix[i];
    if (a != b && (!caseInsensitive || lower(a) != lower(b))) return false;
  }
  return true;
}
}  // namespace

void CompletionTable::addAlternative(std::u16string_view word, int distance) {
  if (auto it = index_.find(word); it != index_.end()) {
    records_[*it].distance = std::min(records_[*it].distance, distance);
    return;
  }
  records_.push_back({std::u16string(word), distance});
  // The record must be stored first, because the index hashes a number by reading the word of that
  // record.
  index_.insert(records_.size() - 1);
}

void sortCompletions(std::vector<CompletionRecord>& records, const std::u16string& prefix) {
  // Keys worked out once: far or not, exact-case match of the prefix.
  struct Key {
    bool far, inexact;
    std::size_t index;
  };
  std::vector<Key> keys(records.size());
  for (std::size_t i = 0; i < records.size(); ++i)
    keys[i] = {records[i].distance == kFarDistance, !startsWith(records[i].word, 0, prefix, false), i};
  // The comparison reads words through the stored indexes, so records stay in place until the sort
  // is done.
  std::sort(keys.begin(), keys.end(), [&](const Key& ka, const Key& kb) {
    if (ka.far != kb.far) return kb.far;
    if (ka.inexact != kb.inexact) return kb.inexact;
    const CompletionRecord &a = records[ka.index], &b = records[kb.index];
    if (a.distance != b.distance) return a.distance < b.distance;
    return a.word < b.word;
  });
  std::vector<CompletionRecord> sorted;
  sorted.reserve(records.size());
  for (const Key& k : keys) sorted.push_back(std::move(records[k.index]));
  records = std::move(sorted);
}

std::size_t positionOfDistinguishingCharacter(const std::vector<CompletionRecord>& records) {
  if (records.empty()) return 0;
  std::size_t n = records[0].word.size();
  for (const auto& r : records) {
    std::size_t i = 0;
    while (i < n && i < r.word.size() && r.word[i] == records[0].word[i]) ++i;
    // The length can only shrink: "print", "printf", "private" give 5, 5, then 3.
    n = i;
  }
  return n;
}

void collectWordCompletions(const std::u16string& text, const std::u16string& prefix, long relativeStart,
                            long relativeEnd, bool self, bool caseInsensitive, CompletionTable& table) {
  if (prefix.empty()) return;
  const std::size_t n = text.size();
  std::size_t p = 0;
  const char16_t first = lower(prefix[0]), firstUpper = caseInsensitive && first >= 'a' && first <= 'z'
                                                             ? static_cast<char16_t>(first - 'a' + 'A')
                                                             : prefix[0];
  while (p < n) {
    // Jump to the next possible first character.
    while (p < n && text[p] != prefix[0] && text[p] != firstUpper && !(caseInsensitive && lower(text[p]) == first))
      ++p;
    if (p >= n) break;
    // A match inside a longer word is passed over: "int" is not found in "print".
    if ((p > 0 && isWordChar(text[p - 1])) || !startsWith(text, p, prefix, caseInsensitive)) {
      ++p;
      continue;
    }
    std::size_t e = p + prefix.size();
    while (e < n && isWordChar(text[e])) ++e;
    if (e - p > prefix.size()) {
      int distance = kFarDistance;
      if (self) {
        long m = static_cast<long>(p);
        // With the prefix at 100 to 103, a word at 90 gets 10, one at 110 gets 7, and the one at
        // 100 gets -3, which ranks first among equals in case.
        long d = m < relativeStart ? relativeStart - m : m - relativeEnd;
        // The upper limit stays one below kFarDistance, so a distant word of this view is not
        // taken for one from elsewhere.
        distance = static_cast<int>(std::clamp<long>(d, INT_MIN, INT_MAX - 1));
      }
      table.addAlternative(std::u16string_view(text).substr(p, e - p), distance);
    }
    p = e;
  }
}

int getCompletionForString(const std::u16string& prefix, const std::u16string& current,
                           const std::vector<CompletionRecord>& records, bool forward) {
  int count = static_cast<int>(records.size());
  if (count == 0) return -1;
  if (count == 1 || positionOfDistinguishingCharacter(records) > prefix.size()) return 0;
  if (current.empty()) return forward ? 0 : count - 1;
  std::u16string whole = prefix + current;
  for (int i = 0; i < count; ++i)
    if (records[i].word == whole) return forward ? (i + 1) % count : (i + count - 1) % count;
  return -1;
}

bool completionIsCaseInsensitive() {
  auto v = getDefaultValue("caseInsensitiveCompletion");
  // A default that was never set counts as on.
  return !v || isDefaultTrue("caseInsensitiveCompletion");
}

CompletionState& completionState() {
  static CompletionState state;
  return state;
}
