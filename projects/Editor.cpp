/*
 * Runs a project window: builds its browser, text panes, tool bar and status strip, shows files in
 * panes or tear-off windows, and handles renaming, saving and closing. The state most methods
 * share is fileEditors_, the files held with the latest used at the back, so looking for the
 * current file means walking it backwards. makePane creates a view, which then goes into a window
 * before it is tied to its file. The browser is the split view's first pane, so text pane i is its
 * view i + 1. Closing runs from windowShouldClose through projectShouldClose to closeProject.
 */
#include "projects/Editor.h"

#include <algorithm>

#include "core/BWAlerts.h"
#include "core/BWDefaults.h"
#include "core/BWGlassanLink.h"
#include "core/EditManager.h"
#include "core/Preferences.h"
#include "core/ShortNamer.h"
#include "panelor/controls/HVMatrix.h"
#include "core/services/BWProjectServices.h"
#include "editor/EditDivider.h"
#include "editor/MarginView.h"
#include "panelor/HVApplication.h"
#include "panelor/HVMenu.h"
#include "panelor/HVMenuItem.h"
#include "panelor/text/view/HVTextView.h"
#include "dps/HVFont.h"
#include "plinthar/HVBundle.h"
#include "plinthar/HVException.h"
#include "plinthar/HVLog.h"
#include "plinthar/HVFileManager.h"
#include "plinthar/HVNotificationCenter.h"
#include "plinthar/HVPath.h"
#include "plinthar/HVRunLoop.h"
#include "projects/BWProject+Files.h"
#include "projects/Editor+Index.h"
#include "projects/FileEditor.h"
#include "projects/ProjectBrowser.h"
#include "projects/ProjectEditor.h"
#include "projects/ProjectTool.h"

// The table that ties selector strings to methods. The strings must match those given to
// HVSelector, such as "projectWasModified:" for the observers and "prompted:" for the prompt's
// button.
HV_CLASS_DEFINE(Editor, {"showTool:", HVMethodOf(&Editor::showTool)},
                {"saveProject:", HVMethodOf(&Editor::saveProject)},
                {"removeFileEditor:", HVMethodOf(&Editor::removeFileEditor)},
                {"reassociateFileEditor:", HVMethodOf(&Editor::reassociateFileEditor)},
                {"applicationShouldTerminate:", HVMethodOf(&Editor::applicationShouldTerminate)},
                {"projectWasModified:", HVMethodOf(&Editor::projectWasModified)},
                {"projectWasSaved:", HVMethodOf(&Editor::projectWasSaved)},
                {"projectSaveFailed:", HVMethodOf(&Editor::projectSaveFailed)},
                {"saveAllModified:", HVMethodOf(&Editor::saveAllModified)},
                {"fileEditedStateChanged:", HVMethodOf(&Editor::fileEditedStateChanged)},
                {"toggleToolBar:", HVMethodOf(&Editor::toggleToolBar)},
                {"toolBarAction:", HVMethodOf(&Editor::toolBarAction)},
                {"newInProject:", HVMethodOf(&Editor::newInProject)},
                {"takeOver:", HVMethodOf(&Editor::takeOver)},
                {"splitIntoTwo:", HVMethodOf(&Editor::splitIntoTwo)},
                {"saveAllModifiedQuery:", HVMethodOf(&Editor::saveAllModifiedQuery)},
                {"fileWasSaved:", HVMethodOf(&Editor::fileWasSaved)},
                {"fileDidRevert:", HVMethodOf(&Editor::fileDidRevert)},
                {"build:", HVMethodOf(&Editor::build)},
                {"buildClean:", HVMethodOf(&Editor::buildClean)},
                {"interrupt:", HVMethodOf(&Editor::interrupt)},
                {"run:", HVMethodOf(&Editor::run)},
                {"debug:", HVMethodOf(&Editor::debug)},
                {"nextItemCommand:", HVMethodOf(&Editor::nextItemCommand)},
                {"prevItemCommand:", HVMethodOf(&Editor::prevItemCommand)},
                {"setTool:", HVMethodOf(&Editor::setTool)},
                {"nextBuffer:", HVMethodOf(&Editor::nextBuffer)},
                {"prevBuffer:", HVMethodOf(&Editor::prevBuffer)},
                {"quickOpen:", HVMethodOf(&Editor::quickOpen)},
                {"quickSwitch:", HVMethodOf(&Editor::quickSwitch)},
                {"showOpenFilePanel", HVMethodOf(&Editor::showOpenFilePanel)},
                {"showSwitchFilePanel", HVMethodOf(&Editor::showSwitchFilePanel)},
                {"showKillFilePanel", HVMethodOf(&Editor::showKillFilePanel)},
                {"closeViewBelow:", HVMethodOf(&Editor::closeViewBelow)},
                {"prompted:", HVMethodOf(&Editor::prompted)},
                {"cancelPrompt:", HVMethodOf(&Editor::cancelPrompt)},
                {"activateHelpContext:", HVMethodOf(&Editor::activateHelpContext)},
                {"helpModeDidDeactivate:", HVMethodOf(&Editor::helpModeDidDeactivate)},
                {"showHelpContextMode", HVMethodOf(&Editor::showHelpContextMode)})

namespace {

constexpr double kContentWidth = 760;
constexpr double kContentHeight = 580;
// Height kept free under the split view for the file well, file name, status and help button.
// toggleToolBar uses it again when it lays the window out anew.
constexpr double kBottomStrip = 34;

FileEditor* asFile(HVObject* o) { return dynamic_cast<FileEditor*>(o); }

double projectPaneHeight() {
  // One key for the height, written and read.
  float h = getDefaultFloatValue("ProjectBrowserHeight");
  // Heights under 40 are taken as no setting: 39 gives 158, while 40 stays 40. windowDidResize
  // writes the value.
  return h >= 40 ? h : 158.0;
}

}  // namespace

// Undoes the links that others hold to this object: observers first, then views, then delegates.
// Files can outlive the window when something else holds them, so their views are detached here.
Editor::~Editor() {
  HVNotificationCenter::defaultCenter()->removeObserver(this);
  for (int i = numScrollViews() - 1; i >= 0; --i)
    if (HVTextView* v = textViewAt(i))
      if (FileEditor* f = FileEditor::documentOfView(v)) f->removeTextObject(v);
  if (toolBar_) toolBar_->setDelegate(nullptr);
  if (split_) split_->setDelegate(nullptr);
  // The delegate is cleared before close() so that no window callback reaches a half-destroyed
  // object. closing_ is set once closeProject has run, when the window is on its way out already.
  if (window_) {
    window_->setDelegate(nullptr);
    if (!closing_) window_->close();
  }
  // The controller looks for files nobody holds any more on its next pass
  // (a pass that names no sender: this object is gone by then).
  if (HVObject* em = editManager_.get()) {
    HVWeak<HVObject> weak(em);
    HVRunLoop::mainRunLoop()->perform([weak] {
      if (auto* c = dynamic_cast<EditManager*>(weak.get())) c->editorDidDealloc(nullptr);
    });
  }
}

// Builds a window in a fixed order: the window, then the project editor, then the observers, and
// the browser's contents last. The will-open notification goes out before anything is built and
// the did-open one when all is in place. Without a project the result is null and nothing is
// posted.
HVRef<Editor> Editor::initForProject(const HVRef<BWProject>& project, EditManager* controller, FileEditor* file) {
  if (!project) return {};
  auto center = HVNotificationCenter::defaultCenter();
  center->post(BWProjectWillOpenNotification, HVValue(HVRef<HVObject>(project.get())));
  auto editor = HVMake<Editor>();
  editor->editManager_ = controller;
  editor->buildWindow();
  if (controller) controller->addEditor(editor.get());
  editor->setProjectEditor(ProjectEditor::initForEditorAndProject(editor.get(), project));
  // The observers name no sender, so notifications for other windows' projects and files arrive
  // too. The handlers filter them, projects by projectOnStack and files by name.
  center->addObserver(editor.get(), HVSelector("projectWasModified:"), BWProjectDidChangeNotification);
  center->addObserver(editor.get(), HVSelector("projectWasSaved:"), ProjectSavedNotification);
  center->addObserver(editor.get(), HVSelector("projectSaveFailed:"), ProjectSaveErrorNotification);
  center->addObserver(editor.get(), HVSelector("fileEditedStateChanged:"), BWFileDidChangeNotification);
  center->addObserver(editor.get(), HVSelector("fileEditedStateChanged:"), BWFileDidSaveNotification);
  // A save is observed twice on purpose: fileEditedStateChanged updates the modified marks,
  // fileWasSaved tells the index.
  center->addObserver(editor.get(), HVSelector("fileWasSaved:"), BWFileDidSaveNotification);
  editor->window_->setTitleWithRepresentedFilename(project->projectDir());
  // Has to follow setProjectEditor, since revert returns at once without a project editor.
  editor->revert();
  if (file) editor->editFile(file);
  editor->makeKeyAndOrderFront();
  editor->projectEditor_->updateTools();
  editor->updateDocEdited();
  center->post(BWProjectDidOpenNotification, HVValue(HVRef<HVObject>(editor->projectEditor_->rootProject())));
  return editor;
}

