/*
 * Drives the index panel from both ends. Button clicks and menu commands start work through
 * EditorIndex; project notifications and the BWIndexerPanel callbacks then report progress and
 * results back. Reported messages go into IndexerMessages, IndexerQuery turns them into rows, and
 * the viewer shows those rows as if a search had just finished. flags_ ties the two ends together:
 * it is set before a run starts here, cleared when the run ends or the indices are purged, and
 * read when commands are validated.
 */
#include "find/Indexer.h"

#include <sys/stat.h>

#include "core/BWAlerts.h"
#include "editor/EditClock.h"
#include "dps/HVColor.h"
#include "panelor/HVMenu.h"
#include "panelor/HVMenuItem.h"
#include "panelor/HVPanel.h"
#include "panelor/controls/HVBox.h"
#include "panelor/controls/HVButton.h"
#include "panelor/controls/HVTextField.h"
#include "plinthar/HVAlertPanel.h"
#include "plinthar/HVNotificationCenter.h"
#include "plinthar/HVPath.h"
#include "projects/Editor+Index.h"
#include "projects/Editor.h"
#include "projects/FileEditor.h"
#include "projects/ProjectEditor.h"

// The action names registered for Indexer must agree with the strings build() gives its buttons
// and with the methods beside them.
HV_CLASS_DEFINE(IndexerRow)
HV_CLASS_DEFINE(IndexerQuery)
HV_CLASS_DEFINE(Indexer, {"indexProject:", HVMethodOf(&Indexer::indexProject)},
                {"indexFile:", HVMethodOf(&Indexer::indexFile)},
                {"purgeIndices:", HVMethodOf(&Indexer::purgeIndices)})

namespace {

// A failed stat, as for a deleted file, gives 0, so 0 stands for "time not known" as well as for
// the epoch itself.
std::int64_t modificationTime(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? static_cast<std::int64_t>(st.st_mtime) : 0;
}

HVRef<HVTextField> label(HVView* content, const HVRect& r) {
  auto f = HVMake<HVTextField>(r);
  f->setEditable(false);
  f->setBezeled(false);
  f->setDrawsBackground(false);
  content->addSubview(f);
  return f;
}

// The target is passed as a plain pointer, and the action is looked up by name, so a misspelt
// string is not caught when compiling.
HVRef<HVButton> button(HVView* content, const HVRect& r, const std::string& title, HVObject* target,
                       const char* action) {
  auto b = HVMake<HVButton>(r);
  b->setTitle(title);
  b->setTarget(target);
  b->setAction(HVSelector(action));
  content->addSubview(b);
  return b;
}

}  // namespace

// --- The messages as a query -----------------------------------------------------------

IndexerQuery::IndexerQuery()
    : messages_(modificationTime, [] { return static_cast<std::int64_t>(EditClock::shared().currentTime()); }) {}

// The range is tested while the index is still signed; a cast of -1 to size_t would give a huge
// index. The row belongs to rows_, which reload() empties, so callers should not keep the bare
// pointer across a reload.
QueryResult* IndexerQuery::resultAt(int index) const {
  if (index < 0 || index >= numResults()) return nullptr;
  return rows_[static_cast<std::size_t>(index)].get();
}

// Links both ways: the query keeps a plain pointer for reload(), and the observer learns which
// query it shows. Passing null detaches the observer, and later reloads just rebuild the rows.
void IndexerQuery::setObserver(QueryObserver* observer) {
  observer_ = observer;
  if (observer_) observer_->setQuery(this);
}

// Rows hold copies of the messages, so any change to messages() shows only after a reload. The row
// list is complete before the observer hears of it: with three messages, numResults() is already 3
// when the first row is announced.
void IndexerQuery::reload() {
  rows_.clear();
  for (const IndexerMsgInfo& m : messages_.messages()) rows_.push_back(HVMake<IndexerRow>(m));
  if (!observer_) return;
  observer_->queryWasCleared(*this);
  for (auto& r : rows_) observer_->queryResultWasAdded(*this, *r);
  observer_->queryIsDone(*this);
}

// --- The panel ----------------------------------------------------------------------------

Indexer::Indexer() {
  // The query must exist before build(), which connects it to the viewer.
  query_ = HVMake<IndexerQuery>();
  build();
}

// The registered callbacks capture this, so they have to go before the object does.
Indexer::~Indexer() { HVNotificationCenter::defaultCenter()->removeObserver(this); }

