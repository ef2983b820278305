// Tool commands of the project window: build, clean, stop, run and debug
// through the tool panels, stepping through their lists, moving between
// panes, opening files by name, and manual pages.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "core/BWDefaults.h"
#include "core/DocumentationLookup.h"
#include "core/EditManager.h"
#include "panelor/controls/HVControl.h"
#include "panelor/text/view/HVTextView.h"
#include "plinthar/HVPath.h"
#include "plinthar/HVRunLoop.h"
#include "plinthar/HVString.h"
#include "projects/Editor.h"
#include "projects/FileEditor.h"
#include "projects/FilePrompts.h"
#include "projects/ProjectEditor.h"
#include "projects/ProjectTool.h"

// POSIX leaves this declaration to the program; showManPage copies the list for its child process.
extern char** environ;

namespace {

// The page as plain text: overstruck characters (bold "x\bx", underlined
// "_\bx") keep the character shown, escape sequences go.
std::string plainPage(const std::string& page) {
  std::string out;
  for (std::size_t i = 0; i < page.size(); ++i) {
    char c = page[i];
    // A backspace drops the byte collected before it: for "_\bx" the underscore is added, removed,
    // and x takes its place. At the start of the page there is nothing to drop.
    if (c == '\b') {
      if (!out.empty()) out.pop_back();
      continue;
    }
    if (c == '\x1b' && i + 1 < page.size() && page[i + 1] == '[') {
      // Skips ESC and the bracket, then runs to the final byte in '@' to '~'. For ESC[1m the inner
      // loop stops on m and the outer ++i steps past it.
      i += 2;
      while (i < page.size() && !(page[i] >= '@' && page[i] <= '~')) ++i;
      continue;
    }
    out += c;
  }
  return out;
}

// One path component made of the name: never a way out of the directory.
std::string fileNameFor(const std::string& name) {
  std::string out;
  // ls/1 becomes ls_1, so the name cannot add a directory level.
  for (char c : name) out += (c == '/' || c == '\0') ? '_' : c;
  // "." and ".." hold no slash and come through the loop unchanged, so they need a test of their
  // own.
  if (out.empty() || out == "." || out == "..") out = "manpage";
  return out;
}

}  // namespace