// A null is ignored, so a project editor once set is not lost.
void Editor::setProjectEditor(const HVRef<ProjectEditor>& pe) {
  if (pe) projectEditor_ = pe;
}

EditManager* Editor::editManager() const { return dynamic_cast<EditManager*>(editManager_.get()); }

// Creates the window from the top down: tool bar, split view with browser and one text pane, then
// the bottom strip. A project editor is not needed yet, and methods that use one test for it.
void Editor::buildWindow() {
  HVRect content{{100, 120}, {kContentWidth, kContentHeight}};
  window_ = HVWindow::create(content, HVTitledWindowMask | HVClosableWindowMask | HVMiniaturizableWindowMask |
                                          HVResizableWindowMask);
  // window_ holds its own reference; if closing released the window as well, that reference would
  // be left dangling.
  window_->setReleasedWhenClosed(false);
  window_->setDelegate(this);
  HVView* contentView = window_->contentView();
  contentView->setAutoresizesSubviews(true);
  double toolBarHeight = HVToolBar::standardHeight();
  // The tool bar shows when the default has never been set, so a missing value and a true one are
  // told apart from a stored false.
  bool showToolBar = !getDefaultValue("ShowToolBar") || isDefaultTrue("ShowToolBar");
  // Content is not flipped: y grows upwards; the tool bar sits on top.
  toolBar_ = HVMake<HVToolBar>(HVRect{{0, kContentHeight - toolBarHeight}, {kContentWidth, toolBarHeight}});
  toolBar_->setAutoresizingMask(HVViewWidthSizable | HVViewMinYMargin);
  // May put a different bar into toolBar_. The placeholder has no superview yet, so the new bar is
  // not swapped in by setButtons and it is the member that must be added below.
  setButtons(toolBar_.get());
  if (showToolBar) contentView->addSubview(toolBar_);
  // With a tool bar 40 high, top is 580 - 40 = 540 and the split view gets 540 - 34 = 506.
  double top = kContentHeight - (showToolBar ? toolBarHeight : 0);
  split_ = HVMake<NewSplitView>(HVRect{{0, kBottomStrip}, {kContentWidth, top - kBottomStrip}});
  split_->setAutoresizingMask(HVViewWidthSizable | HVViewHeightSizable);
  split_->splitHorizontally(false);
  split_->setDelegate(this);
  split_->setDividerBorder(2.0);
  split_->setDividerClass(showToolBar ? &EditDivider::staticClass() : &FullEditDivider::staticClass());

  // The first pane: the project browser.
  browser_ = ProjectBrowser::initForEditor(this, HVRect{{0, 0}, {kContentWidth, projectPaneHeight()}});
  // Must be the first subview of the split view: numScrollViews subtracts it and scrollViewAt
  // skips it.
  projectPane_ = HVRef<HVView>(browser_->browser());
  split_->addSubview(projectPane_);

  // The first text pane shows the empty placeholder file.
  HVRef<FileEditor> empty = FileEditor::newEmptyFile();
  HVTextView* view = nullptr;
  // Height left for text. With top at 540 and a browser of 158 it is 540 - 34 - 158 - 8 = 340. A
  // rest of 60 or less gives 200 instead, and adjustSubviews then makes the panes fit.
  double rest = top - kBottomStrip - projectPaneHeight() - 8;
  auto pane = makePane(HVRect{{0, 0}, {kContentWidth, rest > 60 ? rest : 200}}, empty.get(), &view);
  split_->addSubview(pane);
  // Tied by hand rather than through addTextObjectToFile, which would call recomputeShortNames
  // while shortNamer_ does not exist yet. The view becomes first responder further down, when the
  // split view is in the window.
  empty->addTextObject(view, false);
  fileEditors_.push_back(empty);
  split_->adjustSubviews();
  contentView->addSubview(split_);

  fileWell_ = HVMake<BigFileWell>(HVRect{{4, 1}, {32, 32}});
  contentView->addSubview(fileWell_);
  fileNameText_ = HVMake<HVTextField>(HVRect{{42, 7}, {280, 20}});
  statusField_ = HVMake<HVTextField>(HVRect{{330, 7}, {kContentWidth - 366, 20}});
  for (HVTextField* f : {fileNameText_.get(), statusField_.get()}) {
    f->setEditable(false);
    f->setSelectable(false);
    f->setBezeled(false);
    f->setBordered(false);
    f->setDrawsBackground(false);
    f->setStringValue("");
  }
  statusField_->setAutoresizingMask(HVViewWidthSizable);
  contentView->addSubview(fileNameText_);
  contentView->addSubview(statusField_);
  helpButton_ = HVMake<HVButton>(HVRect{{kContentWidth - 30, 5}, {24, 24}});
  helpButton_->setButtonType(HVButtonType::PushOnPushOff);
  helpButton_->setTitle("?");
  helpButton_->setTarget(this);
  helpButton_->setAction(HVSelector("activateHelpContext:"));
  helpButton_->setAutoresizingMask(HVViewMinXMargin);
  contentView->addSubview(helpButton_);
  shortNamer_ = HVMake<ShortNamer>();
  window_->makeFirstResponder(view);
  // Where the last project window was left; later windows cascade from the first.
  window_->setFrameUsingName("EditorWindow");
  // An x of -1 marks that no window has been placed yet. The first window passes {0, 0} and keeps
  // the point it gets back; later ones pass the kept point and store the next.
  static HVPoint cascadePoint{-1.0, -1.0};  // one cascade for the application's project windows
  if (cascadePoint.x == -1.0)
    cascadePoint = window_->cascadeTopLeftFromPoint({0, 0});
  else
    cascadePoint = window_->cascadeTopLeftFromPoint(cascadePoint);
}

// Works from text to window: columns and rows in the plain text font give the content, then the
// scroller's share is added. Missing or non-positive settings give 80 by 30.
HVSize Editor::tearOffWindowSize() {
  int cols = getDefaultIntValue("TearOffWinColsNum"), rows = getDefaultIntValue("TearOffWinRowsNum");
  if (cols <= 0) cols = 80;
  if (rows <= 0) rows = 30;
  HVRef<HVFont> font = Preferences::plainTextFont();
  // The width of an n stands for a column. If the font gives none, its widest advance is tried,
  // and 7 is the last resort.
  double column = font ? font->advancementForGlyph(U'n').width : 0;
  if (font && column <= 0) column = font->maximumAdvancement().width;
  double line = font ? font->lineHeight() : 0;
  if (column <= 0) column = 7.0;
  if (line <= 0) line = 14.0;
  // With the fallback metrics and 80 by 30 this is 80 * 7 + 10 = 570 wide and 30 * 14 = 420 high.
  HVSize content{column * cols + 10.0, line * rows};
  // The scroller and border around that text.
  const HVSize probe{1000, 1000};
  HVSize inner = HVScrollView::contentSizeForFrameSize(probe, false, !isDefaultTrue("HideVertScroller"),
                                                        HVBorderType::NoBorder);
  return {content.width + probe.width - inner.width, content.height + probe.height - inner.height};
}

// Makes a scroll view with a new text view of the file, but neither places it nor registers the
// view. The caller puts the pane into a window and then calls addTextObject or
// addTextObjectToFile. viewOut must not be null, as it is written without a test.
HVRef<HVScrollView> Editor::makePane(const HVRect& frame, FileEditor* file, HVTextView** viewOut) {
  // Its margin (hidden until the debugger shows it) takes breakpoints and marks.
  auto scroll = HVMake<SyncScrollView>(frame);
  scroll->setHasVerticalScroller(!isDefaultTrue("HideVertScroller"));
  scroll->setAutoresizingMask(HVViewWidthSizable | HVViewHeightSizable);
  scroll->setRulerWidths(0, 19.0);
  scroll->setRulerOrigin(2);
  HVRect bounds{{0, 0}, frame.size};
  HVRef<HVTextView> view = file->makeTextView(bounds);
  view->setAutoresizingMask(HVViewWidthSizable);
  // Makes this window the view's host, which is also how setDebuggerRunning tells its own views
  // from another project window's.
  if (auto* code = dynamic_cast<CodeEditText*>(view.get())) code->setHost(this);
  scroll->setDocumentView(view);
  // The margin, where breakpoints are set, shows while the debugger runs.
  scroll->showVerticalRuler(debuggerRunning_);
  *viewOut = view.get();
  return scroll;
}

// Shows or hides the margin in panes that exist already; later ones read debuggerRunning_ in
// makePane. Going through the files' views instead of the panes also reaches tear-offs of the
// files held.
void Editor::setDebuggerRunning(bool running) {
  if (running == debuggerRunning_) return;
  for (const auto& file : fileEditors_)
    for (HVTextView* view : file->textObjects()) {
      auto* code = dynamic_cast<CodeEditText*>(view);
      if (!code || code->host() != this) continue;
      // The ruler belongs to the enclosing scroll view, so the walk goes up and stops at the first
      // one found.
      for (HVView* v = view->superview(); v; v = v->superview())
        if (auto* sync = dynamic_cast<SyncScrollView*>(v)) {
          sync->showVerticalRuler(running);
          break;
        }
    }
  debuggerRunning_ = running;
}

