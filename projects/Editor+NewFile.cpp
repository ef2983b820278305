// New files in the active project, and file templates.
#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>

#include "core/BWAlerts.h"
#include "core/EditManager.h"
#include "panelor/text/view/HVTextView.h"
#include "plinthar/HVFileManager.h"
#include "plinthar/HVPath.h"
#include "plinthar/HVString.h"
#include "projects/Editor.h"
#include "projects/FileEditor.h"
#include "projects/ProjectEditor.h"
#include "projects/SaveInProject.h"
#include "panelor/HVApplication.h"

namespace {

// Works byte by byte and keeps the length, which replaceIgnoringCase relies on. The cast is needed
// because tolower is undefined for negative char values other than EOF.
std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Every occurrence of what, in any letter case, becomes with.
std::string replaceIgnoringCase(const std::string& text, const std::string& what, const std::string& with) {
  // An empty key would match at every position without moving on, and the loop would not end.
  if (what.empty()) return text;
  // Hits are found in the lowered copy but cut from the original, as positions agree. For
  // "A$DATE$B" and "$date$" the hit is at 1, "A" and the replacement are added, and the search
  // goes on at 1 + 6 = 7.
  std::string low = lower(text), key = lower(what), out;
  std::size_t at = 0;
  for (std::size_t hit; (hit = low.find(key, at)) != std::string::npos; at = hit + what.size())
    out += text.substr(at, hit - at) + with;
  return out + text.substr(at);
}

std::string loginName() {
  // A user id without a password entry gives an empty name.
  if (const passwd* pw = ::getpwuid(::getuid())) return pw->pw_name;
  return "";
}

std::string today() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  ::localtime_r(&now, &tm);
  char buf[64];
  // strftime answers 0 when the text does not fit, and the buffer is then not usable. Day and
  // month names follow the process's locale.
  return std::strftime(buf, sizeof buf, "%a %d-%b-%Y", &tm) ? buf : "";
}

}  // namespace

Editor* Editor::newInProject(HVObject*) {
  BWProject* project = projectEditor_ ? projectEditor_->activeProject() : nullptr;
  HVApplication* app = HVApplication::sharedApplicationIfAny();
  // The panel below is shared and runs its own session, so a request during another modal session
  // only beeps.
  if (!project || !app || app->modalSessionCount() > 0) {
    HVBeep();
    return nullptr;
  }
  SaveInProject* panel = SaveInProject::shared();
  // The project pane has no key selection of its own yet: the panel starts on Classes.
  panel->prepare(this, BWProject::getKeysFor(project->projectTypeName()), "");
  Editor* answer = nullptr;
  if (panel->run() == 1) {
    std::string name = panel->expandedNewFile();
    std::string key = panel->selectedKey();
    if (ProjectEditor::isValidFileName(name, true, "New File In Project")) {
      if (panel->createsHeader()) {
        std::string header = HVPathByAppendingExtension(HVPathByDeletingExtension(name), "h");
        // A header that is refused, say because it exists, does not stop the main file from being
        // made. For "Foo.m" the header is "Foo.h", and only the main file decides the answer.
        if (okToAddFile(header)) newInProjectForFile(header, "H_FILES", project);
      }
      if (newInProjectForFile(name, key, project)) answer = this;
    }
  }
  // Reached whether the panel was cancelled, the name refused or the file made, so every prepare
  // is matched by a finish.
  panel->finish();
  return answer;
}

std::string Editor::expandedNewFile(const std::string& typed, const std::string& key) {
  std::string ext = HVPathExtension(typed);
  if (ext.empty()) {
    auto extensions = BWProject::extensionListForKey(key);
    // A first extension of "*" or "" sets no extension, and the name stays as typed. With "m"
    // first in the list, "Foo" becomes "Foo.m"; a typed extension wins over the list.
    if (!extensions.empty() && extensions.front() != "*" && !extensions.front().empty()) ext = extensions.front();
  }
  if (ext.empty()) return typed;
  return HVPathByAppendingExtension(HVPathByDeletingExtension(typed), ext);
}

bool Editor::okToAddFile(const std::string& name) {
  BWProject* project = projectEditor_ ? projectEditor_->activeProject() : nullptr;
  if (!project) return false;
  // The name must be a single component, since it is appended to the project directory; a slash or
  // ".." could lead out of it.
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
    BWRunAlertPanel(nullptr, "%@ is an invalid name.", nullptr, nullptr, nullptr, name);
    return false;
  }
  if (auto key = project->keyForFile(name)) {
    BWRunAlertPanel(nullptr, "%@ is already in %@.", nullptr, nullptr, nullptr, name,
                    ProjectEditor::printNameForKey(*key));
    return false;
  }
  // Asked of the disk itself, not of a cache of what was there.
  std::string path = HVPathByAppendingComponent(project->projectDir(), name);
  if (HVFileManager::defaultManager().attributesOfItemAtPath(path, false)) {
    BWRunAlertPanel(nullptr, "%@ already exists.", nullptr, nullptr, nullptr, path);
    return false;
  }
  return true;
}