// Runs man with its output going to a file in a fresh private directory, cleans that file to plain
// text and opens it through the controller. File and directory are removed at the end whether or
// not a page was shown. The call blocks until man has finished.
HVTextView* Editor::showManPage(const std::string& name) {
  if (name.empty()) return nullptr;
  const char* tmp = std::getenv("TMPDIR");
  // mkdtemp writes the real name over the X's in this same string, so it must be writable. An
  // empty TMPDIR counts as unset.
  std::string dirTemplate = std::string(tmp && *tmp ? tmp : "/tmp") + "/bw-man-XXXXXX";
  if (!::mkdtemp(dirTemplate.data())) {
    showMessage("Manual entry not found.");
    return nullptr;
  }
  std::string dir = dirTemplate;  // made 0700 by mkdtemp
  std::string path = HVPathByAppendingComponent(dir, fileNameFor(name));
  // O_EXCL refuses a file that already exists. O_CLOEXEC closes this descriptor in the child,
  // while the copy made on standard output below does not carry the flag and stays open.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  HVTextView* shown = nullptr;
  if (fd >= 0) {
    std::vector<std::string> args{"man"};
    // A name that begins with a dash would be read as an option; "--" ends the options first.
    if (name[0] == '-') args.push_back("--");
    args.push_back(name);
    // These pointers lead into the strings of args, which must not change until the process has
    // been spawned. The same holds for envp and envStrings.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The page as text, no pager: the layer's environment plus these.
    std::vector<std::string> envStrings;
    for (char** e = environ; e && *e; ++e) {
      std::string v = *e;
      // The inherited settings are dropped before new ones are added, because with two entries of
      // one name it is not defined which the child would see.
      if (v.rfind("MANPAGER=", 0) == 0 || v.rfind("PAGER=", 0) == 0 || v.rfind("MANWIDTH=", 0) == 0) continue;
      envStrings.push_back(v);
    }
    for (const char* v : {"MANPAGER=cat", "PAGER=cat", "MANWIDTH=80"}) envStrings.emplace_back(v);
    std::vector<char*> envp;
    for (auto& v : envStrings) envp.push_back(v.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard output goes to the page file and errors are discarded, so an error text cannot be
    // taken for a page.
    posix_spawn_file_actions_adddup2(&actions, fd, STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // posix_spawnp returns an error number rather than -1, so 0 is the one value that means a
    // child exists to wait for.
    bool ran = ::posix_spawnp(&pid, "man", &actions, nullptr, argv.data(), envp.data()) == 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fd);
    if (ran) {
      int status = 0;
      // A signal can interrupt the wait; it is taken up again so that the file is not read while
      // man still writes it.
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }
    std::string page;
    {
      std::ifstream in(path, std::ios::binary);
      page = plainPage(std::string(std::istreambuf_iterator<char>(in), {}));
    }
    // The length decides whether there is a page: 50 bytes or fewer after cleaning count as not
    // found.
    if (ran && page.size() > 50) {
      // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
      // file before the controller opens it.
      std::ofstream(path, std::ios::binary | std::ios::trunc) << page;
      if (EditManager* em = editManager()) shown = em->openFileNamed(path);
    }
    ::unlink(path.c_str());
  }
  ::rmdir(dir.c_str());
  if (!shown) showMessage("Manual entry not found.");
  return shown;
}

// --- Tool panels ------------------------------------------------------------------------

namespace {

// Tool numbers as ProjectEditor's displayTool and driverForTool take them; setTool passes a
// control's tag in the same role.
constexpr int kBuildTool = 0;
constexpr int kFindTool = 1;
constexpr int kLaunchTool = 4;

// Sends the panel a command it answers; false when it has no such command.
bool send(ProjectTool* tool, const char* command, HVObject* sender = nullptr, bool withSender = false) {
  if (!tool || !tool->respondsToSelector(HVSelector(command))) return false;
  if (withSender)
    tool->perform(HVSelector(command), HVValue(HVRef<HVObject>(sender)));
  else
    tool->perform(HVSelector(command));
  return true;
}

}  // namespace

// With show set and the panel not hidden by the user's default, displayTool brings it forward and
// returns it. Otherwise the driver is fetched without displaying, and displayTool is called just
// when there is none, with null returned. send accepts that null.
ProjectTool* Editor::buildPanel(bool show) {
  if (!projectEditor_) return nullptr;
  // Shown first unless the user keeps it hidden; a panel not in this version says so.
  if (show && !isDefaultTrue("HideBuildPanel")) return projectEditor_->displayTool(kBuildTool);
  ProjectTool* tool = projectEditor_->driverForTool(kBuildTool, true);
  if (!tool) projectEditor_->displayTool(kBuildTool);
  return tool;
}

void Editor::build(HVObject*) { send(buildPanel(true), "build"); }
void Editor::buildClean(HVObject*) { send(buildPanel(true), "clean"); }
// Asks for the driver directly instead of through buildPanel, so stopping a build does not bring
// the panel forward.
void Editor::interrupt(HVObject*) {
  if (projectEditor_) send(projectEditor_->driverForTool(kBuildTool, false), "interrupt");
}

void Editor::runOrDebug(HVObject* sender, const char* command) {
  ProjectTool* tool = projectEditor_ ? projectEditor_->displayTool(kLaunchTool) : nullptr;
  if (!tool) return;
  // On the next pass: the panel comes forward first.
  HVWeak<ProjectTool> weak(tool);
  HVRef<HVObject> from(sender);
  std::string what = command;
  HVRunLoop::mainRunLoop()->perform([weak, from, what] { send(weak.get(), what.c_str(), from.get(), true); });
}

void Editor::run(HVObject* sender) { runOrDebug(sender, "run:"); }
void Editor::debug(HVObject* sender) { runOrDebug(sender, "debug:"); }

void Editor::gotoNextBuilderListItem(bool forward) {
  ProjectTool* tool = projectEditor_ ? projectEditor_->driverForTool(kBuildTool, false) : nullptr;
  if (tool && tool->respondsToSelector(HVSelector("gotoNextListItem:")))
    tool->perform(HVSelector("gotoNextListItem:"), HVValue(forward));
}

void Editor::gotoNextFinderListItem(bool forward) {
  ProjectTool* tool = projectEditor_ ? projectEditor_->driverForTool(kFindTool, false) : nullptr;
  if (tool && tool->respondsToSelector(HVSelector("gotoNextListItem:")))
    tool->perform(HVSelector("gotoNextListItem:"), HVValue(forward));
}

void Editor::nextItemCommand(HVObject*) { gotoNextBuilderListItem(true); }
void Editor::prevItemCommand(HVObject*) { gotoNextBuilderListItem(false); }

void Editor::setTool(HVObject* sender) {
  auto* control = dynamic_cast<HVControl*>(sender);
  if (control && projectEditor_) projectEditor_->displayTool(control->tag());
}

// --- Panes ---------------------------------------------------------------------------------

void Editor::setFirstToText(int index) {
  // textViewAt gives null for an index outside the panes, so callers may pass 0 even when no pane
  // is left.
  HVTextView* view = textViewAt(index);
  if (!view || !window_) return;
  window_->makeFirstResponder(view);
  view->scrollRangeToVisible(view->selectedRange());
  updateDividers();
}

int Editor::paneOfText(HVObject* sender, bool* inProjectPane) const {
  *inProjectPane = false;
  // Gives the pane's index, or -1 with inProjectPane telling whether the sender lies somewhere
  // inside the browser's view.
  for (int i = 0; i < numScrollViews(); ++i)
    if (textViewAt(i) == sender) return i;
  // A view inside the project pane.
  for (auto* v = dynamic_cast<HVView*>(sender); v; v = v->superview())
    if (v == projectPane_.get()) *inProjectPane = true;
  return -1;
}

// Wraps round: with three panes, 0 leads to 1 and 2 leads to 0. From the project pane it enters
// pane 0, and from anywhere else it does nothing.
void Editor::nextBuffer(HVObject* sender) {
  bool inProject = false;
  int i = paneOfText(sender, &inProject);
  if (i >= 0)
    setFirstToText(i + 1 == numScrollViews() ? 0 : i + 1);
  else if (inProject)
    setFirstToText(0);
}

// The mirror of nextBuffer: with three panes, 0 leads to 2. The project pane still leads to pane
// 0.
void Editor::prevBuffer(HVObject* sender) {
  bool inProject = false;
  int i = paneOfText(sender, &inProject);
  if (i >= 0)
    setFirstToText(i == 0 ? numScrollViews() - 1 : i - 1);
  else if (inProject)
    setFirstToText(0);
}

// --- Opening files by name -----------------------------------------------------------------------

FilePrompts::Lookup Editor::fileLookup() {
  FilePrompts::Lookup lookup;
  FileEditor* current = firstFile();
  // Search order matters: the current file's directory first, then the open projects from the last
  // on the stack down to the root.
  if (current && !current->isEmpty()) lookup.directories.push_back(HVPathByDeletingLastComponent(current->fileName()));
  if (projectEditor_)
    for (int i = projectEditor_->projectCount() - 1; i >= 0; --i)
      lookup.directories.push_back(projectEditor_->projectAt(i)->projectDir());
  if (projectEditor_) lookup.projectFiles = projectEditor_->filesInProject();
  return lookup;
}

void Editor::quickOpen(HVObject*) {
  EditManager* em = editManager();
  BWProject* root = projectEditor_ ? projectEditor_->rootProject() : nullptr;
  if (!em) return;
  FileEditor* current = firstFile();
  std::string start = FilePrompts::openFileStart(current && !current->isEmpty() ? current->fileName() : "",
                                                 root ? root->projectDir() : "", false);
  // Returning false keeps the prompt up for another try. Capturing this and em plainly works
  // because prompt runs modally and drops the answer before it returns.
  prompt("Open file:", start, "Open File", [this, em](const std::string& typed) {
    if (typed.empty()) return false;
    if (FilePrompts::doOpenFile(*em, typed, fileLookup()).empty()) {
      HVBeep();
      return false;
    }
    return true;
  });
}

void Editor::quickSwitch(HVObject*) {
  prompt("Switch to file:", "", "Switch File", [this](const std::string& typed) {
    // Typed text is matched against the window's short names, so this reaches files already held
    // and opens nothing from disk.
    FileEditor* f = dynamic_cast<FileEditor*>(fileForShortName(typed));
    if (!f) {
      HVBeep();
      return false;
    }
    editFile(f);
    return true;
  });
}

// --- Reference documentation ---------------------------------------------------------

const std::vector<int>& Editor::documentationKindOrder() {
  // Classes, categories and protocols, methods, then the C-level kinds.
  static const std::vector<int> order{2, 8, 16, 1024, 2048, 1, 32, 64, 256, 128, 512};
  return order;
}

// Kind 0 means any kind: the kinds are tried in documentationKindOrder and the first hit wins, so
// a class is found before a function of the same name. Without a root project there is nothing to
// look in.
HVRef<DocumentationReference> Editor::docExistsFor(const std::string& symbol, int kind) {
  BWProject* root = projectEditor_ ? projectEditor_->rootProject() : nullptr;
  if (symbol.empty() || !root) return {};
  DocumentationLookup& lookup = DocumentationLookup::shared();
  if (kind != 0) return lookup.lookupDocForSymbol(symbol, kind, root);
  for (int k : documentationKindOrder())
    if (HVRef<DocumentationReference> ref = lookup.lookupDocForSymbol(symbol, k, root)) return ref;
  return {};
}

bool Editor::showDocFor(const std::string& symbol, int kind) {
  HVRef<DocumentationReference> ref = docExistsFor(symbol, kind);
  EditManager* em = editManager();
  if (!ref || !em) return false;
  // Two callbacks do the showing: one opens a path and hands back its view, the other finds the
  // marker in that view. Offsets are in UTF-16 units, hence the converted marker, and the empty
  // range puts the cursor just before it.
  return ref->showDocumentation(
      [em](const std::string& path) -> HVObject* { return em->openFileNamed(path); },
      [](HVObject* object, const std::string& marker) {
        auto* view = dynamic_cast<HVTextView*>(object);
        if (!view) return false;
        std::u16string text = view->string();
        std::size_t at = text.find(HVUTF16FromUTF8(marker));
        if (at == std::u16string::npos) return false;
        HVRange range{static_cast<unsigned>(at), 0};
        view->setSelectedRange(range);
        view->scrollRangeToVisible(range);
        return true;
      });
}
