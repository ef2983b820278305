/*
 * Splits a save between two threads: the main thread checks permissions, copies the project and
 * queues a job, and a worker writes the copy and runs the generator program. The queue, the
 * results and the running flag are shared under one mutex, while the deferred requests and the
 * thread handle belong to the main thread. The worker ends when the queue is empty, and the next
 * save starts a new one. Results wait in a list that is emptied by the event loop or by a blocking
 * caller, whichever comes first.
 */
#include "projects/BWProject+Files.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "bwproject/BWProject.h"
#include "core/BWAlerts.h"
#include "core/BWDefaults.h"
#include "core/BWFileUtils.h"
#include "panelor/HVApplication.h"
#include "plinthar/HVBundle.h"
#include "plinthar/HVFileManager.h"
#include "plinthar/HVNotificationCenter.h"
#include "plinthar/HVPath.h"
#include "plinthar/HVProcessInfo.h"
#include "plinthar/HVRunLoop.h"

extern char** environ;

namespace BWProjectFiles {
namespace {

// One queued save: the copy the thread writes, the project it came from
// (main thread only) and what the copy held, so that only a project still
// holding that can be marked saved.
struct Job {
  HVRef<BWProject> copy;
  HVWeak<BWProject> original;
  std::string savedText;
  std::string projectFile;
  bool done = false;
  bool ok = false;
};

struct SaveState {
  std::mutex lock;
  std::condition_variable idle;
  std::deque<std::shared_ptr<Job>> queue;     // waiting for the thread
  std::vector<std::shared_ptr<Job>> results;  // written, not yet delivered
  // Changed under the lock. False means the worker has found the queue empty and takes no further
  // job, so a save queued from then on needs a new thread.
  bool running = false;
  std::thread thread;
  std::vector<HVWeak<BWProject>> requested;  // deferred requests of this pass
  // A save under way at exit is finished, not cut off.
  ~SaveState() {
    // Destroying a std::thread that is still joinable terminates the process, so a worker that has
    // already finished must be joined here too.
    if (thread.joinable()) thread.join();
  }
};

SaveState& state() {
  static SaveState s;
  return s;
}

void doAsynchronousSave() {
  SaveState& s = state();
  for (;;) {
    std::shared_ptr<Job> job;
    {
      std::lock_guard<std::mutex> g(s.lock);
      // The test and the clearing of running share one lock, which leaves no gap: a job pushed
      // before the test is taken here, and one pushed after it finds running false and starts a
      // thread.
      if (s.queue.empty()) {
        s.running = false;
        break;
      }
      job = std::move(s.queue.front());
      s.queue.pop_front();
    }
    // Written without the lock, so the main thread can go on queuing during slow disk work. The
    // order matters: the generator is given the path of the project file, so it runs only after
    // that file has been written.
    bool ok = writeBWProject(*job->copy) && writeGeneratedFiles(*job->copy);
    std::lock_guard<std::mutex> g(s.lock);
    job->ok = ok;
    job->done = true;
    s.results.push_back(std::move(job));
  }
  BWDebugLog("ALL_PROJECTS_SAVED");
  s.idle.notify_all();
  // Delivered from the main thread's loop; a blocking caller may have done it already.
  HVRunLoop::performOnMainThread([] { deliverSaveResults(); });
}

bool allowed(const std::string& name) { return !name.empty(); }

}  // namespace

std::string makefilePath(const BWProject& project) { return HVPathByAppendingComponent(project.projectDir(), "Makefile"); }

bool shouldWriteMakeFile(const BWProject& project) {
  auto type = project.projectType();
  return type && type->maintainsFile("Makefile");
}

bool shouldWriteIconHeader(const BWProject& project) {
  auto type = project.projectType();
  return type && type->maintainsFile("iconHeader");
}

std::string fileWriterPath() {
  // A default that is set but empty counts as unset. A non-empty one wins without a check that it
  // can be executed; a bad path shows up as a failed run.
  if (auto tool = getDefaultValue("FileWriterTool"); tool && allowed(*tool)) return *tool;
  auto& fm = HVFileManager::defaultManager();
  if (auto bundle = HVBundle::mainBundle()) {
    std::string resource = bundle->pathForResource("FileWriter", "");
    if (!resource.empty() && fm.isExecutableFileAtPath(resource)) return resource;
  }
  // The suite's programs: <build>/bin beside <build>/apps/Brimwork.
  std::string self = HVProcessInfo::processInfo().executablePath();
  // For /b/apps/Brimwork/Brimwork, dir is /b/apps/Brimwork. The first candidate is FileWriter in
  // that directory; the second goes up two levels to /b and gives /b/bin/FileWriter.
  std::string dir = HVPathByDeletingLastComponent(self);
  for (const std::string& candidate :
       {HVPathByAppendingComponent(dir, "FileWriter"),
        HVPathByAppendingComponent(HVPathByAppendingComponent(HVPathByDeletingLastComponent(
                                                                 HVPathByDeletingLastComponent(dir)),
                                                             "bin"),
                                   "FileWriter")})
    if (fm.isExecutableFileAtPath(candidate)) return candidate;
  return "";
}

bool writeAncillaryFilesUsingArguments(const BWProject& project, const std::vector<std::string>& arguments) {
  std::string tool = fileWriterPath();
  if (tool.empty()) {
    HVLogLine("The project file generator FileWriter cannot be found");
    return false;
  }
  std::vector<std::string> args{tool, "-project", project.projectFilePath()};
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // The pointers lead into the strings of args, so args must not change or go away before the
  // spawn. The null entry added next ends the list, as posix_spawn requires.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawn(&pid, tool.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  // A signal can interrupt the wait before the generator has ended; the loop then waits again, and
  // any other error counts as a failed run.
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return false;
  // A generator killed by a signal has no exit status and counts as failed.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool writeBWProject(BWProject& project) {
  BWDebugLog("writeBWProject: %@", project.projectFilePath());
  if (!project.unparse()) {
    HVLogLine(HVFormat("Unable to save %@: %@", project.projectFilePath(), project.errorMessage()));
    return false;
  }
  // The content is on disk by now, so a failure to set the permissions is logged but does not fail
  // the save.
  if (!ZRSetStandardProtection(project.projectFilePath()))
    HVLogLine(HVFormat("Unable to set permissions for %@", project.projectFilePath()));
  return true;
}

bool writeGeneratedFiles(BWProject& project) {
  // Having nothing to generate counts as success. The icon header depends on this test too: a
  // project type that does not maintain a makefile gets no icon header from here.
  if (!shouldWriteMakeFile(project)) return true;
  BWDebugLog("writing generated files for: %@", project.projectDir());
  std::vector<std::string> args{"-makefile", makefilePath(project)};
  std::string iconHeader = HVPathByAppendingComponent(project.projectDir(), project.projectName() + ".iconheader");
  if (shouldWriteIconHeader(project)) {
    args.push_back("-iconheader");
    args.push_back(iconHeader);
  }
  if (!writeAncillaryFilesUsingArguments(project, args)) return false;
  // The arguments alternate between option and path, so the odd indexes are the files written: 1
  // is the makefile and 3, when present, the icon header.
  for (std::size_t i = 1; i < args.size(); i += 2)
    if (!ZRSetStandardProtection(args[i])) HVLogLine(HVFormat("Unable to set permissions for %@", args[i]));
  return true;
}

bool canSave(BWProject& project) {
  auto& fm = HVFileManager::defaultManager();
  // Checked first and without a way to override, since the overwriting offered further down relies
  // on being able to replace files in this directory.
  if (::access(project.projectDir().c_str(), W_OK) != 0) {
    BWRunAlertPanel("Save Project", "Cannot perform operation. The directory %@ is write protected.", "OK", nullptr,
                    nullptr, project.projectDir());
    return false;
  }
  std::vector<std::string> names;
  std::vector<std::string> paths{project.projectFilePath()};
  if (shouldWriteMakeFile(project)) paths.push_back(makefilePath(project));
  // A file that does not exist yet is no obstacle; only existing files that refuse writing are
  // listed for the question.
  for (const auto& p : paths)
    if (fm.fileExistsAtPath(p) && ::access(p.c_str(), W_OK) != 0) names.push_back(p);
  if (names.empty()) return true;
  std::string joined;
  for (const auto& n : names) joined += (joined.empty() ? "" : ", ") + n;
  const char* format = names.size() == 1 ? "The file %@ is write protected. Do you want to overwrite?"
                                         : "The files %@ are write protected. Do you want to overwrite?";
  if (BWRunAlertPanel("Save Project", format, "Yes", "No", nullptr, joined) != HVAlertDefaultReturn) return false;
  // Overwriting: the atomic write replaces the file, which the directory allows.
  return true;
}

namespace {

// Runs on the main thread and answers null when canSave refuses, in which case nothing has been
// queued. The job returned is shared with the worker, so a blocking caller can read its outcome
// later.
std::shared_ptr<Job> reallySave(BWProject& project) {
  if (!canSave(project)) return nullptr;
  SaveState& s = state();
  auto job = std::make_shared<Job>();
  job->copy = project.copy();
  job->original = &project;
  // Taken together with the copy, before control returns to the event loop, so the text describes
  // exactly the state that will be written.
  job->savedText = project.unparsedText();
  job->projectFile = project.projectFilePath();
  bool start = false;
  {
    std::lock_guard<std::mutex> g(s.lock);
    bool replaced = false;
    // Only waiting jobs are compared. A job the worker has already taken is out of the queue, so a
    // newer save of the same project lines up behind it and is written last. A replaced job keeps
    // its place in the queue.
    for (auto& queued : s.queue)
      if (queued->projectFile == job->projectFile) {
        BWDebugLog("Save already queued for %@", job->projectFile);
        queued = job;
        replaced = true;
      }
    if (!replaced) {
      BWDebugLog("Enqueuing save for %@", job->projectFile);
      s.queue.push_back(job);
    }
    if (!s.running) {
      // The previous thread has ended (it clears running last).
      if (s.thread.joinable()) s.thread.join();
      s.running = true;
      start = true;
    }
  }
  if (start) {
    BWDebugLog("Detaching thread");
    s.thread = std::thread(doAsynchronousSave);
  }
  return job;
}

}  // namespace

bool saveProjectFiles(BWProject& project, HVObject* sender, bool block) {
  (void)sender;
  SaveState& s = state();
  if (!block) {
    // A project already noted in this pass needs no second entry, because its copy is made when
    // the pass runs and so includes changes made until then.
    for (const auto& r : s.requested)
      if (r.get() == &project) return true;
    s.requested.push_back(&project);
    HVRunLoop::mainRunLoop()->perform([] {
      // The list is taken over before any save starts, as canSave may show a panel and new
      // requests can arrive meanwhile; they go into a fresh list. With two projects noted, the
      // first callback saves both and the second finds nothing.
      auto pending = std::move(state().requested);
      state().requested.clear();
      for (auto& p : pending)
        if (BWProject* proj = p.get()) reallySave(*proj);
    });
    return true;
  }
  BWDebugLog("Blocking save requested for %@", project.projectFilePath());
  std::shared_ptr<Job> job = reallySave(project);
  if (!job) return false;
  {
    std::unique_lock<std::mutex> g(s.lock);
    // Waits for the whole queue, not just this job, because running turns false only when no job
    // is left.
    s.idle.wait(g, [&] { return !s.running; });
  }
  if (s.thread.joinable()) s.thread.join();
  bool ok = job->ok;
  // Delivering here lets the notifications go out before the caller continues. The delivery the
  // worker scheduled then finds an empty list and does nothing.
  deliverSaveResults();
  return ok;
}

bool isSaving() {
  std::lock_guard<std::mutex> g(state().lock);
  // A deferred request does not count until the event loop has turned it into a job.
  return state().running;
}

std::string dirForFile(const BWProject& project, const std::string& name) {
  if (HVIsAbsolutePath(name)) return HVPathByDeletingLastComponent(name);
  return project.isLocalizable(name) ? project.languageDir() : project.projectDir();
}

std::string pathForFile(const BWProject& project, const std::string& name) {
  if (HVIsAbsolutePath(name)) return name;
  return HVPathByAppendingComponent(dirForFile(project, name), name);
}

// A project whose description still is what its copy held is no longer
// touched; a change made while the copy was written keeps it touched, so it
// is saved later.
void deliverSaveResults() {
  auto& s = state();
  std::vector<std::shared_ptr<Job>> results;
  {
    std::lock_guard<std::mutex> g(s.lock);
    // Swapping empties the shared list in one step, so no result is delivered twice, and the alert
    // and the observers below run without the lock held.
    results.swap(s.results);
  }
  for (auto& job : results) {
    BWProject* project = job->original.get();
    // The project was released while its copy was being written; the files stand, but there is
    // nobody to notify.
    if (!project) continue;
    if (job->ok) {
      if (project->unparsedText() == job->savedText) project->setTouched(0);
      BWDebugLog("_projectSaveComplete: %@", job->projectFile);
      HVNotificationCenter::defaultCenter()->post(ProjectSavedNotification, HVValue(HVRef<HVObject>(project)));
    } else {
      BWRunAlertPanel("Save File", "Write failed for %@", "OK", nullptr, nullptr, job->projectFile);
      BWDebugLog("_projectSaveError: %@", job->projectFile);
      HVNotificationCenter::defaultCenter()->post(ProjectSaveErrorNotification, HVValue(HVRef<HVObject>(project)));
    }
  }
}

}  // namespace BWProjectFiles
