// The margin beside the code view and its breakpoint requests, rich/plain
// conversion of a view and file drops.
#include "core/BWAlerts.h"
#include "core/BWDefaults.h"
#include "dps/HVFont.h"
#include "dps/PSOperators.h"
#include "editor/CodeEditText.h"
#include "editor/TextDocument.h"
#include "panelor/HVDraggingInfo.h"
#include "panelor/HVMenu.h"
#include "panelor/HVMenuItem.h"
#include "panelor/controls/HVClipView.h"
#include "plinthar/HVRunLoop.h"

// ---- Margin ----

void CodeEditText::showMarginView(HVObject*) {
  // The ruler belongs to the SyncScrollView two levels up (this view, its clip view, the scroll
  // view), so a view hosted in any other way has no margin to toggle and the command does nothing.
  auto* clip = dynamic_cast<HVClipView*>(superview());
  auto* scroll = clip ? dynamic_cast<SyncScrollView*>(clip->superview()) : nullptr;
  if (!scroll) return;
  scroll->showVerticalRuler(!scroll->verticalRulerIsVisible());
  // The link is renewed after a hide as well as a show, and skipped when the scroll view has no
  // ruler to give.
  if (MarginView* m = scroll->verticalRuler()) m->setCompanionView(this);
}

// Gates margin input on the debugger's state. With no debugger running it refuses silently; with
// one running but not stopped it refuses and says why on the message line; once stopped it clears
// that line and allows the input.
bool CodeEditText::allowInputToMarginView(MarginView*) {
  CodeEditHost* h = host();
  if (!h || !h->debuggerRunning()) return false;
  bool stopped = h->inferiorLoadedAndStopped();
  if (stopped)
    clearMessage();
  else
    showMessage("Cannot access breakpoints or the PC until the inferior has stopped");
  return stopped;
}

std::optional<std::string> CodeEditText::futureBreakCommand(const std::string& file, int line) {
  // Lines count from 1, and a view without a document reports an empty file name, so both cases
  // end here.
  if (file.empty() || line < 1) return std::nullopt;
  std::string quoted = "\"";
  // The bytes are read as unsigned so that UTF-8 bytes from 0x80 up pass the control character
  // test instead of comparing as negative.
  for (unsigned char c : file) {
    // A newline would end the command and start another.
    if (c < 0x20 || c == 0x7f) return std::nullopt;
    // Inside the quotes a bare quote would end the name early and a bare backslash would change
    // the character after it.
    if (c == '"' || c == '\\') quoted.push_back('\\');
    quoted.push_back(static_cast<char>(c));
  }
  quoted.push_back('"');
  return "future-break " + quoted + ":" + std::to_string(line);
}

void CodeEditText::marginViewDoubleClick(MarginView*, const HVPoint& position) {
  CodeEditHost* h = host();
  if (!h || !h->debuggerRunning()) return;
  int line = lineNumberForYCoordinate(position.y);
  // Both an unusable name and a line below 1 come back as no command, so the host gets no request
  // for either.
  std::optional<std::string> command = futureBreakCommand(fileName(), line);
  if (!command) return beep("This file name cannot be given to the debugger.");
  h->requestNewBreakpoint(*command, fileName(), line);
}

// ---- Rich and plain ----

void CodeEditText::toggleRich(HVObject*) {
  TextDocument* doc = document();
  if (!doc) return;
  // Taken before anything changes; the steps below all work from the old state, and reading it
  // again after setRichText would reverse them.
  bool rich = doc->isRTF();
  int answer = rich && !string().empty()
                   ? BWRunAlertPanel("Make Plain Text",
                                     "Convert document to plain text? This will lose fonts, colors and other text "
                                     "attributes.",
                                     "OK", "Cancel", nullptr)
                   : BWRunAlertPanel("Make Rich Text",
                                     "Convert document to rich text? This will add attributes that may not be "
                                     "recognized by all applications.",
                                     "OK", "Cancel", nullptr);
  if (answer != HVAlertDefaultReturn) return;
  doc->setRichText(!rich);
  // One document may be shown in several views, and each keeps its own rich flag and font, so they
  // must all follow the document.
  for (CodeEditText* v : listOfCodeEditTexts())
    if (v->document() == doc) v->setRichTextFormat(!rich);
  doc->setEdited(true);
  // Recoloring has to come after the loop, because turning a view plain wipes the attributes of
  // the text, colors included.
  if (rich && doc->shouldDoSyntaxColoring()) doc->textStorage()->recolorAll();
}

bool CodeEditText::validateMenuItemObject(HVObject* item) {
  auto* menuItem = dynamic_cast<HVMenuItem*>(item);
  // Senders that are not menu items have no title or tag to update and count as enabled.
  return !menuItem || validateMenuItem(menuItem);
}

bool CodeEditText::validateMenuItem(HVMenuItem* item) {
  std::string action = item->action().name();
  if (action == "printDocument:") return true;
  if (action == "toggleRich:") {
    // The tag records which title the item shows, 1 for "Make Plain Text" and 2 for "Make Rich
    // Text", so the title is set again just when the state has changed.
    int tag = isRichText() ? 1 : 2;
    if (item->tag() != tag) {
      item->setTitle(BWLocalized(isRichText() ? "Make Plain Text" : "Make Rich Text"));
      item->setTag(tag);
    }
    return true;
  }
  if (action == "toggleShowAllCharacters:") {
    item->setTitle(BWLocalized(showsAllCharacters() ? "Show Text Characters" : "Show All Characters"));
    return true;
  }
  // These commands work on rich text formatting and are enabled in rich views alone; an action not
  // named in this method stays enabled.
  for (const char* richOnly : {"alignLeft:", "alignCenter:", "alignRight:", "toggleRuler:", "copyRuler:", "pasteRuler:"})
    if (action == richOnly) return isRichText();
  return true;
}

