/*
 * Carries out source control operations by running the cvs program and turning its results into
 * bits in a status table. Most operations go through performSubcommand, which runs cvs once per
 * directory and hands the output to a parser, and then end in a finish method. The program path
 * and the adaptor's information are found once and shared by all adaptors. Removal also moves the
 * working files aside and keeps a journal on disk, from which restorePendingRemovals can put them
 * back after an interrupted run.
 */
#include "plugins/cvslink/CVSAdaptor.h"

#include <cctype>
#include <cstdlib>
#include <map>

#include <sys/stat.h>
#include <unistd.h>

#include "bwscm/SCMController.h"
#include "bwscm/SCMErrors.h"
#include "plinthar/HVBundle.h"
#include "plinthar/HVException.h"
#include "plinthar/HVFileManager.h"
#include "plinthar/HVFormat.h"
#include "plinthar/HVLog.h"
#include "plinthar/HVPath.h"
#include "plinthar/HVPropertyList.h"
#include "plinthar/HVUserDefaults.h"

HV_CLASS_DEFINE(CVSAdaptor)

namespace {

// Class-wide state: the cvs program once found, the adaptor's information,
// and whether the invalid characters have been extended.
struct ClassState {
  std::string cvsPath;
  // Optional, so that information not yet loaded differs from information that was loaded and is
  // empty.
  std::optional<HVDictionary> info;
  bool invalidCharsExtended = false;
  std::string invalidChars;
};
ClassState& classState() {
  static ClassState state;
  return state;
}

// Marked noreturn, so a caller may end a branch with it and the compiler knows that the code after
// it is not reached.
[[noreturn]] void raiseCommandError(const std::string& reason) { throw HVException(SCMCommandErrorException, reason); }

// The cast matters: isspace is undefined for negative values, which a plain char can hold for
// bytes above 127.
std::string trimTrailing(std::string s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
  return s;
}

std::string lastLines(const std::string& text) {
  std::string t = trimTrailing(text);
  // The end of cvs's complaint is what tells; keep the message short.
  constexpr std::size_t kMax = 600;
  // A text of 1000 characters becomes the three dots and its last 600, 603 in all; one of 600 or
  // fewer stays whole.
  if (t.size() > kMax) t = "..." + t.substr(t.size() - kMax);
  return t;
}

bool exists(const std::string& path, bool* isDir = nullptr) {
  return HVFileManager::defaultManager().fileExistsAtPath(path, isDir);
}

// The journal of files moved aside for a removal: pairs of (aside, original)
// separated by NUL bytes, so that any file name fits.
using Moves = std::vector<std::pair<std::string, std::string>>;

// Splits the journal at its NUL bytes and pairs the fields up: "a.0", NUL, "a", NUL gives the one
// move (a.0, a). Text after the last NUL and a last field without a partner are dropped. A missing
// journal gives no moves.
Moves readJournal() {
  Moves moves;
  auto data = HVFileManager::defaultManager().contentsAtPath(CVSAdaptor::removalJournalPath());
  if (!data) return moves;
  std::string text(reinterpret_cast<const char*>(data->data()), data->size());
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\0') {
      fields.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  for (std::size_t i = 0; i + 1 < fields.size(); i += 2) moves.emplace_back(fields[i], fields[i + 1]);
  return moves;
}

// Replaces the whole journal with the given moves. An empty list deletes the file instead, and
// counts as success when there was none.
bool writeJournal(const Moves& moves) {
  HVFileManager& fm = HVFileManager::defaultManager();
  const std::string path = CVSAdaptor::removalJournalPath();
  if (moves.empty()) return !exists(path) || fm.removePath(path);
  fm.createDirectoryAtPath(HVPathByDeletingLastComponent(path), true, 0700);
  std::string text;
  for (const auto& [aside, original] : moves) {
    text += aside;
    text += '\0';
    text += original;
    text += '\0';
  }
  // Written atomically, so an interruption leaves either the old list or the new one and never
  // half a pair.
  return fm.writeAtomically(path, text, 0600);
}

// Moves every file back that is still aside; answers whether all went back.
bool moveBack(const Moves& moves) {
  bool all = true;
  for (const auto& [aside, original] : moves) {
    // A listed file may never have been moved, since the journal is written before each move, or
    // may already be back. Either way nothing is left to do.
    if (!exists(aside)) continue;
    // Something new has taken the original name. It is not overwritten; the copy stays aside and
    // the result becomes false, so the caller keeps the journal.
    if (exists(original)) {
      HVLog("cvslink: %@ exists again; its removed copy stays at %@", original, aside);
      all = false;
      continue;
    }
    HVFileError error;
    if (!HVFileManager::defaultManager().movePath(aside, original, &error)) {
      HVLog("cvslink: could not move %@ back to %@: %@", aside, original, error.message);
      all = false;
    }
  }
  return all;
}

}  // namespace

