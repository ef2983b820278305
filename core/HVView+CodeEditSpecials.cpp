/*
 * Answers a view's sizes, starts file drags and dumps a view tree as text. The size helpers give 0
 * for a null view. The dump collects its lines recursively, and the printing function only writes
 * those lines out.
 */
#include "core/HVView+CodeEditSpecials.h"

#include "core/BWAlerts.h"
#include "core/EditManagerApplication.h"
#include "panelor/HVPasteboard.h"
#include "plinthar/HVFormat.h"

double BWViewWidth(const HVView* view) { return view ? view->frame().size.width : 0; }
double BWViewHeight(const HVView* view) { return view ? view->frame().size.height : 0; }
double BWViewVisibleWidth(const HVView* view) { return view ? view->visibleRect().size.width : 0; }
double BWViewVisibleHeight(const HVView* view) { return view ? view->visibleRect().size.height : 0; }

void BWDragFiles(HVView* view, const std::vector<std::string>& paths, const HVRect& fromRect, bool slideBack,
                 HVEvent* event, bool) {
  if (!view || paths.empty()) return;
  HVRef<HVPasteboard> pboard = HVPasteboard::pasteboardWithName(HVDragPboard);
  pboard->declareTypes({HVFilenamesPboardType}, nullptr);
  HVArray list;
  for (const std::string& p : paths) list.push_back(HVValue(p));
  pboard->setPropertyList(HVValue(list), HVFilenamesPboardType);
  HVRef<HVImage> image;
  // The first path alone picks the icon, even when several files are dragged; without the shared
  // application the drag starts with a null image.
  if (EditManagerApplication* app = EditManagerApplication::shared()) image = app->imageForFileName(paths.front());
  view->dragImage(image, fromRect.origin, HVSize{0, 0}, event, pboard, view, slideBack);
}

std::vector<std::string> BWViewHierarchyLines(const HVView* view, int depth) {
  std::vector<std::string> lines;
  if (!view) return lines;
  // The cast cuts toward zero, so 10.9 is shown as 10 and -0.5 as 0.
  auto i = [](double v) { return static_cast<int>(v); };
  HVRect f = view->frame(), b = view->bounds();
  lines.push_back(std::string(3 * depth, ' ') +
                  HVFormat("%@ frame: (%d, %d) (%d x %d) ", view->className(), i(f.origin.x), i(f.origin.y),
                           i(f.size.width), i(f.size.height)) +
                  HVFormat("bounds: (%d, %d) (%d x %d)", i(b.origin.x), i(b.origin.y), i(b.size.width),
                           i(b.size.height)));
  // Subviews follow their parent directly, depth first. Each level adds one to the depth, so a
  // view at depth 2 is indented by 6 spaces.
  for (const auto& sub : view->subviews()) {
    std::vector<std::string> more = BWViewHierarchyLines(sub.get(), depth + 1);
    lines.insert(lines.end(), more.begin(), more.end());
  }
  return lines;
}

void BWPrintViewHierarchy(const HVView* view, int depth) {
  // The line is passed as an argument, not as the format, so a percent sign in it is printed as it
  // stands.
  for (const std::string& line : BWViewHierarchyLines(view, depth)) BWPrintf("%@", line);
}
