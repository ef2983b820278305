// HVPrintOperation: prints a view to a PDF file. The view's bounds are
// divided into pages as the print info says, each page is drawn by the
// view's own drawRect (and its subviews') with a PDF page as the current
// context, and the file is written in one piece. Loading this library makes
// print: of every view and window run one with the shared print info.
#pragma once

#include <vector>

#include "panelor/HVView.h"
#include "panelor/print/HVPrintInfo.h"

class HVGraphicsContext;

class HVPrintOperation : public HVObject {
  HV_CLASS(HVPrintOperation, HVObject)
 public:
  // Prints the view with a copy of the print info (the shared one when null).
  static HVRef<HVPrintOperation> printOperationWithView(HVView* view, HVPrintInfo* info = nullptr);
  HVPrintOperation(HVRef<HVView> view, HVRef<HVPrintInfo> info);

  HVView* view() const { return view_.get(); }
  // The operation's own copy: the panel's choice of file lands here.
  HVPrintInfo* printInfo() const { return info_.get(); }

  // Asks for the file with the print panel when the print info names none,
  // then writes the pages. True once the file is written; false when the
  // panel was cancelled or nothing could be written (an alert says why; a
  // file that was there before is then left as it was).
  bool runOperation();

 private:
  struct Page {
    HVRect rect;  // in the view's coordinates
    HVPoint topLeft;  // where its top-left corner goes on the sheet (y up)
  };
  // The pages and the scale of the view on them; none when the margins
  // leave no room.
  std::vector<Page> layOutPages(double* scale) const;
  void drawPage(HVGraphicsContext& ctx, const Page& page, double scale);
  void drawTree(HVGraphicsContext& ctx, HVView* view, const HVRect& rect);
  bool fail(const std::string& message);

  HVRef<HVView> view_;
  HVRef<HVPrintInfo> info_;
};