CVSAdaptor::CVSAdaptor() = default;

void CVSAdaptor::resetForTesting() { classState() = ClassState{}; }

// Uses XDG_STATE_HOME only when it is an absolute path; a relative, empty or unset value falls
// back to the directory under the user's home.
std::string CVSAdaptor::removalJournalPath() {
  std::string base;
  if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state == '/')
    base = state;
  else
    base = HVExpandingTildeInPath("~/.local/state");
  return HVPathByAppendingComponent(base, "Brimwork/cvslink-moved-aside");
}

void CVSAdaptor::restorePendingRemovals() {
  const Moves moves = readJournal();
  if (moves.empty()) return;
  // The journal is deleted only when every file went back. Otherwise it stays, and a later call
  // tries again; files already restored are then skipped.
  if (moveBack(moves)) writeJournal({});
}

// Looks first at the user default, then at PATH, and keeps the first result for all later calls. A
// changed default or PATH has no effect until resetForTesting clears the state. Raises when
// neither names a program.
std::string CVSAdaptor::cvsCommand() {
  ClassState& s = classState();
  if (s.cvsPath.empty()) {
    if (auto defaults = HVUserDefaults::standardUserDefaults()->dictionaryForKey("CVSDefaults")) {
      auto it = defaults->find("path");
      if (it != defaults->end() && it->second.isString()) s.cvsPath = it->second.string();
    }
  }
  // Without the default, the program the user's PATH names.
  if (s.cvsPath.empty()) {
    const char* path = std::getenv("PATH");
    s.cvsPath = programOnPath("cvs", path ? path : "");
  }
  if (s.cvsPath.empty())
    raiseCommandError("Unabled to find path to CVS executable.  Check CVSDefaults/path default variable.");
  return s.cvsPath;
}

std::string CVSAdaptor::programOnPath(const std::string& name, const std::string& searchPath) {
  // Only absolute directories count: an empty or relative entry would make
  // the program depend on the current directory.
  std::size_t start = 0;
  // The end of the text counts as a separator too, so the last entry is tried. With
  // "/usr/bin::bin:/opt" the candidates lie in /usr/bin and /opt; the empty entry and "bin" are
  // passed over.
  while (start <= searchPath.size()) {
    std::size_t end = searchPath.find(':', start);
    if (end == std::string::npos) end = searchPath.size();
    const std::string dir = searchPath.substr(start, end - start);
    if (!dir.empty() && dir.front() == '/') {
      const std::string candidate = HVPathByAppendingComponent(dir, name);
      struct stat st {};
      // A directory can have the execute bit as well, so the candidate must also be a regular
      // file.
      if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
        return candidate;
    }
    start = end + 1;
  }
  return {};
}