void CodeEditText::removeAllAttributes() {
  HVTextStorage* ts = textStorage();
  if (!ts) return;
  ts->beginEditing();
  // Default attributes replace whatever was set over the whole length. The editing bracket around
  // it makes this one change to the storage.
  ts->setAttributes(HVTextAttributes(), HVRange{0, static_cast<unsigned>(ts->length())});
  ts->endEditing();
}

void CodeEditText::setRichTextFormat(bool rich) {
  std::string name = getDefaultValue(rich ? "RichTextFont" : "PlainTextFont").value_or("");
  double size = getDefaultFloatValue(rich ? "RichTextFontSize" : "PlainTextFontSize");
  // A missing or senseless size falls back to 14 for rich and 10 for plain text.
  if (size <= 0) size = rich ? 14 : 10;
  HVRef<HVFont> font = name.empty() ? nullptr : HVFont::fontWithName(name, size);
  // Reached when no font name is set or the named font cannot be found; plain text then gets a
  // fixed pitch font.
  if (!font) font = rich ? HVFont::userFontOfSize(size) : HVFont::userFixedPitchFontOfSize(size);
  // Must precede setFont, since wiping the attributes afterwards would take the new font away
  // again.
  if (!rich) removeAllAttributes();
  setRichText(rich);
  if (font) setFont(font);
  setupTabStops();
  didChangeText();
}

// ---- File drops ----

namespace {
// Reads the file names of a drag, whether the pasteboard holds a list or a single string. Empty
// names are dropped, and a sender without usable data gives an empty list, which callers treat as
// nothing to drop.
std::vector<std::string> droppedNames(HVObject* sender) {
  auto* info = dynamic_cast<HVDraggingInfo*>(sender);
  HVPasteboard* pb = info ? info->draggingPasteboard() : nullptr;
  std::optional<HVValue> v = pb ? pb->propertyListForType(HVFilenamesPboardType) : std::nullopt;
  std::vector<std::string> names;
  if (!v) return names;
  if (v->isArray()) {
    for (const HVValue& n : v->array())
      if (!n.stringValue().empty()) names.push_back(n.stringValue());
  } else if (!v->stringValue().empty()) {
    names.push_back(v->stringValue());
  }
  return names;
}
}  // namespace

bool CodeEditText::concludeFileDrop(const std::vector<std::string>& names) {
  CodeEditHost* h = host();
  if (!h || !h->isInEditor(this)) return false;
  // The documents are swapped in once the drop has finished.
  HVWeak<CodeEditText> self(this);
  // The block may run after this view is gone, so it holds the view weakly, keeps its own copy of
  // the names and asks for the host again.
  HVRunLoop::currentRunLoop()->perform([self, names] {
    CodeEditText* v = self.get();
    CodeEditHost* h = v ? v->host() : nullptr;
    if (!h) return;
    for (const std::string& name : names) h->openFile(name, v, false);
  });
  return true;
}

HVDragOperation CodeEditText::draggingEntered(HVObject* sender) {
  CodeEditHost* h = host();
  // A view outside the editor refuses the drag on entry, before any frame is drawn.
  if (!h || !h->isInEditor(this) || droppedNames(sender).empty()) return HVDragOperationNone;
  return draggingUpdated(sender);
}

HVDragOperation CodeEditText::draggingUpdated(HVObject* sender) {
  if (droppedNames(sender).empty()) return HVDragOperationNone;
  // Called repeatedly while the drag moves; the flag limits the redraw for the frame to the first
  // call.
  if (!dragging_) {
    dragging_ = true;
    setNeedsDisplayInRect(visibleRect());
  }
  return HVDragOperationGeneric;
}

void CodeEditText::draggingExited(HVObject*) {
  dragging_ = false;
  setNeedsDisplayInRect(visibleRect());
}

bool CodeEditText::prepareForDragOperation(HVObject*) {
  CodeEditHost* h = host();
  return h && h->isInEditor(this);
}

// Accepts without acting, as the files are opened in concludeDragOperation.
bool CodeEditText::performDragOperation(HVObject*) { return true; }

void CodeEditText::concludeDragOperation(HVObject* sender) {
  // Clears the flag and asks for a redraw first, so the drop frame goes away even if the drop
  // opens nothing.
  draggingExited(sender);
  concludeFileDrop(droppedNames(sender));
}

void CodeEditText::drawRect(const HVRect& rect) {
  GenericText::drawRect(rect);
  if (!dragging_) return;
  // Two nested frames, each 2 wide: dark gray along the visible edge and black just inside it.
  // They are drawn after the text so that they lie on top.
  HVRect r = visibleRect();
  PSsetgray(1.0 / 3);
  HVFrameRectWithWidth(r, 2);
  PSsetgray(0);
  HVFrameRectWithWidth(HVInsetRect(r, 2, 2), 2);
}
