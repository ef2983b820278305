#include "buildrun/GdbView.h"

#include <algorithm>

#include "editor/CodeEditText.h"
#include "editor/TextDocument.h"
#include "panelor/HVWindow.h"
#include "plinthar/HVFileManager.h"

HV_CLASS_DEFINE(GdbView, {"lineChangedForThread:inFile:atStartLine:toEndLine:", HVMethodOf(&GdbView::lineChangedReport)},
                {"inferiorStateChanged:", HVMethodOf(&GdbView::inferiorStateChanged)})

void GdbView::lineChangedReport(const HVArray& a) {
  if (a.size() < 4 || !a[1].isString()) return;
  showLines(a[1].stringValue(), static_cast<int>(a[2].integerValue()), static_cast<int>(a[3].integerValue()));
}

std::string GdbView::localPath(const std::string& path) {
  return path.rfind("/private/Net/", 0) == 0 ? path.substr(8) : path;
}

HVTextView* GdbView::showLines(const std::string& reported, int start, int end) {
  std::string path = localPath(reported);
  if (start > end) std::swap(start, end);
  // Whoever reaches the service names the file: only a file that is there
  // is opened (no new documents, no project windows for folders).
  auto& fm = HVFileManager::defaultManager();
  bool isDir = false;
  if (!open_ || path.empty() || path[0] != '/' || !fm.fileExistsAtPath(path, &isDir) || isDir) return nullptr;
  HVTextView* view = open_(path);
  if (!view) return nullptr;
  long from = 0, to = 0;
  auto* code = dynamic_cast<CodeEditText*>(view);
  TextDocument* document = code ? code->document() : nullptr;
  if (document) {
    // gdb counts lines in the file as it is on disk: the file's time picks
    // that snapshot of the text, and its edits since map the positions.
    auto attrs = fm.attributesOfItemAtPath(path, true);
    long time = attrs ? static_cast<long>(attrs->modificationDate.seconds) : 0;
    from = document->getPositionForLineColumn({std::max(1, start), 0}, time);
    to = document->getPositionForLineColumn({std::max(1, end) + 1, 0}, time);
    if (to <= from) to = static_cast<long>(view->string().size());
  }
  HVRange range{static_cast<unsigned>(std::max(0L, from)), static_cast<unsigned>(std::max(0L, to - from))};
  view->setSelectedRange(range);
  view->scrollRangeToVisible(range);
  if (view->window()) view->window()->orderFrontRegardless();
  return view;
}
