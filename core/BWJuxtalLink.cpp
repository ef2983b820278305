/*
 * The public requests build a dictionary of file names and hand it to send, which asks the service
 * once, launches the application if that fails, and then pauses and asks again. A request that got
 * through becomes a Pending entry, which holds its connection and its delegate. The delegate's
 * onEnd closure runs the caller's whenDone and then has ended drop the entry. A normal end and a
 * dead connection both arrive at comparisonDidEnd, so the cleanup is the same for both. The
 * closures hold a plain pointer to the link, which must therefore outlive them.
 */
#include "core/BWJuxtalLink.h"

#include <algorithm>

#include "core/BWAlerts.h"
#include "juxtal/DiffControllerInterface.h"
#include "juxtal/FileSet.h"
#include "juxtal/FileWriter.h"
#include "juxtal/JuxtalService.h"
#include "panelor/HVWorkspace.h"
#include "plinthar/HVFileManager.h"
#include "plinthar/HVLog.h"
#include "plinthar/HVNotificationCenter.h"
#include "plinthar/HVPath.h"
#include "plinthar/HVRunLoop.h"

namespace {

// Writes the comparison's merges as Juxtal itself would, and hears when the
// comparison ends.
class ComparisonDelegate : public juxtal::FileWriter {
  HV_CLASS(ComparisonDelegate, juxtal::FileWriter)
 public:
  std::function<void()> onEnd;
  void comparisonDidEnd(const HVValue&) override {
    // The closure is taken out before it runs, so a second end report finds nothing to call and
    // whenDone cannot run twice.
    if (auto f = std::exchange(onEnd, nullptr)) f();
  }
};

// Routes the connections' deaths to the link.
class DeathObserver : public HVObject {
  HV_CLASS(DeathObserver, HVObject)
 public:
  std::function<void(HVNotification*)> handler;
  void connectionDidDie(HVNotification* n) {
    if (handler) handler(n);
  }
};

}  // namespace

HV_CLASS_DEFINE_NAMED(ComparisonDelegate, "BWJuxtalComparisonDelegate")
HV_CLASS_DEFINE_NAMED(DeathObserver, "BWJuxtalDeathObserver",
                      {"connectionDidDie:", HVMethodOf(&DeathObserver::connectionDidDie)})

struct BWJuxtalLink::Pending {
  // Filled in by sendOnce; connectionDied compares its address with the object of the notification
  // to find the comparisons that died.
  HVRef<HVConnection> connection;
  HVRef<ComparisonDelegate> delegate;
};

BWJuxtalLink& BWJuxtalLink::shared() {
  static BWJuxtalLink link;
  return link;
}

BWJuxtalLink::BWJuxtalLink() {
  launch_ = [] {
    auto* ws = HVWorkspace::sharedWorkspace();
    return ws && ws->launchApplication("Juxtal.app");
  };
  // The condition is never true, so only the time limit ends the wait, and the run loop keeps
  // running meanwhile.
  pause_ = [](double seconds) { HVRunLoop::currentRunLoop()->runUntil([] { return false; }, seconds); };
  auto observer = HVMake<DeathObserver>();
  observer->handler = [this](HVNotification* n) { connectionDied(n); };
  observer_ = observer;
  HVNotificationCenter::defaultCenter()->addObserver(observer_.get(), HVSelector("connectionDidDie:"),
                                                     HVConnectionDidDieNotification);
}

BWJuxtalLink::~BWJuxtalLink() {
  // Unregistered first, because the observer's handler holds a pointer to this link.
  HVNotificationCenter::defaultCenter()->removeObserver(observer_.get());
  // Copies still waiting for their comparison go with the process.
  std::vector<std::unique_ptr<Pending>> left = std::move(pending_);
  // The list must be empty before the closures run: each calls ended, which then finds no entry
  // and returns, leaving the loop over left undisturbed.
  pending_.clear();
  for (auto& p : left)
    if (auto f = std::exchange(p->delegate->onEnd, nullptr)) f();
}

bool BWJuxtalLink::sendOnce(const HVValue& fileSet, const HVRef<HVObject>& delegate, HVRef<HVConnection>& connection) {
  return juxtal::sendComparisonRequest(fileSet, HVCast<juxtal::JuxtalCopyProtocol>(delegate), connection);
}

