// Tool commands of the project window: manual pages.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "core/EditManager.h"
#include "plinthar/HVPath.h"
#include "projects/Editor.h"

extern char** environ;

namespace {

// The page as plain text: overstruck characters (bold "x\bx", underlined
// "_\bx") keep the character shown, escape sequences go.
std::string plainPage(const std::string& page) {
  std::string out;
  for (std::size_t i = 0; i < page.size(); ++i) {
    char c = page[i];
    if (c == '\b') {
      if (!out.empty()) out.pop_back();
      continue;
    }
    if (c == '\x1b' && i + 1 < page.size() && page[i + 1] == '[') {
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
  for (char c : name) out += (c == '/' || c == '\0') ? '_' : c;
  if (out.empty() || out == "." || out == "..") out = "manpage";
  return out;
}

}  // namespace

HVTextView* Editor::showManPage(const std::string& name) {
  if (name.empty()) return nullptr;
  const char* tmp = std::getenv("TMPDIR");
  std::string dirTemplate = std::string(tmp && *tmp ? tmp : "/tmp") + "/bw-man-XXXXXX";
  if (!::mkdtemp(dirTemplate.data())) {
    showMessage("Manual entry not found.");
    return nullptr;
  }
  std::string dir = dirTemplate;  // made 0700 by mkdtemp
  std::string path = HVPathByAppendingComponent(dir, fileNameFor(name));
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  HVTextView* shown = nullptr;
  if (fd >= 0) {
    std::vector<std::string> args{"man"};
    if (name[0] == '-') args.push_back("--");
    args.push_back(name);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The page as text, no pager: the layer's environment plus these.
    std::vector<std::string> envStrings;
    for (char** e = environ; e && *e; ++e) {
      std::string v = *e;
      if (v.rfind("MANPAGER=", 0) == 0 || v.rfind("PAGER=", 0) == 0 || v.rfind("MANWIDTH=", 0) == 0) continue;
      envStrings.push_back(v);
    }
    for (const char* v : {"MANPAGER=cat", "PAGER=cat", "MANWIDTH=80"}) envStrings.emplace_back(v);
    std::vector<char*> envp;
    for (auto& v : envStrings) envp.push_back(v.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fd, STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    bool ran = ::posix_spawnp(&pid, "man", &actions, nullptr, argv.data(), envp.data()) == 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fd);
    if (ran) {
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }
    std::string page;
    {
      std::ifstream in(path, std::ios::binary);
      page = plainPage(std::string(std::istreambuf_iterator<char>(in), {}));
    }
    if (ran && page.size() > 50) {
      std::ofstream(path, std::ios::binary | std::ios::trunc) << page;
      if (EditManager* em = editManager()) shown = em->openFileNamed(path);
    }
    ::unlink(path.c_str());
  }
  ::rmdir(dir.c_str());
  if (!shown) showMessage("Manual entry not found.");
  return shown;
}
