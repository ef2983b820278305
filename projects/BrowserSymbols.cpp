/*
 * Supplies a project browser with the symbols and index state of its files, as read from the index
 * server. When a project opens, each matching window gets a BrowserSymbols that follows the
 * window's indexing notifications and answers the browser's questions through two callbacks. Every
 * change of index state drops the cached symbols and reloads the browser, which then asks again.
 * The table of open windows owns these objects; the callbacks and observers hold weak references.
 */
#include "projects/BrowserSymbols.h"

#include <algorithm>

#include "core/EditManager.h"
#include "core/EditManagerApplication.h"
#include "plinthar/HVLog.h"
#include "plinthar/HVNotificationCenter.h"
#include "plinthar/HVRunLoop.h"
#include "plinthar/HVString.h"
#include "core/services/BWIndexLinkServices.h"
#include "projects/Editor+Index.h"
#include "projects/Editor.h"
#include "projects/FileEditor.h"
#include "projects/ProjectBrowser.h"
#include "projects/ProjectEditor.h"
#include "toolvane/QvSymbolInfo.h"
#include "toolvane/QvSymbolKind.h"

HV_CLASS_DEFINE(BrowserSymbols)

void BrowserSymbols::refreshBrowser() {
  auto* browser = dynamic_cast<ProjectBrowser*>(browser_.get());
  if (!browser || !browser->browser()) return;
  // The path walked again loads every column, with the files' new states and symbols.
  browser->browser()->setPath(browser->browser()->path());
  if (FileEditor* f = browser->selectedFileEditor()) browser->updateForFile(f, true);
}

// Converts one server value, using the file's text to find where the name stands, since the
// server's extent covers the whole symbol. Negative lines and columns become 0.
HVRef<BWSymbolRecord> BrowserSymbols::recordFromValue(const HVValue& value, const std::u16string& text) {
  QvSymbolInfo info = QvSymbolInfo::fromValue(value);
  auto r = HVMake<BWSymbolRecord>();
  r->name = info.name;
  r->kind = info.type;
  r->displayName = info.display.empty() ? info.name : info.display;
  r->fullExtent = {info.file, static_cast<unsigned>(std::max(0, info.startLine)),
                   static_cast<unsigned>(std::max(0, info.startColumn)), static_cast<unsigned>(std::max(0, info.endLine)),
                   static_cast<unsigned>(std::max(0, info.endColumn))};
  // Seconds, as the documents keep their files' times.
  r->fileTime = static_cast<long>(info.fileTime > 100000000000LL ? info.fileTime / 1000000000LL : info.fileTime);
  // The name on the record's first line, at or after its start.
  r->nameExtent = {"UNKNOWN", r->fullExtent.startLine, r->fullExtent.startColumn, r->fullExtent.startLine,
                   r->fullExtent.startColumn};
  std::u16string name = HVUTF16FromUTF8(info.name);
  std::size_t lineStart = 0;
  for (unsigned l = 1; l < r->fullExtent.startLine && lineStart != std::u16string::npos; ++l) {
    lineStart = text.find(u'\n', lineStart);
    if (lineStart != std::u16string::npos) ++lineStart;
  }
  if (!name.empty() && lineStart != std::u16string::npos) {
    std::size_t lineEnd = text.find(u'\n', lineStart);
    std::u16string line = text.substr(lineStart, lineEnd == std::u16string::npos ? std::u16string::npos : lineEnd - lineStart);
    // Turns the column counted from 1 into an offset from 0. For "int foo();" with start column 1
    // the search begins at 0 and finds foo at 4, so the name covers columns 5 through 7.
    std::size_t from = r->fullExtent.startColumn > 0 ? r->fullExtent.startColumn - 1 : 0;
    // The start is held to the line's length, so a column beyond a line that has since become
    // shorter simply finds nothing.
    std::size_t at = line.find(name, std::min(from, line.size()));
    if (at != std::u16string::npos) {
      unsigned col = static_cast<unsigned>(at) + 1;
      r->nameExtent = {info.file, r->fullExtent.startLine, col, r->fullExtent.startLine,
                       col + static_cast<unsigned>(name.size()) - 1};
    }
  }
  return r;
}

std::vector<HVRef<BWSymbolRecord>> BrowserSymbols::symbolsOfFile(FileEditor* file) {
  std::vector<HVRef<BWSymbolRecord>> out;
  HVRef<HVObject> p = loaded_ ? project_ : HVRef<HVObject>();
  if (!p || !file) return out;
  // Records stay cached until the index state changes, so edits to the file do not lead to a new
  // query by themselves.
  if (auto it = cache_.find(file->fileName()); it != cache_.end()) return it->second;
  HVValue records;
  try {
    records = p->perform("symbolsInFile:", HVValue(file->fileName()));
  } catch (const HVException& e) {
    HVLog("index server: %@", e.reason());
    // A failed query is not cached, so the next request asks the server again. An array without
    // usable symbols is cached, as an empty list.
    return out;
  }
  if (!records.isArray()) return out;
  std::u16string text = file->getFileAsString();
  for (const HVValue& v : records.array()) {
    HVRef<BWSymbolRecord> r = recordFromValue(v, text);
    // A file's own symbols: no references, no parameters or locals.
    if (r->kind & (QvKind::Reference | QvKind::Parameter | QvKind::Local)) continue;
    out.push_back(r);
  }
  cache_[file->fileName()] = out;
  return out;
}

