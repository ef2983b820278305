// IsearchController: incremental search (C-s / C-r). Each typed character
// extends the string and moves the target's selection to the next match;
// the search keys repeat it; backspace steps back to where the previous
// string matched; the part of the string that no longer matches is marked
// failing. Works on anything Isearchable: text views and result lists.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "find/FindOptions.h"
#include "find/Findable.h"
#include "find/Finder.h"
#include "panelor/HVWindow.h"

class HVButton;
class HVPanel;
class IsearchField;

class IsearchController : public HVObject, public IsearchFindOptions, public FindStringListener, public HVWindowDelegate {
  HV_CLASS(IsearchController, HVObject)
 public:
  IsearchController();
  ~IsearchController() override;

  HVPanel* panel() const { return panel_.get(); }
  // The target is held by the caller (a text view's or list's adapter).
  void setIsearchTarget(std::shared_ptr<Isearchable> target);
  // Opens the field under the target's window.
  void showForTarget(std::shared_ptr<Isearchable> target, bool forward, bool methodSearch);
  bool isOpen() const { return open_; }

  const std::string& text() const { return txt_; }
  int failPosition() const { return failPosition_; }
  void setText(const std::string& s, int failing = 0);
  // Without newlines Return presses OK, which then shows the return sign.
  void setAllowNewlines(bool flag);
  bool allowNewlines() const { return newlineState_ == 1; }
  void setMethodSearchState(bool flag) { methodSearch_ = flag; }

  // Keys.
  void insertText(const std::string& s);
  void deleteBackward();
  void isearchDirection(bool forward);
  void isearchForward() { isearchDirection(true); }
  void isearchBackward() { isearchDirection(false); }
  void complete();
  void insertNewline();
  void abort();
  void isearchExit();
  // The panel's buttons.
  void isearchNext(HVObject*) { isearchDirection(true); }
  void isearchPrev(HVObject*) { isearchDirection(false); }
  void exitAction(HVObject*) { isearchExit(); }
  const std::vector<HVRef<HVButton>>& buttons() const { return buttons_; }
  // The panel: closing or leaving it ends the search; only its width changes.
  bool windowShouldClose(HVWindow* window) override;
  HVSize windowWillResize(HVWindow* window, const HVSize& size) override;
  void windowDidResignKey(HVWindow* window) override;
  // A key command typed in the field: the search's own are done here; any
  // other ends the search and, for a text view, is done by the view (so a
  // cursor movement leaves the search and moves the cursor).
  void doCommand(const HVSelector& command);

  // IsearchFindOptions
  std::string findText() override { return txt_; }
  bool ignoreCase() override { return ignoreCase_; }
  bool wrap() override { return Finder::wrap(); }
  bool tinkOnWrap() override { return Finder::tinkOnWrap(); }
  bool methodSearch() override { return methodSearch_; }
  bool okToBeep() override { return true; }
  std::string lastIsearchString() override;
  void setCaseSensitive(bool flag) override {}
  void setNewFindText(const std::string& s) override {}

  void setIgnoreCase(bool flag) { ignoreCase_ = flag; }
  int beeps() const { return beeps_; }
  IsearchField* field() const { return field_.get(); }

 private:
  struct Item {
    std::shared_ptr<IsearchItem> item;
    std::string findText;
    bool success = false;
  };
  void search();
  void end();
  std::string lastSuccessful() const;

  std::shared_ptr<Isearchable> target_;
  std::vector<Item> history_;
  std::string txt_;
  int failPosition_ = 0;
  bool forward_ = true, firstTimeThrough_ = true, methodSearch_ = false, ignoreCase_ = true, open_ = false;
  int newlineState_ = -1;
  int beeps_ = 0;
  HVRef<HVPanel> panel_;
  HVRef<IsearchField> field_;
  std::vector<HVRef<HVButton>> buttons_;
};