void Indexer::build() {
  // The bands are fixed and do not overlap in the height of 380: counts at 8 to 30, box 36 to 288,
  // activity 292 to 314, target 316 to 338, buttons 344 to 370. Changing one height means moving
  // its neighbours.
  window_ = HVPanel::create(HVMakeRect(160, 160, 520, 380), 3);
  window_->setTitle(BWLocalized("Indexer"));
  HVView* c = window_->contentView();
  indexProject_ = button(c, HVMakeRect(10, 344, 120, 26), BWLocalized("Index Project"), this, "indexProject:");
  indexFile_ = button(c, HVMakeRect(136, 344, 120, 26), BWLocalized("Index File"), this, "indexFile:");
  purge_ = button(c, HVMakeRect(390, 344, 120, 26), BWLocalized("Purge"), this, "purgeIndices:");
  // Stays off until setProjectEditor() finds an index state other than 0 or an indexing run
  // begins.
  purge_->setEnabled(false);
  target_ = label(c, HVMakeRect(10, 316, 500, 22));
  doing_ = label(c, HVMakeRect(10, 292, 500, 22));
  auto box = HVMake<HVBox>(HVMakeRect(10, 36, 500, 252));
  box->setTitle(BWLocalized("Errors and Warnings"));
  c->addSubview(box);
  viewer_ = HVMake<QueryViewer>();
  viewer_->resultScroll()->setFrame(HVMakeRect(0, 0, 500, 252));
  viewer_->setResultBox(box.get());
  viewer_->setDelegate(this);
  // Comes after the viewer is created, since setObserver() calls back into it at once.
  query_->setObserver(viewer_.get());
  errors_ = label(c, HVMakeRect(10, 8, 200, 22));
  warnings_ = label(c, HVMakeRect(216, 8, 200, 22));
}

// The notifications are registered with this editor as their object, which ties the panel to its
// own project's runs. Finishing and losing the server share one handler and differ in its flag.
void Indexer::setProjectEditor(ProjectEditor* editor) {
  ProjectTool::setProjectEditor(editor);
  if (!editor) return;
  auto center = HVNotificationCenter::defaultCenter();
  HVValue object(HVRef<HVObject>(static_cast<HVObject*>(editor)));
  center->addObserver(this, [this](const HVNotification&) { indexingBegan(); }, BWProjectDidBeginIndexingNotification,
                      object);
  center->addObserver(this, [this](const HVNotification&) { indexingEnded(false); },
                      BWProjectDidFinishIndexingNotification, object);
  center->addObserver(this, [this](const HVNotification&) { indexingEnded(true); },
                      BWProjectDidLoseIndexingNotification, object);
  // The project may have been indexed before the panel was attached, so the purge button is set
  // from the present state rather than waiting for a notification.
  EditorIndex* index = EditorIndex::forEditor(editor->editor());
  purge_->setEnabled(index && index->indexingState() != 0);
  setWindow(window_.get());
}

std::string Indexer::targetText() const { return target_->stringValue(); }
std::string Indexer::doingText() const { return doing_->stringValue(); }
std::string Indexer::errorsText() const { return errors_->stringValue(); }
std::string Indexer::warningsText() const { return warnings_->stringValue(); }

// Does nothing without an active project. The flag is set before the work is started, so a
// callback arriving during the call already finds the run marked.
void Indexer::indexProject(HVObject*) {
  Editor* e = editor();
  ProjectEditor* pe = projectEditor();
  if (!e || !pe || !pe->activeProject()) return;
  flags_ |= IndexingProject;
  target_->setStringValue(HVLastPathComponent(pe->activeProject()->projectDir()));
  e->clearMessage();
  EditorIndex::forEditor(e)->doIndexProject();
}

void Indexer::indexFile(HVObject*) {
  Editor* e = editor();
  FileEditor* file = e ? e->firstFile() : nullptr;
  if (!file) return;
  // This bit is what indexingSingleFile() answers from, so it has to be set before doIndexFile().
  flags_ |= IndexingFile;
  target_->setStringValue(HVLastPathComponent(file->fileName()));
  e->clearMessage();
  EditorIndex::forEditor(e)->doIndexFile();
}

// Any answer but the default button leaves everything as it was.
void Indexer::purgeIndices(HVObject*) {
  if (BWRunAlertPanel(nullptr, "This will affect all indexed projects. Really purge indices ?", "Purge", "Cancel",
                      nullptr) != HVAlertDefaultReturn)
    return;
  // The server hook is optional and is tested before the call; the panel's own state is cleared
  // either way.
  if (BWIndexServer().doKillProjectServer) BWIndexServer().doKillProjectServer();
  flags_ = 0;
  query_->messages().clear();
  // The messages are emptied first, so this reload gives an empty list and the viewer drops its
  // old rows.
  query_->reload();
  purge_->setEnabled(false);
  // The counts are blanked by hand because queryViewerDidDisplay() skips empty texts and would
  // leave the old numbers standing.
  for (auto* f : {target_.get(), doing_.get(), warnings_.get(), errors_.get()}) f->setStringValue("");
  if (Editor* e = editor()) e->clearMessage();
  window_->contentView()->setNeedsDisplay(true);
}

