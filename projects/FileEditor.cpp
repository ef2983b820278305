/*
 * Keeps one document's text in a single storage shared by its views, and handles opening,
 * read-only questions, closing and bookmarks around it. edit() runs checkIfViewable() before the
 * first view exists, which chooses in fileToInitializeFrom_ between the file and its autosave; the
 * first addTextObject() then loads that choice through readFileInto(). A typed change is first
 * asked for in textViewShouldChangeTextInRange() and then reported to didReplaceText(), which
 * moves the bookmarks. While loading_ is set, neither treats a change as an edit, so code that
 * fills the storage must set it first and restore it afterwards.
 */
#include "projects/FileEditor.h"

#include <algorithm>

#include "core/BWAlerts.h"
#include "core/BWDefaults.h"
#include "core/BWFileUtils.h"
#include "core/BWStateDirectory.h"
#include "core/BundleHost.h"
#include "core/EditManager.h"
#include "core/EditManagerApplication.h"
#include "editor/CodeEditText.h"
#include "dps/HVFont.h"
#include "panelor/HVApplication.h"
#include "panelor/HVWindow.h"
#include "panelor/text/HVRichText.h"
#include "plinthar/HVLog.h"
#include "plinthar/HVPath.h"
#include "projects/BookMark.h"
#include "projects/Editor.h"

// The run loop reaches the autosave by the name "saveBackupFile:", which setDocumentEdited()
// schedules and cancelFutureAutosaves() cancels, so the string must stay the same in those places.
HV_CLASS_DEFINE(FileEditor, {"fileName", HVMethodOf(&FileEditor::fileName)},
                {"docEdited", HVMethodOf(&FileEditor::docEdited)},
                {"attemptToSave", HVMethodOf(&FileEditor::attemptToSave)},
                {"saveBackupFile:", HVMethodOf(&FileEditor::saveBackupFile)})

namespace {
// Shared by all documents of the process: once set, shouldMakeWritable() lets read-only files be
// edited without asking.
bool allowWritable = false;
// Counts up and is not reset, so placeholder names do not repeat within a run: EMPTY_FILE1, then
// EMPTY_FILE2.
int emptyFileCounter = 0;

bool containsNewline(std::u16string_view s) { return s.find(u'\n') != std::u16string_view::npos; }
}  // namespace

// Views can outlive the document, so their pointer back to it is cleared; a view that has since
// been given another delegate keeps that one.
FileEditor::~FileEditor() {
  for (auto& v : txtObjects_)
    if (v && v->delegate() == this) v->setDelegate(nullptr);
}

// Reads the file's attributes but not its text, which waits for the first view. The attributes are
// what compareToDisk() later measures outside changes against.
HVRef<FileEditor> FileEditor::initWithFileName(const std::string& path, EditManager* controller) {
  auto doc = HVMake<FileEditor>();
  doc->fileName_ = path;
  doc->TextDocument::setFileName(path);
  doc->fileToInitializeFrom_ = path;
  doc->editManager_ = HVWeak<HVObject>(controller);
  doc->lastFileSaveTime_ = doc->currentTime();
  if (!path.empty()) doc->statBuf_ = HVFileManager::defaultManager().attributesOfItemAtPath(path, true);
  // A path with nothing on disk counts as new just as an empty one does, and save() then asks for
  // a name through saveAs().
  doc->isNewFile_ = path.empty() || !doc->statBuf_;
  return doc;
}

// The comparison is case-sensitive, which is why "c" and "C" are both listed; "CPP" does not
// match.
const std::vector<std::string>& FileEditor::moduleExtensions() {
  static const std::vector<std::string> list = {"m", "c", "C", "M", "cc", "cpp", "cxx", "java"};
  return list;
}

bool FileEditor::isModuleSourcePath(const std::string& path) {
  std::string name = HVLastPathComponent(path);
  std::size_t dot = name.rfind('.');
  // "Makefile" and "main." have no extension and are refused. Only the part after the last dot
  // counts, so "a.b.cpp" is looked up as "cpp".
  if (dot == std::string::npos || dot + 1 == name.size()) return false;
  const auto& list = moduleExtensions();
  return std::find(list.begin(), list.end(), name.substr(dot + 1)) != list.end();
}