// An installed fileIndexState_ answers before the browser. Without either, or for an object that
// is no file, the answer is 0, which loadUnindexedModuleSource takes as not read yet.
int Editor::isFileIndexed(HVObject* file) {
  auto* f = dynamic_cast<FileEditor*>(file);
  if (!f) return 0;
  if (fileIndexState_) return fileIndexState_(f);
  return browser_ ? browser_->isFileIndexed(f) : 0;
}

// --- Panes ------------------------------------------------------------------------------

int Editor::numScrollViews() const {
  if (!split_ || split_->subviews().empty()) return 0;
  // The browser counts as a document view but is no text pane: three views in the split view mean
  // two panes.
  return split_->numDocViews() - 1;
}

HVScrollView* Editor::scrollViewAt(int index) const {
  // Out-of-range indexes give null, which textViewAt passes on, so loops and callers need no check
  // of their own.
  if (index < 0 || index >= numScrollViews()) return nullptr;
  return dynamic_cast<HVScrollView*>(split_->docViewAt(index + 1));
}

HVTextView* Editor::textViewAt(int index) const {
  HVScrollView* s = scrollViewAt(index);
  return s ? dynamic_cast<HVTextView*>(s->documentView()) : nullptr;
}

int Editor::indexOfScrollView(HVView* pane) const {
  for (int i = 0; i < numScrollViews(); ++i)
    if (scrollViewAt(i) == pane) return i;
  return -1;
}

// Answers false for the project pane, so its height stays when the window is resized. A StubView
// may stand in the split view in a pane's place, and then the view behind it is the one compared.
std::optional<bool> Editor::splitViewShouldResizeSubview(NewSplitView*, HVView* pane) {
  HVView* p = pane;
  if (auto* stub = dynamic_cast<StubView*>(pane)) p = stub->oldView();
  return p != projectPane_.get();
}

// --- Showing files ----------------------------------------------------------------------

bool Editor::showsFile(HVTextView* view, FileEditor* file) const {
  // The view is tested first so that a missing view is not taken to show a null file.
  return view && FileEditor::documentOfView(view) == file;
}

// A compiled source the index has not read yet, opened in a project the
// server has indexed, is read by the server now.
void Editor::loadUnindexedModuleSource(FileEditor* file) {
  EditorIndex* index = EditorIndex::forEditor(this);
  if (!index || index->indexingState() != 2 || isFileIndexed(file) != 0) return;
  if (!FileEditor::isModuleSourcePath(file->fileName())) return;
  HVRef<HVObject> source = index->getQvSourceForFile(file->fileName(), false);
  if (!source) return;
  // An exception from the server is logged and dropped, because this runs at the start of editFile
  // and must not keep the file from being shown.
  try {
    source->perform("loadInBackground:", HVValue(false));
  } catch (const HVException& ex) {
    HVLog("Exception from projectServer: %@", ex.reason());
  }
}

// Looks for a place in order: a tear-off that shows the file already, a new tear-off if the user
// prefers those, then a pane of this window. onlyInEditorWindow skips the first two. Null means
// that there was no file or that it could not be viewed.
HVTextView* Editor::editFile(FileEditor* file, bool onlyInEditorWindow) {
  if (!file) return nullptr;
  loadUnindexedModuleSource(file);
  if (!onlyInEditorWindow) {
    for (auto it = tornOffWindows_.rbegin(); it != tornOffWindows_.rend(); ++it) {
      // In a tear-off the scroll view is the content view's first subview, as editFileInNewWindow
      // puts it there.
      auto* scroll = (*it)->contentView()->subviews().empty()
                         ? nullptr
                         : dynamic_cast<HVScrollView*>((*it)->contentView()->subviews().front().get());
      auto* view = scroll ? dynamic_cast<HVTextView*>(scroll->documentView()) : nullptr;
      if (showsFile(view, file)) {
        (*it)->makeKeyAndOrderFront(this);
        return view;
      }
    }
    if (isDefaultTrue("PreferTearOffWindows")) return editFileInNewWindow(file, true);
  }
  if (window_->isMiniaturized()) window_->deminiaturize(this);
  if (numScrollViews() == 0) {
    // No pane left: a new one; the window keeps its project controller.
    if (file->textObjects().empty() && !file->isEmpty() && !file->checkIfViewable()) return nullptr;
    HVTextView* view = nullptr;
    auto pane = makePane(HVRect{{0, 0}, {100, 200}}, file, &view);
    split_->addSubview(pane);
    split_->adjustSubviews();
    // After the pane is in the split view: updateFileName looks for views whose window is this
    // one, and a view needs its window to become first responder.
    addTextObjectToFile(view, file, true);
    split_->setNeedsDisplay(true);
    return view;
  }
  // The file goes where the window's current file is shown.
  HVTextView* current = firstTextObject();
  HVScrollView* pane = scrollViewAt(0);
  for (int i = 0; i < numScrollViews(); ++i)
    if (current && textViewAt(i) == current) pane = scrollViewAt(i);
  return editFileUsingViewLocationOf(file, pane, true);
}

// Replaces the whole pane with a new one instead of changing the old view's file. Both outcomes
// bring the file to the back of fileEditors_, the place of the current file.
HVTextView* Editor::editFileUsingViewLocationOf(FileEditor* file, HVScrollView* pane, bool makeKey) {
  if (!file || !pane) return nullptr;
  auto* old = dynamic_cast<HVTextView*>(pane->documentView());
  // Already shown here: a second view of it would lose the selection and scroll position, so the
  // existing one gets the focus.
  if (showsFile(old, file)) {
    window_->makeFirstResponder(old);
    pushToTop(file);
    return old;
  }
  // Tested before anything is taken apart, so a file that cannot be viewed leaves the old pane
  // standing. A file with views elsewhere has passed already.
  if (file->textObjects().empty() && !file->canonicalName().empty() && !file->isEmpty() && !file->checkIfViewable())
    return nullptr;
  HVTextView* view = nullptr;
  auto fresh = makePane(pane->frame(), file, &view);
  // The split view may hold the last reference to the pane, and the pane is still used while it is
  // being replaced.
  HVRef<HVScrollView> keep(pane);
  if (old) removeTextObject(old);
  // When a stub stands in for the pane, the split view knows the stub and not the pane, so the
  // exchange has to happen inside the stub.
  if (StubView* stub = split_->stubViewFor(pane))
    stub->replaceSubviewWith(pane, fresh);
  else
    split_->replaceSubview(pane, fresh);
  split_->adjustSubviews();
  addTextObjectToFile(view, file, makeKey);
  fresh->setNeedsDisplay(true);
  return view;
}

// A file held already is compared with the disk first, and the answer 1 gives up the opening. A
// file not held yet is created without that question.
HVTextView* Editor::openFileNamed(const std::string& path) {
  EditManager* em = editManager();
  if (!em) return nullptr;
  FileEditor* file = asFile(em->findEditorForFile(path));
  if (file) {
    if (file->compareToDisk("Edit anyway") == 1) return nullptr;
  } else {
    file = asFile(em->findOrCreateEditorForFile(path));
  }
  return file ? editFile(file) : nullptr;
}

// Opens a window holding a single pane and records it in tornOffWindows_. The file is not added to
// fileEditors_ here, so the window's list of files and its current file stay as they were.
HVTextView* Editor::editFileInNewWindow(FileEditor* file, bool bringToFront) {
  if (!file) return nullptr;
  HVRect content{{522, 395}, tearOffWindowSize()};
  HVRef<HVWindow> w = HVWindow::create(content, HVTitledWindowMask | HVClosableWindowMask |
                                                    HVMiniaturizableWindowMask | HVResizableWindowMask);
  // As delegate this object hears windowWillClose, which detaches the view and drops the window
  // from the list.
  w->setDelegate(this);
  w->setReleasedWhenClosed(false);
  w->setTitleWithRepresentedFilename(file->fileName());
  HVTextView* view = nullptr;
  auto pane = makePane(HVRect{{0, 0}, content.size}, file, &view);
  w->contentView()->setAutoresizesSubviews(true);
  w->contentView()->addSubview(pane);
  file->addTextObject(view, true);
  tornOffWindows_.push_back(w);
  // Sets the mark for a file modified before it was torn off; later changes come through
  // setDocEditedForFile.
  w->setDocumentEdited(file->docEdited());
  if (bringToFront) {
    w->makeKeyAndOrderFront(this);
    w->makeFirstResponder(view);
  } else {
    w->orderFront(this);
  }
  return view;
}

