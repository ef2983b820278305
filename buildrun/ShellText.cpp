/*
 * Runs one build command at a time, either in a local csh or through a proxy to a server on
 * another host, and appends the output to the text view. Locally, fileActivity() follows the pipe
 * and taskDied() the process, and endIfDone() waits for both. Remotely, the server calls
 * buildGotData() and buildIsDone(), while handleConnectionDeath() covers a lost connection. All
 * these paths end in stopped(), which tells the delegate. Server proxies are cached by host and
 * shared by all logs in the process.
 */
#include "buildrun/ShellText.h"

#include <unistd.h>

#include <algorithm>
#include <thread>

#include "plinthar/HVConnection.h"
#include "plinthar/HVException.h"
#include "plinthar/HVLog.h"
#include "plinthar/HVNameDirectory.h"
#include "plinthar/HVNotificationCenter.h"
#include "plinthar/HVPipe.h"
#include "plinthar/HVProcessInfo.h"
#include "plinthar/HVProtocol.h"
#include "plinthar/HVString.h"
#include "plinthar/HVUserDefaults.h"

extern char** environ;

// Registered by selector name so that the build server can call these two methods on the client
// object it was given.
HV_CLASS_DEFINE(ShellText, {"buildGotData:", HVMethodOf(&ShellText::buildGotData)},
                {"buildIsDone:", HVMethodOf(&ShellText::buildIsDone)})

namespace {
const HVProtocol& smeltorProtocol() { return HVProtocol::declare("Smeltor", {"build:forClient:"}); }
const HVProtocol& buildProtocol() { return HVProtocol::declare("Build", {"stopBuild"}); }
const HVProtocol& buildClientProtocol() {
  // The static initialiser declares the protocol and the class's conformance just once, when the
  // first log is set up.
  static const HVProtocol& p = [] () -> const HVProtocol& {
    const HVProtocol& proto = HVProtocol::declare("BuildClient", {"buildGotData:", "buildIsDone:"});
    HVProtocol::declareConformance(ShellText::staticClass(), proto);
    return proto;
  }();
  return p;
}
// Every build log, and the build server of each host.
std::vector<ShellText*>& shells() {
  static auto* all = new std::vector<ShellText*>;  // never destroyed: members may leave after exit began
  return *all;
}
std::map<std::string, HVRef<HVDistantObject>>& servers() {
  static std::map<std::string, HVRef<HVDistantObject>> all;
  return all;
}
HVRef<HVObject>& deathObserver() {
  static HVRef<HVObject> token;
  return token;
}
void observeConnectionDeaths() {
  // One observer serves the whole process, however many hosts are connected.
  if (deathObserver()) return;
  deathObserver() = HVNotificationCenter::defaultCenter()->addObserverForName(
      HVConnectionDidDieNotification, {}, [](const HVNotification& note) {
        auto& s = servers();
        for (auto it = s.begin(); it != s.end();) {
          // A proxy whose connection died is useless, so it leaves the cache and the next build
          // for that host connects afresh.
          if (note.object().isObject() && it->second->connectionForProxy() == note.object().object().get())
            it = s.erase(it);
          else
            ++it;
        }
        // Walks a copy, because a delegate told of the end may create another log and so change
        // the list during the loop.
        for (ShellText* t : std::vector<ShellText*>(shells())) t->handleConnectionDeath(note);
      });
}
}  // namespace

ShellText::ShellText() { setUp(); }
ShellText::ShellText(const HVRect& frame) : GenericText(frame) { setUp(); }

void ShellText::setUp() {
  buildClientProtocol();
  shells().push_back(this);
  setEditable(false);
}

ShellText::~ShellText() {
  std::erase(shells(), this);
  if (task_ && task_->isRunning()) task_->terminate();
}

void ShellText::append(const std::u16string& text) {
  if (text.empty()) return;
  HVRect visible = visibleRect();
  // Measured before the insertion, since new text moves the end. The test point lies one unit
  // inside the lower edge: with a bottom at 200 it is 199. A reader who has scrolled up is
  // therefore not pulled down. With nothing visible, only a view of zero height counts as being at
  // its end.
  bool endInView = HVIsEmptyRect(visible) ? frame().size.height == 0
                                          : HVPointInRect(HVMakePoint(bounds().origin.x, HVMaxY(bounds()) - 1.0), visible);
  auto end = static_cast<unsigned>(string().size());
  textStorage()->replaceCharactersInRange(HVMakeRange(end, 0), text);
  setSelectedRange(static_cast<long>(string().size()), 0);
  if (endInView) scrollRangeToVisible(HVMakeRange(static_cast<unsigned>(string().size()), 0));
  setNeedsDisplay(true);
}

