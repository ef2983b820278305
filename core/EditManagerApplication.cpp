/*
 * Runs the application's start-up and event loop around the controller, and supplies key bindings,
 * file icons and the alert for unexpected exceptions. run() does the process-wide steps once,
 * registers the debugger's view service unless a default turns it off, then hands control to
 * HVApplication::run(). The hooks installed at start-up look up the application or the workspace
 * again at each call instead of keeping a pointer. Key bindings go from the resource and user
 * files through a filter and a merge into the shared manager. Icon requests try the workspace
 * first and fall back to one cached document image.
 */
#include "core/EditManagerApplication.h"

#include <algorithm>
#include <cstdio>

#include "core/BWAlerts.h"
#include "core/BWDefaults.h"
#include "core/BWFileUtils.h"
#include "core/BWStartup.h"
#include "core/BundleHost.h"
#include "core/EditManager.h"
#include "core/HVBundle+ResourceLoading.h"
#include "dps/HVFont.h"
#include "dps/PSOperators.h"
#include "panelor/HVKeyBindingManager.h"
#include "panelor/HVMenu.h"
#include "panelor/HVWorkspace.h"
#include "plinthar/HVAutoreleasePool.h"
#include "plinthar/HVBundle.h"
#include "plinthar/HVFileManager.h"
#include "plinthar/HVLog.h"
#include "plinthar/HVPath.h"
#include "plinthar/HVProcessInfo.h"
#include "plinthar/HVSelector.h"
#include "core/HVObject+Extras.h"

// run() schedules setDebugIcon by its selector, so that entry must keep its exact spelling. A
// trailing colon stands for one argument.
HV_CLASS_DEFINE(EditManagerApplication,
                {"modalDepth", HVMethodOf(&EditManagerApplication::modalDepth)},
                {"debugging", HVMethodOf(&EditManagerApplication::debugging)},
                {"hide:", HVMethodOf(&EditManagerApplication::hide)},
                {"setDebugIcon", HVMethodOf(&EditManagerApplication::setDebugIcon)},
                {"loadKeyBindingDictionary", HVMethodOf(&EditManagerApplication::loadKeyBindingDictionary)},
                {"loadDictionaryAtPath:", HVMethodOf(&EditManagerApplication::loadDictionaryAtPath)},
                {"getDocImage", HVMethodOf(&EditManagerApplication::getDocImage)},
                {"imageForFileName:", HVMethodOf(&EditManagerApplication::imageForFileName)},
                {"editedImageForFileName:", HVMethodOf(&EditManagerApplication::editedImageForFileName)})

