#include "panelor/print/HVPrintOperation.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>

#include "dps/HVGraphicsContext.h"
#include "panelor/print/HVPrintPanel.h"
#include "plinthar/HVAlertPanel.h"
#include "plinthar/HVFileManager.h"
#include "plinthar/HVFormat.h"

HV_CLASS_DEFINE(HVPrintOperation, {"runOperation", HVMethodOf(&HVPrintOperation::runOperation)})

namespace {
bool printView(HVView* view) { return HVPrintOperation::printOperationWithView(view)->runOperation(); }

// Loading the library gives print: its meaning, unless the program set a
// handler of its own before.
[[maybe_unused]] const bool printHandlerInstalled = [] {
  HVView::PrintHandler previous = HVView::setPrintHandler(printView);
  if (previous) HVView::setPrintHandler(std::move(previous));
  return true;
}();

cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// How many pages of `page` units cover `extent` (a hair over a whole page
// is not a page more).
int pagesFor(double extent, double page) { return std::max(1, static_cast<int>(std::ceil(extent / page - 1e-6))); }
}  // namespace

HVRef<HVPrintOperation> HVPrintOperation::printOperationWithView(HVView* view, HVPrintInfo* info) {
  if (!info) info = HVPrintInfo::sharedPrintInfo();
  return HVMake<HVPrintOperation>(HVRef<HVView>(view), info->copy());
}

HVPrintOperation::HVPrintOperation(HVRef<HVView> view, HVRef<HVPrintInfo> info)
    : view_(std::move(view)), info_(std::move(info)) {}

std::vector<HVPrintOperation::Page> HVPrintOperation::layOutPages(double* scale) const {
  HVRect area = info_->imageablePageBounds();
  if (area.size.width <= 0 || area.size.height <= 0) return {};
  HVRect b = view_->bounds();
  HVPrintingPaginationMode h = info_->horizontalPagination(), v = info_->verticalPagination();
  // Fitting only ever shrinks: a small view prints at its own size.
  double s = 1;
  if (h == HVPrintingPaginationMode::Fit && b.size.width > area.size.width) s = area.size.width / b.size.width;
  if (v == HVPrintingPaginationMode::Fit && b.size.height > area.size.height)
    s = std::min(s, area.size.height / b.size.height);
  *scale = s;
  double pw = area.size.width / s, ph = area.size.height / s;
  int columns = h == HVPrintingPaginationMode::Auto ? pagesFor(b.size.width, pw) : 1;
  // Bands of the view from its top down, as distances from the top; the
  // view may end a band early so as not to cut a line, by up to a fifth
  // of a page.
  bool flipped = view_->isFlipped();
  std::vector<std::pair<double, double>> bands;  // from, to
  if (v != HVPrintingPaginationMode::Auto) {
    bands.push_back({0, std::min(ph, b.size.height)});
  } else {
    double yTop = flipped ? HVMinY(b) : HVMaxY(b), down = flipped ? 1 : -1;
    for (double from = 0; bands.empty() || from < b.size.height - 1e-6;) {
      double to = std::min(from + ph, b.size.height);
      if (to < b.size.height) {
        double limit = from + 0.8 * ph;
        double asked = (view_->adjustPageBottom(yTop + down * from, yTop + down * to, yTop + down * limit) - yTop) * down;
        to = std::clamp(asked, limit, to);
      }
      bands.push_back({from, to});
      from = to;
    }
  }
  std::vector<Page> pages;
  // Top to bottom, each row from left to right.
  for (auto [from, to] : bands)
    for (int c = 0; c < columns; ++c) {
      Page p;
      p.rect.origin.x = b.origin.x + c * pw;
      p.rect.size.width = std::min(pw, HVMaxX(b) - p.rect.origin.x);
      p.rect.size.height = to - from;
      p.rect.origin.y = flipped ? HVMinY(b) + from : HVMaxY(b) - to;
      // Centring applies to a view that takes less than one page that way.
      double x = area.origin.x, top = HVMaxY(area);
      if (info_->isHorizontallyCentered() && columns == 1) x += (area.size.width - p.rect.size.width * s) / 2;
      if (info_->isVerticallyCentered() && bands.size() == 1) top -= (area.size.height - p.rect.size.height * s) / 2;
      p.topLeft = {x, top};
      pages.push_back(p);
    }
  return pages;
}

void HVPrintOperation::drawPage(HVGraphicsContext& ctx, const Page& page, double scale) {
  ctx.gsave();
  // The page's top-left corner of the view to its place on the sheet; a
  // flipped view runs down from there.
  const HVRect& r = page.rect;
  if (view_->isFlipped()) {
    ctx.translate(page.topLeft.x - HVMinX(r) * scale, page.topLeft.y + HVMinY(r) * scale);
    ctx.scale(scale, -scale);
  } else {
    ctx.translate(page.topLeft.x - HVMinX(r) * scale, page.topLeft.y - HVMaxY(r) * scale);
    ctx.scale(scale, scale);
  }
  drawTree(ctx, view_.get(), r);
  ctx.grestore();
}

void HVPrintOperation::drawTree(HVGraphicsContext& ctx, HVView* view, const HVRect& rect) {
  if (view->isHidden()) return;
  HVRect area = HVIntersectionRect(rect, view->bounds());
  if (HVIsEmptyRect(area)) return;
  HVRef<HVView> hold(view);
  ctx.gsave();
  ctx.rectClip(area);
  view->drawRect(area);
  std::vector<HVRef<HVView>> subviews = view->subviews();
  HVAffineTransform toView = view->transformToBase().inverted();
  for (auto& sub : subviews) {
    ctx.gsave();
    ctx.concat(sub->transformToBase().appending(toView));
    drawTree(ctx, sub.get(), sub->convertRectFromView(area, view));
    ctx.grestore();
  }
  ctx.grestore();
}

bool HVPrintOperation::fail(const std::string& message) {
  HVRunAlertPanel({"Print", message, "OK", std::nullopt, std::nullopt});
  return false;
}

bool HVPrintOperation::runOperation() {
  if (!view_) return false;
  HVRef<HVPrintOperation> hold(this);
  if (info_->outputPath().empty()) {
    auto panel = HVMake<HVPrintPanel>();
    if (panel->runModalWithPrintInfo(info_.get()) != HVOKButton) return false;
  }
  const std::string& path = info_->outputPath();
  view_->beginDocument();
  double scale = 1;
  std::vector<Page> pages = layOutPages(&scale);
  if (pages.empty()) return fail("The margins leave no room on the page.");

  // The document is made in memory and written in one go, so a failure
  // leaves no half-written file behind.
  std::string bytes;
  HVSize paper = info_->paperSize();
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(appendBytes, &bytes, paper.width, paper.height);
  std::string error;
  {
    auto ctx = HVMake<HVGraphicsContext>(surface, paper.height);
    HVFocusGuard focus(ctx);
    try {
      for (const Page& page : pages) {
        drawPage(*ctx, page, scale);
        cairo_show_page(ctx->cairo());
      }
    } catch (const std::exception& e) {
      error = e.what();
    }
  }
  cairo_surface_finish(surface);
  if (error.empty() && cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
    error = cairo_status_to_string(cairo_surface_status(surface));
  cairo_surface_destroy(surface);
  if (!error.empty()) return fail(HVFormat("The view could not be printed: %@.", error));

  HVFileError writeError;
  if (!HVFileManager::defaultManager().writeAtomically(path, bytes, std::nullopt, &writeError))
    return fail(HVFormat("Could not write the PDF file %@: %@.", path, writeError.message));
  return true;
}