// Makes a placeholder with a name but no file on disk. isEmpty_ keeps addTextObject() from loading
// or allowing edits, and keeps edit() from asking about a file that does not exist.
HVRef<FileEditor> FileEditor::newEmptyFile() {
  ++emptyFileCounter;
  auto doc = HVMake<FileEditor>();
  doc->fileName_ = HVFormat("%@%d", HVPathByAppendingComponent(HVFileManager::defaultManager().temporaryDirectory(),
                                                               "EMPTY_FILE"),
                            emptyFileCounter);
  doc->isNewFile_ = true;
  doc->isEmpty_ = true;
  doc->fileToInitializeFrom_.clear();
  return doc;
}

void FileEditor::allowMakeFilesWritable(bool flag) { allowWritable = flag; }

std::string FileEditor::description() const { return HVFormat(BWLocalized("<File: %@>"), fileName_); }

std::string FileEditor::directory() const { return HVPathByDeletingLastComponent(fileName_); }

EditManager* FileEditor::editManager() const { return dynamic_cast<EditManager*>(editManager_.get()); }

// The delegate is the link from a view back to its document; a null view, or one whose delegate is
// something else, gives null.
FileEditor* FileEditor::documentOfView(HVTextView* view) {
  return view ? dynamic_cast<FileEditor*>(view->delegate()) : nullptr;
}

// --- Showing -------------------------------------------------------------------

bool FileEditor::checkIfViewable() {
  auto& fm = HVFileManager::defaultManager();
  auto attrs = fm.attributesOfItemAtPath(fileName_, true);
  if (!attrs) {
    if (BWRunAlertPanel(nullptr, "File %@ does not exist.", "OK", "Edit anyway", nullptr, fileName_) !=
        HVAlertAlternateReturn)
      return false;
    // With this false, save() writes straight to the path the user asked for instead of opening
    // the save panel.
    isNewFile_ = false;
  } else if (attrs->type == HVFileType::Directory && HVPathExtension(fileName_) != "rtfd") {
    BWRunAlertPanel(nullptr, "%@ is a directory.", "Cancel", nullptr, nullptr, fileName_);
    return false;
  } else if (attrs->type == HVFileType::Other) {
    BWRunAlertPanel(nullptr, "%@ is not an editable file.", "Cancel", nullptr, nullptr, fileName_);
    return false;
  } else if (!fm.isReadableFileAtPath(fileName_)) {
    BWRunAlertPanel(nullptr, "File %@ is not readable.", "Cancel", nullptr, nullptr, fileName_);
    return false;
  } else if (excludeFileFromViewing(fileName_)) {
    BWRunAlertPanel(nullptr, "File %@ is not editable.", "Cancel", nullptr, nullptr, fileName_);
    return false;
  }
  // The answer is the file itself, its autosave, or an empty string when a comparison was opened
  // instead; the empty string makes this method return false, so no view is opened.
  fileToInitializeFrom_ = checkForAutosaveFile();
  return !fileToInitializeFrom_.empty();
}