namespace {
// Process-wide, as the start-up needs: the first run's steps happen once.
bool firstRunDone = false;
// The generic document icon, loaded on first request.
HVRef<HVImage>& docImageSlot() {
  static HVRef<HVImage> image;
  return image;
}

// A plain function, so it finds the application at each call; it answers false when there is none
// or it is of another class.
bool askDebugging() {
  EditManagerApplication* app = EditManagerApplication::shared();
  return app && app->debugging();
}

// Key-binding values name selectors: a text or a list of texts, or a
// dictionary of second keys with such values. Anything else in a file is
// dropped, so only selector names ever reach the
// responders (which perform only what their method tables hold).
std::optional<HVDictionary> onlySelectorBindings(const std::optional<HVDictionary>& dict, const std::string& path) {
  // No dictionary stays distinct from an empty one: loadKeyBindingDictionary() gives up on the
  // first but still merges the second.
  if (!dict) return std::nullopt;
  HVDictionary out;
  auto isCommand = [](const HVValue& value) {
    bool ok = value.isString();
    if (value.isArray()) {
      ok = !value.array().empty();
      for (const HVValue& v : value.array()) ok = ok && v.isString();
    }
    return ok;
  };
  for (const auto& [key, value] : *dict) {
    bool ok = isCommand(value);
    // A key bound to a dictionary waits for a second key ("^x" = { "^x" = ...; }).
    // Each second key names an action (a selector that takes the sender).
    if (const HVDictionary* second = value.dictionaryIf()) {
      // One bad second key drops the whole entry: "^x" = { "^s" = "save:"; } is kept, but adding
      // "^c" = "close" without the colon loses "^s" as well. An empty dictionary is dropped too.
      ok = !second->empty();
      for (const auto& [k, v] : *second) ok = ok && v.isString() && !v.stringValue().empty() && v.stringValue().back() == ':';
    }
    if (ok)
      out[key] = value;
    else
      HVLog("Key binding %@ in %@ names no selector; ignored", key, path);
  }
  return out;
}
// The file utilities reach the desktop through the shared workspace.
void linkWorkspace() {
  // Each function asks for the workspace when it is called, and answers false when workspace()
  // gives null, as it does under the NoWorkspace default.
  BWWorkspaceLink link;
  link.openFile = [](const std::string& path) {
    auto* ws = dynamic_cast<HVWorkspace*>(EditManagerApplication::workspace());
    return ws && ws->openFile(path);
  };
  link.selectFile = [](const std::string& path, const std::string& root) {
    auto* ws = dynamic_cast<HVWorkspace*>(EditManagerApplication::workspace());
    return ws && ws->selectFile(path, root);
  };
  // An object that is not a view is passed on as a null view; the request still goes ahead.
  link.openFileSlidingImage = [](const std::string& path, HVImage* image, const HVPoint& point, HVObject* view) {
    auto* ws = dynamic_cast<HVWorkspace*>(EditManagerApplication::workspace());
    return ws && ws->openFile(path, image, point, dynamic_cast<HVView*>(view));
  };
  link.fileSystemChanged = [] {
    auto* ws = dynamic_cast<HVWorkspace*>(EditManagerApplication::workspace());
    return ws && ws->fileSystemChanged();
  };
  link.noteFileSystemChanged = [] {
    if (auto* ws = dynamic_cast<HVWorkspace*>(EditManagerApplication::workspace())) ws->noteFileSystemChanged();
  };
  BWSetWorkspaceLink(std::move(link));
}
}  // namespace

EditManagerApplication::EditManagerApplication() = default;

EditManagerApplication::~EditManagerApplication() {
  if (gdbConnection_) gdbConnection_->invalidate();
}

BundleHost& EditManagerApplication::bundleHost() {
  // Made on first use and bound to this application by reference, so the host must not be used
  // after the application is gone.
  if (!bundleHost_) bundleHost_ = std::make_unique<BundleHost>(*this);
  return *bundleHost_;
}

void EditManagerApplication::resetFirstRunForTesting() { firstRunDone = false; }

EditManagerApplication* EditManagerApplication::shared() {
  return dynamic_cast<EditManagerApplication*>(HVApplication::sharedApplicationIfAny());
}

EditManager* EditManagerApplication::editManager() const { return dynamic_cast<EditManager*>(delegate()); }

HVObject* EditManagerApplication::workspace() {
  if (isDefaultTrue("NoWorkspace")) return nullptr;
  return HVWorkspace::sharedWorkspace();
}

