// Small view helpers Brimwork's views share: sizes, dragging files out of a
// view (file wells, the project browser), and a dump of a view tree for
// debugging window layouts.
#pragma once

#include <string>
#include <vector>

#include "panelor/HVView.h"

double BWViewWidth(const HVView* view);
double BWViewHeight(const HVView* view);
double BWViewVisibleWidth(const HVView* view);
double BWViewVisibleHeight(const HVView* view);

// Starts dragging the files (one path or several) from the view: the drag
// pasteboard holds only the file-names type; the image is the icon for the
// files placed at the rectangle's origin. `modified` does not change the drag.
void BWDragFiles(HVView* view, const std::vector<std::string>& paths, const HVRect& fromRect, bool slideBack,
                 HVEvent* event, bool modified);

// One line per view of the tree, indented by 3 spaces per level: class,
// frame and bounds as whole numbers.
std::vector<std::string> BWViewHierarchyLines(const HVView* view, int depth = 0);
// The same, printed on standard output.
void BWPrintViewHierarchy(const HVView* view, int depth = 0);