bool BWJuxtalLink::send(const HVValue& fileSet, std::function<void()> whenDone) {
  auto pending = std::make_unique<Pending>();
  pending->delegate = HVMake<ComparisonDelegate>();
  // The entry's address serves as its identity. It stays the same when the unique_ptr moves into
  // pending_, so ended can still find the entry by it.
  const Pending* key = pending.get();
  pending->delegate->onEnd = [this, key, whenDone] {
    if (whenDone) whenDone();
    ended(key);
  };
  bool sent = sendOnce(fileSet, pending->delegate, pending->connection);
  // The launcher is called only after a failed first request, and when it answers false there are
  // no further attempts. Each retry waits first, so with the default pause the caller may be held
  // for about twelve seconds.
  if (!sent && launch_ && launch_()) {
    // Juxtal takes a while to register its service after it starts.
    for (int attempt = 0; attempt < 12 && !sent; ++attempt) {
      if (pause_) pause_(1.0);
      sent = sendOnce(fileSet, pending->delegate, pending->connection);
    }
  }
  if (!sent) {
    // Cleared so that a late end report cannot run whenDone again. The direct call below takes its
    // place, and a temporary copy is already gone when the alert appears.
    pending->delegate->onEnd = nullptr;
    if (whenDone) whenDone();
    BWRunAlertPanel(nullptr, "Unable to communicate with Juxtal.", "OK", nullptr, nullptr);
    return false;
  }
  pending_.push_back(std::move(pending));
  return true;
}

void BWJuxtalLink::ended(const Pending* which) {
  auto it = std::find_if(pending_.begin(), pending_.end(), [&](const auto& p) { return p.get() == which; });
  // The entry is missing when the destructor has already emptied the list.
  if (it == pending_.end()) return;
  // The delegate may be the one calling: it goes after this call returns.
  std::unique_ptr<Pending> gone = std::move(*it);
  pending_.erase(it);
  // The empty closure exists only to own the entry until the run loop has performed it. A
  // shared_ptr keeps the closure copyable, which a captured unique_ptr would not.
  HVRunLoop::currentRunLoop()->perform([keep = std::shared_ptr<Pending>(std::move(gone))] {});
}

void BWJuxtalLink::connectionDied(HVNotification* n) {
  if (!n || !n->object().isObject()) return;
  HVObject* dead = n->object().object().get();
  // Gathered before any is ended, since comparisonDidEnd leads to ended, which erases from
  // pending_ and would upset a loop over it.
  std::vector<ComparisonDelegate*> ending;
  for (auto& p : pending_)
    if (p->connection.get() == dead) ending.push_back(p->delegate.get());
  for (ComparisonDelegate* d : ending) d->comparisonDidEnd(HVValue());
}

bool BWJuxtalLink::doJuxtalForFile(const std::string& path, const std::string& backup) {
  using namespace juxtal::keys;
  HVValue set =
      HVValue::makeDictionary({{kFileA, HVValue::makeDictionary({{kName, path}})},
                               {kFileB, HVValue::makeDictionary({{kName, backup}, {kDisplayName, "autosave"}})},
                               {kMerge, HVValue::makeDictionary({{kName, path}})}});
  // No whenDone is given because no copy was made here: the backup belongs to the caller and
  // stays.
  return send(set, nullptr);
}

bool BWJuxtalLink::doJuxtalForEditBuffer(const std::string& documentPath,
                                         const std::function<bool(const std::string&)>& writeText) {
  std::string extension = HVPathExtension(documentPath);
  if (extension.empty()) extension = "unknown";
  HVFileManager& fm = HVFileManager::defaultManager();
  // For "main.c" the argument is "c_editBufferContents"; for a path without an extension it is
  // "unknown_editBufferContents".
  std::optional<std::string> temp = fm.createTemporaryFile(extension + "_editBufferContents");
  if (!temp || !writeText || !writeText(*temp)) {
    // Removed here because send, whose closure otherwise deletes the copy, is not reached on this
    // path.
    if (temp) fm.removePath(*temp);
    BWRunAlertPanel(nullptr, "Unable to compare file.", "OK", nullptr, nullptr);
    return false;
  }
  using namespace juxtal::keys;
  HVValue set = HVValue::makeDictionary({{kFileA, HVValue::makeDictionary({{kName, documentPath}})},
                                         {kFileB, HVValue::makeDictionary({{kName, *temp}})},
                                         {kMerge, HVValue::makeDictionary({{kName, documentPath}})}});
  const std::string copy = *temp;
  // send runs this closure on failure too, so the copy is deleted whether or not the comparison
  // was shown.
  return send(set, [this, copy] { deleteMergeTempFile(copy); });
}

void BWJuxtalLink::deleteMergeTempFile(const std::string& path) { HVFileManager::defaultManager().removePath(path); }

bool BWJuxtalLink::compareFiles(const std::string& fileA, const std::string& fileB, std::function<void()> whenDone) {
  using namespace juxtal::keys;
  // Without a kMerge entry the request names no merge destination, unlike the two document
  // comparisons.
  HVValue set = HVValue::makeDictionary(
      {{kFileA, HVValue::makeDictionary({{kName, fileA}})}, {kFileB, HVValue::makeDictionary({{kName, fileB}})}});
  return send(set, std::move(whenDone));
}