void Indexer::doing(const std::string& activity, const std::string& fileName) {
  showStatus(IndexerMessages::doing(activity, fileName));
}

// The menu entries go through the buttons, so both ways in share the same action method.
void Indexer::indexSubprojectCommand() { indexProject_->performClick(this); }
void Indexer::indexFileCommand() { indexFile_->performClick(this); }
void Indexer::purgeIndicesCommand() { purge_->performClick(this); }

// While a run started here is marked in flags_, both index commands are refused and purging is
// allowed. Without one, purging needs an indexing state of at least 2.
bool Indexer::validateCommand(Command command, HVMenuItem* item) {
  Editor* e = editor();
  ProjectEditor* pe = projectEditor();
  EditorIndex* index = EditorIndex::forEditor(e);
  switch (command) {
    case PurgeIndices:
      return flags_ != 0 || (index && index->indexingState() >= 2);
    case IndexFile:
      return flags_ == 0 && e && e->firstFile() && pe && pe->activeProject();
    case IndexSubproject: {
      bool root = !pe || pe->activeProject() == pe->rootProject();
      int tag = root ? 1 : 2;
      // The tag remembers which title the item carries, 1 for project and 2 for subproject, so the
      // title is written only on a change. An item tagged 1 becomes "Index Subproject" with tag 2
      // when a subproject is selected, and the next validation leaves it alone.
      if (item && item->tag() != tag) {
        item->setTitle(BWLocalized(root ? "Index Project" : "Index Subproject"));
        item->setTag(tag);
      }
      return flags_ == 0;
    }
  }
  return false;
}

void Indexer::showStatus(const std::string& text) {
  lastDoingMsg_ = text;
  doing_->setStringValue(text);
}

// Without a mark for the name in the localized text, the name is appended, as in "Indexing
// main.m".
void Indexer::sourceWillLoad(const std::string& fileName) { doing(BWLocalized("Indexing"), fileName); }

// The list is wrapped as an array value, so even an empty one counts as a report: the earlier
// messages of these paths go and none replace them.
void Indexer::sourcesDidLoad(const HVArray& paths, const HVArray& errors) {
  query_->messages().sourcesDidLoad(paths, HVValue(errors));
  query_->reload();
}

void Indexer::projectDidLoad(const HVArray&) {
  // Every unit's messages came with its sources; the project's report
  // repeats them.
}

std::string Indexer::expandMessageWithWarnings(const std::string& text) {
  return query_->messages().expandMessageWithWarnings(text);
}

// Runs for any indexing of this project, also one not started from this panel, so it leaves flags_
// alone. The listed messages stay; they are replaced file by file as reports come in.
void Indexer::indexingBegan() {
  errors_->setStringValue("");
  warnings_->setStringValue("");
  indexProject_->setEnabled(false);
  indexFile_->setEnabled(false);
  purge_->setEnabled(true);
  window_->contentView()->setNeedsDisplay(true);
}

void Indexer::indexingEnded(bool lost) {
  flags_ = 0;
  indexProject_->setEnabled(true);
  indexFile_->setEnabled(true);
  doing_->setStringValue("");
  // After a normal finish the target's name stays to tell what the list is about; after a loss it
  // is removed.
  if (lost) target_->setStringValue("");
  else viewer_->queryIsDone(*query_);
  // Puts back the counts that indexingBegan() blanked.
  queryViewerDidDisplay();
  window_->contentView()->setNeedsDisplay(true);
}

// Gives null when the panel has no editor, as well as whatever openFileNamed() returns.
HVTextView* Indexer::editFileNamed(const std::string& path) {
  Editor* e = editor();
  return e ? e->openFileNamed(path) : nullptr;
}

void Indexer::showMessage(const std::string& message) {
  if (Editor* e = editor()) e->showMessage(message);
}

// Rows of another type give no text, which leaves the choice of message to the viewer.
std::optional<std::string> Indexer::resultWillShowAsMessage(QueryResult& result) {
  auto* row = dynamic_cast<IndexerRow*>(&result);
  if (!row) return std::nullopt;
  return IndexerMessages::resultWillShowAsMessage(row->info());
}

// An empty text leaves its field untouched, so a count that has dropped to none disappears only
// because indexingBegan() or purgeIndices() blanked the field beforehand.
void Indexer::queryViewerDidDisplay() {
  const IndexerMessages& m = query_->messages();
  if (std::string w = m.warningsText(); !w.empty()) warnings_->setStringValue(w);
  if (std::string e = m.errorsText(); !e.empty()) {
    errors_->setTextColor(HVColor::redColor());
    errors_->setStringValue(e);
  }
}
