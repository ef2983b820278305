/*
 * Prints real views to PDF files and judges the result from outside, with the pdfinfo, pdftotext
 * and pdftoppm commands and cairo's view of the pixels. The page tests build a text view or a
 * two-colour swatch, give a print info an output path, run a print operation on the two and
 * inspect the file. A path set beforehand keeps the print panel away; the menu test leaves it
 * empty and drives the panel with injected keys. The shared print info is global state, so the
 * fixture drops it around each test.
 */
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

#include "dps/HVFont.h"
#include "dps/HVGraphicsContext.h"
#include "panelor/HVMenu.h"
#include "panelor/HVWindow.h"
#include "panelor/print/HVPrintOperation.h"
#include "panelor/tests/PanelorTestSupport.h"
#include "panelor/text/view/HVTextView.h"

namespace {
// Returns what the command prints on standard output. Its exit status is dropped, so a tool that
// fails shows up as empty or missing text, not as an error.
std::string run(const std::string& command) {
  std::string out;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return out;
  char buf[4096];
  while (std::size_t n = fread(buf, 1, sizeof buf, pipe.get())) out.append(buf, n);
  return out;
}

// Answers -1 when pdfinfo prints no "Pages:" line, as for a file that does not exist, so a missing
// PDF cannot match an expected count.
int pageCount(const std::string& pdf) {
  std::istringstream in(run("pdfinfo '" + pdf + "' 2>/dev/null"));
  for (std::string line; std::getline(in, line);)
    if (line.rfind("Pages:", 0) == 0) return std::stoi(line.substr(6));
  return -1;
}

std::string pageText(const std::string& pdf, int page) {
  std::string n = std::to_string(page);
  return run("pdftotext -f " + n + " -l " + n + " '" + pdf + "' - 2>/dev/null");
}

// The numbers N of the "line N" texts on the page.
std::set<int> linesOn(const std::string& text) {
  std::set<int> found;
  std::istringstream in(text);
  for (std::string word; in >> word;)
    if (word == "line" && in >> word) found.insert(std::stoi(word));
  return found;
}

// Compares colours without the top byte, which is no part of the RGB value, and answers -1 when
// cairo cannot load the PNG.
int countPixels(const std::string& png, uint32_t rgb) {
  cairo_surface_t* s = cairo_image_surface_create_from_png(png.c_str());
  int count = -1;
  if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
    count = 0;
    for (int y = 0; y < cairo_image_surface_get_height(s); ++y) {
      // The stride is in bytes and may exceed four times the width, so the row is found on the
      // byte pointer before the cast to pixels.
      auto* row = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s));
      for (int x = 0; x < cairo_image_surface_get_width(s); ++x) count += (row[x] & 0xffffff) == rgb;
    }
  }
  cairo_surface_destroy(s);
  return count;
}

// A view filled red with a blue quarter at its top-left corner, flipped or not.
class Swatch : public HVView {
  HV_CLASS(Swatch, HVView)
 public:
  explicit Swatch(const HVRect& frame = {}, bool flipped = false) : HVView(frame) { setFlipped(flipped); }
  void drawRect(const HVRect&) override {
    HVGraphicsContext& ctx = HVGraphicsContext::requireCurrent();
    HVRect b = bounds();
    ctx.setFillColor(HVColor::redColor());
    ctx.rectFill(b);
    double halfW = b.size.width / 2, halfH = b.size.height / 2;
    ctx.setFillColor(HVColor::blueColor());
    // The upper half starts at the origin in a flipped view and halfway up in an unflipped one:
    // for 200 by 100, blue is 100 by 50 at y 0 or at y 50.
    ctx.rectFill({{b.origin.x, isFlipped() ? b.origin.y : b.origin.y + halfH}, {halfW, halfH}});
  }
};

// Collects alert messages for as long as it lives, answering with the default button, and puts the
// previous handler back at its end. The handler holds this object's address, so an Alerts must
// stay where it was made.
class Alerts {
 public:
  Alerts() {
    previous_ = HVSetAlertHandler([this](const HVAlertRequest& r) {
      messages.push_back(r.message);
      return HVAlertDefaultReturn;
    });
  }
  ~Alerts() { HVSetAlertHandler(previous_); }
  std::vector<std::string> messages;

 private:
  HVAlertHandler previous_;
};
}  // namespace

HV_CLASS_DEFINE(Swatch)