// Ties a placed view to its file and makes that file the window's latest by moving it to the back
// of the list. Callers must have put the view into its window first.
void Editor::addTextObjectToFile(HVTextView* view, FileEditor* file, bool makeKey) {
  // The list may hold the only reference (the placeholder file).
  HVRef<FileEditor> keep(file);
  // Read before the erase below, which would make the answer false. Short names depend on which
  // files are held and not on their order, so a mere move needs no new ones.
  bool held = hasEditedFile(file);
  std::erase_if(fileEditors_, [&](const auto& f) { return f.get() == file; });
  fileEditors_.push_back(HVRef<FileEditor>(file));
  if (!held) recomputeShortNames();
  file->addTextObject(view, makeKey);
  if (makeKey && window_) window_->makeFirstResponder(view);
  updateFileName();
  // The tools follow the file now shown (the open-files list reorders).
  if (projectEditor_) projectEditor_->selectedFileChanged(file);
}

void Editor::removeTextObject(HVTextView* view) {
  if (FileEditor* f = FileEditor::documentOfView(view)) f->removeTextObject(view);
}

// Detaches the pane's view, takes the pane or its stub out, and gives the focus to a neighbour.
// The file itself stays in fileEditors_.
void Editor::closeView(HVScrollView* pane) {
  int i = indexOfScrollView(pane);
  if (i < 0) return;
  // The index is meant for after the removal. Closing pane 2 of three gives 1, the one above;
  // closing pane 0 of three gives 1, which is then the last. With a single pane it is -1 and no
  // view gets the focus.
  int next = i > 0 ? i - 1 : numScrollViews() - 2;
  HVRef<HVScrollView> keep(pane);
  if (auto* v = dynamic_cast<HVTextView*>(pane->documentView())) removeTextObject(v);
  if (StubView* stub = split_->stubViewFor(pane))
    stub->removeFromSuperview();
  else
    pane->removeFromSuperview();
  split_->adjustSubviews();
  if (HVTextView* v = next >= 0 ? textViewAt(next) : nullptr) window_->makeFirstResponder(v);
  split_->setNeedsDisplay(true);
  updateFileName();
}

void Editor::closeViewBelow(HVObject* divider) {
  // Divider i + 1 lies above pane i, because the browser comes before the first divider.
  // updateDividers relies on the same pairing.
  for (int i = 0; i < numScrollViews(); ++i)
    if (split_->dividerAt(i + 1) == divider) {
      closeView(scrollViewAt(i));
      return;
    }
}

// Adds a second view of the same file after the pane, with the same selection, and leaves the
// focus in the original view. Returns null when the view is in no pane here or the pane is under
// 30 high.
HVTextView* Editor::splitTextIntoTwo(HVTextView* view) {
  HVScrollView* pane = nullptr;
  for (int i = 0; i < numScrollViews(); ++i)
    if (textViewAt(i) == view) pane = scrollViewAt(i);
  FileEditor* file = FileEditor::documentOfView(view);
  if (!pane || !file) return nullptr;
  if (pane->frame().size.height < 30.0) {
    if (auto* code = dynamic_cast<CodeEditText*>(view))
      code->beep("View is too small to split.");
    else
      HVBeep();
    return nullptr;
  }
  HVRect f = pane->frame();
  HVTextView* fresh = nullptr;
  auto newPane = makePane(HVRect{f.origin, {f.size.width, f.size.height / 2}}, file, &fresh);
  // The new pane is placed relative to what the split view really holds, which is the stub when
  // there is one.
  HVView* stub = split_->stubViewFor(pane);
  split_->addSubview(newPane, true, stub ? stub : pane);
  split_->adjustSubviews();
  addTextObjectToFile(fresh, file, false);
  fresh->setSelectedRange(view->selectedRange());
  window_->makeFirstResponder(view);
  split_->setNeedsDisplay(true);
  return fresh;
}

// Like splitTextIntoTwo, but for another file, which may go before or after the view's pane. The
// focus is left alone, so the dividers are updated by hand at the end.
HVTextView* Editor::splitTextWithFile(HVTextView* view, FileEditor* file, bool after) {
  HVScrollView* pane = nullptr;
  for (int i = 0; i < numScrollViews(); ++i)
    if (textViewAt(i) == view) pane = scrollViewAt(i);
  if (!pane || !file) return nullptr;
  if (pane->frame().size.height < 30.0) {
    if (auto* code = dynamic_cast<CodeEditText*>(view))
      code->beep("View is too small to split.");
    else
      HVBeep();
    return nullptr;
  }
  HVRect f = pane->frame();
  // The divider takes its share first: a pane 200 high with a divider of 8 leaves (200 - 8) / 2 =
  // 96 for the new pane.
  double half = (f.size.height - split_->dividerThickness()) / 2;
  HVTextView* fresh = nullptr;
  auto newPane = makePane(HVRect{f.origin, {f.size.width, half}}, file, &fresh);
  HVView* stub = split_->stubViewFor(pane);
  split_->addSubview(newPane, after, stub ? stub : pane);
  split_->adjustSubviews();
  addTextObjectToFile(fresh, file, false);
  updateDividers();
  split_->setNeedsDisplay(true);
  return fresh;
}

// Goes straight to the file without the comparison with the disk that openFileNamed makes.
HVTextView* Editor::editFileNamed(const std::string& path) {
  EditManager* em = editManager();
  auto* file = em ? asFile(em->findOrCreateEditorForFile(path)) : nullptr;
  return file ? editFile(file) : nullptr;
}

// Holds the file without giving it a view. It goes to the back of the list, but firstFile passes
// over files that have no view, so the file shown as current does not change.
void Editor::loadFile(FileEditor* file) {
  if (!file) return;
  if (!hasEditedFile(file)) fileEditors_.push_back(HVRef<FileEditor>(file));
  recomputeShortNames();
  pushToTop(file);
}

void Editor::loadFileNamed(const std::string& path) {
  EditManager* em = editManager();
  loadFile(em ? asFile(em->findOrCreateEditorForFile(path)) : nullptr);
}

HVTextView* Editor::takeTextOver(HVTextView* view) {
  // Checked before the loop below, which would otherwise find no pane to spare and remove them
  // all.
  bool mine = false;
  for (int i = 0; i < numScrollViews(); ++i) mine = mine || textViewAt(i) == view;
  if (!view || !mine) return nullptr;
  // From the last pane down, since taking one out moves the indexes of those after it.
  for (int i = numScrollViews() - 1; i >= 0; --i) {
    HVScrollView* pane = scrollViewAt(i);
    if (textViewAt(i) == view) continue;
    HVRef<HVScrollView> keep(pane);
    if (auto* v = dynamic_cast<HVTextView*>(pane->documentView())) removeTextObject(v);
    if (StubView* stub = split_->stubViewFor(pane))
      stub->removeFromSuperview();
    else
      pane->removeFromSuperview();
  }
  split_->adjustSubviews();
  updateDividers();
  if (window_) window_->makeFirstResponder(view);
  split_->setNeedsDisplay(true);
  return view;
}

void Editor::takeOver(HVObject*) { takeTextOver(firstTextObject()); }

void Editor::splitIntoTwo(HVObject*) { splitTextIntoTwo(firstTextObject()); }

void Editor::updateDividers() {
  if (!split_) return;
  for (int i = 0; i < numScrollViews(); ++i)
    if (auto* d = dynamic_cast<EditDivider*>(split_->dividerAt(i + 1))) {
      FileEditor* f = FileEditor::documentOfView(textViewAt(i));
      // The placeholder is passed as null, so its divider names no file. The highlight marks the
      // pane whose view has the focus.
      d->setFileEditor(f && !f->isEmpty() ? f : nullptr);
      d->highlight(window_ && window_->firstResponder() == textViewAt(i));
    }
}

// The top is the back of the list. A file that is not held is ignored, and no view is created or
// moved.
void Editor::pushToTop(FileEditor* file) {
  auto it = std::find_if(fileEditors_.begin(), fileEditors_.end(), [&](const auto& f) { return f.get() == file; });
  if (it == fileEditors_.end()) return;
  // A reference of its own, because erase drops the list's, which may be the last.
  HVRef<FileEditor> keep = *it;
  fileEditors_.erase(it);
  fileEditors_.push_back(keep);
  if (projectEditor_) projectEditor_->selectedFileChanged(file, true);
  if (EditManager* em = editManager()) em->pushEditorToTop(this);
  updateFileName();
}

void Editor::makeKeyAndOrderFront() {
  if (window_) window_->makeKeyAndOrderFront(this);
}

// --- Files held -----------------------------------------------------------------------------

FileEditor* Editor::firstFile(bool allowTearOffs) const {
  // From the latest used file backwards, the first with a view in this window or, if allowed, in
  // one of its tear-offs. Files held without a view are passed over.
  for (auto it = fileEditors_.rbegin(); it != fileEditors_.rend(); ++it)
    for (HVTextView* v : (*it)->textObjects())
      if (v->window() == window_.get() ||
          (allowTearOffs && std::any_of(tornOffWindows_.begin(), tornOffWindows_.end(),
                                        [&](const auto& w) { return w.get() == v->window(); })))
        return it->get();
  return nullptr;
}

bool Editor::showsHere(FileEditor* file) const {
  for (HVTextView* v : file->textObjects())
    if (v->window() == window_.get()) return true;
  return false;
}