bool ShellText::runCommand(const std::string& command) {
  remoteBuild_.reset();
  // The previous run's observer and read handle go first, so that its remaining output cannot
  // reach this run. The fresh decoder likewise drops a half-read character.
  if (readObserver_) HVNotificationCenter::defaultCenter()->removeObserver(readObserver_.get());
  readObserver_.reset();
  buildOutput_.reset();
  decoder_ = Utf8Stream();
  taskEnded_ = outputEnded_ = failed_ = false;
  // The termination handler captures this number. If run 1's shell ends after run 2 has begun, 1
  // no longer equals run_ and the late report is ignored.
  unsigned long run = ++run_;

  auto pipe = HVMake<HVPipe>();
  auto task = HVMake<HVTask>();
  task->setLaunchPath("/bin/csh");
  task->setArguments({"-f", "-c", command});
  task->setStandardOutput(pipe);
  task->setStandardError(pipe);
  // A command that tries to read input gets end of file at once instead of waiting for an answer.
  task->setStandardInput(HVFileHandle::fileHandleWithNullDevice());
  task->setStartsNewProcessGroup(true);
  // Setting an environment replaces the inherited one, so the current variables are copied first
  // and the extra ones then override equal names. Each entry is split at its first "=": "A=b=c"
  // becomes A with the value "b=c".
  if (!extraEnv_.empty()) {
    HVDictionary env;
    for (char** e = environ; *e; ++e) {
      std::string kv = *e;
      auto eq = kv.find('=');
      if (eq != std::string::npos) env[kv.substr(0, eq)] = HVValue(kv.substr(eq + 1));
    }
    for (const auto& [k, v] : extraEnv_) env[k] = HVValue(v);
    task->setEnvironment(std::move(env));
  }
  HVWeak<ShellText> self(this);
  task->setTerminationHandler([self, run](HVTask&) {
    if (auto t = self.lock(); t && t->run_ == run) t->taskDied();
  });
  buildOutput_ = pipe->fileHandleForReading();
  readObserver_ = HVNotificationCenter::defaultCenter()->addObserverForName(
      HVFileHandleReadCompletionNotification, HVValue(HVRef<HVObject>(buildOutput_)),
      [self](const HVNotification& note) {
        if (auto t = self.lock()) t->fileActivity(note);
      });
  if (HVUserDefaults::standardUserDefaults()->boolForKey("ShowBuildCommand")) append(HVUTF16FromUTF8(command + "\n"));
  try {
    task->launch();
  } catch (const HVException& e) {
    append(HVUTF16FromUTF8(std::string("Could not start the build: ") + e.reason() + "\n"));
    HVNotificationCenter::defaultCenter()->removeObserver(readObserver_.get());
    readObserver_.reset();
    buildOutput_.reset();
    return false;
  }
  task_ = task;
  // The first read is requested only now, with the observer in place and the shell started.
  buildOutput_->readInBackgroundAndNotify();
  return true;
}

void ShellText::fileActivity(const HVNotification& note) {
  HVData data;
  if (auto d = note.userInfo().find(HVFileHandleNotificationDataItem); d != note.userInfo().end() && d->second.isData())
    data = d->second.data();
  // Empty data marks the end of the output; anything else needs a new read request to keep the
  // output coming.
  if (!data.bytes.empty()) {
    append(decoder_.decode(data.bytes.data(), data.bytes.size()));
    buildOutput_->readInBackgroundAndNotify();
    return;
  }
  append(decoder_.finish());
  HVNotificationCenter::defaultCenter()->removeObserver(readObserver_.get());
  readObserver_.reset();
  buildOutput_.reset();
  outputEnded_ = true;
  endIfDone();
}

void ShellText::taskDied() {
  // Only a normal exit with status 0 counts as success. The result is kept in failed_ because
  // output may still be arriving.
  failed_ = task_->terminationReason() != HVTask::TerminationReason::Exit || task_->terminationStatus() != 0;
  taskEnded_ = true;
  endIfDone();
}

void ShellText::endIfDone() {
  if (!taskEnded_ || !outputEnded_ || !task_) return;
  // Cleared before the delegate is told, so isRunning() is already false there and the delegate
  // can start the next build.
  task_.reset();
  stopped(failed_);
}

void ShellText::stopped(bool failed) {
  // Holds the object until the call returns, even if the delegate lets go of its last reference.
  HVRef<ShellText> keep(this);
  if (delegate_) delegate_->shellTextStopped(this, failed);
}

bool ShellText::isAcceptableHostName(const std::string& host) {
  if (host.empty() || host[0] == '-') return false;
  // The characters cover names, "user@host" and bracketed IPv6 addresses. Spaces, slashes, quotes
  // and other shell characters are refused.
  return std::all_of(host.begin(), host.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '.' || c == '-' || c == '_' || c == ':' || c == '@' || c == '[' || c == ']';
  });
}

std::string ShellText::smeltorPath() {
  if (auto v = HVUserDefaults::standardUserDefaults()->stringForKey("SmeltorPath"); v && !v->empty()) return *v;
  std::string exe = HVProcessInfo::processInfo().executablePath();
  // For a program at "/x/y/App" this gives "/x/y/Smeltor".
  return exe.substr(0, exe.rfind('/') + 1) + "Smeltor";
}