class PrintTest : public PanelorTest {
 protected:
  void SetUp() override {
    PanelorTest::SetUp();
    // The next use of the shared print info builds a new one, so settings from an earlier test do
    // not carry over.
    HVPrintInfo::setSharedPrintInfo(nullptr);
  }
  void TearDown() override {
    HVPrintInfo::setSharedPrintInfo(nullptr);
    PanelorTest::TearDown();
  }
  // The height of 100 is a start that a long text outgrows. The text ends in a newline, so the
  // view lays out one empty line after the numbered ones.
  static HVRef<HVTextView> tallText(int lines, double width, double fontSize = 12) {
    auto v = HVMake<HVTextView>(HVMakeRect(0, 0, width, 100));
    v->setTypingAttributes({{HVFontAttributeName, HVFont::fontWithName("Courier", fontSize)}});
    std::string text;
    for (int i = 1; i <= lines; ++i) text += "line " + std::to_string(i) + "\n";
    v->setString(text);
    return v;
  }
  HVRef<HVPrintInfo> infoTo(const std::string& name) {
    auto info = HVMake<HVPrintInfo>();
    info->setOutputPath(outputPath(name));
    return info;
  }
};

TEST_F(PrintTest, TallTextFitToWidthTakesAsManyPagesAsItsWholeLinesNeed) {
  // At 30 points the view's height is only an estimate until all of its
  // text is laid out: printing prints all of it all the same.
  // A page holds 927.9 points of the 600-point-wide view: whole lines of
  // 15 points (12-point text) or of 36 (30-point text).
  struct Case {
    double fontSize, lineHeight;
    int linesPerPage, pages;
  };
  // At 12 points 927.9 / 15 gives 61 whole lines, and 301 lines fill 4 pages and part of a fifth.
  // At 30 points 927.9 / 36 gives 25, so 300 lines fill 12 pages and the empty last line takes a
  // 13th.
  for (const Case& c : {Case{12, 15, 61, 5}, Case{30, 36, 25, 13}}) {
    const double fontSize = c.fontSize;
    SCOPED_TRACE(fontSize);
    auto view = tallText(300, 600, fontSize);
    view->setSelectedRange({7, 20});
    HVRect frame = view->frame(), bounds = view->bounds();
    ASSERT_GT(frame.size.height, 2000);
    auto info = infoTo("tall.pdf");
    info->setHorizontalPagination(HVPrintingPaginationMode::Fit);
    info->setVerticallyCentered(false);
    ASSERT_TRUE(HVPrintOperation::printOperationWithView(view.get(), info.get())->runOperation());

    // Pages end between lines: as many pages as it takes whole lines.
    HVRect area = info->imageablePageBounds();
    // Undoes the fit: the area's 697.89 points of height, divided by the scale 451.28 / 600, are
    // 927.9 points of the view.
    double pageHeight = area.size.height * frame.size.width / area.size.width;
    ASSERT_NEAR(pageHeight, 927.9, 0.05);
    ASSERT_EQ(view->layoutManager()->lineFragmentRectForGlyphAtIndex(0).size.height, c.lineHeight);
    const int linesPerPage = c.linesPerPage;
    // 300 lines and the empty one after the last newline.
    const int expected = c.pages;
    std::string pdf = outputPath("tall.pdf");
    ASSERT_EQ(pageCount(pdf), expected);
    // Every line is on one page, the first on the first and the last on the last.
    std::multiset<int> all;
    for (int p = 1; p <= expected; ++p) {
      std::set<int> lines = linesOn(pageText(pdf, p));
      // At 30 points page 13 holds just the empty line, so finding no text there is right.
      if (lines.empty() && p == expected && 300 % linesPerPage == 0) continue;
      ASSERT_FALSE(lines.empty()) << "page " << p;
      EXPECT_EQ(*lines.begin(), (p - 1) * linesPerPage + 1);
      all.insert(lines.begin(), lines.end());
    }
    EXPECT_EQ(*all.rbegin(), 300);
    // The multiset counts a line again if a second page shows it, for instance one cut by a page
    // break. Together with the distinct count below this catches both repeated and lost lines.
    EXPECT_EQ(all.size(), 300u);
    EXPECT_EQ(std::set<int>(all.begin(), all.end()).size(), 300u);
    // The selection (light grey on screen) is not printed.
    run("pdftoppm -png -r 72 -singlefile '" + pdf + "' '" + outputPath("tall") + "'");
    EXPECT_LT(countPixels(outputPath("tall.png"), 0xaaaaaa), 20);
    // The view is as it was, but for a height it had only estimated.
    EXPECT_EQ(view->selectedRange(), (HVRange{7, 20}));
    EXPECT_EQ(view->frame().size.height, view->layoutManager()->usedRectForTextContainer().size.height);
    if (fontSize == 12) {
      EXPECT_EQ(view->frame(), frame);
      EXPECT_EQ(view->bounds(), bounds);
    } else {
      EXPECT_EQ(view->frame().origin, frame.origin);
      EXPECT_EQ(view->frame().size.width, frame.size.width);
    }
  }
}