FileEditor* Editor::newInProjectForFile(const std::string& name, const std::string& key, BWProject* project) {
  if (!project || !ProjectEditor::isValidFileName(name, true, "New File In Project")) return nullptr;
  std::string problem = BWProject::problemWithFileName(name, key);
  if (!problem.empty() || name.find('/') != std::string::npos) {
    BWRunAlertPanel("New File In Project", "The file name '%@' cannot be used: %@.", "OK", nullptr, nullptr, name,
                    problem.empty() ? std::string("it has a directory part") : problem);
    return nullptr;
  }
  std::string path = HVPathByAppendingComponent(project->projectDir(), name);
  // These two kinds start as a minimal RTF document; the others start empty, which is also what
  // lets a template fill them below.
  std::string contents = key == "DOCUMENTATION" || key == "HELP_RESOURCES" ? "{\\rtf0\\ansi}" : "";
  // Made exclusively: a file already there, or one that appears meanwhile, is never written over.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    BWRunAlertPanel("New File In Project", "Could not create %@: %@", "OK", nullptr, nullptr, path,
                    std::string(std::strerror(errno)));
    return nullptr;
  }
  bool written = contents.empty() || ::write(fd, contents.data(), contents.size()) ==
                                         static_cast<ssize_t>(contents.size());
  // fsync and close stand to the left of &&, so both run even after a failed write; the descriptor
  // is closed in every case.
  written = (::fsync(fd) == 0) && written;
  written = (::close(fd) == 0) && written;
  // The file joins the project only once it is fully written. On either failure it is removed
  // again, which cannot hit an older file because the exclusive open made this one.
  if (!written || !project->addFile(name, key)) {
    ::unlink(path.c_str());
    BWRunAlertPanel("New File In Project", "Could not create %@.", "OK", nullptr, nullptr, path);
    return nullptr;
  }
  EditManager* em = editManager();
  auto* file = em ? dynamic_cast<FileEditor*>(em->findOrCreateEditorForFile(path)) : nullptr;
  // The file is already on disk and in the project here; null says only that there is no editor
  // for it.
  if (!file) return nullptr;
  HVTextView* view = editFile(file, true);
  // The template fills a new, empty file only.
  std::string templ = getTemplateForFileNamed(file->canonicalName());
  if (view && contents.empty() && HVFileManager::defaultManager().fileExistsAtPath(templ)) {
    std::ifstream in(templ, std::ios::binary);
    std::string text(std::istreambuf_iterator<char>(in), {});
    view->replaceCharactersInRange(HVRange{0, 0}, HVUTF16FromUTF8(expandTemplate(text, file->canonicalName())));
    // Saved at once, so that the expanded text does not stay in the view alone.
    file->attemptToSave();
  }
  revert();
  return file;
}

std::string Editor::getTemplateForFileNamed(const std::string& path) const {
  BWProject* root = projectEditor_ ? projectEditor_->rootProject() : nullptr;
  if (!root) return "";
  // "Foo.m" takes "m.template" from the root project's directory, so subprojects use the same
  // templates. Without a root project the path is "", and the caller finds no file.
  return HVPathByAppendingComponent(root->projectDir(), HVPathExtension(path) + ".template");
}

std::string Editor::expandTemplate(const std::string& text, const std::string& path) {
  std::string name = HVLastPathComponent(path);
  // Applied last entry first, as the list is kept.
  const std::pair<std::string, std::string> replacements[] = {
      {"$fileName$", name},
      {"$fileNameSansExtension$", HVPathByDeletingExtension(name)},
      {"$directory$", HVPathByDeletingLastComponent(path)},
      {"$projectName$", "project-name"},
      {"$subProjectName$", "subproject-name"},
      {"$userName$", loginName()},
      {"$date$", today()},
  };
  std::string out = text;
  // Each pass also sees text put in by earlier ones. $date$ goes first and $fileName$ last, so a
  // file name that itself contains "$date$" is not expanded through $fileName$.
  for (auto it = std::rbegin(replacements); it != std::rend(replacements); ++it)
    out = replaceIgnoringCase(out, it->first, it->second);
  std::string kept;
  std::size_t at = 0;
  while (at < out.size()) {
    std::size_t end = out.find('\n', at);
    std::size_t next = end == std::string::npos ? out.size() : end + 1;
    // Lines that start with "$$" after the replacements are dropped with their newline:
    // "$$note\nint a;\n" leaves "int a;\n". A last line without a newline is handled the same way.
    if (out.compare(at, 2, "$$") != 0) kept += out.substr(at, next - at);
    at = next;
  }
  return kept;
}