std::vector<FileEditor*> Editor::visibleFiles() const {
  std::vector<FileEditor*> out;
  // A run from the back and not a filter: the walk ends at the first file not shown in this
  // window. With a, b, c in the list and a and c shown, the result is c alone.
  for (auto it = fileEditors_.rbegin(); it != fileEditors_.rend() && showsHere(it->get()); ++it) out.push_back(it->get());
  return out;
}

FileEditor* Editor::firstNonVisibleFile() const {
  for (auto it = fileEditors_.rbegin(); it != fileEditors_.rend(); ++it)
    if (!showsHere(it->get())) return it->get();
  return nullptr;
}

// Gives the first subview of the content view. For a tear-off that is the scroll view around the
// text, not the text view.
HVView* Editor::textObjectForWindow(HVWindow* window) {
  HVView* content = window ? window->contentView() : nullptr;
  return content && !content->subviews().empty() ? content->subviews().front().get() : nullptr;
}

HVTextView* Editor::firstTextObject() const {
  FileEditor* f = firstFile();
  if (!f) return nullptr;
  auto views = f->textObjects();
  for (HVTextView* v : views)
    if (v->window() == window_.get()) return v;
  return nullptr;
}

bool Editor::hasEditedFile(FileEditor* file) const {
  return std::any_of(fileEditors_.begin(), fileEditors_.end(), [&](const auto& f) { return f.get() == file; });
}

// Two passes from the latest file back: first one that is not on show here and is not the
// placeholder, then any other file at all. Null means that the given file is the only one held.
FileEditor* Editor::nextFileSans(FileEditor* file) const {
  auto visibleHere = [&](FileEditor* f) {
    for (HVTextView* v : f->textObjects())
      if (v->window() == window_.get()) return true;
    return false;
  };
  for (auto it = fileEditors_.rbegin(); it != fileEditors_.rend(); ++it)
    if (it->get() != file && !visibleHere(it->get()) && !(*it)->isEmpty()) return it->get();
  for (auto it = fileEditors_.rbegin(); it != fileEditors_.rend(); ++it)
    if (it->get() != file) return it->get();
  return nullptr;
}

// Lets go of a file completely: its panes get a successor, its tear-offs close, and the list,
// short names and project editor follow. False when the object is no file or is not held here.
bool Editor::removeFileEditor(HVObject* object) {
  FileEditor* file = asFile(object);
  if (!file || !hasEditedFile(file)) return false;
  // The list may hold the last reference, and the file is still handed to the project editor after
  // it has been erased.
  HVRef<FileEditor> keep(file);
  FileEditor* next = nextFileSans(file);
  if (!next) {
    // Nothing else to show: the placeholder takes the panes.
    HVRef<FileEditor> empty = FileEditor::newEmptyFile();
    // Put at the front as the oldest entry; showing it in a pane moves it to the back.
    fileEditors_.insert(fileEditors_.begin(), empty);
    next = empty.get();
  }
  // Panes are exchanged one for one, so the indexes hold during the loop. The makeKey argument is
  // false, so the new views do not ask for the focus.
  for (int i = numScrollViews() - 1; i >= 0; --i)
    if (showsFile(textViewAt(i), file)) editFileUsingViewLocationOf(next, scrollViewAt(i), false);
  // Taken after the panes were exchanged, so this window's views are gone from it. It is a copy
  // because removeTextObject changes the file's own list.
  auto views = file->textObjects();
  for (auto it = views.rbegin(); it != views.rend(); ++it) {
    HVWindow* w = (*it)->window();
    auto torn = std::find_if(tornOffWindows_.begin(), tornOffWindows_.end(), [&](const auto& t) { return t.get() == w; });
    if (torn != tornOffWindows_.end()) {
      // The window leaves the list and loses its delegate before it closes, so windowWillClose
      // does not do the same work a second time.
      HVRef<HVWindow> keepWindow = *torn;
      tornOffWindows_.erase(torn);
      file->removeTextObject(*it);
      keepWindow->setDelegate(nullptr);
      keepWindow->close();
    }
  }
  std::erase_if(fileEditors_, [&](const auto& f) { return f.get() == file; });
  recomputeShortNames();
  if (projectEditor_) projectEditor_->didRemoveFileEditor(file);
  updateFileName();
  return true;
}

void Editor::reassociateFileEditor(HVObject*) {
  recomputeShortNames();
  updateFileName();
}

// Renames in the project first and then on disk, and takes the project's change back if the disk
// refuses. The tests come before any change, so a refused rename leaves both as they were.
bool Editor::renameFile(const std::string& oldName, const std::string& newName) {
  if (!projectEditor_) return false;
  BWProject* project = projectEditor_->activeProject();
  // The file's place on disk: its language folder when it is localizable.
  std::string oldPath = BWProjectFiles::pathForFile(*project, oldName);
  std::string dir = HVPathByDeletingLastComponent(oldPath);
  std::string newPath = HVPathByAppendingComponent(dir, newName);
  auto& fm = HVFileManager::defaultManager();
  if (fm.fileExistsAtPath(newPath)) {
    BWRunAlertPanel(nullptr, "File '%@' already exists.", "OK", nullptr, nullptr, newName);
    return false;
  }
  // An open file goes through its FileEditor, which must learn its new name; unsaved changes are
  // turned down before anything moves.
  EditManager* em = editManager();
  FileEditor* open = em ? asFile(em->findEditorForFile(oldPath)) : nullptr;
  if (open && open->docEdited()) {
    BWRunAlertPanel(nullptr, "Cannot rename modified files, please save it first.", "OK", nullptr, nullptr);
    return false;
  }
  if (!projectEditor_->renameFile(oldName, newName)) return false;
  bool moved = false;
  // A closed file that is missing on disk counts as moved, so a project entry without a file
  // behind it can still be renamed.
  if (open) {
    moved = open->renameTo(newName, true);
  } else {
    // Not open: the file on disk moves by itself.
    moved = !fm.fileExistsAtPath(oldPath) || fm.movePath(oldPath, newPath);
  }
  if (!moved) {
    projectEditor_->renameFile(newName, oldName);
    BWRunAlertPanel("Rename", "Could not rename %@ to %@.", "OK", nullptr, nullptr, oldPath, newName);
    return false;
  }
  // Glassan hears of it with the new name's key.
  if (BWProject* active = projectEditor_->activeProject())
    BWGlassanLink::shared().brimworkDidRenameFile(oldName, active->projectDir(), newName,
                                                  active->keyForFile(newName).value_or(""));
  // Posted once project and disk agree: the old path is the object, the new one is in the
  // dictionary.
  HVNotificationCenter::defaultCenter()->post(BWFileRenamedNotification, HVValue(oldPath),
                                              HVDictionary{{"NewFilePath", HVValue(newPath)}});
  revert();
  return true;
}

void Editor::recomputeShortNames() {
  std::vector<HVRef<HVObject>> items;
  // The placeholder is left out, so it gets no short name and cannot be reached by quickSwitch.
  for (const auto& f : fileEditors_)
    if (!f->isEmpty()) items.emplace_back(f.get());
  shortNamer_->recomputeShortNames(items);
}

// --- Status and titles ------------------------------------------------------------------------

void Editor::setStatus(const std::string& text) {
  if (statusField_) statusField_->setStringValue(text);
}

void Editor::showMessage(const std::string& text) {
  // The message goes to the current code view, or to the status field when there is none.
  // messageText makes the same choice, so it reads back what was shown here.
  if (auto* code = dynamic_cast<CodeEditText*>(firstTextObject()))
    code->showMessage(text);
  else
    setStatus(text);
}

void Editor::clearMessage() {
  if (auto* code = dynamic_cast<CodeEditText*>(firstTextObject())) code->clearMessageNow();
}

std::string Editor::messageText() const {
  if (auto* code = dynamic_cast<CodeEditText*>(firstTextObject())) return code->messageText();
  return statusField_ ? statusField_->stringValue() : "";
}

// Brings what names the current file into line: the text, the file well, the dividers and the
// browser's selection. The early return covers calls made before the bottom strip is built.
void Editor::updateFileName() {
  if (!fileNameText_) return;
  FileEditor* f = firstFile();
  // The short name is used once more than two files are held. Up to two, the last path component
  // does, since one of the two can be the placeholder that buildWindow puts in.
  std::string name = f && !f->isEmpty() ? shortNamer_->shortNameForFile(f) : "";
  // One file is told apart by its name alone.
  if (fileEditors_.size() <= 2 && f) name = HVLastPathComponent(f->fileName());
  fileNameText_->setStringValue(name);
  if (fileWell_) fileWell_->setFile(f && !f->isEmpty() ? f : nullptr);
  updateDividers();
  if (browser_ && f) browser_->selectFile(f);
}

void Editor::updateDocEdited() {
  if (projectEditor_) projectEditor_->updateDocEdited();
}

// Refills the browser from the active project and writes its file count into the status field,
// replacing the text that was there.
void Editor::revert() {
  if (!projectEditor_ || !browser_) return;
  BWProject* p = projectEditor_->activeProject();
  if (!p) return;
  browser_->revert(nullptr);
  setStatus(HVFormat("%@ files in %@", std::to_string(projectEditor_->filesInProject().size()), p->projectName()));
}