TEST_F(PrintTest, PaginationModesDivideTheViewIntoPages) {
  // A4 inside 72-point margins leaves 451.28 x 697.89 points.
  using M = HVPrintingPaginationMode;
  // Auto cuts the view into as many pages as it needs in that direction, Fit scales it down to
  // one, and Clip keeps one page's worth. 1000 by 2000 is 2.2 areas wide and 2.9 high: 3 * 3 = 9
  // pages. 452 by 698 is just over in both directions: 2 * 2 = 4.
  struct Case {
    double width, height;
    M horizontal, vertical;
    int pages;
  } cases[] = {
      {451, 697, M::Auto, M::Auto, 1},
      {452, 698, M::Auto, M::Auto, 4},
      {1000, 2000, M::Auto, M::Auto, 9},
      {1000, 2000, M::Fit, M::Auto, 2},  // scaled to 0.45: 903 points high
      {1000, 2000, M::Fit, M::Fit, 1},
      {1000, 2000, M::Clip, M::Clip, 1},
      {1000, 2000, M::Auto, M::Clip, 3},
      {1000, 2000, M::Clip, M::Auto, 3},
      {100, 3000, M::Fit, M::Auto, 5},  // fitting never enlarges
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " " << int(c.horizontal) << int(c.vertical));
    auto view = HVMake<Swatch>(HVMakeRect(0, 0, c.width, c.height));
    auto info = infoTo("modes.pdf");
    info->setHorizontalPagination(c.horizontal);
    info->setVerticalPagination(c.vertical);
    ASSERT_TRUE(HVPrintOperation::printOperationWithView(view.get(), info.get())->runOperation());
    EXPECT_EQ(pageCount(outputPath("modes.pdf")), c.pages);
  }
}

TEST_F(PrintTest, ClipPrintsTheTopOfTheTextOnOnePage) {
  auto view = tallText(300, 400);
  auto info = infoTo("clip.pdf");
  info->setVerticalPagination(HVPrintingPaginationMode::Clip);
  ASSERT_TRUE(HVPrintOperation::printOperationWithView(view.get(), info.get())->runOperation());
  ASSERT_EQ(pageCount(outputPath("clip.pdf")), 1);
  std::set<int> lines = linesOn(pageText(outputPath("clip.pdf"), 1));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(*lines.begin(), 1);
  // The bound is loose: about 46 lines of 15 points fit into the 697.89 points of the area.
  EXPECT_LT(*lines.rbegin(), 100);
}

TEST_F(PrintTest, ASmallViewIsCentredUprightOnTheSheet) {
  for (bool flipped : {false, true}) {
    SCOPED_TRACE(flipped ? "flipped" : "not flipped");
    auto view = HVMake<Swatch>(HVMakeRect(0, 0, 200, 100), flipped);
    auto info = infoTo("swatch.pdf");
    ASSERT_TRUE(HVPrintOperation::printOperationWithView(view.get(), info.get())->runOperation());
    std::string png = outputPath("swatch");
    // At 72 dots an inch a pixel is a point, so positions on the sheet serve as pixel coordinates.
    // pdftoppm adds ".png" to the name itself.
    run("pdftoppm -png -r 72 -singlefile '" + outputPath("swatch.pdf") + "' '" + png + "'");
    cairo_surface_t* s = cairo_image_surface_create_from_png((png + ".png").c_str());
    ASSERT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS);
    cairo_surface_flush(s);
    auto pixel = [&](int x, int y) {
      auto* row = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s));
      return row[x] & 0xffffff;
    };
    // The sheet is 595 x 842 pixels; the view covers x 198..398, y 371..471 from the top.
    EXPECT_NEAR(cairo_image_surface_get_width(s), 595, 1);
    // Relative to the view this is 42 across and 24 down, inside the 100 by 50 blue quarter; the
    // next three samples leave it to the right, below and both ways.
    EXPECT_EQ(pixel(240, 395), 0x0000ffu);  // top-left quarter
    EXPECT_EQ(pixel(350, 395), 0xff0000u);
    EXPECT_EQ(pixel(240, 450), 0xff0000u);
    EXPECT_EQ(pixel(350, 450), 0xff0000u);
    EXPECT_EQ(pixel(190, 420), 0xffffffu);  // outside the view
    EXPECT_EQ(pixel(300, 480), 0xffffffu);
    cairo_surface_destroy(s);
  }
}

