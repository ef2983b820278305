// ProjectEditor: the controller of one project window. It holds the stack of
// projects open in the window (the root first, the project being looked at
// last), saves the tree, makes the window's tool panels on demand, answers
// the close and quit questions for the project, and adds, removes and
// renames the project's files with the checks names must pass.
#pragma once

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "bwproject/BWProject.h"
#include "plinthar/HVClass.h"
#include "plinthar/HVNotification.h"
#include "plinthar/HVObject.h"
#include "projects/ProjectTool.h"

class Editor;
class FileEditor;
class HVPopUpButton;
class HVSavePanel;

// Installs Project > New behind the controller's project services.
void BWInstallNewProjects();

inline constexpr const char* BWSelectedProjectDidChangeNotification = "BWSelectedProjectDidChangeNotification";

class ProjectEditor : public HVObject {
  HV_CLASS(ProjectEditor, HVObject)
 public:
  ProjectEditor() = default;
  ~ProjectEditor() override;
  // The controller of the project beside the file (its directory's
  // BW.project); null when there is none that parses.
  static HVRef<ProjectEditor> initForEditorAndFile(Editor* editor, FileEditor* file);
  static HVRef<ProjectEditor> initForEditorAndProject(Editor* editor, const HVRef<BWProject>& project);

  Editor* editor() const;
  std::string projectDir() const;

  // A project whose makefile is kept for it but names no makefile
  // directory is asked whether to take the newer makefiles; Postpone asks
  // again at the next opening.
  void upgradeMakefileDirectory();

  // --- The project stack -----------------------------------------------------
  BWProject* rootProject() const;
  BWProject* activeProject() const;
  int projectCount() const { return static_cast<int>(projectList_.size()); }
  BWProject* projectAt(int index) const;
  void addProject(const HVRef<BWProject>& project);
  void setRootProject(const HVRef<BWProject>& project);
  void setProjectCount(int count);
  // Parses the active project's subproject of that name and pushes it; null
  // when it is not listed or does not parse.
  BWProject* openProjectForFile(const std::string& name);
  // Cuts the stack back to the root and descends along the directory's
  // components below the root, each a listed subproject; the first that is
  // not listed beeps and ends the descent.
  void openSubProjectsForDir(const std::string& directory);
  bool touchedProjectList() const;
  void projectWasTouched(BWProject* project, int mask);

  // --- Saving and the edited mark ------------------------------------------------
  void updateDocEdited();
  // An untouched project is left alone (true). With block, answers whether
  // the write succeeded; without, whether it was queued.
  bool saveProject(BWProject* project, bool block);
  bool saveProjectAndSubprojects(BWProject* project);
  bool saveProjects();
  void saveActiveProject(HVObject* sender);

  // --- Closing and quitting --------------------------------------------------------
  bool close(HVObject* sender);
  bool applicationShouldTerminate(HVObject* sender);

  // --- Tools ---------------------------------------------------------------
  static const std::vector<std::string>& toolClassNames();
  static std::optional<int> toolIndexForName(const std::string& name);
  ProjectTool* driverForTool(int index, bool create = true);
  // A panel made elsewhere becomes this window's tool of that kind.
  void adoptTool(int index, const HVRef<ProjectTool>& tool);
  // Shows the tool of that kind; a kind whose panel has not been built into
  // this version says so and answers null.
  ProjectTool* displayTool(int index);
  ProjectTool* showToolByName(const std::string& name);
  void showTool(HVObject* sender);
  void updateTools();
  // The first tool of each kind hears of the file (the project) now, or,
  // with delay, on the next pass of the run loop, a later request replacing
  // one still pending.
  void selectedFileChanged(HVObject* file);
  void selectedFileChanged(HVObject* file, bool delay);
  void selectedProjectChanged(BWProject* project);
  void selectedProjectChanged(BWProject* project, bool delay);
  // Every tool of every kind: refreshes itself, hears of a file changed or
  // gone from the window.
  void updateAllTools();
  void updateForFile(HVObject* file);
  void didRemoveFileEditor(HVObject* file);
  // Each tool's window: "<root project> - <tool title>".
  void updateToolsTitles();

  // --- New projects ------------------------------------------------------------
  // The types the new-project pop-up lists, in its order, and the type at a
  // pop-up index (of the list shown; "" outside it).
  static std::vector<std::string> newProjectTypeNames();
  static std::string newProjectTypeAt(int index);
  // Makes a project of the type at the path (the new project's directory,
  // or that directory's BW.project) and saves it with its makefile; null
  // when refused (the user has been told why).
  static HVRef<BWProject> createNewProjectAt(const std::string& path, const std::string& typeName);
  // The save panel titled "New Project" with the type pop-up below it, run
  // from the directory (its own when ""); the project made at the chosen
  // path, null when cancelled or refused.
  static HVRef<BWProject> newProject(HVSavePanel& panel, const std::string& startDirectory);
  // The pop-up of the new-project panel, one for the application.
  static HVPopUpButton* newProjectTypePopUp();