HVRef<HVDistantObject> ShellText::connectToHost(const std::string& host) {
  if (!isAcceptableHostName(host)) {
    HVLog("Refusing build host name %s", host.c_str());
    return {};
  }
  auto& info = HVProcessInfo::processInfo();
  std::string me = info.hostName();
  std::string pid = std::to_string(::getpid());
  // Host "alpha" and process 42 give "BUILD alpha 42". The server receives the same two values as
  // arguments, and the lookup below depends on its registering under exactly this name.
  std::string name = "BUILD " + me + " " + pid;
  auto args = HVNameDirectory::remoteShellArguments(host, {smeltorPath(), me, pid});
  // Also guards args.front() and args.begin() + 1, which need at least one element.
  if (args.empty()) return {};
  std::string shell = args.front();
  if (shell.find('/') == std::string::npos) {
    // The setting names a program to be found in PATH.
    for (const char* dir : {"/usr/bin/", "/bin/", "/usr/local/bin/"})
      if (::access((std::string(dir) + shell).c_str(), X_OK) == 0) {
        shell = dir + shell;
        break;
      }
  }
  auto task = HVMake<HVTask>();
  task->setLaunchPath(shell);
  task->setArguments(std::vector<std::string>(args.begin() + 1, args.end()));
  // The server lives as long as Brimwork's connection to it: it must not
  // hold Brimwork's own output streams open.
  task->setStandardInput(HVFileHandle::fileHandleWithNullDevice());
  task->setStandardOutput(HVFileHandle::fileHandleWithNullDevice());
  task->setStandardError(HVFileHandle::fileHandleWithNullDevice());
  try {
    task->launch();
  } catch (const HVException& e) {
    HVLog("Could not start the remote shell %s: %s", shell.c_str(), e.reason().c_str());
    return {};
  }
  HVRef<HVDistantObject> proxy;
  // The server needs time to start and register, so the lookup is tried up to 12 times. The loop
  // ends early with the first proxy or once the shell has exited.
  for (int tryNumber = 1; tryNumber <= 12 && !proxy; ++tryNumber) {
    proxy = HVConnection::rootProxyForConnectionWithRegisteredName(name, host, 1.0);
    if (!proxy && !task->isRunning()) {
      // The shell ended without the server; one last look, then give up.
      proxy = HVConnection::rootProxyForConnectionWithRegisteredName(name, host, 1.0);
      break;
    }
  }
  if (!proxy) return {};
  observeConnectionDeaths();
  proxy->setProtocolForProxy(&smeltorProtocol());
  return proxy;
}

HVRef<HVDistantObject> ShellText::smeltorForHost(const std::string& host) {
  if (auto it = servers().find(host); it != servers().end()) return it->second;
  auto proxy = connectToHost(host);
  // Only a successful connection is cached, so a failed one is tried again with the next build.
  if (proxy) servers()[host] = proxy;
  return proxy;
}

bool ShellText::runCommand(const std::string& command, const std::string& host) {
  if (host.empty()) return runCommand(command);
  if (!isAcceptableHostName(host)) {
    append(HVUTF16FromUTF8("Not a host name: " + host + "\n"));
    return false;
  }
  if (HVUserDefaults::standardUserDefaults()->boolForKey("ShowBuildCommand")) append(HVUTF16FromUTF8(command + "\n"));
  auto server = smeltorForHost(host);
  if (!server) return false;
  // Reset before the request, because the server may send output as soon as it has the client
  // object.
  decoder_ = Utf8Stream();
  try {
    HVValue b = server->perform("build:forClient:", HVValue::makeArray({HVValue(command), HVValue(HVRef<HVObject>(this))}));
    if (b.isObject()) remoteBuild_ = HVCast<HVDistantObject>(b.object());
  } catch (const HVException& e) {
    HVLog("Got exception %s with reason %s", e.name().c_str(), e.reason().c_str());
    // After a failed call the cached proxy is no longer relied on; the next build makes a new
    // connection.
    servers().erase(host);
    return false;
  }
  if (remoteBuild_) remoteBuild_->setProtocolForProxy(&buildProtocol());
  return bool(remoteBuild_);
}

bool ShellText::kill() {
  // Stopping is only a request. remoteBuild_ stays set until buildIsDone() or the death of the
  // connection clears it and tells the delegate; a local shell likewise ends through taskDied()
  // and fileActivity().
  if (remoteBuild_) {
    try {
      remoteBuild_->perform("stopBuild");
    } catch (const HVException& e) {
      HVLog("Got exception %s with reason %s", e.name().c_str(), e.reason().c_str());
      return false;
    }
    return true;
  }
  if (task_ && task_->isRunning()) task_->terminate();
  return true;
}

void ShellText::buildGotData(const HVData& data) { append(decoder_.decode(data.bytes.data(), data.bytes.size())); }

void ShellText::buildIsDone(bool failed) {
  // Brings out what the decoder still holds from an incomplete character at the end of the output.
  append(decoder_.finish());
  remoteBuild_.reset();
  stopped(failed);
}

void ShellText::handleConnectionDeath(const HVNotification& note) {
  // Deaths of other connections are ignored. After buildIsDone() the proxy is already null, so a
  // later death does not report the end again.
  if (!remoteBuild_ || !note.object().isObject() || remoteBuild_->connectionForProxy() != note.object().object().get())
    return;
  remoteBuild_.reset();
  stopped(true);
}
