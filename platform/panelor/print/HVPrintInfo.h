// HVPrintInfo: the settings of printing: paper, margins, orientation, how a
// view is divided into pages, centring, and the PDF file the pages go to.
// The shared one holds the program's settings; print operations take a copy.
#pragma once

#include <string>

#include "plinthar/HVClass.h"
#include "plinthar/HVGeometry.h"
#include "plinthar/HVObject.h"

enum class HVPrintingOrientation { Portrait, Landscape };

// Auto divides the view into as many pages as it needs; Fit scales it down
// to one page across (or down); Clip prints what fits on the first page.
enum class HVPrintingPaginationMode { Auto, Fit, Clip };

class HVPrintInfo : public HVObject {
  HV_CLASS(HVPrintInfo, HVObject)
 public:
  // A4 portrait, 72-point margins, auto pagination both ways, centred.
  HVPrintInfo();

  // The program's settings; made on first use with the paper named by the
  // user default "HVPaperName" when it names a known paper.
  static HVPrintInfo* sharedPrintInfo();
  static void setSharedPrintInfo(HVRef<HVPrintInfo> info);
  HVRef<HVPrintInfo> copy() const;

  // "A4", "A5", "A3", "Letter" or "Legal"; false (nothing changed) for
  // another name.
  const std::string& paperName() const { return s_.paperName; }
  bool setPaperName(const std::string& name);
  // The size of a sheet in points, as the orientation turns it.
  HVSize paperSize() const;
  // A size of its own (either way round); the name becomes empty.
  void setPaperSize(const HVSize& size);
  HVPrintingOrientation orientation() const { return s_.orientation; }
  void setOrientation(HVPrintingOrientation o) { s_.orientation = o; }

  double leftMargin() const { return s_.left; }
  double rightMargin() const { return s_.right; }
  double topMargin() const { return s_.top; }
  double bottomMargin() const { return s_.bottom; }
  void setLeftMargin(double m) { s_.left = m; }
  void setRightMargin(double m) { s_.right = m; }
  void setTopMargin(double m) { s_.top = m; }
  void setBottomMargin(double m) { s_.bottom = m; }
  // The part of the sheet inside the margins (origin bottom-left, y up).
  HVRect imageablePageBounds() const;

  HVPrintingPaginationMode horizontalPagination() const { return s_.hPagination; }
  void setHorizontalPagination(HVPrintingPaginationMode m) { s_.hPagination = m; }
  HVPrintingPaginationMode verticalPagination() const { return s_.vPagination; }
  void setVerticalPagination(HVPrintingPaginationMode m) { s_.vPagination = m; }
  // A view that takes less than a page that way sits in the middle of it.
  bool isHorizontallyCentered() const { return s_.hCentered; }
  void setHorizontallyCentered(bool f) { s_.hCentered = f; }
  bool isVerticallyCentered() const { return s_.vCentered; }
  void setVerticallyCentered(bool f) { s_.vCentered = f; }

  // The PDF file to write; empty: the print panel asks for one.
  const std::string& outputPath() const { return s_.outputPath; }
  void setOutputPath(const std::string& path) { s_.outputPath = path; }

 private:
  // Everything a copy takes.
  struct Settings {
    std::string paperName = "A4";
    HVSize paper{595.28, 841.89};
    HVPrintingOrientation orientation = HVPrintingOrientation::Portrait;
    double left = 72, right = 72, top = 72, bottom = 72;
    HVPrintingPaginationMode hPagination = HVPrintingPaginationMode::Auto;
    HVPrintingPaginationMode vPagination = HVPrintingPaginationMode::Auto;
    bool hCentered = true, vCentered = true;
    std::string outputPath;
  } s_;
};