// The text comes from fileToInitializeFrom_, but attributes, write permission and the recorded
// time come from fileName_. A document restored from its autosave is therefore still checked
// against the real file. Returns false when something was there but could not be read.
bool FileEditor::readFileInto(HVTextView* view) {
  auto& fm = HVFileManager::defaultManager();
  // Taken before the contents are read: if another program writes during the read, the file's
  // later date differs from this one and compareToDisk() notices. Taken afterwards, that change
  // would pass unseen.
  statBuf_ = fm.attributesOfItemAtPath(fileName_, true);
  internalTimeLoaded_ = currentTime();
  const std::string& from = fileToInitializeFrom_.empty() ? fileName_ : fileToInitializeFrom_;
  loadFailed_ = false;
  rtfd_ = false;
  bool isDirectory = false;
  if (HVPathExtension(from) == "rtfd" && fm.fileExistsAtPath(from, &isDirectory) && isDirectory) {
    // Rich text with attachments: a directory.
    std::string why;
    HVRef<HVMutableAttributedString> rich = HVRichText::readRTFD(from, &why);
    // The views then show an empty text, and this flag makes writeToFileName() refuse to put that
    // emptiness over the file.
    loadFailed_ = !rich;
    if (!rich) HVLog("Cannot read %@: %@", from, why);
    rtf_ = rtfd_ = true;
    // addTextObject() and doRevert() call this with loading_ already true. Restoring the earlier
    // value, not false, keeps the rest of their work from counting as an edit.
    bool wasLoading = loading_;
    loading_ = true;
    if (rich) textStorage()->setAttributedString(*rich);
    else setText(u"");
    loading_ = wasLoading;
    readOnly_ = isReadOnly(fileName_);
    if (view) {
      view->setRichText(true);
      view->setSelectedRange(HVRange{0, 0});
    }
    // The base class is called directly because rtf_ is already set: this class's own
    // setRichText() would see no difference and return before telling the base.
    TextDocument::setRichText(true);
    noteFileLoaded(long(modifyTimeForFile(fileName_)));
    return !loadFailed_;
  }
  HVFileError error;
  auto bytes = fm.contentsAtPath(from, &error);
  std::u16string text;
  HVRef<HVMutableAttributedString> rich;
  if (!bytes) {
    // Nothing there (a file not yet saved) is an empty text; a file that is
    // there but cannot be read must never be saved over with that.
    loadFailed_ = fm.attributesOfItemAtPath(from, true).has_value();
    if (loadFailed_) HVLog("Cannot read %@: %@", from, error.message);
    encoding_ = HVTextEncoding::UTF8;
    byteOrderMark_ = false;
    readOnly_ = false;
  } else {
    std::string_view data(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    // Rich text needs more than the five bytes of its mark; RTF that does
    // not read as such stays plain text, byte for byte.
    rtf_ = false;
    if (data.size() > 5 && data.substr(0, 5) == "{\\rtf") rich = HVRichText::readRTF(data);
    rtf_ = rich != nullptr;
    // Done for rich text too, so that encoding_ and byteOrderMark_ are set from the bytes in
    // either case; the decoded text is put in the storage only when there is no rich text.
    HVDecodedText decoded = HVDecodeText(data);
    encoding_ = decoded.encoding;
    byteOrderMark_ = decoded.byteOrderMark;
    text = std::move(decoded.text);
    // isReadOnly() looks at rtf_, so this has to follow the test for rich text.
    readOnly_ = isReadOnly(fileName_);
  }
  bool wasLoading = loading_;
  loading_ = true;
  if (rich) textStorage()->setAttributedString(*rich);
  else setText(text);
  loading_ = wasLoading;
  if (view) {
    view->setRichText(rtf_);
    view->setSelectedRange(HVRange{0, 0});
  }
  TextDocument::setRichText(rtf_);
  setSyntaxColoring(isDefaultTrue("UseSyntaxColoring"));
  // A new history and newline snapshot start with the text as read.
  noteFileLoaded(long(modifyTimeForFile(fileName_)));
  return !loadFailed_;
}

void FileEditor::loadTextObjectFromFileSystem(HVTextView* view, bool makeKey) {
  readFileInto(view);
  if (makeKey && view) view->setSelectedRange(HVRange{0, 0});
}

// Only builds the view; it shares the document's text and gets its delegate once addTextObject()
// takes it.
HVRef<HVTextView> FileEditor::makeTextView(const HVRect& frame) {
  auto view = HVMake<CodeEditText>(frame);
  view->setDocument(this);
  view->setRichText(false);
  view->setUsesFontPanel(false);
  // The width stays that of the frame while the height grows with the text, never below the
  // frame's size.
  view->setHorizontallyResizable(false);
  view->setVerticallyResizable(true);
  view->setMinSize(frame.size);
  if (auto font = HVFont::userFixedPitchFontOfSize(12)) view->setFont(font);
  view->setTextContainerInset(HVSize{4, 4});
  return view;
}

// The first view triggers the load; later ones join the storage as it stands, unsaved edits
// included. Adding a view twice has no effect.
void FileEditor::addTextObject(HVTextView* view, bool makeKey) {
  if (!view) return;
  for (auto& v : txtObjects_)
    if (v.get() == view) return;
  bool wasLoading = loading_;
  loading_ = true;
  // Must be read before the insertion below, after which the list is never empty and the file
  // would not be loaded.
  bool hadViews = !txtObjects_.empty();
  view->replaceTextStorage(HVRef<HVTextStorage>(textStorage()));
  // The back of the list is the most recently active view, so a new one enters at the front and
  // waits for pushToTop().
  txtObjects_.insert(txtObjects_.begin(), HVRef<HVTextView>(view));
  if (isEmpty_) {
    view->setEditable(false);
    view->setSelectable(false);
  } else {
    if (!hadViews) {
      if (!fileName_.empty()) {
        loadTextObjectFromFileSystem(view, makeKey);
      } else {
        setText(u"");
        readOnly_ = false;
      }
    }
    view->setEditable(true);
    view->setSelectable(true);
  }
  // Plain text shows in the fixed-pitch font, all of it.
  if (!rtf_)
    if (auto font = HVFont::userFixedPitchFontOfSize(12)) view->setFont(font);
  view->setDelegate(this);
  for (auto& m : markers_)
    if (auto* a = dynamic_cast<AnnotatedBookMark*>(m.get())) a->updateWithTextObject(view, true);
  if (makeKey && !isEmpty_ && view->window()) view->window()->makeFirstResponder(view);
  loading_ = wasLoading;
  // Text that came from the autosave differs from the file, so the document starts out edited.
  // This has to follow the restoring of loading_, since setDocumentEdited() does nothing during a
  // load.
  if (!hadViews && !fileToInitializeFrom_.empty() && fileToInitializeFrom_ != fileName_) setDocumentEdited(true);
}

// Sent by selector so that a view without this method is simply passed over.
void FileEditor::textViewDidChangeSelection(HVTextView& view) {
  if (view.respondsToSelector("reflectCursorPosition:")) view.perform("reflectCursorPosition:", HVValue());
}

// The last view is never removed: with an empty list, the next addTextObject() would load from
// disk again and replace unsaved edits.
void FileEditor::removeTextObject(HVTextView* view) {
  if (txtObjects_.size() < 2) return;
  auto it = std::find_if(txtObjects_.begin(), txtObjects_.end(), [&](auto& v) { return v.get() == view; });
  if (it == txtObjects_.end()) return;
  // The list may hold the last reference, and the view is still used after the erase.
  HVRef<HVTextView> keep = *it;
  if (view->delegate() == this) view->setDelegate(nullptr);
  for (auto& m : markers_)
    if (auto* a = dynamic_cast<AnnotatedBookMark*>(m.get())) a->removeFromTextObject(view);
  txtObjects_.erase(it);
  // The view keeps the text it showed, on a storage of its own.
  keep->replaceTextStorage(HVMake<HVTextStorage>(getFileAsString()));
}

void FileEditor::pushToTop(HVTextView* view) {
  auto it = std::find_if(txtObjects_.begin(), txtObjects_.end(), [&](auto& v) { return v.get() == view; });
  if (it == txtObjects_.end()) return;
  HVRef<HVTextView> keep = *it;
  txtObjects_.erase(it);
  txtObjects_.push_back(keep);
  if (view->window()) view->window()->makeFirstResponder(view);
}

// Returns a view already showing the document, bringing its window forward, or has the manager
// open a new window. Null means that the user declined, the file cannot be shown, or there is no
// manager.
HVTextView* FileEditor::edit() {
  EditManager* controller = editManager();
  if (txtObjects_.empty() && !fileName_.empty() && !isEmpty_) {
    // New documents of the private directory (untitled ones) need no check.
    std::string privateDir = BWAutosaveDirectory();
    bool untitled = !privateDir.empty() && HVPathByDeletingLastComponent(fileName_) == privateDir;
    if (!untitled && !checkIfViewable()) {
      if (controller) controller->editorDidDealloc(this);
      return nullptr;
    }
  }
  if (controller) {
    if (HVTextView* v = controller->mostRecentActiveViewForFile(this)) {
      if (HVWindow* w = v->window()) {
        w->makeKeyAndOrderFront(this);
        w->makeFirstResponder(v);
      }
      return v;
    }
    return controller->editFileInNewWindow(this, true);
  }
  return nullptr;
}

HVTextView* FileEditor::anyTextObject() const { return txtObjects_.empty() ? nullptr : txtObjects_.back().get(); }

// A separate list of bare pointers: the caller does not own the views, but can loop over it even
// if txtObjects_ changes.
std::vector<HVTextView*> FileEditor::textObjects() const {
  std::vector<HVTextView*> out;
  for (auto& v : txtObjects_) out.push_back(v.get());
  return out;
}

HVTextView* FileEditor::firstTearOff() const {
  // Without project windows every view with a window is a tear-off.
  for (auto it = txtObjects_.rbegin(); it != txtObjects_.rend(); ++it)
    if ((*it)->window()) return it->get();
  return nullptr;
}

HVTextView* FileEditor::firstTextObject() const { return firstTearOff(); }

HVTextView* FileEditor::firstNonVisibleTextObject() const {
  for (auto it = txtObjects_.rbegin(); it != txtObjects_.rend(); ++it)
    if (!(*it)->window()) return it->get();
  return nullptr;
}

// Counts views, not windows: two views in one visible window plus one project window listing the
// file give 3. A view in a hidden window adds nothing.
int FileEditor::holderCount() const {
  int n = 0;
  for (auto& v : txtObjects_)
    if (v->window() && v->window()->isVisible()) ++n;
  // A project window that lists the file holds it, shown or not.
  if (EditManager* c = editManager())
    for (const HVValue& e : c->editorList())
      if (auto* w = dynamic_cast<Editor*>(e.isObject() ? e.object().get() : nullptr); w && w->hasEditedFile(
                                                                                           const_cast<FileEditor*>(this)))
        ++n;
  return n;
}

std::u16string FileEditor::getFileAsString() const { return textStorage() ? textStorage()->string() : std::u16string(); }

namespace {
// Two views in one window give a single entry, in order of first appearance.
std::vector<HVWindow*> distinctWindows(const std::vector<HVRef<HVTextView>>& views) {
  std::vector<HVWindow*> out;
  for (auto& v : views)
    if (HVWindow* w = v->window(); w && std::find(out.begin(), out.end(), w) == out.end()) out.push_back(w);
  return out;
}
}  // namespace

// reenableDisplays() works out the windows afresh, so views must not be added, removed or moved
// between windows before it is called, or the calls will not pair up.
void FileEditor::disableDisplays() {
  for (HVWindow* w : distinctWindows(txtObjects_)) w->disableFlushWindow();
}

void FileEditor::reenableDisplays() {
  for (HVWindow* w : distinctWindows(txtObjects_)) w->enableFlushWindow();
}

void FileEditor::displayWindows() {
  std::vector<HVWindow*> done;
  for (auto& v : txtObjects_)
    if (HVWindow* w = v->window(); w && std::find(done.begin(), done.end(), w) == done.end()) {
      w->display();
      done.push_back(w);
    }
}

// --- Read-only and closing ---------------------------------------------------------

// A change of format (the views' command, becomeRich) is an edit; plain
// text is written in the default encoding from then on.
void FileEditor::setRichText(bool flag) {
  // Asking for the format already in use is not an edit.
  if (flag == rtf_) return;
  TextDocument::setRichText(flag);
  rtf_ = flag;
  // writeRichText() writes a package whenever rtfd_ is set, so leaving it on would turn a later
  // return to rich text into a package even without attachments.
  if (!flag) {
    rtfd_ = false;
    encoding_ = HVTextEncoding::UTF8;
    byteOrderMark_ = false;
  }
  if (!loading_) setDocumentEdited(true);
}

// The document changes first, then its views.
void FileEditor::becomeRich(bool flag) {
  setRichText(flag);
  for (HVTextView* view : textObjects()) {
    if (auto* code = dynamic_cast<CodeEditText*>(view))
      code->setRichTextFormat(flag);
    else
      view->setRichText(flag);
  }
}

// A path with no file is not read-only on that account, so a new file can be typed into. Rich text
// is read-only even in a writable file unless the default allows editing it.
bool FileEditor::isReadOnly(const std::string& path) const {
  auto& fm = HVFileManager::defaultManager();
  if (fm.fileExistsAtPath(path) && !ZRIsFileWritable(path)) return true;
  if (rtf_ && !isDefaultTrue("allowRichTextEditing")) return true;
  return false;
}

// Before the first view no load has set readOnly_, so the disk is asked. Afterwards the flag
// decides, because shouldMakeWritable() may have cleared it.
bool FileEditor::isReadOnlyCheck() const { return txtObjects_.empty() ? isReadOnly(fileName_) : readOnly_; }

namespace {
// A plug-in (a source-control configuration manager) may make the file writable.
bool canPlugInsMakeWritable(const std::string& path) {
  EditManagerApplication* app = EditManagerApplication::shared();
  return app && !path.empty() && app->bundleHost().canBundlesMakePathWritable(path);
}
}  // namespace

bool FileEditor::shouldMakeWritable() {
  if (rtf_) return true;
  // The tests run in order, so the user is asked only when neither the global flag nor a plug-in
  // settles it. Clearing readOnly_ keeps the question from returning at the next keystroke; it is
  // set anew by the next load.
  if (allowWritable || canPlugInsMakeWritable(fileName_) ||
      BWRunAlertPanel(nullptr, "File %@ is readonly.", "Allow editing anyway", "Cancel", nullptr, fileName_) ==
          HVAlertDefaultReturn) {
    readOnly_ = false;
    return true;
  }
  return false;
}

bool FileEditor::removeSelf() {
  // Looked up by name, so the check is skipped when no such class is registered. Marks of its
  // subclasses block closing as well.
  const HVClass* breakpoint = HVClass::named("BreakpointMark");
  if (breakpoint)
    for (auto& m : markers_)
      if (m->hvClass().isSubclassOf(*breakpoint)) {
        BWRunAlertPanel("Closing File", "First remove breakpoints associated with this file.", nullptr, nullptr,
                        nullptr);
        return false;
      }
  if (docEdited_) {
    int answer = BWRunAlertPanel(nullptr, "Save changes to %@?", "Save", "Don't save", "Cancel", fileName_);
    if (answer == HVAlertDefaultReturn) {
      // A save that fails or is cancelled keeps the document open, so the text is not lost.
      if (!save(anyTextObject())) return false;
    } else if (answer != HVAlertAlternateReturn) {
      return false;
    }
  }
  // A pending autosave must not fire for a closed document, and a file left behind would be
  // offered at the next opening, even after "Don't save".
  cancelFutureAutosaves();
  removeBackupFile();
  return true;
}

// Only notes that a check is due; the next setDocumentEdited() makes it. An unedited document
// needs no note, because its first edit compares with the disk anyway.
void FileEditor::applicationDidBecomeActive() {
  if (docEdited_) checkForExternalFileModification_ = true;
}

// --- Bookmarks ---------------------------------------------------------------------------

long FileEditor::positionFromLine(const std::u16string& text, long line) {
  if (line <= 1) return 0;
  long current = 1;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] == u'\n' && ++current == line) return long(i + 1);
  return long(text.size());
}