  // --- Keys ------------------------------------------------------------------
  std::optional<std::string> keyForSubkey(const std::string& key) const;
  std::optional<std::string> keyForExtension(const std::string& extension) const;
  bool isKeyLocalizable(const std::string& key, const BWProject& project) const;
  bool isDefaultLocalizable(const std::string& key, const BWProject& project) const;
  // The search order of the key ("LIBRARYSEARCH", "FRAMEWORKSEARCH") as the
  // build sees it: the project's own entries, then its superprojects'.
  static std::vector<std::string> searchOrder(const std::string& searchKey, const BWProject& project);
  // The search order with the built-in directories after the tree's own:
  // the installation root's LocalLibrary/Frameworks and ZarvoLibrary/Frameworks
  // for frameworks, /lib, /usr/lib and /usr/local/lib for libraries.
  static std::vector<std::string> accumulatedKey(const std::string& searchKey, const BWProject& project);
  // A directory not in the search order: asks whether to add it to the
  // project's own list; true when added.
  bool askToAddToSearchOrder(const std::string& directory, const std::string& searchKey, BWProject* project);
  // The display name of a key from the application's KeyToPrintname
  // strings (read once); the key itself when it has none.
  static std::string printNameForKey(const std::string& key);
  // The application's strings resource of that name: a property list when
  // its text starts with "{", else a strings file; none when missing.
  static std::optional<HVDictionary> loadStringsNamed(const std::string& name);
  // The standard alert; an empty button text leaves the button out. The
  // second form has "OK" and, as asked, "No" and "Cancel".
  static int runModalWithTitle(const std::string& title, const std::string& text, const std::string& yes,
                               const std::string& no = "", const std::string& cancel = "");
  static int runModalWithTitle(const std::string& title, const std::string& text, bool no, bool cancel);

  // --- Names ---------------------------------------------------------------------
  // -1 for an empty name, kNotFound when clean, else the index of the first
  // of " &<>*?#!\t\n" (its character in *character).
  static constexpr long kNotFound = std::numeric_limits<long>::max();
  static long indexOfInvalidCharacter(const std::string& name, char* character);
  static bool isValidFileName(const std::string& name, bool showAlertOnError, const char* title);
  static bool isValidPathName(const std::string& name, bool showAlertOnError, const char* title);

  // --- Project files ------------------------------------------------------------------
  // Adds files given by full path; true when at least one was added.
  bool addPathList(const std::vector<std::string>& paths, const std::string& key, BWProject* project);
  bool addDirFileKey(const std::string& directory, const std::string& name, const std::string& key,
                     BWProject* project);
  // Removes the names (and, when the user agrees, their headers); answers the
  // full paths of everything removed, for the caller to close open documents.
  std::vector<std::string> removeFileList(const std::vector<std::string>& names, const std::string& key,
                                          BWProject* project);
  // Marks the files of a localizable key localizable or not and moves each
  // changed one into the language directory (made when missing) or back
  // beside the project; a file that cannot be moved beeps and keeps its
  // mark. False when the key is not localizable.
  bool makeFilesLocalizable(const std::vector<std::string>& names, bool localizable, const std::string& key,
                            BWProject* project);
  // Marks the files of a public key public or not; false when the key is
  // not public.
  bool makeFilesPublic(const std::vector<std::string>& names, bool isPublic, const std::string& key,
                       BWProject* project);
  bool isKeyPublic(const std::string& key, const BWProject& project) const;
  // Where the project's products are built: the root's build directory,
  // a directory per stacked subproject down to this one, and with loc the
  // language directory's name; "" when the project is not on the stack.
  std::string buildDirForProject(const BWProject* project, bool loc) const;
  // Whether every path suits the key (by extension; a class's header goes
  // with its class; with open, any file for a key without extensions).
  // With take, adds those that suit: false (with a beep) when none of them
  // could be added.
  bool chooseFiles(const std::vector<std::string>& paths, BWProject* project, const std::string& key, bool take,
                   bool open);
  // Renames a listed file of the active project under its own key.
  bool renameFile(const std::string& oldName, const std::string& newName);
  bool keyIsSorted(const std::string& key, const BWProject& project) const;
  // The full paths of the tree's source files, cached.
  const std::vector<std::string>& filesInProject();
  void filesInProjectHaveChanged() { filesCached_ = false; }

  void projectDidChange(HVNotification* n);

 private:
  void gatherFiles(BWProject* project, std::vector<std::string>& out);
  static bool typeListHolds(const BWProject& project, const char* list, const std::string& key);
  bool copyInto(const std::string& fromDir, const std::string& toDir, const std::string& name);

  HVWeak<HVObject> editor_;
  std::vector<HVRef<BWProject>> projectList_;
  std::vector<std::vector<HVRef<ProjectTool>>> projectTools_ = std::vector<std::vector<HVRef<ProjectTool>>>(6);
  std::vector<std::string> filesInProject_;
  bool filesCached_ = false;
  int indexingState_ = 0;
  HVWeak<HVObject> pendingFile_;
  bool fileChangePending_ = false;
  HVWeak<BWProject> pendingProject_;
  bool projectChangePending_ = false;
};
