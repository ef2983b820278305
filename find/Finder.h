// Finder: the Find tool panel of a project window. It collects the search
// settings, runs textual and regular-expression finds over the project's
// files with a result list, shows the count and progress, keeps the last
// queries so an earlier one can be shown again, stops a running find and
// starts replace-all. Its class operations hold the one find string of the
// application, kept on the find pasteboard, and hand every change to each
// live Find panel, the simple Find panel and incremental search.
#pragma once

#include <string>
#include <vector>

#include "find/Find.h"
#include "find/FindInfo.h"
#include "find/QueryViewer.h"

class BWProjectFileSource;
class FindDocuments;
class HVButton;
class HVPanel;
class HVPopUpButton;
class HVTextField;

// Anything that shows the shared find and replace strings.
class FindStringListener {
 public:
  virtual ~FindStringListener() = default;
  virtual void setNewFindText(const std::string& s) = 0;
  virtual void setNewReplaceText(const std::string& s) {}
  virtual void setCaseSensitive(bool flag) {}
  virtual void setWholeWordOnly(bool flag) {}
};

class Finder : public HVObject, public FindOwner, public QueryViewerDelegate, public FindStringListener {
  HV_CLASS(Finder, HVObject)
 public:
  enum Kind { Definitions = 0, References = 1, Textual = 2, RegularExpression = 3 };
  // Queries offered again in the history pop-up, and kept.
  static constexpr std::size_t kHistoryLimit = 20;

  Finder(BWProjectFileSource* files, FindDocuments* documents);
  ~Finder() override;

  // ---- The application's find string and settings ----
  static std::string findText();
  static void setNewFindText(const std::string& s, bool distribute);
  static void setNewReplaceText(const std::string& s, bool distribute);
  static void addListener(FindStringListener* l);
  static void removeListener(FindStringListener* l);
  static void registerDefaults();
  static bool wrap();
  static bool tinkOnWrap();
  static bool ignoreCase();
  static bool wholeWordOnly();
  static bool currentFileOnly();
  static bool regularExpression();
  static void setCaseSensitiveDefault(bool flag);
  static void setWholeWordOnlyDefault(bool flag);
  static void setCurrentFileOnlyDefault(bool flag);
  static void setRegularExpressionDefault(bool flag);
  // The application came to the front: another program may have put a
  // new string on the find pasteboard.
  static void applicationDidBecomeActive();
  static void applicationDidResignActive();

  // ---- The panel ----
  HVPanel* window() const { return window_.get(); }
  QueryViewer* queryViewer() const { return viewer_.get(); }
  HVTextField* findField() const { return findField_.get(); }
  HVTextField* replaceField() const { return replaceField_.get(); }
  HVPopUpButton* kindPopUp() const { return kind_.get(); }
  HVPopUpButton* historyPopUp() const { return history_.get(); }
  HVButton* findAllButton() const { return findAll_.get(); }
  const std::string& foundMessage() const { return found_; }
  const std::string& currentSearchFile() const { return currentFile_; }
  bool findIsRunning() const { return running_; }
  bool queryIsValid() const { return valid_; }
  const std::vector<HVRef<Find>>& queries() const { return queries_; }
  Find* currentQuery() const { return queries_.empty() ? nullptr : queries_.front().get(); }

  void setSearchType(int kind);
  void setOption(int row, bool on);  // 0 ignore case, 1 whole word, 2 current file only
  FindInfo info() const;

  // Actions.
  void findAll(HVObject* sender);
  void stopFind(HVObject* sender);
  void replaceAll(HVObject* sender);
  void optionsChangedState(HVObject* sender);
  void setFindString(HVObject* sender);  // the history pop-up
  void findAllTextuallyButton(HVObject* sender);
  void findAllRegularExpressionsButton(HVObject* sender);
  void gotoNextListItem(bool forward);

  // FindOwner
  void findAllWith(Find* find) override;
  void finishAsynchronousFind() override;
  void findFailed() override;
  void setCurrentSearchFile(const std::string& path) override;
  // QueryViewerDelegate
  HVTextView* editFileNamed(const std::string& path) override;
  void queryViewerDidDisplay() override;
  // FindStringListener
  void setNewFindText(const std::string& s) override;
  void setNewReplaceText(const std::string& s) override;
  void setCaseSensitive(bool flag) override;
  void setWholeWordOnly(bool flag) override;

  void revertFromFind(Find& f);
  void setNumFound(int n);
  void somethingChanged();

 private:
  void build();
  void setFoundMessage(const std::string& m);
  void setPreviousFindStrings();

  BWProjectFileSource* files_;
  FindDocuments* documents_;
  HVRef<HVPanel> window_;
  HVRef<QueryViewer> viewer_;
  HVRef<HVTextField> findField_, replaceField_, foundField_, fileField_;
  HVRef<HVPopUpButton> kind_, history_;
  HVRef<HVButton> findAll_, replaceAll_, ignoreCase_, wholeWord_, currentFileOnly_;
  std::vector<HVRef<Find>> queries_;
  std::string found_, currentFile_;
  bool running_ = false, valid_ = false, aborted_ = false;
};
