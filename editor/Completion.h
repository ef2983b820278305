// Completion: the candidates of one completion run and how they rank.
// A run collects records into a CompletionTable (one record per word, the
// smallest distance kept), copies them out, sorts them (words from other
// views and from the project index last, then exact-case matches of the
// prefix, then nearest, then byte order) and may collapse them to their
// common prefix. The records live in the run's state and go away with it.
#pragma once

#include <climits>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "plinthar/HVObject.h"

class GenericText;

struct CompletionRecord {
  std::u16string word;
  // Smaller is better; kFarDistance marks words from another view or the
  // project index.
  int distance = 0;
};

constexpr int kFarDistance = INT_MAX;

class CompletionTable {
 public:
  CompletionTable() : index_(100, Hash{this}, Equal{this}) {}
  CompletionTable(const CompletionTable&) = delete;
  CompletionTable& operator=(const CompletionTable&) = delete;
  // Adds the word or lowers the distance of the record already there.
  void addAlternative(std::u16string_view word, int distance);
  std::size_t count() const { return records_.size(); }
  const std::vector<CompletionRecord>& records() const { return records_; }
  std::vector<CompletionRecord> take() {
    index_.clear();
    return std::move(records_);
  }

 private:
  // The index holds record numbers, hashed and compared by their words,
  // so each word is stored once.
  struct Hash {
    using is_transparent = void;
    const CompletionTable* table;
    std::size_t operator()(std::u16string_view s) const { return std::hash<std::u16string_view>()(s); }
    std::size_t operator()(std::size_t i) const { return (*this)(std::u16string_view(table->records_[i].word)); }
  };
  struct Equal {
    using is_transparent = void;
    const CompletionTable* table;
    std::u16string_view word(std::size_t i) const { return table->records_[i].word; }
    bool operator()(std::size_t a, std::size_t b) const { return a == b; }
    bool operator()(std::size_t a, std::u16string_view b) const { return word(a) == b; }
    bool operator()(std::u16string_view a, std::size_t b) const { return a == word(b); }
  };
  std::vector<CompletionRecord> records_;
  std::unordered_set<std::size_t, Hash, Equal> index_;
};

// Where candidates come from besides the text views: the project index
// answers its symbols (each at kFarDistance). A delegate answering
// useOnlyMyCompletions suppresses the view's own collection.
class CompletionSource {
 public:
  virtual ~CompletionSource() = default;
  virtual void loadAlternativesWhichMatch(const std::u16string& prefix, CompletionTable& table, GenericText* sender) = 0;
  virtual bool useOnlyMyCompletions() const { return false; }
  // Whether the view's project window has the project open at the index:
  // only then are method names inside "[...]" completed.
  virtual bool hasIndexProject(GenericText* view) { return false; }
};

// Sorts for the typed prefix.
void sortCompletions(std::vector<CompletionRecord>& records, const std::u16string& prefix);
// Length of the longest prefix common to all words (0 for none).
std::size_t positionOfDistinguishingCharacter(const std::vector<CompletionRecord>& records);

// Adds the words of text that start with prefix and are longer than it.
// For the completing view (self) the distance is how far the word lies
// from the prefix under the caret (negative for the word at the caret);
// for any other view kFarDistance.
void collectWordCompletions(const std::u16string& text, const std::u16string& prefix, long relativeStart,
                            long relativeEnd, bool self, bool caseInsensitive, CompletionTable& table);

// The index to use when stepping through candidates: -1 for none or a
// current suffix matching no candidate; 0 for one candidate or when their
// common prefix is longer than the typed one; for an empty suffix 0
// forward, count - 1 backward; else the next (wrapping) or previous.
int getCompletionForString(const std::u16string& prefix, const std::u16string& current,
                           const std::vector<CompletionRecord>& records, bool forward);

bool completionIsCaseInsensitive();

// The process-wide state of the completion run (one run at a time).
struct CompletionState {
  std::vector<CompletionRecord> completions;
  int numCompletions = -1;
  int currentCompletionIndex = -1;
  int numLocalCompletions = 0;
  int semiUniqueCompletions = 0;
  bool wasWide = false;
  // The prefix is a partial selector of a message expression.
  bool amDoingMethodCompletion = false;
  std::u16string priorWord;
  long priorWordStartLocation = 0;
  long priorWordEndLocation = 0;
  // The view whose run batched undo recording; cleared when it unbatches
  // (and gone with the view when the view goes first).
  HVWeak<GenericText> batchedView;
  // Ends the run's records (the run's memory goes as a whole).
  void recycle() { completions.clear(); completions.shrink_to_fit(); }
};
CompletionState& completionState();
