// CVSAdaptor: the source-control adaptor for CVS. Runs the cvs program named
// by the default CVSDefaults ("path") through the framework's command
// runner, one run per directory of the files (or per file where the output
// goes to a file), reads cvs's output and records each file's status in the
// framework's status table. File names never reach cvs as options: "--"
// goes before them, or "./" where cvs takes other arguments first.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "bwscm/SCMAdaptor.h"

class CVSAdaptor : public SCMAdaptor {
  HV_CLASS(CVSAdaptor, SCMAdaptor)
 public:
  CVSAdaptor();

  std::string adaptorName() const override { return "CVS"; }
  HVDictionary scmInfo() const override;
  bool managesDirectory(const std::string& directory) const override;

  void createWorkDirectory(const std::string& directory, const std::string& repository,
                           const HVDictionary& options) override;
  void addSubproject(const SCMProject& project) override;
  std::string invalidChars() override;
  std::string _invalidCharSet() override;
  bool _verifyTag(const std::string& tag) override;

  // The cvs program: the default's path, else the first executable "cvs"
  // in an absolute directory of PATH; raises SCMCommandErrorException when
  // neither names one.
  static std::string cvsCommand();
  // The first regular executable file `name` in the absolute directories of
  // a PATH-style list ("" when none).
  static std::string programOnPath(const std::string& name, const std::string& searchPath);

  // Output parsers: the output (text, or the path of the file it went to
  // for update -p), the directory cvs ran in, the file names it was given.
  void parseAdd(const std::string& output, const std::string& directory, const std::vector<std::string>& files);
  void parseRemove(const std::string& output, const std::string& directory, const std::vector<std::string>& files);
  void parseCommit(const std::string& output, const std::string& directory, const std::vector<std::string>& files);
  void parseStatus(const std::string& output, const std::string& directory, const std::vector<std::string>& files);
  void parseUpdate(const std::string& output, const std::string& directory, const std::vector<std::string>& files);

  // Files that a removal moved aside and that a crash kept from being moved
  // back are restored: at start-up, and by every removal that fails.
  static void restorePendingRemovals();
  // Where those moves are noted while cvs runs.
  static std::string removalJournalPath();

  static void resetForTesting();

 protected:
  void _addFiles(const SCMFiles& files, const HVDictionary& options) override;
  void _removeFiles(const SCMFiles& files, const HVDictionary& options) override;
  void _checkOutFiles(const SCMFiles& files, const HVDictionary& options) override;
  void _updateFiles(const SCMFiles& files, const HVDictionary& options) override;
  void _checkInFiles(const SCMFiles& files, const HVDictionary& options) override;
  void _diffFiles(const SCMFiles& files, const HVDictionary& options) override;
  void _lockFiles(const SCMFiles& files, const HVDictionary& options) override;
  void _unlockFiles(const SCMFiles& files, const HVDictionary& options) override;
  void _tagFiles(const SCMFiles& files, const HVDictionary& options) override;
  void _historyFiles(const SCMFiles& files, const HVDictionary& options) override;
  void _statusFiles(const SCMFiles& files) override;

 private:
  using Parser = void (CVSAdaptor::*)(const std::string&, const std::string&, const std::vector<std::string>&);
  enum class OnFailure { RaiseFirst, ParseThenRaise };
  // Runs cvs with the arguments for the files of each directory and hands
  // the output to the parser. A non-zero exit raises (after parsing, for
  // the subcommands whose output tells what happened to each file).
  // Answers what cvs printed, all runs together.
  std::string performSubcommand(const std::vector<std::string>& arguments, const SCMFiles& files, Parser parser,
                                OnFailure onFailure = OnFailure::RaiseFirst,
                                SCMFileNameGuard guard = SCMFileNameGuard::DoubleDash);
};
