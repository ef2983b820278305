// CompletionList: the one list of every candidate of a completion run.
// Clicking a row puts that candidate into the text at once; accepting keeps
// it and closes the list; cancelling puts the word back as it stood. The
// rows show a path by its last component (a directory keeps its "/") but
// insert the whole word.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "editor/Completion.h"
#include "plinthar/HVObject.h"

class GenericText;
class HVPanel;
class HVMatrix;

class CompletionList {
 public:
  static CompletionList& shared();

  // Shows the candidates (nothing with none). index - 1 is the row of the
  // candidate now in the text (none for 0). Returns when the list closes.
  void showCompletions(const std::vector<CompletionRecord>& records, int index, GenericText* text,
                       long priorWordLength, const std::u16string& originalCompletion);

  int numberOfRows() const { return static_cast<int>(rows_.size()); }
  std::u16string titleOfRow(int row) const;
  const std::u16string& stringToInsert(int row) const { return rows_.at(static_cast<std::size_t>(row)); }
  int selectedRow() const { return selected_; }
  std::string title() const { return title_; }
  bool isShowing() const { return showing_; }

  void selectRow(int row);           // the row action: changes the text at once
  void acceptCompletion();           // double click and the accept button
  void cancelCompletion();           // the cancel button
  void windowShouldClose();          // the window control: keep the text as it is

  // How the list is run while it shows: by default the panel runs
  // modally; tests drive the list directly.
  using Runner = std::function<void(CompletionList&)>;
  void setRunner(Runner runner) { runner_ = std::move(runner); }
  // The panel with the current rows (made on first use).
  HVPanel* preparePanel();
  HVMatrix* matrix() const { return matrix_.get(); }

 private:
  void finish();
  std::vector<std::u16string> rows_;
  int selected_ = -1;
  GenericText* text_ = nullptr;
  long priorWordLength_ = 0;
  std::u16string original_;
  std::string title_;
  bool showing_ = false;
  Runner runner_;
  HVRef<HVObject> controller_;
  HVRef<HVPanel> panel_;
  HVRef<HVMatrix> matrix_;
};
