// The bookmark viewers: they keep the debugger's marks in the editor in
// step with the resource managers. BreakpointBookmarksViewer owns one
// BreakpointMark per breakpoint gdb knows; PCBookmarksViewer owns the one
// program-counter mark. Both carry their marks' gestures back to the
// managers. Source files are found (and opened when needed) through the
// DebuggerSources the Launch panel gives them.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "buildrun/BreakpointsManager.h"
#include "buildrun/DebuggerBookMark.h"
#include "buildrun/InferiorPCRM.h"
#include "buildrun/InferiorStateRM.h"

class TextDocument;

// Where the viewers find source files.
class DebuggerSources {
 public:
  virtual ~DebuggerSources() = default;
  // The document of a file gdb named, opened when needed; null when none.
  virtual TextDocument* documentForFile(const std::string& file) = 0;
  // The same, shown in a window: where the program stands is brought into
  // sight (a breakpoint report only needs the document).
  virtual TextDocument* showDocumentForFile(const std::string& file) { return documentForFile(file); }
  // The document of the file when it is open now, never opening it.
  virtual TextDocument* openDocumentForFile(const std::string& file) { return nullptr; }
};

// The start of startLine and the start of the line after endLine, lines
// as gdb counts them (the file as last saved), as positions in the
// document's current text. False when there is no document.
bool BWConvertLines(TextDocument* document, int startLine, int endLine, long* startPos, long* endPos);
// Scrolls the range into view in every view of the document (or only the
// first one that is its window's first responder), selecting it when asked.
void BWScrollRangeToVisible(TextDocument* document, long start, long end, bool select, bool firstResponderOnly);

class BreakpointBookmarksViewer : public BreakpointsObserver,
                                  public InferiorStateObserver,
                                  public DebuggerBookmarksController {
 public:
  BreakpointBookmarksViewer(BreakpointsManager& bp, InferiorStateRM& state, DebuggerSources& sources);
  ~BreakpointBookmarksViewer() override;

  void breakpointNumberWasCreated(int number) override;
  void breakpointNumberWasModified(int number) override;
  void breakpointNumberEnabled(int number, bool enabled) override;
  void breakpointNumberWasDeleted(int number) override;
  void inferiorStateDidChange(int state) override;
  void breakpointDidSelect(int number);

  BreakpointMark* findBreakpointMarkNumber(int number) const;
  const std::vector<HVRef<BreakpointMark>>& breakMarks() const { return marks_; }
  void removeBreakpointMark(BreakpointMark* mark);
  void removeAllBreakpointMarks();
  // After a successful build: gdb moves every breakpoint whose line
  // editing has shifted.
  void updateMovedBreakpoints();
  // Brings every mark's image to its current line (after edits, new views).
  void syncMarks();

  void requestSetBreakpointNumberEnabled(int number, bool enabled) override;
  void requestMoveBreakpointNumber(int number, int line) override;
  void requestDeleteBreakpointNumber(int number) override;

 private:
  BreakpointsManager& bp_;
  InferiorStateRM& state_;
  DebuggerSources& sources_;
  std::vector<HVRef<BreakpointMark>> marks_;
};

class PCBookmarksViewer : public InferiorPCObserver, public InferiorStateObserver, public DebuggerBookmarksController {
 public:
  PCBookmarksViewer(InferiorPCRM& pc, InferiorStateRM& state, DebuggerSources& sources);
  ~PCBookmarksViewer() override;

  void inferiorPCChangedToFile(const std::string& file, int startLine, int endLine) override;
  void inferiorStateDidChange(int state) override;
  void makeNotVisibleAndNoFileEditor();
  // The document went away: the mark hides when it was there.
  void didRemoveFileEditor(TextDocument* document);
  PCMark* pcMark() const { return mark_.get(); }
  void syncMarks();

  void requestFinishCurrentFrame() override { pc_.requestFinishCurrentFrame(); }
  void requestContinueUntilLine(int line) override { pc_.requestContinueUntilLine(line); }

 private:
  InferiorPCRM& pc_;
  InferiorStateRM& state_;
  DebuggerSources& sources_;
  HVRef<PCMark> mark_;
};
