// Finder: the Find tool panel of a project window. It collects the search
// settings, runs definitions and references finds on the project index
// and textual and regular-expression finds over the project's files with
// a result list, shows the count and progress, keeps the last
// queries so an earlier one can be shown again, stops a running find and
// starts replace-all. Its class operations hold the one find string of the
// application, kept on the find pasteboard, and hand every change to each
// live Find panel, the simple Find panel and incremental search.
#pragma once

#include <string>
#include <vector>

#include <memory>

#include "find/Find.h"
#include "find/FindInfo.h"
#include "find/LFind.h"
#include "find/QueryViewer.h"
#include "projects/ProjectTool.h"

class BWProjectFileSource;
class FindDocuments;
class HVButton;
class ProjectFindSource;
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

class Finder : public ProjectTool, public FindOwner, public QueryViewerDelegate, public FindStringListener {
  HV_CLASS(Finder, ProjectTool)
 public:
  enum Kind { Definitions = 0, References = 1, Textual = 2, RegularExpression = 3 };
  enum Scope { Projects = 0, Directories = 1, LanguageElements = 2 };
  // Queries offered again in the history pop-up, and kept.
  static constexpr std::size_t kHistoryLimit = 20;
  // The language-element rows: title and symbol-type bits.
  struct Element {
    const char* title;
    std::uint32_t bits;
  };
  static const std::vector<Element>& languageElements();

  // A project window's tool: its files, documents and index come from the
  // project editor it is given.
  Finder();
  // A panel on its own, over the files and documents given.
  Finder(BWProjectFileSource* files, FindDocuments* documents);
  ~Finder() override;
  void setProjectEditor(ProjectEditor* editor) override;
  // Where language-based finds run (the project window's index, unless given).
  void setIndex(LFind::Index index) { index_ = std::move(index); }
  // Items 0 and 1 of the kind pop-up, on while the project is indexed.
  void setLanguageKindsEnabled(bool flag);
  bool languageKindsEnabled() const { return languageKinds_; }
  // Every live Find panel stops its find as failed; symbol find drops its query.
  static void handleProjectServerDeath();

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
  HVPanel* panel() const { return window_.get(); }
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
  // The scope pop-up: which option view shows.
  void setScope(int scope);
  int scope() const;
  HVPopUpButton* scopePopUp() const { return scope_.get(); }
  // Headers, classes, others, subprojects; subdirectories; the language
  // element rows.
  HVButton* scopeOption(const std::string& title) const;
  HVTextField* inclusionsField() const { return inclusions_.get(); }
  HVTextField* exclusionsField() const { return exclusions_.get(); }
  HVTextField* directoriesField() const { return directories_.get(); }
  void setAllLanguageElements(HVObject* sender);
  void clearAllLanguageElements(HVObject* sender);
  // The kinds of the language-element rows that are on, with the
  // declaration and definition bits and 0x600000.
  std::uint32_t getSymbolTypeMask() const;
  FindInfo info() const;

  // Actions.
  void findAll(HVObject* sender);
  void stopFind(HVObject* sender);
  void replaceAll(HVObject* sender);
  void optionsChangedState(HVObject* sender);
  void setFindString(HVObject* sender);  // the history pop-up
  void findAllTextuallyButton(HVObject* sender);
  void findAllRegularExpressionsButton(HVObject* sender);
  void findAllDefinitionsButton(HVObject* sender);
  void findAllReferencesButton(HVObject* sender);
  void scopeChanged(HVObject* sender);
  void gotoNextListItem(bool forward);

  // FindOwner
  void findAllWith(Find* find) override;
  void finishAsynchronousFind() override;
  void findFailed() override;
  void setCurrentSearchFile(const std::string& path) override;
  // A references find of the row's symbol (Control-click on a definitions row).
  void showRefsForResult(QueryResult* result) override;
  // QueryViewerDelegate
  HVTextView* editFileNamed(const std::string& path) override;
  void showMessage(const std::string& message) override;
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
  void buildScopeViews(HVView* content);
  void setFoundMessage(const std::string& m);
  void setPreviousFindStrings();
  void runMenuKind(int kind);
  void indexingChanged();

  BWProjectFileSource* files_;
  FindDocuments* documents_;
  HVRef<HVPanel> window_;
  HVRef<QueryViewer> viewer_;
  HVRef<HVTextField> findField_, replaceField_, foundField_, fileField_;
  HVRef<HVPopUpButton> kind_, history_, scope_;
  HVRef<HVButton> findAll_, replaceAll_, ignoreCase_, wholeWord_, currentFileOnly_;
  HVRef<HVView> projectOptions_, directoryOptions_, elementOptions_;
  std::vector<HVRef<HVButton>> scopeOptions_;
  HVRef<HVTextField> inclusions_, exclusions_, directories_;
  std::unique_ptr<ProjectFindSource> projectSource_;
  LFind::Index index_;
  HVRef<HVObject> indexObserver_;
  bool languageKinds_ = false;
  std::vector<HVRef<Find>> queries_;
  std::string found_, currentFile_;
  bool running_ = false, valid_ = false, aborted_ = false;
};