void EditManagerApplication::run() {
  {
    // The pool closes before the event loop starts, so temporary objects of the start-up do not
    // live as long as the loop.
    HVAutoreleasePool pool;
    if (!firstRunDone) {
      firstRunDone = true;
      std::vector<std::string> args = HVProcessInfo::processInfo().arguments();
      if (std::find(args.begin(), args.end(), "-debug") != args.end()) {
        amDebugging_ = true;
        HVProcessInfo::processInfo().setProcessName("Brimwork-Debug");
        // The zero delay puts the icon and menu change off until the event loop is running.
        performSelectorAfterDelay(this, HVSelector("setDebugIcon"), HVValue(), 0, true);
      }
      BWSetDebugModeQuery(&askDebugging);
      BWInstallAlertTypeAhead();
      linkWorkspace();
      // Without a main bundle the text comes back untranslated.
      BWSetTranslator([](const std::string& text) {
        HVRef<HVBundle> bundle = HVBundle::mainBundle();
        return bundle ? bundle->localizedString(text) : text;
      });
      loadKeyBindingDictionary();
    }
    // Outside the first-run block, so each call of run() registers again. The controller must
    // already be the delegate here, or nothing is registered.
    if (!isDefaultTrue("disableGdbConnection")) registerDebuggerView();
  }
  HVApplication::run();
  // Without a display the layer's server has no input of its own: the loop
  // ends once nothing is left to do.
  if (!server().waitsForInput())
    std::printf("Brimwork ran headless (no display): it started, handled what was pending and stopped.\n");
  std::fflush(stdout);
}

void EditManagerApplication::hide(HVObject*) { deactivate(); }

void EditManagerApplication::registerDebuggerView() {
  EditManager* manager = editManager();
  if (!manager) return;
  // On a repeated run() the earlier connection must go first, as it may still hold the name about
  // to be registered.
  if (gdbConnection_) gdbConnection_->invalidate();
  // The name depends on amDebugging_, which run() therefore sets beforehand.
  gdbName_ = debuggerViewServiceName(amDebugging_);
  gdbConnection_ = HVMake<HVConnection>();
  // The debugger gets the view-display calls only, never the whole controller.
  gdbConnection_->setRootObject(HVRef<HVObject>(manager), &BWViewDisplayProviderProtocol());
  // A name already taken leaves the debugger unable to reach us, nothing more.
  gdbConnection_->registerName(gdbName_);
}

int EditManagerApplication::doModalLoop(HVModalSession* session, bool peek) {
  // Counts nested modal loops: a panel opened from another takes modalDepth_ from 1 to 2 and back
  // to 1. The destructor restores the count on every way out, exceptions included.
  struct Depth {
    int& d;
    explicit Depth(int& depth) : d(depth) { ++d; }
    ~Depth() { --d; }
  } depth(modalDepth_);
  // An exception ends the modal session here instead of unwinding through the caller, who gets the
  // session's code, or HVRunStoppedResponse when there is no session.
  try {
    return HVApplication::doModalLoop(session, peek);
  } catch (const std::exception&) {
    HVLog("caught exception, stopping modal!");
    stopModal();
  } catch (...) {
    HVLog("caught exception, stopping modal!");
    stopModal();
  }
  return session ? session->code : HVRunStoppedResponse;
}

void EditManagerApplication::reportException(const HVException& e) {
  std::string description = e.name() + ": " + e.reason();
  HVLog("%@", description);
  std::string title = HVProcessInfo::processInfo().processName();
  // The description goes in as the argument for %@, not as part of the format, so percent signs in
  // an exception's reason stay plain text.
  BWShowAlertPanel(title.c_str(),
                   "An unexpected error has occured which may cause Brimwork to malfunction.  You may want to "
                   "save copies of your open documents and quit Brimwork.\n\nError: %@",
                   description);
}

void EditManagerApplication::setDebugIcon() {
  HVRef<HVImage> icon = BWImageNamed(HVBundle::mainBundle().get(), "appicon");
  // If drawing into the icon is impossible, only the icon is left alone; the menu title below
  // still changes.
  if (icon && icon->lockFocus()) {
    PSgsave();
    PSsetgray(0);
    // The origin moves 18 units up the left edge before the turn of 45 degrees, so the word climbs
    // from there towards the upper right.
    PStranslate(0, 18.0);
    PSrotate(45);
    if (HVRef<HVFont> font = HVFont::fontWithName("Helvetica-Bold", 12.0)) font->set();
    PSmoveto(0, 0);
    PSshow("-debug");
    PSgrestore();
    icon->unlockFocus();
    setApplicationIconImage(icon);
  }
  if (HVMenu* menu = mainMenu()) {
    menu->setTitle(BWLocalized("BW Debug"));
    menu->sizeToFit();
  }
}