// --- Project notifications ------------------------------------------------------------------

BWProject* Editor::projectOnStack(HVNotification* n) const {
  // Returns the notification's project when it is one of those open in this window, compared by
  // pointer. Null tells the handlers that the notification concerns another window.
  if (!n || !projectEditor_ || !n->object().isObject()) return nullptr;
  auto* p = dynamic_cast<BWProject*>(n->object().object().get());
  for (int i = 0; i < projectEditor_->projectCount(); ++i)
    if (projectEditor_->projectAt(i) == p) return p;
  return nullptr;
}

void Editor::projectWasModified(HVNotification* n) {
  BWProject* p = projectOnStack(n);
  if (!p) return;
  // The mark is set before an automatic save, so that a finished save can clear it through
  // projectWasSaved.
  window_->setDocumentEdited(true);
  revert();
  if (isDefaultTrue("AutoSaveProjects")) BWProjectFiles::saveProjectFiles(*p, this, false);
}

void Editor::projectWasSaved(HVNotification* n) {
  BWProject* project = projectOnStack(n);
  if (!project) return;
  // A change made while the copy was written keeps the mark.
  if (!projectEditor_->touchedProjectList()) window_->setDocumentEdited(false);
  // A connected index server reads the project's file again.
  HVObject* server = BWIndexServer().getQvServer ? BWIndexServer().getQvServer(false) : nullptr;
  if (!server) return;
  // The project is on disk by now, so trouble with the server is logged and does not count against
  // the save.
  try {
    HVValue qvProject = server->perform("openProject:", HVValue(project->projectDir()));
    if (qvProject.isObject() && qvProject.object()) qvProject.object()->perform("projectFileHasChanged");
  } catch (const HVException& e) {
    HVLog("Exception from projectServer: %@", e.reason());
  }
}

void Editor::projectSaveFailed(HVNotification* n) {
  if (projectOnStack(n)) window_->setDocumentEdited(true);
}

// Puts the modified mark wherever the file is on show: tear-off windows, the dividers above its
// panes and the file well.
void Editor::setDocEditedForFile(bool edited, FileEditor* file) {
  for (const auto& w : tornOffWindows_) {
    auto* scroll = w->contentView()->subviews().empty()
                       ? nullptr
                       : dynamic_cast<HVScrollView*>(w->contentView()->subviews().front().get());
    if (showsFile(scroll ? dynamic_cast<HVTextView*>(scroll->documentView()) : nullptr, file))
      w->setDocumentEdited(edited);
  }
  for (int i = 0; i < numScrollViews(); ++i)
    if (auto* d = dynamic_cast<EditDivider*>(split_->dividerAt(i + 1)); d && d->fileEditor() == file)
      d->setDocumentEdited(edited);
  if (fileWell_) fileWell_->revert();
}

void Editor::fileEditedStateChanged(HVNotification* n) {
  if (!n) return;
  // These notifications carry a path as their object. An empty name is refused, or it would match
  // files that have no name yet.
  std::string name = n->object().isString() ? n->object().stringValue() : "";
  for (const auto& f : fileEditors_)
    if (!name.empty() && f->fileName() == name) setDocEditedForFile(f->docEdited(), f.get());
}

void Editor::fileWasSaved(HVNotification* n) {
  std::string name = n && n->object().isString() ? n->object().stringValue() : "";
  for (const auto& f : fileEditors_)
    if (!name.empty() && f->fileName() == name) fileEditorWasSaved(f.get());
}

void Editor::fileEditorWasSaved(FileEditor* file) {
  if (file && hasEditedFile(file)) tellIndexContentsChanged(file);
}

void Editor::fileDidRevert(HVObject* file) {
  if (auto* f = asFile(file)) tellIndexContentsChanged(f);
}

void Editor::tellIndexContentsChanged(FileEditor* file) {
  EditorIndex* index = EditorIndex::forEditor(this);
  HVRef<HVObject> source = index ? index->getQvSourceForFile(file->fileName(), false) : nullptr;
  if (!source) return;
  // The server reads the file again from disk, as it was saved.
  auto time = static_cast<long long>(FileEditor::modifyTimeForFile(file->fileName()));
  try {
    // The first argument is an empty value in place of the text, the second the file's time on
    // disk, and the third the user's UpdateOnSave setting as the reload flag.
    source->perform("fileContentsChangedTo:withModificationTime:reload:",
                    HVValue::makeArray({HVValue(), HVValue(time), HVValue(isDefaultTrue("UpdateOnSave"))}));
  } catch (const HVException& e) {
    HVLog("Exception from projectServer: %@", e.reason());
  }
}

void Editor::saveAllModifiedQuery(HVObject*) {
  if (anyModified() && BWDocuments().runSaveModified) BWDocuments().runSaveModified(this, this, "", false);
}

void Editor::promptForAndInsertFileIn(HVTextView* view) {
  FileEditor* file = FileEditor::documentOfView(view);
  auto* text = dynamic_cast<GenericText*>(view);
  if (!text) return;
  // Held weakly because the view can go away while the prompt is up; the answer then finds null
  // and returns false.
  HVWeak<HVObject> target(view);
  prompt("Insert File:", file ? file->fileName() : "", "Insert File", [target](const std::string& path) {
    auto* t = dynamic_cast<GenericText*>(target.get());
    if (!t || path.empty()) return false;
    t->insertFileWithName(path);
    return true;
  });
}

void Editor::saveAllModified(HVObject*) {
  int saved = 0;
  // Works on a copy, so a change to the list during a save cannot upset the walk. Failed saves are
  // left out of the count.
  auto files = fileEditors_;
  for (auto it = files.rbegin(); it != files.rend(); ++it)
    if ((*it)->docEdited() && (*it)->attemptToSave()) ++saved;
  showMessage(HVFormat("Number of files saved: %@", std::to_string(saved)));
}

// --- Tools -------------------------------------------------------------------------------------

bool Editor::toolBarShown() const { return toolBar_ && toolBar_->superview() == window_->contentView(); }

// Puts the tool bar in or takes it out and gives the split view the room that is left. The new
// state is stored as a default, which buildWindow reads for the next window.
void Editor::toggleToolBar(HVObject*) {
  HVView* content = window_->contentView();
  HVRect b = content->bounds();
  double th = toolBar_->frame().size.height;
  if (!toolBarShown()) {
    // Computed from the present bounds, as the bar does not follow resizing while it is out of the
    // window.
    toolBar_->setFrame(HVRect{{b.origin.x, b.origin.y + b.size.height - th}, {b.size.width, th}});
    content->addSubview(toolBar_);
    // In a content view 580 high with a bar of 40 the split view gets 580 - 40 - 34 = 506; without
    // the bar it gets 546.
    split_->setFrame(HVRect{{b.origin.x, kBottomStrip}, {b.size.width, b.size.height - th - kBottomStrip}});
    if (numScrollViews() <= 1) split_->setDividerClass(&EditDivider::staticClass());
  } else {
    toolBar_->removeFromSuperview();
    split_->setFrame(HVRect{{b.origin.x, kBottomStrip}, {b.size.width, b.size.height - kBottomStrip}});
    if (numScrollViews() <= 1) split_->setDividerClass(&FullEditDivider::staticClass());
  }
  split_->adjustSubviews();
  updateDividers();
  window_->display();
  // The menu title changes on the next pass, by which time the window may be gone, hence the weak
  // reference.
  HVWeak<Editor> weak(this);
  HVRunLoop::mainRunLoop()->perform([weak] {
    if (Editor* e = weak.get()) e->toggleToolBarMenu(nullptr);
  });
  putDefaultBoolValue("ShowToolBar", toolBarShown());
}

void Editor::toggleToolBarMenu(HVObject*) {
  HVApplication* app = HVApplication::sharedApplicationIfAny();
  HVMenu* main = app ? app->mainMenu() : nullptr;
  // Tag 100 is looked up twice, first for the item in the main menu and then for the one in its
  // submenu. A missing link leaves the title alone, but the default is still written.
  HVMenuItem* holder = main ? main->itemWithTag(100) : nullptr;
  HVMenu* sub = holder ? holder->submenu() : nullptr;
  if (HVMenuItem* item = sub ? sub->itemWithTag(100) : nullptr) {
    item->setTitle(BWLocalized(toolBarShown() ? "Hide Tool Bar" : "Show Tool Bar"));
    sub->sizeToFit();
  }
  putDefaultBoolValue("ShowToolBar", toolBarShown());
}

void Editor::windowDidBecomeKey(HVWindow* w) {
  // The menu item is shared by the project windows while the tool bar is a matter of each, so the
  // title is set again when another window becomes key.
  if (w == window_.get()) toggleToolBarMenu(nullptr);
}