TEST_F(PrintTest, AFileThatCannotBeWrittenIsAFailureWithAnAlert) {
  auto view = HVMake<Swatch>(HVMakeRect(0, 0, 100, 100));
  std::string existing = outputPath("kept.pdf");
  std::ofstream(existing) << "old";
  std::filesystem::create_directory(outputPath("dir.pdf"));
  // One path lies in a directory that does not exist, the other is itself a directory; neither can
  // be opened for writing.
  for (std::string path : {outputPath("missing/out.pdf"), outputPath("dir.pdf")}) {
    SCOPED_TRACE(path);
    Alerts alerts;
    auto info = HVMake<HVPrintInfo>();
    info->setOutputPath(path);
    EXPECT_FALSE(HVPrintOperation::printOperationWithView(view.get(), info.get())->runOperation());
    ASSERT_EQ(alerts.messages.size(), 1u);
    EXPECT_NE(alerts.messages[0].find(path), std::string::npos) << alerts.messages[0];
  }
  EXPECT_FALSE(std::filesystem::exists(outputPath("missing")));
  // Margins that leave nothing of the sheet print nothing.
  Alerts alerts;
  auto info = infoTo("kept.pdf");
  // Margins of 300 + 300 points are more than A4's width of 595.28.
  info->setLeftMargin(300);
  info->setRightMargin(300);
  EXPECT_FALSE(HVPrintOperation::printOperationWithView(view.get(), info.get())->runOperation());
  EXPECT_EQ(alerts.messages.size(), 1u);
  std::ifstream in(existing);
  std::string contents((std::istreambuf_iterator<char>(in)), {});
  // A print that fails before it draws must leave the earlier file as it was, not truncated.
  EXPECT_EQ(contents, "old");
}

TEST_F(PrintTest, PrintMenuItemPrintsTheFirstResponderOrTheWindowsContentThroughThePanel) {
  struct Case {
    bool textIsFirstResponder;
    std::vector<std::string> keys;  // typed into the panel; none: cancelled
    bool printed;
  } cases[] = {
      {true, {"d", "o", "c", "\r"}, true},
      {false, {"d", "o", "c", "\r"}, true},
      {true, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.textIsFirstResponder << " " << c.keys.size());
    // An earlier case leaves this file behind, and its existence is what tells below whether this
    // case printed.
    std::filesystem::remove(outputPath("doc.pdf"));
    auto window = HVWindow::create(HVMakeRect(100, 100, 400, 300), HVTitledWindowMask);
    auto content = HVMake<HVView>(HVMakeRect(0, 0, 400, 300));
    window->setContentView(content);
    auto text = tallText(5, 300);
    text->setFrameOrigin({50, 20});
    content->addSubview(text);
    window->makeKeyAndOrderFront();
    // With the window itself as first responder, print: has to fall back on the content view,
    // whose subview holds the same five lines.
    window->makeFirstResponder(c.textIsFirstResponder ? static_cast<HVResponder*>(text.get()) : window.get());
    auto menu = HVMake<HVMenu>("File");
    menu->addItem("Print...", "print:", "p");
    ASSERT_TRUE(menu->validateItem(menu->itemAtIndex(0)));
    // The keys are queued before the panel exists and are taken once the menu action runs it.
    // "doc" becomes doc.pdf through the panel's required file type.
    for (const std::string& k : c.keys) server_->injectKeyDown(k);
    // Runs once the panel's modal loop does, when there is a modal window to cancel; called here
    // directly it would find none.
    if (c.keys.empty())
      HVRunLoop::currentRunLoop()->perform([&] { app_->modalWindow()->perform("cancel:", HVValue()); },
                                           {HVModalPanelRunLoopMode});
    Alerts alerts;
    menu->performActionForItemAtIndex(0);
    EXPECT_TRUE(alerts.messages.empty());
    ASSERT_EQ(std::filesystem::exists(outputPath("doc.pdf")), c.printed);
    if (c.printed) {
      EXPECT_EQ(pageCount(outputPath("doc.pdf")), 1);
      EXPECT_EQ(linesOn(pageText(outputPath("doc.pdf"), 1)), (std::set<int>{1, 2, 3, 4, 5}));
    }
    // The shared settings keep asking: the chosen file is the operation's only.
    EXPECT_EQ(HVPrintInfo::sharedPrintInfo()->outputPath(), "");
    window->close();
  }
}

TEST_F(PrintTest, SharedPaperComesFromTheUserDefaults) {
  HVUserDefaults::standardUserDefaults()->setObject(HVValue("Letter"), "HVPaperName");
  EXPECT_EQ(HVPrintInfo::sharedPrintInfo()->paperSize(), (HVSize{612, 792}));
  // The shared info reads the defaults when it is made, so it must be dropped for the new name to
  // count.
  HVPrintInfo::setSharedPrintInfo(nullptr);
  HVUserDefaults::standardUserDefaults()->setObject(HVValue("Napkin"), "HVPaperName");
  EXPECT_EQ(HVPrintInfo::sharedPrintInfo()->paperName(), "A4");
  auto info = HVMake<HVPrintInfo>();
  info->setOrientation(HVPrintingOrientation::Landscape);
  EXPECT_EQ(info->paperSize(), (HVSize{841.89, 595.28}));
}