long FileEditor::lineFromPosition(const std::u16string& text, long position) {
  long end = std::clamp<long>(position, 0, long(text.size()));
  return 1 + long(std::count(text.begin(), text.begin() + end, u'\n'));
}

void FileEditor::addBookMark(BookMark* mark) {
  if (!mark) return;
  markers_.push_back(HVRef<BookMark>(mark));
  if (auto* a = dynamic_cast<AnnotatedBookMark*>(mark))
    for (auto& v : txtObjects_) a->updateWithTextObject(v.get(), true);
}

void FileEditor::updateBookMark(BookMark* mark) {
  if (auto* a = dynamic_cast<AnnotatedBookMark*>(mark))
    for (auto& v : txtObjects_) a->updateWithTextObject(v.get(), false);
}

void FileEditor::doRemoveBookMark(BookMark* mark) {
  HVRef<BookMark> keep(mark);
  if (auto* a = dynamic_cast<AnnotatedBookMark*>(mark))
    for (auto& v : txtObjects_) a->removeFromTextObject(v.get());
  std::erase_if(markers_, [&](auto& m) { return m.get() == mark; });
  // The set holds bare pointers, so the entry must go with the mark; otherwise a later mark at the
  // same address could be taken for a moved one.
  movedBookMarks_.erase(mark);
}

