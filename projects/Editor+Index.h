// The index side of a project window: it opens the window's project at the
// index server, starts indexing the project or one file, keeps the
// project's indexing state (0 not indexed, 1 indexing, 2 indexed as the
// window's root project, 3 indexed) and shows the server's progress in the
// window's status field and message line and in its Indexer panel. The
// link (find/ProjectServerLink) reaches it as a BWIndexLinkWindow; the
// server's proxy comes through BWIndexServer().
#pragma once

#include <string>
#include <vector>

#include "core/services/BWIndexLinkServices.h"
#include "plinthar/HVClass.h"
#include "plinthar/HVObject.h"

class Editor;
class FileEditor;
class HVTextView;

inline constexpr int BWIndexerToolIndex = 5;

class EditorIndex : public HVObject, public BWIndexLinkWindow {
  HV_CLASS(EditorIndex, HVObject)
 public:
  EditorIndex() = default;
  // The window's index side, made on first use; null for null.
  static EditorIndex* forEditor(Editor* editor);
  Editor* editor() const;

  // Localized format shown in the status field (nil or "" as it stands).
  void showStatus(const std::string& text);
  // Opens the project at the server and starts loading its index; false
  // when there is no server or it refuses the project.
  bool loadProject(bool flag = true);
  // Asks to save modified files ("index"), then loadProject.
  void doIndexProject();
  // Re-indexes the window's current file.
  void doIndexFile();
  // The server project of the window's root project; with connect the
  // server is reached and the project opened there first.
  HVObject* getQvProject(bool connect);
  // The server source of a file of the project, or null.
  HVRef<HVObject> getQvSourceForFile(const std::string& path, bool connect);

  int indexingState() const { return indexingState_; }
  // Posts BWProjectDidBeginIndexingNotification when it becomes 1 from 0 and
  // BWProjectDidFinishIndexingNotification whenever it is set to 2 or 3, with
  // the project controller as object; becoming 0 posts
  // BWProjectDidLoseIndexingNotification.
  void setIndexingState(int state);
  // The message line's last text from indexing.
  const std::string& lastMessage() const { return lastMessage_; }

  // BWIndexLinkWindow
  HVObject* getQvProject() override { return getQvProject(false); }
  void senderIsInvalid(HVObject* proxy) override;
  void revert() override;
  void sourceWillLoad(HVObject* source) override;
  void sourcesDidLoad(const HVArray& paths, const HVArray& errors) override;
  void projectDidLoad(HVObject* project, const HVArray& errors) override;

 private:
  BWIndexerPanel* indexer(bool create) const;
  std::string expand(const std::string& text) const;
  void showMessage(const std::string& text);

  HVWeak<HVObject> editor_;
  HVRef<HVObject> qvProject_;
  int indexingState_ = 0;
  std::string lastMessage_;
};

// Another text view of the window than view: the one after it in the
// window's order, wrapping to the first; when the window shows one text
// view, that view is split and the new one answered. Null when view is not
// one of the window's or cannot be split.
HVTextView* EditorGetViewOtherThan(Editor& editor, HVTextView* view);

// The file's index marks: every project window holding it redraws its
// index information (setIndexed), or marks it as being read (sourceWillLoad).
void FileEditorSetIndexed(FileEditor& file, bool flag);
void FileEditorSourceWillLoad(FileEditor& file);