HVValue EditManagerApplication::loadDictionaryAtPath(const std::string& path) {
  // The leading :: picks the free function; without it the name would find this method itself. A
  // failed load becomes an empty HVValue.
  std::optional<HVDictionary> d = ::loadDictionaryAtPath(path);
  return d ? HVValue(std::move(*d)) : HVValue();
}

void EditManagerApplication::loadKeyBindingDictionary() {
  HVRef<HVBundle> bundle = HVBundle::mainBundle();
  std::string resource = bundle ? bundle->pathForResource("KeyBindings", "dict") : std::string();
  // The resource file is required: when it is missing or cannot be loaded, the user's file is not
  // read either and the manager keeps its bindings.
  if (resource.empty()) return;
  std::optional<HVDictionary> fromResource = onlySelectorBindings(::loadDictionaryAtPath(resource), resource);
  if (!fromResource) return;
  std::string userPath = userKeyBindingPath();
  std::optional<HVDictionary> fromUser;
  if (HVFileManager::defaultManager().fileExistsAtPath(userPath))
    fromUser = onlySelectorBindings(::loadDictionaryAtPath(userPath), userPath);
  HVKeyBindingManager& keys = HVKeyBindingManager::sharedManager();
  // The merge starts from the manager's present dictionary, so bindings already there take part in
  // it.
  keys.setDictionary(mergeKeyBindings(keys.dictionary(), fromResource, fromUser));
}

HVRef<HVImage> EditManagerApplication::getDocImage() {
  HVRef<HVImage>& slot = docImageSlot();
  // The result is never null: a blank 48 by 48 image stands in when the resource is missing.
  // Whichever image is found first stays in the slot, so later calls do not load again.
  if (!slot) slot = BWImageNamed(HVBundle::mainBundle().get(), "text_mach");
  if (!slot) slot = HVMake<HVImage>(HVSize{48, 48});
  return slot;
}

HVRef<HVImage> EditManagerApplication::imageForFileName(const std::string& path) {
  // The extension is tried first, then the icon of the application that opens the file.
  // "notes.txt" asks for "txt", while "Makefile" has no extension and goes straight to the
  // application.
  if (auto* ws = dynamic_cast<HVWorkspace*>(workspace())) {
    std::string extension = HVPathExtension(path);
    if (!extension.empty())
      if (HVRef<HVImage> icon = ws->iconForFileType(extension)) return icon;
    std::string application = ws->applicationForFile(path);
    if (!application.empty()) {
      std::string appPath = ws->fullPathForApplication(application);
      if (!appPath.empty())
        if (HVRef<HVImage> icon = ws->iconForFile(appPath)) return icon;
    }
  }
  return getDocImage();
}

HVRef<HVImage> EditManagerApplication::editedImageForFileName(const std::string& path) {
  return BWEditedImage(imageForFileName(path).get());
}

HVRef<HVImage> BWEditedImage(HVImage* icon) {
  // Callers must allow for an empty result, given for a null or invalid icon and when the new
  // image cannot be drawn into.
  if (!icon || !icon->isValid()) return {};
  HVSize size = icon->size();
  auto edited = HVMake<HVImage>(size);
  if (!edited->lockFocus()) return {};
  icon->compositeToPoint(HVPoint{0, 0}, HVCompositingOperation::Copy);
  PSsetgray(0);
  PSsetalpha(0.33);
  // SourceAtop darkens only where the icon has paint: black at 0.33 turns white (1.0) into 0.67,
  // and transparent parts stay transparent. The work is done on a copy, so the icon passed in is
  // unchanged.
  PScompositerect(0, 0, size.width, size.height, HVCompositingOperation::SourceAtop);
  edited->unlockFocus();
  return edited;
}
