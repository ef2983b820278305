#include "projects/NewlineIndex.h"

#include <utility>

NewlineIndex NewlineIndex::compute(std::u16string_view text, double externalTime, int internalTime) {
  NewlineIndex index;
  index.externalTime = externalTime;
  index.internalTime = internalTime;
  index.deltas.push_back(0);
  index.buckets.push_back(0);
  std::uint32_t lineStart = 0;
  int line = 1;
  for (std::uint32_t i = 0; i < text.size(); ++i) {
    if (text[i] != u'\n') continue;
    std::uint32_t length = i + 1 - lineStart;
    // kEnd marks the end of deltas, so a longer length is stored as kEnd - 1.
    index.deltas.push_back(length >= kEnd ? std::uint16_t(kEnd - 1) : std::uint16_t(length));
    lineStart = i + 1;
    ++line;
    if ((line - 1) % 8 == 0) index.buckets.push_back(lineStart);
  }
  index.deltas.push_back(kEnd);
  return index;
}

// Expects ascending starts, the first being 0; an unordered pair would wrap in the unsigned
// subtraction.
NewlineIndex NewlineIndex::fromLineStarts(const std::vector<unsigned>& starts, double externalTime, int internalTime) {
  NewlineIndex index;
  index.externalTime = externalTime;
  index.internalTime = internalTime;
  index.deltas.push_back(0);
  index.buckets.push_back(0);
  for (std::size_t k = 1; k < starts.size(); ++k) {
    std::uint32_t length = starts[k] - starts[k - 1];
    index.deltas.push_back(length >= kEnd ? std::uint16_t(kEnd - 1) : std::uint16_t(length));
    if (k % 8 == 0) index.buckets.push_back(starts[k]);
  }
  index.deltas.push_back(kEnd);
  return index;
}

long NewlineIndex::positionOfLine(int line) const {
  if (line < 1 || line > lineCount()) return -1;
  int bucket = (line - 1) / 8;
  long pos = buckets[bucket];
  for (int k = 8 * bucket + 1; k <= line - 1; ++k) pos += deltas[k];
  return pos;
}

void NewlineHistory::push(NewlineIndex next) {
  if (!current_.empty()) {
    // Advances before storing, so priorSaveIndex_ names the newest saved index.
    priorSaveIndex_ = nextPriorSaveIndex(priorSaveIndex_);
    prior_[priorSaveIndex_] = std::move(current_);
  }
  current_ = std::move(next);
}