void FileEditor::doRemoveAllBookMarks() {
  markers_.clear();
  movedBookMarks_.clear();
}

void FileEditor::adjustBookMarks(long start, long end, long newLength, bool newLines) {
  // adjustPositions() must stay the left operand: it has to run for edits within a line too, while
  // only edits involving a newline can change a mark's line and need reporting.
  for (auto it = markers_.rbegin(); it != markers_.rend(); ++it)
    if ((*it)->adjustPositions(start, end, newLength) && newLines) movedBookMarks_.insert(it->get());
}

void FileEditor::updateMovedBookMarks() {
  std::vector<HVRef<BookMark>> moved;
  for (auto& m : markers_)
    if (movedBookMarks_.count(m.get())) moved.push_back(m);
  // The set is emptied and the marks are held in a list of their own before they are told, so
  // whatever those calls do to either collection cannot upset the loop.
  movedBookMarks_.clear();
  for (auto& m : moved) {
    updateBookMark(m.get());
    m->textEditsChangedLinePosition();
  }
}

void FileEditor::updateBookMarks() {
  for (auto& m : markers_) updateBookMark(m.get());
}

// Scrolls all views, or with firstResponderOnly just the one that has the keyboard focus in the
// key window.
void FileEditor::doScrollBookMarkToVisible(BookMark* mark, bool select, bool firstResponderOnly) {
  if (!mark) return;
  auto show = [&](HVTextView* v) {
    mark->scrollToVisibleInTextObject(v);
    if (select) {
      const std::u16string& text = v->string();
      // The selection runs from the mark to the end of its line without the newline: in "ab\ncd\n"
      // a mark at 3 finds the newline at 5 and selects two characters.
      std::size_t nl = text.find(u'\n', std::size_t(std::max(0L, mark->start())));
      long end = nl == std::u16string::npos ? long(text.size()) : long(nl);
      v->setSelectedRange(HVRange{unsigned(mark->start()), unsigned(std::max(0L, end - mark->start()))});
    }
  };
  HVApplication* app = HVApplication::sharedApplicationIfAny();
  HVWindow* key = app ? app->keyWindow() : nullptr;
  for (auto it = txtObjects_.rbegin(); it != txtObjects_.rend(); ++it) {
    HVTextView* v = it->get();
    if (firstResponderOnly) {
      if (key && key->firstResponder() == v) {
        show(v);
        return;
      }
    } else {
      show(v);
    }
  }
  // Reached only when no view had the focus, since the loop returns after showing one; edit() then
  // brings a view forward or opens one.
  if (firstResponderOnly)
    if (HVTextView* v = edit()) show(v);
}

