// DiffController: the comparison engine's controller: the dispatch of a
// FileSet to a comparison window, the filter table and filter runs, the
// diff programs and the preferences the engine reads. One per process in
// the application; tests make their own with a fake window factory.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "juxtal/ComparisonUI.h"
#include "juxtal/JuxtalPreferences.h"
#include "juxtal/ProgramRunner.h"
#include "juxtal/TemporaryFiles.h"
#include "plinthar/HVClass.h"
#include "plinthar/HVValue.h"

namespace juxtal {

class DiffControllerInterface;

class DiffController : public HVObject {
  HV_CLASS(DiffController, HVObject)

 public:
  DiffController();
  ~DiffController() override;

  // --- Collaborators ------------------------------------------------------
  // The window factory; none: nothing can be opened (the dispatch answers nil).
  void setUI(ComparisonUI* ui) { ui_ = ui; }
  ComparisonUI* ui() const { return ui_; }
  void setProgramRunner(ProgramRunner* runner) { runner_ = runner; }
  ProgramRunner& runner() const { return runner_ ? *runner_ : ProgramRunner::system(); }

  // A copy, safe to take on any thread.
  JuxtalPreferences preferences() const;
  void setPreferences(const JuxtalPreferences& preferences);

  // The directory "$(APP)" names: where the program and its helpers
  // (proseflat, compress, tolower) live. By default the running program's.
  void setApplicationDirectory(const std::string& dir);
  std::string applicationDirectory() const;

  // The service object vended to other processes, made on first use.
  HVRef<DiffControllerInterface> serviceObject();

  // --- Dispatch -----------------------------------------------------------
  // Checks and completes the set, then opens a directory or a file
  // comparison; the new window controller, or null (after an alert).
  HVRef<HVObject> doDiffForFileSet(const HVValue& fileSet);
  static HVValue dictionaryForFileA(const std::optional<std::string>& fileA, const std::optional<std::string>& fileB,
                                    const std::optional<std::string>& ancestor,
                                    const std::optional<std::string>& merge, const std::optional<std::string>& flags);
  // "Identical", "Added/Deleted", "ChangedLeft", "ChangedRight": "YES"/"NO".
  HVValue viewParameters() const;

  // --- Programs -----------------------------------------------------------
  // diff (false) or diff3 (true): the configured path, expanded; the GNU
  // program found on PATH when nothing is there.
  std::string diffUtilityPath(bool diff3) const;
  void setDiffProgramPaths(const std::string& diff, const std::string& diff3);

  // --- Filters ------------------------------------------------------------
  static HVValue defaultFilters();
  HVValue conversionPrograms() const;
  void setConversionPrograms(const HVValue& table);

  // "$(APP)", "$(HOME)", "$(ZARVO_ROOT)" replaced, each wherever it occurs;
  // inserted text is not searched again.
  std::string expandProgramString(const std::string& program) const;
  static std::string expandProgram(const std::string& program, const std::string& variable,
                                   const std::string& expansion);
  // The command of a filter for one file: the template split at blanks into
  // arguments first, then "$(FILE)" and the variables replaced inside each.
  std::vector<std::string> filterArguments(const std::string& filterTemplate, const std::string& file) const;

  // The first entry for the extension: its template, with Display and Apply
  // equal to "1" and its index; nothing (outputs untouched) when none.
  std::optional<std::string> conversionProgramForExtension(const std::string& extension,
                                                           bool* displayUnfilteredSource = nullptr,
                                                           bool* applyDuringDirectoryComparison = nullptr,
                                                           int* positionInList = nullptr) const;
  std::optional<std::string> conversionProgramForFile(const std::string& path) const;

  struct Conversion {
    std::string path;       // the converted file, or the input when nothing ran
    bool converted = false; // a filter (or a built-in) wrote output
  };
  // Runs the filter (and, when allowed and switched on, the built-ins) on a
  // file; outputs are listed in files for deletion.
  Conversion convertFile(const std::string& path, const std::optional<std::string>& filterTemplate,
                         bool allowBuiltins, TemporaryFileList& files) const;
  // The filter step of a file comparison; nothing when a filter broke the
  // line structure (the user was told).
  std::optional<HVValue> applyFilters(const HVValue& fileSet) const;
  // The bytes a comparison compares for a file; nothing when unreadable.
  std::optional<std::string> filteredFileContents(const std::string& path, bool directoryComparison,
                                                  TemporaryFileList& files) const;
  // --- The filter table editor (the Preferences panel's table) -------------
  // One row per entry and an empty last row for adding; columns are the keys
  // "Extension", "Filter", "Display", "Apply".
  int numberOfFilterRows() const;
  std::string filterValue(const std::string& column, int row) const;
  // The title of a switch of the "Display" or "Apply" column; "" in the last row.
  std::string filterSwitchTitle(const std::string& column, int row, bool on) const;
  // An edit of one cell; false when refused (an extension that another entry
  // has: the user is told). Typing an extension into the last row adds an entry.
  bool setFilterValue(const std::string& column, int row, const HVValue& value);
  // The delete key on a row; the last row cannot be removed.
  bool deleteFilterRow(int row);
  // Called with the table after every edit (the application saves it as the
  // default "Filters").
  void setFiltersChangedHandler(std::function<void(const HVValue&)> handler) { filtersChanged_ = std::move(handler); }

  // Newlines in the file (in the plain text of a rich-text file); -1 when unreadable.
  int linesInFile(const std::string& path) const;
  // A new temporary file for path holding contents, listed in files.
  std::optional<std::string> tempFileFor(const std::string& path, const std::string& contents,
                                         TemporaryFileList& files) const;

 private:
  ComparisonUI* ui_ = nullptr;          // not owned: outlives the controller
  ProgramRunner* runner_ = nullptr;     // not owned; null: the system's
  mutable std::mutex lock_;             // guards what the walk thread reads
  JuxtalPreferences preferences_;
  HVValue conversionPrograms_;
  std::string applicationDirectory_;
  std::string home_;
  std::string zarvoRoot_;
  std::string diffPath_ = "/usr/gnu/bin/diff";
  std::string diff3Path_ = "/usr/gnu/bin/diff3";
  HVRef<DiffControllerInterface> service_;
  std::function<void(const HVValue&)> filtersChanged_;
};

// The GNU program of that name on PATH, or "" when there is none.
std::string findProgramOnPath(const std::string& name);

}  // namespace juxtal