void Editor::setButtons(HVView* placeholder) {
  if (!placeholder) return;
  HVRef<HVBundle> bundle = HVBundle::bundleForClass(Editor::staticClass());
  std::string path = bundle ? bundle->pathForResource("Brimwork", "toolbar") : "";
  // Filled before it replaces anything, so a failure leaves toolBar_ as it was.
  auto bar = HVMake<HVToolBar>(placeholder->frame());
  // A file that cannot be read leaves the placeholder: a window without buttons.
  if (path.empty() || !bar->initWithContentsOfFile(path)) {
    HVLogLine(HVFormat("Could not read the tool bar %@", path.empty() ? std::string("Brimwork.toolbar") : path));
    return;
  }
  bar->setDelegate(this);
  bar->setAutoresizingMask(placeholder->autoresizingMask());
  bar->validateItems();
  // When called from buildWindow the placeholder is in no view yet, and the new bar is then
  // reached through toolBar_ alone.
  if (HVView* super = placeholder->superview()) super->replaceSubview(placeholder, bar);
  toolBar_ = bar;
}

bool Editor::validateToolBarButton(HVButton* button) {
  auto* bar = button ? dynamic_cast<HVToolBar*>(button->superview()) : nullptr;
  // A button is valid when it sits directly in a tool bar and has an image name, since
  // toolBarAction uses that name to find the tool.
  return bar && !bar->imageNameOfItem(button).empty();
}

void Editor::toolBarAction(HVObject* sender) {
  auto* button = dynamic_cast<HVButton*>(sender);
  auto* bar = button ? dynamic_cast<HVToolBar*>(button->superview()) : nullptr;
  std::string name = bar ? bar->imageNameOfItem(button) : "";
  if (!name.empty() && projectEditor_) projectEditor_->showToolByName(name);
}

void Editor::windowDidMove(HVWindow* w) {
  // Tear-offs share this delegate; saving their frames too would overwrite the project window's
  // place.
  if (w == window_.get()) w->saveFrameUsingName("EditorWindow");
}

void Editor::windowDidMiniaturize(HVWindow* w) {
  if (w != window_.get()) return;
  // The tear-offs go with the project window and come back with it.
  hiddenWindows_.clear();
  // Only visible tear-offs are noted, so one that was miniaturized by itself is not brought up
  // later.
  for (const auto& t : tornOffWindows_)
    if (t->isVisible()) {
      t->orderOut(this);
      hiddenWindows_.push_back(t);
    }
}

void Editor::windowDidDeminiaturize(HVWindow* w) {
  if (w != window_.get()) return;
  // Moved out and cleared first, so the list is empty again whatever the ordering below sets off.
  auto hidden = std::move(hiddenWindows_);
  hiddenWindows_.clear();
  // A tear-off that has left tornOffWindows_ in the meantime is skipped. The project window is
  // ordered last and so ends up in front of them.
  for (auto it = hidden.rbegin(); it != hidden.rend(); ++it)
    if (std::find(tornOffWindows_.begin(), tornOffWindows_.end(), *it) != tornOffWindows_.end()) (*it)->orderFront(this);
  window_->orderFront(this);
}

void Editor::windowDidResize(HVWindow* w) {
  if (w != window_.get() || !projectPane_) return;
  w->saveFrameUsingName("EditorWindow");
  // One key for the height of the project pane, the one read when a window is made.
  HVView* pane = split_->stubViewFor(projectPane_.get());
  double h = (pane ? pane->frame() : projectPane_->frame()).size.height;
  // Stored as a whole number: 158.7 becomes 158. projectPaneHeight reads it for the next window.
  putDefaultValue("ProjectBrowserHeight", std::to_string(static_cast<int>(h)));
}


void Editor::showTool(HVObject* sender) {
  if (projectEditor_) projectEditor_->showTool(sender);
}

void Editor::saveProject(HVObject*) {
  if (projectEditor_) projectEditor_->saveActiveProject(nullptr);
}

// --- Closing -------------------------------------------------------------------------------------

bool Editor::projectShouldClose() {
  // Asks about the project first and the files second; any refusal keeps the window open. The
  // plain closing question appears only for an unmodified project and when the user has asked for
  // it.
  if (window_->isDocumentEdited()) {
    int answer = BWRunAlertPanel(nullptr, "The project is modified.", "Save", "Close anyway", "Cancel");
    if (answer == HVAlertOtherReturn) return false;
    // A save that failed keeps the window, and the project, open.
    if (answer == HVAlertDefaultReturn && !(projectEditor_ && projectEditor_->saveProjects())) return false;
  } else if (isDefaultTrue("alwaysPromptWhenQuitting")) {
    if (BWRunAlertPanel(nullptr, "Close window?", "Yes", "Cancel", nullptr) != HVAlertDefaultReturn) return false;
  }
  if (anyModified() && BWDocuments().runSaveModified) {
    // The results 0 and -2 keep the window open, and any other lets it close. Without an installed
    // panel this question is left out.
    int result = BWDocuments().runSaveModified(this, this, "close", true);
    if (result == 0 || result == -2) return false;
  }
  return true;
}

bool Editor::windowShouldClose(HVWindow* sender) {
  // A tear-off may close without questions; windowWillClose then detaches its view.
  if (sender != window_.get()) return true;
  if (!projectShouldClose()) return false;
  // Stays alive until this event is over.
  HVRef<Editor> keep(this);
  // The empty block exists for what it captures: closeProject takes the editor off the
  // controller's list, and this reference lasts until the next pass.
  HVRunLoop::mainRunLoop()->perform([keep] {});
  BWProject* root = projectEditor_ ? projectEditor_->rootProject() : nullptr;
  // Holds the root project through closeProject, so that the did-close notification can still
  // carry it.
  HVRef<HVObject> rootRef(root);
  auto center = HVNotificationCenter::defaultCenter();
  center->post(BWProjectWillCloseNotification, HVValue(rootRef));
  closeProject();
  center->post(BWProjectDidCloseNotification, HVValue(rootRef));
  return true;
}

void Editor::closeProject() {
  // Tells the destructor that the window is closing already and needs no second close().
  closing_ = true;
  // A copy, because performClose leads to windowWillClose, which erases from tornOffWindows_
  // during the walk.
  auto torn = tornOffWindows_;
  for (auto it = torn.rbegin(); it != torn.rend(); ++it) (*it)->performClose(this);
  if (toolBar_) toolBar_->setDelegate(nullptr);
  EditManager* em = editManager();
  // Counted while this editor is still in the list, so a size of 1 means it is the last one, and
  // the tool windows go with it.
  bool last = !em || em->editorList().size() <= 1;
  if (last) ProjectTool::closeAllWindows();
  // Must stay the final step: the controller may hold the last reference, and no member is touched
  // afterwards.
  if (em) em->removeEditor(this);
}

void Editor::windowWillClose(HVWindow* w) {
  // Works for tear-offs alone; the project window is not in this list and returns at once.
  auto it = std::find_if(tornOffWindows_.begin(), tornOffWindows_.end(), [&](const auto& t) { return t.get() == w; });
  if (it == tornOffWindows_.end()) return;
  // Erasing drops the list's reference while the window is still in the middle of closing.
  HVRef<HVWindow> keep = *it;
  auto* scroll = w->contentView()->subviews().empty()
                     ? nullptr
                     : dynamic_cast<HVScrollView*>(w->contentView()->subviews().front().get());
  if (auto* v = scroll ? dynamic_cast<HVTextView*>(scroll->documentView()) : nullptr) removeTextObject(v);
  tornOffWindows_.erase(it);
}

bool Editor::applicationShouldTerminate(HVObject* sender) {
  return projectEditor_ ? projectEditor_->applicationShouldTerminate(sender) : true;
}

// --- Modified files ------------------------------------------------------------------------------

std::vector<HVRef<HVObject>> Editor::modifiedFilesIncludingNewFiles(bool includeNew) {
  std::vector<HVRef<HVObject>> out;
  // Latest used first. The results are references, so the files stay alive even if a save panel
  // outlasts their place in this list.
  for (auto it = fileEditors_.rbegin(); it != fileEditors_.rend(); ++it)
    if ((*it)->docEdited() && (includeNew || !(*it)->isNewFile())) out.emplace_back(it->get());
  return out;
}

bool Editor::attemptToSaveFile(HVObject* file) {
  FileEditor* f = asFile(file);
  return f && f->attemptToSave();
}

void Editor::showFile(HVObject* file) {
  if (FileEditor* f = asFile(file)) editFile(f);
}

bool Editor::anyModified() {
  return std::any_of(fileEditors_.begin(), fileEditors_.end(), [](const auto& f) { return f->docEdited(); });
}

std::string Editor::shortNameForFile(HVObject* file) { return shortNamer_->shortNameForFile(file); }
HVObject* Editor::fileForShortName(const std::string& name) { return shortNamer_->fileForShortName(name); }

// --- The prompt -------------------------------------------------------------------------------------

