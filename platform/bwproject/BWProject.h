// BWProject: one project directory and its description file "BW.project":
// attributes, file lists per key, the subproject tree, change tracking
// (`touched` and BWProjectDidChangeNotification), writing the file back,
// whole copies for the save and find threads, and the search for the
// executables a tree builds. Every project-aware part of Brimwork uses it.
//
// Threads: a project belongs to the main thread; another thread works only
// on its own copy (copy(), or decode() of encode()). The class tables are
// read-only after their first use and may be read from any thread.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bwproject/BWProjectKeys.h"
#include "bwproject/BWProjectType.h"
#include "plinthar/HVClass.h"
#include "plinthar/HVObject.h"
#include "plinthar/HVValue.h"

class BWProject : public HVObject {
  HV_CLASS(BWProject, HVObject)

 public:
  BWProject() = default;
  // A project of that directory with that description (not checked; parse
  // and checkDictionary check).
  BWProject(std::string projectDir, HVDictionary dictionary);
  ~BWProject() override;

  // --- Reading and writing ------------------------------------------------
  // Reads a "BW.project" file (or a project directory holding one) and
  // checks it. Null on failure, with a message naming the file, and for a
  // syntax error its line, in *error. Never raises.
  static HVRef<BWProject> parse(const std::string& path, std::string* error = nullptr);
  // Parses text as the description of a project in projectDir.
  static HVRef<BWProject> parseString(const std::string& text, const std::string& projectDir,
                                      std::string* error = nullptr);
  // Checks the description: its shape and every name that ends up in a
  // path, a makefile or a command line. False with errorMessage() set.
  bool checkDictionary();
  const std::string& errorMessage() const { return error_; }
  // The resolved, standardised path of this project's BW.project.
  std::string canonicalFile() const;
  std::string projectFilePath() const;
  // Writes BW.project atomically (readers see the old or the new file,
  // never a part). False with errorMessage() set when the description
  // does not check or the file cannot be written. Does not change touched.
  bool unparse();
  // The text unparse writes.
  std::string unparsedText() const;

  // A whole, independent copy (parsed subprojects included) for another
  // thread: it shares nothing with the receiver. A copy stands alone (no
  // superproject) but remembers its root's directory. Not posted to.
  HVRef<BWProject> copy() const;
  HVRef<BWProject> copyWithZone(void* zone = nullptr) const { return copy(); }
  // The whole project as a value and back (what crosses a connection).
  HVValue encode() const;
  static HVRef<BWProject> decode(const HVValue& value, std::string* error = nullptr);
  // Same class (or subclass) and the same project directory.
  bool isEqual(const BWProject* other) const;

  // --- Class tables -------------------------------------------------------
  static std::string projectFileName() { return "BW.project"; }
  static std::vector<std::string> projectTypeList();
  static std::vector<std::string> subProjectTypeList();
  static std::vector<std::string> subProjectTypesForProjectType(const std::string& typeName);
  static std::vector<std::string> getKeysFor(const std::string& typeName);
  static std::vector<std::string> getSourceKeysFor(const std::string& typeName);
  static std::vector<std::string> getSubprojKeysFor(const std::string& typeName);
  static std::vector<std::string> getPublicKeysFor(const std::string& typeName);
  static std::vector<std::string> getResourceKeysFor(const std::string& typeName);
  static std::vector<std::string> getOtherKeysFor(const std::string& typeName);
  static std::vector<std::string> subkeyListForKey(const std::string& key);
  // Extensions a key takes; "*" takes any, "" a name without extension.
  static std::vector<std::string> extensionListForKey(const std::string& key);
  static HVDictionary infoTableFor(const std::string& typeName);
  static bool keyIsSubprojOrBundle(const std::string& key);
  // System names; the index of "halvane" is the system number Brimwork builds for.
  static std::vector<std::string> OSList();
  static int OSTypeNamed(const std::string& name);  // -1 when unknown
  static int halvaneOSType() { return OSTypeNamed("halvane"); }
  // Per system, its icon file extensions separated by blanks ("" = no icons).
  static std::vector<std::string> OSIconTypesList();
  // "BUILDTOOL", 0 -> "HALVANE_BUILDTOOL"; an unknown system gives "".
  static std::string prefixString(const std::string& setting, int osType);
  // Architecture names in display order, each known to HVArchInfo.
  static std::vector<std::string> archList();
  static std::string arrayClass() { return "HVArray"; }
  static std::string mysteryIcon() { return "mystery.png"; }
  // Extensions whose icon the system itself defines.
  static std::vector<std::string> systemExtensions();

  // Whether a name may stand under key: answers "" when it may, else why not.
  static std::string problemWithFileName(const std::string& name, const std::string& key);
  // A project or subproject name (no "/", no "..", nothing a shell or make reads specially).
  static std::string problemWithProjectName(const std::string& name);
  // A word for a command or makefile line: a target, an option, a tool path.
  static std::string problemWithCommandWord(const std::string& word);

  // --- Attributes ---------------------------------------------------------
  HVValue objectForKey(const std::string& key) const;
  void setObject(const HVValue& value, const std::string& key);
  void removeObjectForKey(const std::string& key);
  bool projectHasAttribute(const std::string& attribute) const;
  const HVDictionary& dictionary() const { return dict_; }

