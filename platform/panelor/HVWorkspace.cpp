/*
 * Finds and starts programs for files, draws file icons and tells observers about launches and
 * file changes. An open request is settled in steps: the caller's application or the one
 * registered for the extension is looked up and started, and if that fails the path goes to the
 * desktop opener. Both routes end in the same detached spawn, which reports whether the program
 * really began to run. Icons are drawn on first use and kept per kind. Registered extensions and
 * the changed flag live in the object, so callers of the shared instance see each other's
 * settings.
 */
#include "panelor/HVWorkspace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>

#include "dps/HVBezierPath.h"
#include "dps/HVColor.h"
#include "dps/PSOperators.h"
#include "plinthar/HVProcessInfo.h"
#include "plinthar/HVPath.h"

HV_CLASS_DEFINE(HVWorkspace, {"noteFileSystemChanged", HVMethodOf(&HVWorkspace::noteFileSystemChanged)},
                {"fileSystemChanged", HVMethodOf(&HVWorkspace::fileSystemChanged)})

namespace {

// The regular-file test matters because a directory with search permission also passes access with
// X_OK. stat follows symbolic links, so a link to a program counts.
bool isExecutable(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(p.c_str(), X_OK) == 0;
}

bool exists(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0;
}

bool isDirectory(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Empty entries are dropped, so "/a::/b" gives "/a" and "/b", and an unset variable gives an empty
// list.
std::vector<std::string> splitPath(const char* value) {
  std::vector<std::string> out;
  if (!value) return out;
  std::string s = value;
  size_t start = 0;
  while (true) {
    size_t colon = s.find(':', start);
    std::string d = s.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    if (!d.empty()) out.push_back(d);
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return out;
}

std::string executableDirectory() {
  std::string exe = HVProcessInfo::processInfo().executablePath();
  return exe.empty() ? "" : HVPathByDeletingLastComponent(exe);
}

// Only the last component is searched, so "src.d/Makefile" has no extension. A leading dot does
// not start one either: ".profile" gives "", while "a.tar.gz" gives "gz".
std::string extensionOf(const std::string& path) {
  auto slash = path.rfind('/');
  std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
  auto dot = last.rfind('.');
  if (dot == std::string::npos || dot == 0) return "";
  return last.substr(dot + 1);
}

std::string lower(std::string s) {
  // The cast to unsigned char is needed because tolower is undefined for negative values, which
  // bytes outside ASCII can be where char is signed.
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string directoryOf(const std::string& path) {
  std::string dir = HVPathByDeletingLastComponent(path);
  return dir.empty() ? "." : dir;
}

// The icon family of an extension.
std::string kindOfExtension(const std::string& ext) {
  // Keys must be written in lower case, since the extension is lowered before the lookup. An
  // extension not listed becomes "document".
  static const std::map<std::string, std::string> kinds = {
      {"c", "source"},   {"m", "source"},   {"cc", "source"},  {"cpp", "source"}, {"cxx", "source"},
      {"mm", "source"},  {"y", "source"},   {"l", "source"},   {"s", "source"},   {"h", "header"},
      {"hh", "header"},  {"hpp", "header"}, {"pch", "header"}, {"project", "project"},
      {"bwproj", "project"}, {"txt", "text"}, {"rtf", "text"}, {"strings", "text"}, {"app", "application"},
      {"gxf", "interface"},
  };
  auto it = kinds.find(lower(ext));
  return it == kinds.end() ? "document" : it->second;
}

}  // namespace

HVWorkspace::HVWorkspace() : center_(HVMake<HVNotificationCenter>()) {}

HVWorkspace* HVWorkspace::sharedWorkspace() {
  // Process-wide: the one workspace.
  static HVRef<HVWorkspace> shared = HVMake<HVWorkspace>();
  return shared.get();
}

// --- Opening and launching --------------------------------------------------------------

std::string HVWorkspace::fullPathForApplication(const std::string& name) const {
  // Only bare names are looked up. A slash would let the name itself choose a directory outside
  // the search list.
  if (name.empty() || name.find('/') != std::string::npos) return "";
  std::string base = name;
  // The size test leaves a name that is just ".app" whole instead of cutting it down to nothing.
  if (base.size() > 4 && base.compare(base.size() - 4, 4, ".app") == 0) base.resize(base.size() - 4);
  std::vector<std::string> dirs = splitPath(std::getenv("HV_APPLICATION_PATH"));
  std::string own = executableDirectory();
  if (!own.empty()) {
    dirs.push_back(own);
    // The suite's applications each live in a directory of their own side
    // by side (apps/Brimwork/Brimwork, apps/Juxtal/Juxtal).
    std::string parent = directoryOf(own);
    // With the program in /x/apps/Juxtal and base "Brimwork" this adds /x/apps/Brimwork. The
    // comparison with own skips the step when there is no higher directory to go to.
    if (!parent.empty() && parent != own) dirs.push_back(parent + "/" + base);
  }
  // Directory order counts before spelling: an earlier directory wins even if only its lower-case
  // file matches. Within one directory the spelling as given is tried first.
  for (const auto& dir : dirs)
    for (const std::string& file : {base, lower(base)})
      if (isExecutable(dir + "/" + file)) return dir + "/" + file;
  return "";
}

void HVWorkspace::setApplicationForExtension(const std::string& extension, const std::string& application) {
  // An empty application removes the entry, which sends such files back to the desktop opener.
  // Keys are stored in lower case to match the lookup in applicationForFile.
  if (application.empty())
    applications_.erase(lower(extension));
  else
    applications_[lower(extension)] = application;
}

std::string HVWorkspace::applicationForFile(const std::string& path) const {
  auto it = applications_.find(lower(extensionOf(path)));
  return it == applications_.end() ? "" : it->second;
}

std::string HVWorkspace::openProgram() const {
  // A value that is set but not executable gives no opener at all; PATH is then not tried. The
  // value has to be a path, as it is checked directly and not searched for. An empty value counts
  // as unset.
  if (const char* p = std::getenv("HV_OPEN_PROGRAM"); p && *p) return isExecutable(p) ? p : "";
  for (const auto& dir : splitPath(std::getenv("PATH")))
    if (isExecutable(dir + "/xdg-open")) return dir + "/xdg-open";
  return "";
}

// The program runs on its own: it is not a child to collect, and the
// workspace does not wait for it.
bool HVWorkspace::spawnDetached(const std::string& program, const std::vector<std::string>& arguments) {
  // args owns the strings that argv points into, so it must be complete before the pointers are
  // taken and must outlive the exec. Building both before the fork also means the child allocates
  // nothing.
  std::vector<std::string> args{program};
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int pipefd[2];
  // Close-on-exec is what makes the pipe report success: a working exec closes the last write end
  // and the parent reads end of file.
  if (pipe2(pipefd, O_CLOEXEC) != 0) return false;
  pid_t child = fork();
  if (child < 0) {
    close(pipefd[0]);
    close(pipefd[1]);
    return false;
  }
  if (child == 0) {
    // A new session detaches the program from the caller's terminal and process group, so signals
    // sent to that group do not reach it.
    setsid();
    // The second fork lets the middle process exit at once. The program is then adopted by the
    // system, and the caller has only the middle process to collect.
    pid_t grandchild = fork();
    if (grandchild == 0) {
      execv(argv[0], argv.data());
      char failed = 1;
      (void)!write(pipefd[1], &failed, 1);
      // _exit skips the exit handlers and buffered output inherited from the parent, which would
      // otherwise run or be written twice.
      _exit(127);
    }
    _exit(grandchild < 0 ? 1 : 0);
  }
  // The parent's own write end must be closed before the read, or end of file would never arrive
  // and the read would hang after a successful exec.
  close(pipefd[1]);
  int status = 0;
  waitpid(child, &status, 0);
  // The write end closes on a successful exec; a byte means exec failed.
  char failed = 0;
  ssize_t n = read(pipefd[0], &failed, 1);
  close(pipefd[0]);
  // Success needs both signs: status 0 says the second fork worked, and n == 0 says no failure
  // byte came from the exec.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 && n == 0;
}

bool HVWorkspace::launchApplication(const std::string& name, const std::vector<std::string>& arguments) {
  std::string exe = fullPathForApplication(name);
  if (exe.empty()) return false;
  HVDictionary info{{"HVApplicationName", HVValue(name)}, {"HVApplicationPath", HVValue(exe)}};
  // Posted before the attempt, so observers can see this one without the matching "did launch"
  // when the spawn fails.
  center_->post(HVWorkspaceWillLaunchApplicationNotification, HVValue(HVRef<HVObject>(this)), info);
  if (!spawnDetached(exe, arguments)) return false;
  center_->post(HVWorkspaceDidLaunchApplicationNotification, HVValue(HVRef<HVObject>(this)), info);
  return true;
}

bool HVWorkspace::openFile(const std::string& path) { return openFile(path, ""); }

bool HVWorkspace::openFile(const std::string& path, const std::string& application) {
  if (path.empty() || !exists(path)) return false;
  std::string app = application == "Workspace" ? "" : application;
  if (app.empty()) app = applicationForFile(path);
  // A launch that fails is not final: the file still goes to the desktop opener, even if the
  // caller named the application.
  if (!app.empty() && launchApplication(app, {path})) return true;
  std::string opener = openProgram();
  return !opener.empty() && spawnDetached(opener, {path});
}

bool HVWorkspace::openFile(const std::string& path, HVImage*, const HVPoint&, HVView*) { return openFile(path); }

bool HVWorkspace::selectFile(const std::string& path, const std::string& rootPath) {
  // The file itself need not exist, only its directory. A bare file name has no directory part and
  // resolves to ".".
  std::string dir = path.empty() ? rootPath : directoryOf(path);
  if (dir.empty() || !isDirectory(dir)) return false;
  std::string opener = openProgram();
  return !opener.empty() && spawnDetached(opener, {dir});
}

// --- Icons -------------------------------------------------------------------------------

HVRef<HVImage> HVWorkspace::iconForFile(const std::string& path) {
  // Directories are settled first, as only they can be folders or ".app" wrappers. A path that
  // does not exist passes both tests and gets the icon of its extension.
  if (isDirectory(path)) return extensionOf(path) == "app" ? drawIcon("application") : drawIcon("folder");
  if (isExecutable(path)) return drawIcon("application");
  return iconForFileType(extensionOf(path));
}

HVRef<HVImage> HVWorkspace::iconForFileType(const std::string& extension) {
  return drawIcon(kindOfExtension(extension));
}

HVRef<HVImage> HVWorkspace::drawIcon(const std::string& kind) {
  // The cache is keyed by kind, not extension, so "c" and "cpp" share one image object. A failed
  // lockFocus returns null before anything is stored, and the next call tries again.
  if (auto it = icons_.find(kind); it != icons_.end()) return it->second;
  HVRef<HVImage> image = HVMake<HVImage>(HVSize{48, 48});
  if (!image->lockFocus()) return nullptr;
  HVColor::colorWithCalibratedRed(0.15, 0.15, 0.15).set();
  if (kind == "folder") {
    HVColor::colorWithCalibratedRed(0.85, 0.7, 0.35).set();
    HVRectFill({{4, 8}, {40, 28}});
    HVRectFill({{4, 36}, {16, 4}});
    HVColor::colorWithCalibratedRed(0.55, 0.42, 0.15).set();
    // The half-unit inset keeps a line one unit wide inside the filled body: its left edge covers
    // 4 to 5, where the fill starts at 4.
    HVBezierPath::bezierPathWithRect({{4.5, 8.5}, {39, 27}}).stroke();
  } else if (kind == "application") {
    HVBezierPath diamond;
    diamond.moveToPoint({24, 44});
    diamond.lineToPoint({44, 24});
    diamond.lineToPoint({24, 4});
    diamond.lineToPoint({4, 24});
    diamond.closePath();
    HVColor::colorWithCalibratedRed(0.35, 0.45, 0.75).set();
    diamond.fill();
    HVColor::colorWithCalibratedRed(0.1, 0.15, 0.35).set();
    diamond.stroke();
  } else {
    // A page with a folded corner and a band in the kind's colour.
    HVBezierPath page;
    page.moveToPoint({8, 2});
    page.lineToPoint({40, 2});
    page.lineToPoint({40, 36});
    page.lineToPoint({30, 46});
    page.lineToPoint({8, 46});
    page.closePath();
    HVColor::colorWithCalibratedRed(1, 1, 1).set();
    page.fill();
    HVColor::colorWithCalibratedRed(0.3, 0.3, 0.3).set();
    page.stroke();
    static const std::map<std::string, HVColor> bands = {
        {"source", HVColor::colorWithCalibratedRed(0.2, 0.4, 0.85)},
        {"header", HVColor::colorWithCalibratedRed(0.2, 0.65, 0.3)},
        {"project", HVColor::colorWithCalibratedRed(0.9, 0.55, 0.1)},
        {"interface", HVColor::colorWithCalibratedRed(0.6, 0.3, 0.7)},
        {"text", HVColor::colorWithCalibratedRed(0.6, 0.6, 0.6)},
    };
    // Kinds without an entry, such as "document", get a page with no band.
    if (auto b = bands.find(kind); b != bands.end()) {
      b->second.set();
      HVRectFill({{12, 8}, {24, 8}});
    }
    HVColor::colorWithCalibratedRed(0.55, 0.55, 0.55).set();
    // Three text lines, at y 22, 28 and 34, all above the band, which ends at 16.
    for (double y = 22; y <= 34; y += 6) HVRectFill({{12, y}, {20, 2}});
  }
  image->unlockFocus();
  icons_[kind] = image;
  return image;
}

// --- Changes -----------------------------------------------------------------------------

void HVWorkspace::noteFileSystemChanged(const std::string& path) {
  // Set before the post, so an observer that asks fileSystemChanged while handling it gets true,
  // and thereby clears the flag.
  changed_ = true;
  center_->post(HVWorkspaceDidPerformFileOperationNotification, HVValue(HVRef<HVObject>(this)),
                HVDictionary{{"path", HVValue(path)}});
}

// There is one flag for all callers: the first to ask takes the answer, and several changes
// between two calls give a single true.
bool HVWorkspace::fileSystemChanged() {
  bool was = changed_;
  changed_ = false;
  return was;
}