bool Editor::prompt(const std::string& title, const std::string& initial, const std::string& windowTitle,
                    std::function<bool(const std::string&)> answer) {
  // Runs the controller's prompt window modally and returns true only when the answer function has
  // accepted a text. One window serves the editors of that controller, so a running modal session
  // is met with a beep and false.
  HVApplication* app = HVApplication::sharedApplicationIfAny();
  EditManager* em = editManager();
  if (!app || !em || app->modalSessionCount() > 0) {
    HVBeep();
    return false;
  }
  HVTextField* text = em->promptText();
  HVWindow* w = text ? text->window() : nullptr;
  if (!w) return false;
  if (HVTextField* t = em->promptTitle()) t->setStringValue(BWLocalized(title));
  text->setStringValue(initial);
  w->setTitle(BWLocalized(windowTitle));
  if (HVMatrix* buttons = em->promptButtons()) {
    // Cell 0 cancels and cell 1 accepts. Both are aimed at this editor on each call, because
    // another editor may have used the panel last.
    const auto& cells = buttons->cells();
    if (cells.size() >= 2) {
      cells[0]->setTarget(this);
      cells[0]->setAction(HVSelector("cancelPrompt:"));
      cells[1]->setTarget(this);
      cells[1]->setAction(HVSelector("prompted:"));
    }
  }
  // Set before the modal loop starts, since prompted reads it from inside that loop.
  promptAnswer_ = std::move(answer);
  promptAnswered_ = false;
  text->selectText(nullptr);
  app->runModalForWindow(w);
  w->orderOut(nullptr);
  // Drops the function with whatever it captured, so nothing can call it once the caller's objects
  // may be gone.
  promptAnswer_ = nullptr;
  return promptAnswered_;
}

void Editor::prompted(HVObject*) {
  EditManager* em = editManager();
  HVTextField* text = em ? em->promptText() : nullptr;
  if (!text || !promptAnswer_) return;
  // A refused text leaves the panel up with its contents selected for retyping; the modal loop
  // ends on acceptance or cancel.
  if (promptAnswer_(text->stringValue())) {
    promptAnswered_ = true;
    if (HVApplication* app = HVApplication::sharedApplicationIfAny()) app->stopModal();
  } else {
    text->selectText(nullptr);
  }
}

void Editor::cancelPrompt(HVObject*) {
  // promptAnswered_ is left false, so prompt reports that nothing was accepted.
  if (HVApplication* app = HVApplication::sharedApplicationIfAny()) app->abortModal();
}

void Editor::showManPagePrompt(const std::string& initial) {
  // Returns true even when no page is found: showManPage reports that itself, and the panel closes
  // either way.
  prompt("Show man page for:", initial, "Show man page", [this](const std::string& name) {
    showManPage(name);
    return true;
  });
}

// --- Code view host ---------------------------------------------------------------------------------

void Editor::showLineNumberRange(const std::string& range, bool makeWindowKey) {
  if (EditManager* em = editManager()) em->showLineNumberRange(range, makeWindowKey);
}

bool Editor::autoUpdateLineRange() {
  EditManager* em = editManager();
  return em && em->autoUpdateLineRange();
}

std::optional<std::string> Editor::fullPathForFile(const std::string& name, bool angle) {
  // Just relative names in quotes are looked up here. Projects are searched from the last on the
  // stack to the root, and the first directory where the file exists wins.
  if (angle || name.empty() || HVIsAbsolutePath(name) || !projectEditor_) return std::nullopt;
  for (int i = projectEditor_->projectCount() - 1; i >= 0; --i) {
    std::string path = HVPathByAppendingComponent(projectEditor_->projectAt(i)->projectDir(), name);
    if (HVFileManager::defaultManager().fileExistsAtPath(path)) return path;
  }
  return std::nullopt;
}

bool Editor::openFile(const std::string& path, CodeEditText* view, bool otherView) {
  // The other view is another pane of this window (the only one is split
  // first); a view outside the panes (a tear-off's) has the current pane.
  if (otherView && view && isInEditor(view)) {
    HVTextView* other = EditorGetViewOtherThan(*this, view);
    if (!other) return false;  // too low to split: the view has said so
    EditManager* em = editManager();
    auto* f = em ? asFile(em->findOrCreateEditorForFile(path)) : nullptr;
    // The pane is looked up after the split, because EditorGetViewOtherThan may have added one and
    // moved the indexes.
    HVScrollView* pane = nullptr;
    for (int i = 0; i < numScrollViews(); ++i)
      if (textViewAt(i) == other) pane = scrollViewAt(i);
    return f && pane && editFileUsingViewLocationOf(f, pane, true);
  }
  return openFileNamed(path) != nullptr;
}

void Editor::showManPage(const std::string& name, const std::string&) { showManPagePrompt(name); }

// Opens the tear-off without making it key, unlike openFileInTearOff, and hands the window to the
// caller.
HVWindow* Editor::tearOffFile(HVObject* file) {
  FileEditor* f = asFile(file);
  HVTextView* view = f ? editFileInNewWindow(f, false) : nullptr;
  return view ? view->window() : nullptr;
}

void Editor::openFileInTearOff(const std::string& path) {
  EditManager* em = editManager();
  if (FileEditor* f = em ? asFile(em->findOrCreateEditorForFile(path)) : nullptr) editFileInNewWindow(f, true);
}

std::string Editor::selectedKeyInActiveProject() const {
  // An installed selectedKeySource_ takes the place of the browser's selection.
  if (selectedKeySource_) return selectedKeySource_();
  return browser_ ? browser_->selectedKeyInActiveProject() : "";
}

// Dropped files join the project under the selected key, or are simply opened when no key can take
// them.
void Editor::wellReceivedFiles(const std::vector<std::string>& paths) {
  std::string key = selectedKeyInActiveProject();
  BWProject* project = projectEditor_ ? projectEditor_->activeProject() : nullptr;
  // Without a key to take them (or under the non-project files) the files are opened.
  if (key.empty() || key == "NON_PROJECT_FILES" || !project) {
    // From the last to the first, so the first path is opened last and ends as the current file:
    // a, b, c are opened as c, b, a.
    for (auto it = paths.rbegin(); it != paths.rend(); ++it) openFileNamed(*it);
    return;
  }
  if (!projectEditor_->addPathList(paths, key, project)) {
    BWRunAlertPanel(nullptr, "Could not add files to %@.", "OK", nullptr, nullptr, ProjectEditor::printNameForKey(key));
    return;
  }
  revert();
}

void Editor::suitcaseWantsToOpen() {
  if (browser_) browser_->suitcaseWantsToOpen();
}

// Goes by window and not by pane, so a view in a tear-off of this editor is not counted.
bool Editor::isInEditor(CodeEditText* view) { return view && view->window() == window_.get(); }

void Editor::reflectCursorPosition(CodeEditText* view, long position) {
  FileEditor* f = FileEditor::documentOfView(view);
  if (!browser_ || !f || !isInEditor(view)) return;
  // The file comes first, since the position that follows means something only within it.
  browser_->selectFile(f);
  browser_->selectSymbolAt(position);
}

// --- Installing ------------------------------------------------------------------------------------

namespace {

// The project's first source file, for a new window to show while there is
// no project browser to choose one from.
std::string firstSourceFile(BWProject& project) {
  // The keys are tried in this order, and names whose file is missing on disk are passed over.
  for (const char* key : {"CLASSES", "OTHER_SOURCES", "H_FILES"})
    for (const auto& name : project.filesForKey(key)) {
      std::string path = BWProjectFiles::pathForFile(project, name);
      if (HVFileManager::defaultManager().fileExistsAtPath(path)) return path;
    }
  return "";
}

// Takes a project directory or the project file itself; a directory gets the file name appended.
// Returns the window, or null once the user has been told why the project could not be read.
HVObject* openProject(const std::string& path, EditManager* controller) {
  std::string file = path;
  if (HVLastPathComponent(file) != BWProject::projectFileName())
    file = HVPathByAppendingComponent(file, BWProject::projectFileName());
  // A project already open is brought forward.
  if (controller) {
    // Links are resolved on both sides, so a project reached by two paths is recognised and does
    // not get a second window.
    std::string wanted = HVResolvingSymlinksInPath(HVPathByDeletingLastComponent(file));
    for (const HVValue& v : controller->editorList()) {
      auto* e = dynamic_cast<Editor*>(v.isObject() ? v.object().get() : nullptr);
      if (e && e->projectEditor() && HVResolvingSymlinksInPath(e->projectEditor()->projectDir()) == wanted) {
        e->makeKeyAndOrderFront();
        return e;
      }
    }
  }
  std::string error;
  HVRef<BWProject> project = BWProject::parse(file, &error);
  if (!project) {
    BWRunAlertPanel("Open Project", "Could not open the project %@: %@", "OK", nullptr, nullptr, file, error);
    return nullptr;
  }
  HVRef<Editor> editor = Editor::initForProject(project, controller);
  if (!editor) return nullptr;
  std::string first = firstSourceFile(*project);
  // The result is not needed: if the file does not open, the window stays with its placeholder.
  if (!first.empty()) editor->openFileNamed(first);
  return editor.get();  // the controller's list holds it
}

}  // namespace

void BWInstallProjects() {
  // From here on the project services reach openProject through this pointer; the function itself
  // is private to this file.
  BWProjects().openProject = openProject;
  BWInstallNewProjects();
}
