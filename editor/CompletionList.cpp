#include "editor/CompletionList.h"

#include "editor/GenericText.h"
#include "plinthar/HVFormat.h"
#include "plinthar/HVString.h"

CompletionList& CompletionList::shared() {
  static CompletionList list;
  return list;
}

void CompletionList::showCompletions(const std::vector<CompletionRecord>& records, int index, GenericText* text,
                                     long priorWordLength, const std::u16string& originalCompletion) {
  text_ = text;
  priorWordLength_ = priorWordLength;
  original_ = originalCompletion;
  rows_.clear();
  selected_ = -1;
  if (records.empty()) return;
  for (const auto& r : records) rows_.push_back(r.word);
  title_ = HVFormat("%d completions", static_cast<int>(rows_.size()));
  if (index > 0 && index - 1 < numberOfRows()) selected_ = index - 1;
  showing_ = true;
  if (runner_) runner_(*this);
  showing_ = false;
  text_ = nullptr;
}

std::u16string CompletionList::titleOfRow(int row) const {
  const std::u16string& w = stringToInsert(row);
  if (w.empty() || (w[0] != '/' && w[0] != '~')) return w;
  std::size_t end = w.size() - 1;  // a final "/" stays with its name
  std::size_t slash = end == 0 ? std::u16string::npos : w.rfind(u'/', end - 1);
  return slash == std::u16string::npos ? w : w.substr(slash + 1);
}

void CompletionList::selectRow(int row) {
  if (row < 0 || row >= numberOfRows()) return;
  selected_ = row;
  if (text_) text_->changeCompletion(rows_[static_cast<std::size_t>(row)], priorWordLength_);
}

void CompletionList::acceptCompletion() {
  if (selected_ >= 0 && text_) text_->changeCompletion(rows_[static_cast<std::size_t>(selected_)], priorWordLength_);
  finish();
}

void CompletionList::cancelCompletion() {
  if (text_) text_->changeCompletion(original_, priorWordLength_);
  finish();
}

void CompletionList::windowShouldClose() { finish(); }

void CompletionList::finish() {
  showing_ = false;
  original_.clear();
}
