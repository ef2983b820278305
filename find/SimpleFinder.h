// SimpleFinder: the application's Find panel for one text: find next and
// previous, replace, replace and find, replace all (in the whole text or
// the selection), with a history of the strings searched. It acts on the
// searchable view the user was working in and is the options object of
// those searches; its strings are the application's shared ones.
#pragma once

#include <string>
#include <vector>

#include "find/FindOptions.h"
#include "find/Findable.h"
#include "find/Finder.h"
#include "panelor/HVWindow.h"

class CommandLineText;
class HVButton;
class HVPanel;
class HVPopUpButton;
class HVTextField;

class SimpleFinder : public HVObject, public FindOptions, public FindStringListener, public HVWindowDelegate {
  HV_CLASS(SimpleFinder, HVObject)
 public:
  SimpleFinder();
  ~SimpleFinder() override;

  HVPanel* window() const { return panel_.get(); }
  HVTextField* findField() const { return find_.get(); }
  HVPanel* panel() const { return panel_.get(); }
  HVTextField* replaceField() const { return replace_.get(); }
  const std::string& status() const { return status_; }
  void showPanel();

  // The view searched: the key (or main) window's.
  std::unique_ptr<Findable> getFindable();
  // Actions, on the view given (null: none).
  void findNext(Findable* view);
  void findPrev(Findable* view);
  void replaceCurrent(Findable* view);
  void replaceThenFind(Findable* view);
  void replaceAll(Findable* view, bool inSelection);
  void enterSelection(Findable* view);
  void setOptions(bool ignoreCase, bool wholeWord);
  // The panel's buttons, on the view getFindable() answers.
  void findNextAction(HVObject*);
  void findPrevAction(HVObject*);
  void replaceAction(HVObject*);
  void replaceThenFindAction(HVObject*);
  void replaceAllAction(HVObject*);
  void optionsAction(HVObject*);

  // The history of find strings (up and down arrows in the fields).
  void prevCommand();
  void nextCommand();
  const std::vector<std::string>& commands() const { return commands_; }
  // The pop-up of earlier strings, the latest first under its title: a
  // chosen string becomes the shared find string.
  HVPopUpButton* historyPopUp() const { return history_.get(); }
  void setFindString(HVObject* sender);
  // The find and replace fields edit in a command line whose up and down
  // arrows step through the history.
  HVView* windowWillReturnFieldEditor(HVWindow* window, HVObject* client) override;

  // FindOptions
  std::string findText() override;
  std::string replaceText() override;
  bool ignoreCase() override;
  bool wrap() override { return !globalReplace_; }
  bool regularExpression() override { return false; }
  bool tinkOnWrap() override { return true; }
  bool methodSearch() override { return false; }
  bool okToBeep() override { return true; }
  bool wholeWordOnly() override;
  // FindStringListener
  void setNewFindText(const std::string& s) override;
  void setNewReplaceText(const std::string& s) override;
  void setCaseSensitive(bool flag) override;
  void setWholeWordOnly(bool flag) override;

 private:
  void record();
  void reloadHistory();
  void search(Findable* view, bool backwards);
  void setStatus(const std::string& s);

  HVRef<HVPanel> panel_;
  HVRef<HVTextField> find_, replace_, statusField_;
  HVRef<HVButton> ignoreCase_, wholeWord_;
  HVRef<HVPopUpButton> history_;
  HVRef<CommandLineText> commandLine_;
  std::vector<std::string> commands_;
  int current_ = -1;
  bool globalReplace_ = false;
  std::string status_;
};