// --- Delegate ------------------------------------------------------------------------------

bool FileEditor::textViewShouldChangeTextInRange(HVTextView& view, const HVRange& range,
                                                 const std::u16string& replacement) {
  if (loading_) return true;
  if (readOnly_ && !shouldMakeWritable()) return false;
  // False when the user cancels, or reloads the file after an outside change. The keystroke is
  // then refused, as its range was meant for the text before the reload.
  return setDocumentEdited(true);
}

void FileEditor::textDidEndEditing(HVTextView&, int) { updateMovedBookMarks(); }

void FileEditor::didReplaceText(const std::u16string& oldText, const std::u16string& newText, unsigned at) {
  if (loading_) return;
  // The replaced range is given in offsets of the old text: "ab\n" at 10 replaced by "x" passes
  // 10, 13 and 1, with the newline flag set because a line was joined.
  if (!markers_.empty())
    adjustBookMarks(long(at), long(at + oldText.size()), long(newText.size()),
                    containsNewline(oldText) || containsNewline(newText));
  // A change made without a view's asking (a replace over many files).
  if (!docEdited_ && !undoingInProgress_) setDocumentEdited(true);
}

void FileEditor::undo(HVTextView* sender) {
  auto* view = dynamic_cast<GenericText*>(sender ? sender : anyTextObject());
  if (!view) return;
  // Keeps didReplaceText() from marking the document edited during the undo. The state is set once
  // afterwards from isEdited(), so an undo can also clear the mark.
  undoingInProgress_ = true;
  TextDocument::undo(view);
  undoingInProgress_ = false;
  setDocumentEdited(isEdited());
}

// Follows the same steps as undo(), so a redo can likewise set or clear the edited state.
void FileEditor::redo(HVTextView* sender) {
  auto* view = dynamic_cast<GenericText*>(sender ? sender : anyTextObject());
  if (!view) return;
  undoingInProgress_ = true;
  TextDocument::redo(view);
  undoingInProgress_ = false;
  setDocumentEdited(isEdited());
}