// Answers 3 while the project loads, 2 when the file has changed since it was indexed, 1 when the
// index is current, and 0 when there is nothing to show, which includes a file without symbols of
// its own.
int BrowserSymbols::indexStateOfFile(FileEditor* file) {
  if (!file) return 0;
  if (loading_) return 3;
  if (!loaded_) return 0;
  auto records = symbolsOfFile(file);
  if (records.empty()) return 0;
  // The first record's time stands for the whole file. If it is 0, the times cannot be compared
  // and only unsaved edits make the state 2.
  long indexedAt = records.front()->fileTime;
  long onDisk = static_cast<long>(FileEditor::modifyTimeForFile(file->fileName()));
  return file->docEdited() || (indexedAt && onDisk > indexedAt) ? 2 : 1;
}

void BrowserSymbols::attachTo(ProjectBrowser* browser) {
  if (!browser) return;
  browser_ = browser;
  // The browser keeps both callbacks, so they hold this object weakly; once it is gone they answer
  // no symbols and state 0.
  HVWeak<BrowserSymbols> self(this);
  browser->setSymbolSource([self](FileEditor* f) {
    BrowserSymbols* s = self.get();
    return s ? s->symbolsOfFile(f) : std::vector<HVRef<BWSymbolRecord>>{};
  });
  browser->setIndexStateSource([self](FileEditor* f) {
    BrowserSymbols* s = self.get();
    return s ? s->indexStateOfFile(f) : 0;
  });
}

// --- The application's project windows ---------------------------------------------------------

HVRef<BrowserSymbols> BrowserSymbols::forEditor(Editor* editor) {
  auto made = HVMake<BrowserSymbols>();
  if (!editor) return made;
  made->editor_ = editor;
  // The window's index side opens and loads the project; its state says how far it got.
  auto* center = HVNotificationCenter::defaultCenter();
  // Passed as the sender to observe, so that indexing in another window does not disturb this one.
  HVValue controller(HVRef<HVObject>(editor->projectEditor()));
  HVWeak<BrowserSymbols> weak(made.get());
  auto follow = [weak](const HVNotification&) {
    if (BrowserSymbols* s = weak.get()) s->windowIndexChanged();
  };
  for (const char* name : {BWProjectDidBeginIndexingNotification, BWProjectDidFinishIndexingNotification,
                           BWProjectDidLoseIndexingNotification})
    made->observers_.push_back(center->addObserverForName(name, controller, follow));
  // Indexing may have begun before the observers were in place, so the current state is read once
  // here. No browser is attached yet, so the refresh in it does nothing.
  made->windowIndexChanged();
  return made;
}

void BrowserSymbols::windowIndexChanged() {
  auto* e = dynamic_cast<Editor*>(editor_.get());
  EditorIndex* index = e ? EditorIndex::forEditor(e) : nullptr;
  int state = index ? index->indexingState() : 0;
  // State 0 drops the project, so no query can reach an index that has been lost.
  project_ = index && state != 0 ? HVRef<HVObject>(index->getQvProject(false)) : HVRef<HVObject>();
  loading_ = state == 1;
  // State 1 is loading; from 2 on the symbols can be read, provided there is a project to ask.
  loaded_ = state >= 2 && project_;
  // Has to come before the refresh, which asks for symbols again and would otherwise get the old
  // ones.
  cache_.clear();
  refreshBrowser();
}

namespace {

// Each open window's symbols, by its browser; they go with their window.
std::vector<std::pair<HVWeak<HVObject>, HVRef<BrowserSymbols>>>& windowSymbols() {
  static auto* w = new std::vector<std::pair<HVWeak<HVObject>, HVRef<BrowserSymbols>>>;  // lives as long as the process
  return *w;
}

void forgetClosedWindows() {
  auto& ws = windowSymbols();
  ws.erase(std::remove_if(ws.begin(), ws.end(), [](const auto& w) { return !w.first.get(); }), ws.end());
}

void projectWindowOpened(BWProject* project) {
  // Also sweeps here, so an entry whose browser has gone is dropped at the next open or close,
  // whichever comes first.
  forgetClosedWindows();
  EditManagerApplication* app = EditManagerApplication::shared();
  EditManager* em = app ? app->editManager() : nullptr;
  if (!em || !project) return;
  for (const HVValue& v : em->editorList()) {
    auto* e = v.isObject() ? dynamic_cast<Editor*>(v.object().get()) : nullptr;
    ProjectBrowser* browser = e ? e->projectBrowser() : nullptr;
    // Only windows whose root project is the one just opened are taken; editors without a browser
    // or a project editor are passed over.
    if (!browser || !e->projectEditor() || e->projectEditor()->rootProject() != project) continue;
    auto& ws = windowSymbols();
    // The notification can come again for a project whose window is already served; a second entry
    // would replace its sources and observe twice.
    if (std::any_of(ws.begin(), ws.end(), [&](const auto& w) { return w.first.get() == browser; })) continue;
    HVRef<BrowserSymbols> symbols = BrowserSymbols::forEditor(e);
    symbols->attachTo(browser);
    // This entry holds the strong reference that keeps the symbols object alive after the function
    // returns.
    ws.emplace_back(HVWeak<HVObject>(browser), symbols);
  }
}

}  // namespace

void BrowserSymbols::install() {
  static auto* observers = new std::vector<HVRef<HVObject>>;  // for the whole run
  auto* center = HVNotificationCenter::defaultCenter();
  observers->push_back(center->addObserverForName(BWProjectDidOpenNotification, HVValue(), [](const HVNotification& n) {
    // A sender that is not a project becomes null, for which projectWindowOpened only clears out
    // closed windows.
    projectWindowOpened(n.object().isObject() ? dynamic_cast<BWProject*>(n.object().object().get()) : nullptr);
  }));
  observers->push_back(center->addObserverForName(BWProjectDidCloseNotification, HVValue(),
                                                  [](const HVNotification&) { forgetClosedWindows(); }));
}