// Starts from the base class's information and lets the bundle's property list override it key by
// key. An unreadable list is logged and the base values stand; that outcome is cached like any
// other.
HVDictionary CVSAdaptor::scmInfo() const {
  ClassState& s = classState();
  if (s.info) return *s.info;
  HVDictionary info = SCMAdaptor::scmInfo();
  HVRef<HVBundle> bundle = HVBundle::bundleForClass(staticClass());
  const std::string resource = bundle ? bundle->pathForResource("CVSAdaptor", "scminfo") : std::string();
  if (!resource.empty()) {
    if (auto data = HVFileManager::defaultManager().contentsAtPath(resource)) {
      try {
        HVValue v = HVPropertyListFromData(std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
        if (v.isDictionary())
          for (const auto& [k, value] : v.dictionary()) info[k] = value;
      } catch (const HVException& e) {
        HVLog("cvslink: cannot read %@: %@", resource, e.reason());
      }
    }
  }
  s.info = info;
  return info;
}

// cvs keeps its Entries file in the CVS folder of each working directory, so that file marks a
// directory as checked out.
bool CVSAdaptor::managesDirectory(const std::string& directory) const {
  return exists(HVPathByAppendingComponent(directory, "CVS/Entries"));
}

// Extends the base class's characters once and keeps the result, so repeated calls do not append
// the extra ones again.
std::string CVSAdaptor::invalidChars() {
  ClassState& s = classState();
  if (!s.invalidCharsExtended) {
    s.invalidChars = SCMAdaptor::invalidChars() + "$,.; @";
    s.invalidCharsExtended = true;
  }
  return s.invalidChars;
}

std::string CVSAdaptor::_invalidCharSet() { return SCMAdaptor::_invalidCharSet() + " \t\n\r\v\f"; }

bool CVSAdaptor::_verifyTag(const std::string& tag) {
  const bool ok = SCMAdaptor::_verifyTag(tag);
  // For an empty tag, tag[0] is the terminating NUL, which is no letter, so an empty tag is
  // refused here as well. "v1" passes and "1.0" does not.
  if (!std::isalpha(static_cast<unsigned char>(tag[0])))
    raiseCommandError("The first character of a tag must be a letter.");
  return ok;
}

// Groups the files by directory and runs cvs in each with bare file names. A failure stops the
// loop: directories already done keep their recorded status and later ones are not visited. The
// arguments must not be empty, as the first one names the command in messages. Answers the output
// of all runs joined together.
std::string CVSAdaptor::performSubcommand(const std::vector<std::string>& arguments, const SCMFiles& files,
                                          Parser parser, OnFailure onFailure, SCMFileNameGuard guard) {
  const std::string cvs = cvsCommand();
  std::string all;
  for (const auto& [directory, names] : binFiles(files)) {
    SCMCommandResult r = executeCommandSync(cvs, arguments, names, directory, guard);
    all += r.output;
    const bool failed = r.status != 0;
    auto raise = [&] {
      raiseCommandError(r.timedOut ? HVFormat("cvs %@ did not finish in time.", arguments.front())
                                   : HVFormat("cvs %@ failed (exit status %d): %@", arguments.front(), r.status,
                                              lastLines(r.errorOutput)));
    };
    // RaiseFirst leaves the status table untouched for the failed directory. With ParseThenRaise
    // the parser runs first, so files that cvs did handle before it failed are still recorded.
    if (failed && onFailure == OnFailure::RaiseFirst) raise();
    if (parser) (this->*parser)(r.output, directory, names);
    if (failed) raise();
  }
  return all;
}

void CVSAdaptor::createWorkDirectory(const std::string& directory, const std::string& repository, const HVDictionary&) {
  // The -l option keeps cvs from descending into subdirectories. The command runs in the root
  // directory, so a relative target would be resolved from there.
  SCMCommandResult r = executeCommandSync(cvsCommand(), {"checkout", "-l", "-d", backSlashPath(directory)},
                                          {forwardSlashPath(repository)}, "/");
  if (r.status != 0)
    raiseCommandError(HVFormat("cvs checkout failed (exit status %d): %@", r.status, lastLines(r.errorOutput)));
}

void CVSAdaptor::_addFiles(const SCMFiles& files, const HVDictionary& options) {
  performSubcommand({"add"}, files, &CVSAdaptor::parseAdd);
  finishAddFiles(files, options);
}

void CVSAdaptor::_removeFiles(const SCMFiles& files, const HVDictionary& options) {
  // cvs removes only files that are gone: they are moved aside while it
  // runs and put back afterwards, noted in the journal in case we die.
  Moves moves;
  HVFileManager& fm = HVFileManager::defaultManager();
  // Runs after success as well as after failure. If a file cannot go back, the journal stays on
  // disk for restorePendingRemovals.
  auto putBack = [&] {
    if (moveBack(moves)) writeJournal({});
  };
  try {
    for (const std::string& file : files) {
      const std::string original = absolutePathForPath(file);
      // A file that is already gone needs no moving, but cvs is still told to remove it.
      if (!exists(original)) continue;
      std::string aside;
      // Looks for the first unused name: a.c is moved to a.c.0, or to a.c.1 when a.c.0 is taken.
      for (int n = 0;; ++n) {
        aside = HVFormat("%@.%d", original, n);
        if (!exists(aside) && !fm.attributesOfItemAtPath(aside, false)) break;
      }
      Moves planned = moves;
      planned.emplace_back(aside, original);
      // The journal has to name the move before it happens. In the other order, a crash between
      // the two steps would leave a file aside that no record mentions.
      if (!writeJournal(planned)) raiseCommandError("Could not remove files.");
      if (!fm.movePath(original, aside)) raiseCommandError("Could not remove files.");
      // Only a move that succeeded is taken over, so putBack deals with just the files that really
      // went aside.
      moves = std::move(planned);
    }
    performSubcommand({"remove"}, files, &CVSAdaptor::parseRemove);
  } catch (...) {
    putBack();
    throw;
  }
  putBack();
  finishRemoveFiles(files, options);
}

void CVSAdaptor::_checkOutFiles(const SCMFiles& files, const HVDictionary& options) {
  // The work area is prepared first, because cvs is then started inside the files' directories.
  createWorkAreaForFiles(files);
  performSubcommand({"update"}, files, &CVSAdaptor::parseUpdate, OnFailure::ParseThenRaise);
  finishCheckOutFiles(files, options);
}

void CVSAdaptor::_updateFiles(const SCMFiles& files, const HVDictionary& options) {
  try {
    performSubcommand({"update"}, files, &CVSAdaptor::parseUpdate, OnFailure::ParseThenRaise);
  } catch (...) {
    // Statuses parsed before the failure are already in the table, so it is synced on this path
    // too before the error goes on.
    statusTable().sync();
    throw;
  }
  statusTable().sync();
  finishUpdateFiles(files, options);
}

void CVSAdaptor::_checkInFiles(const SCMFiles& files, const HVDictionary& options) {
  const std::string comment = SCMOptionString(options, SCMOptionComment);
  // Without a message cvs commit would start an editor and wait for the user, so an empty comment
  // is refused before anything runs.
  if (comment.empty()) throw HVException(SCMInvalidOperationException, "A comment must be supplied.");
  performSubcommand({"commit", "-m", comment}, files, &CVSAdaptor::parseCommit);
  statusTable().sync();
  // Tagging comes after the commit, so that the tag lands on the new revisions. If it raises, the
  // commit stands and its statuses are already synced.
  if (!SCMOptionString(options, SCMOptionTag).empty()) tagFiles(files, options);
  finishCheckInFiles(files, options);
}

void CVSAdaptor::_tagFiles(const SCMFiles& files, const HVDictionary& options) {
  const std::string tag = SCMOptionString(options, SCMOptionTag);
  if (tag.empty()) throw HVException(SCMInvalidOperationException, "A tag is required when tagging files.");
  // cvs tag reads no "--" after the tag: names that look like options get "./".
  performSubcommand({"tag", tag}, files, nullptr, OnFailure::RaiseFirst, SCMFileNameGuard::DotSlash);
  finishTagFiles(files, options);
}

void CVSAdaptor::_historyFiles(const SCMFiles& files, const HVDictionary& options) {
  std::string output = performSubcommand({"log"}, files, nullptr);
  finishHistoryFiles(files, options, std::move(output));
}

void CVSAdaptor::_statusFiles(const SCMFiles& files) {
  performSubcommand({"status"}, files, &CVSAdaptor::parseStatus);
  statusTable().sync();
  finishStatusFiles(files);
}

// For each file, fetches the repository's text into a temporary file and opens it beside the
// working copy. The first failure raises, so later files are not compared.
void CVSAdaptor::_diffFiles(const SCMFiles& files, const HVDictionary& options) {
  const std::string cvs = cvsCommand();
  HVFileManager& fm = HVFileManager::defaultManager();
  for (const auto& [directory, names] : binFiles(files)) {
    for (const std::string& name : names) {
      HVFileError error;
      std::optional<std::string> temp = fm.createTemporaryFile("SCM", "", nullptr, &error);
      if (!temp) raiseCommandError(HVFormat("Could not make a temporary file: %@", error.message));
      const std::string tempPath = *temp;
      // Captures the path by value, since the callback may run after this loop step has ended.
      auto removeTemp = [tempPath] { HVFileManager::defaultManager().removePath(tempPath); };
      SCMCommandResult r;
      try {
        // With -p cvs prints the file instead of writing it to the working directory; the output
        // is sent to the temporary file.
        r = executeCommandSync(cvs, {"update", "-p"}, {name}, directory, tempPath);
      } catch (...) {
        removeTemp();
        throw;
      }
      if (r.status != 0) {
        removeTemp();
        raiseCommandError(HVFormat("cvs update -p failed (exit status %d): %@", r.status, lastLines(r.errorOutput)));
      }
      // The copy lives until its comparison ends (or goes at once when the
      // comparison cannot be shown).
      if (!openFilesInJuxtal(HVPathByAppendingComponent(directory, name), tempPath, removeTemp))
        raiseCommandError(HVFormat("Failed to open %@ in Juxtal", name));
    }
  }
  finishDiffFiles(files, options);
}

// No cvs command is run for locking or unlocking; only the finishing step takes place.
void CVSAdaptor::_lockFiles(const SCMFiles& files, const HVDictionary& options) { finishLockFiles(files, options); }

void CVSAdaptor::_unlockFiles(const SCMFiles& files, const HVDictionary& options) { finishUnlockFiles(files, options); }

void CVSAdaptor::addSubproject(const SCMProject& project) {
  const std::string languageName = HVLastPathComponent(project.languageDir);
  // The language folder is looked for inside the project directory by its last component alone:
  // with a languageDir of /x/English.lproj and a projectDir of /w/Sub it is /w/Sub/English.lproj.
  // It counts only if it exists and is a directory.
  const std::string language = HVPathByAppendingComponent(project.projectDir, languageName);
  bool isDir = false;
  const bool hasLanguage = !languageName.empty() && exists(language, &isDir) && isDir;
  SCMStatusTable& table = statusTable();
  table.addFile(project.projectDir);
  if (hasLanguage) table.addFile(language);
  table.removeStatusForFile(project.projectDir);
  if (hasLanguage) table.removeStatusForFile(language);
  SCMAdaptor::addSubproject(project);
}

// --- Output parsers ---------------------------------------------------------

void CVSAdaptor::parseAdd(const std::string&, const std::string& directory, const std::vector<std::string>& files) {
  statusTable().setFileStatusOr(SCMStatusAdded, 0xffff, directory, files);
}

void CVSAdaptor::parseRemove(const std::string&, const std::string& directory, const std::vector<std::string>& files) {
  statusTable().setFileStatusOr(SCMStatusRemoved, SCMStatusRemoved, directory, files);
}

// A committed removal ends the file's record, while any other committed file now matches the
// repository and gets a clear status. This relies on the removed bit set earlier by parseRemove or
// parseStatus.
void CVSAdaptor::parseCommit(const std::string&, const std::string& directory, const std::vector<std::string>& files) {
  SCMStatusTable& table = statusTable();
  for (const std::string& path : SCMStatusTable::filesWithNames(directory, files)) {
    const SCMFileStatus* s = table.statusForFile(path);
    if (s && (s->bits() & SCMStatusRemoved))
      table.removeStatusForFile(path);
    else
      table.addFile(path).setStatusBits(0);
  }
}

// Reads the "File: name Status: words" line of each report and ignores the rest. Files that the
// output does not mention keep the status they had.
void CVSAdaptor::parseStatus(const std::string& output, const std::string& directory, const std::vector<std::string>&) {
  static const std::map<std::string, std::uint32_t> words = {
      {"Up-to-date", 0},
      {"Locally Modified", SCMStatusModified},
      {"Needs Patch", SCMStatusNeedsPatch},
      {"Needs Merge", SCMStatusNeedsPatch | SCMStatusModified},
      {"Locally Added", SCMStatusAdded},
      {"Locally Removed", SCMStatusRemoved},
  };
  SCMStatusTable& table = statusTable();
  std::size_t at = 0;
  while ((at = output.find("File:", at)) != std::string::npos) {
    at += 5;
    const std::size_t statusAt = output.find("Status:", at);
    if (statusAt == std::string::npos) break;
    const std::size_t lineEnd = output.find('\n', at);
    // Name and status must stand on one line. A line break between them means this was no heading,
    // and the search goes on after it.
    if (lineEnd != std::string::npos && lineEnd < statusAt) continue;  // "File:" inside other text
    std::string name = trimTrailing(output.substr(at, statusAt - at));
    const std::size_t first = name.find_first_not_of(" \t");
    name = first == std::string::npos ? std::string() : name.substr(first);
    // cvs writes "no file a.c" when the working file is missing; without the eight leading
    // characters the record gets its real name, a.c.
    if (name.rfind("no file ", 0) == 0) name = name.substr(8);
    std::size_t end = output.find('\n', statusAt);
    if (end == std::string::npos) end = output.size();
    // Seven is the length of "Status:". The blanks around the words are trimmed, since the lookup
    // needs an exact match.
    std::string word = output.substr(statusAt + 7, end - statusAt - 7);
    const std::size_t w = word.find_first_not_of(" \t");
    word = trimTrailing(w == std::string::npos ? std::string() : word.substr(w));
    at = end;
    if (name.empty()) continue;
    SCMFileStatus& record = table.addFile(HVPathByAppendingComponent(directory, name));
    auto it = words.find(word);
    // A status this adaptor does not know is only "unknown": what the
    // record said before may no longer hold.
    record.setStatusBits(it != words.end() ? it->second : SCMStatusUnknown);
  }
  table.dirty();
}

// Reads lines made of a code letter, a space and a name: "M foo.c" gives code M and foo.c. The
// codes adjust the records first, and the call at the end then applies to all the files that were
// asked for.
void CVSAdaptor::parseUpdate(const std::string& output, const std::string& directory,
                             const std::vector<std::string>& files) {
  SCMStatusTable& table = statusTable();
  std::size_t pos = 0;
  while (pos < output.size()) {
    // Either character ends a line, so a CR LF pair yields one extra empty line, which the next
    // test skips.
    std::size_t end = output.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = output.size();
    const std::string line = output.substr(pos, end - pos);
    pos = end + 1;
    const std::size_t c = line.find_first_not_of(" \t");
    // Only a single letter followed by a space can be a code, which leaves out messages such as
    // "cvs update: Updating".
    if (c == std::string::npos || c + 1 >= line.size() || line[c + 1] != ' ') continue;
    const char code = line[c];
    if (std::string_view("CPUARM").find(code) == std::string_view::npos) continue;
    const std::size_t n = line.find_first_not_of(" \t", c + 1);
    if (n == std::string::npos) continue;
    SCMFileStatus& record = table.addFile(HVPathByAppendingComponent(directory, line.substr(n)));
    switch (code) {
      case 'C':
        // The newer revision has been merged in, so the patch is no longer needed, but the
        // conflict has to be resolved by hand.
        record.setStatusAnd(~static_cast<std::uint32_t>(SCMStatusNeedsPatch));
        record.setStatusOr(SCMStatusConflict);
        break;
      case 'P':
      case 'U': record.setStatusAnd(~static_cast<std::uint32_t>(SCMStatusNeedsPatch)); break;
      case 'A': record.setStatusOr(SCMStatusAdded); break;
      case 'R': record.setStatusOr(SCMStatusRemoved); break;
      case 'M':
        // A file recorded as needing a merge has both the patch and the modified bit; after the
        // update only modified remains.
        record.setStatusAnd(~static_cast<std::uint32_t>(SCMStatusNeedsPatch));
        record.setStatusOr(SCMStatusModified);
        break;
    }
  }
  // After an update the files hold the repository's revision: what remains
  // is what cvs reported as local (modified, conflict, added, removed).
  table.setFileStatusOr(0, SCMStatusModified | SCMStatusConflict | SCMStatusAdded | SCMStatusRemoved, directory, files);
}
