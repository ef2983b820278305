// NewlineIndex: where each line of a text began when the file was last
// loaded or saved, so that line numbers reported against the file on disk
// (compiler, debugger, find) can be mapped to the edited text. Line lengths
// are kept in 16 bits and an absolute start only every eighth line. The
// document keeps one record of its snapshots (the text document's line
// starts); these are that record in this compact form.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

struct NewlineIndex {
  // The file's modification time when the snapshot was taken (0 when it
  // could not be read) and the edit clock then.
  double externalTime = 0;
  int internalTime = 0;
  // deltas[0] = 0; deltas[k], 1 <= k < N, the length of line k with its
  // newline; deltas[N] = kEnd. buckets[b] = the start of line 8b + 1.
  std::vector<std::uint16_t> deltas;
  std::vector<std::uint32_t> buckets;
  int numBuckets() const { return int(buckets.size()); }
  int numDeltas() const { return int(deltas.size()); }
  bool empty() const { return deltas.empty(); }

  static constexpr std::uint16_t kEnd = 0xFFFF;
  // One pass over the text. Lines of 65535 characters or more are stored
  // as 65534 (the index no longer places the lines after them exactly).
  static NewlineIndex compute(std::u16string_view text, double externalTime, int internalTime);
  // The same from the line starts of a text (the document's snapshots).
  static NewlineIndex fromLineStarts(const std::vector<unsigned>& starts, double externalTime, int internalTime);
  // The number of lines (an empty text has one; a final newline opens one more).
  int lineCount() const { return numDeltas() - 1; }
  // Position of line L (1-based) in the text the index was made of; -1 for
  // a line the text did not have.
  long positionOfLine(int line) const;
};

// The current snapshot and the five before it.
class NewlineHistory {
 public:
  static constexpr int kSlots = 5;
  // Pushes the current snapshot into the ring and makes `next` current.
  void push(NewlineIndex next);
  const NewlineIndex& current() const { return current_; }
  int priorSaveIndex() const { return priorSaveIndex_; }
  const NewlineIndex& prior(int slot) const { return prior_[slot]; }
  static int nextPriorSaveIndex(int i) { return (i + 1) % kSlots; }
  static int prevPriorSaveIndex(int i) { return i - 1 < 0 ? kSlots - 1 : i - 1; }

 private:
  NewlineIndex current_;
  NewlineIndex prior_[kSlots];
  int priorSaveIndex_ = 0;
};