  const std::string& projectDir() const { return dir_; }
  std::string projectName() const;
  bool setProjectName(const std::string& name);
  HVRef<BWProjectType> projectType() const;
  std::string projectTypeName() const;
  bool setProjectType(const std::string& typeName);
  std::string languageName() const;  // "English" when unset
  void setLanguageName(const std::string& name);
  std::string languageDir() const;  // <projectDir>/<language>.lproj
  // Where a tree's products go: the root project's BUILDDIR for the
  // "halvane" system, relative to the root directory; the root directory
  // itself when unset.
  std::string buildDir() const;
  void setBuildDir(const std::string& dir);  // on the root project
  std::string principalClass() const;
  void setPrincipalClass(const std::string& name);
  // The project's BUNDLE_EXTENSION, else its type's default.
  std::string bundleExtension() const;
  void setBundleExtension(const std::string& extension);
  void setApplicationClass(const std::string& name);
  // The project file moves to newProjectFile (its directory becomes the
  // project directory); the files on disk are the caller's business.
  void renameProject(const std::string& newProjectFile);

  // --- Files --------------------------------------------------------------
  // The project's own list, edited in place, or null when absent.
  HVArray* fileListForKey(const std::string& key);
  const HVArray* fileListForKey(const std::string& key) const;
  HVArray* fileListForKey(const std::string& key, bool create);
  std::vector<std::string> filesForKey(const std::string& key) const;
  // False (errorMessage set) for a name the key refuses; a name already
  // listed is not added twice.
  bool addFile(const std::string& name, const std::string& key);
  bool addFileToFront(const std::string& name, const std::string& key);
  bool removeFile(const std::string& name, const std::string& key);
  // The key listing the file, none when absent.
  std::optional<std::string> keyForFile(const std::string& name) const;
  bool isLocalizable(const std::string& name) const;
  bool isPublic(const std::string& name) const;
  void makeFileLocalizable(const std::string& name, bool localizable);
  void makeFilePublic(const std::string& name, bool isPublic);

  // --- Tree ---------------------------------------------------------------
  BWProject* rootProject();
  const BWProject* rootProject() const;
  BWProject* superProject() const { return super_.get(); }
  std::string rootProjectDir() const;
  // The subprojects parsed so far, in SUBPROJECTS order.
  std::vector<HVRef<BWProject>> subprojects() const;
  // The subproject of that name from SUBPROJECTS (or BUNDLES), parsed on
  // first use and kept; null (errorMessage set) when it is not listed or
  // does not parse.
  HVRef<BWProject> parseSubproject(const std::string& name);
  // All direct subprojects that parse.
  std::vector<HVRef<BWProject>> parseSubprojects();
  // The highest project above (or at) the receiver reached without
  // crossing an aggregate.
  BWProject* nonAggregateRootProject();

  // --- Per system ---------------------------------------------------------
  std::string mainGxfFileForOSType(int os) const;
  void setMainGxfFile(const std::string& file, int os);
  std::string appIconFileForOSType(int os) const;
  void setAppIconFile(const std::string& file, int os);
  std::string appHelpFileForOSType(int os) const;
  void setAppHelpFile(const std::string& file, int os);
  // Dictionaries with "Extension" and "Image", edited in place (made when missing).
  HVArray& docExtensionsForOSType(int os);

  // --- Changes ------------------------------------------------------------
  int touched() const { return touched_; }
  void setTouched(int value) { touched_ = value; }

  // $(NAME) and ${NAME} replaced for the project's variables: PROJECT_NAME,
  // PROJECT_DIR, PROJECT_TYPE, LANGUAGE, BUILD_DIR, ROOT_PROJECT_DIR and
  // every string attribute; other names stay as they are.
  std::string expandProjectString(const std::string& text) const;

  // --- Executables per project type ---------------------------------------
  // Records ("name", "execPath", "srcPath", "psrcDirs", "asrcDirs", "env",
  // "args", "dllPaths") of every executable the tree has built.
  HVArray findExecutables();
  void traverseForExecutablesInExecPath(const std::string& path, HVArray& results);
  void addExecutable(const std::string& path, const std::string& name, HVArray& results);
  std::string makePathAbsoluteWithRootAndExpand(const std::string& path) const;
  static HVDictionary newExecInfoDict(const std::string& name, const std::string& execPath,
                                      const std::string& srcPath);
  // Source directories of the subproject tree, relative to the receiver.
  HVArray findSourceDirectories();
  void traverseForSourceDirectoriesInExecPath(const std::string& path, HVArray& results);
  void findSourceDirectoriesInAttrArray(HVArray& records);

  std::string description() const override;

 private:
  void changed(int kind, const std::string& key);
  HVDictionary& filesTable(bool create);
  const HVDictionary* filesTable() const;
  HVArray* localizableList(bool create);
  std::string perOSString(const char* setting, int os) const;
  void setPerOSString(const char* setting, int os, const std::string& value);
  bool fail(std::string message);
  void adoptSubproject(const std::string& name, HVRef<BWProject> sub);
  std::map<std::string, std::string> variables() const;

  std::string dir_;
  HVDictionary dict_;
  int touched_ = 0;
  HVWeak<BWProject> super_;
  std::string rootDir_;  // for a copy that stands alone
  std::map<std::string, HVRef<BWProject>> subprojects_;
  std::string error_;
  std::string errorEntry_;  // the refused entry of the last check, for its line
};
