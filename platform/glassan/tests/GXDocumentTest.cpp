/*
 * Checks how documents read, filter and write help connectors, and how the formatters print. The
 * document tests share a fixture and parse interface text held in the test itself. The formatter
 * test needs no window server and stands outside that fixture.
 */
#include <gtest/gtest.h>

#include "glassan/GXConstants.h"
#include "glassan/GXDocument.h"
#include "glassan/HVFormatters.h"
#include "panelor/HVWindowServer.h"
#include "panelor/backend/headless/HVHeadlessServer.h"

namespace {

class GXDocumentTest : public ::testing::Test {
 protected:
  // Installs a new headless server before each document test, so none of them needs a display.
  void SetUp() override { HVSetWindowServer(std::make_unique<HVHeadlessServer>()); }
};

TEST_F(GXDocumentTest, ConnectorsThatNameNoObjectRefuseTheFile) {
  // Each text breaks one rule, and the message must match exactly; connectors are numbered from 1
  // in it.
  const struct {
    const char* text;
    const char* why;
  } cases[] = {
      {"{ objects = ({ name = V; class = HVView; }); helpConnectors = ({ destination = W; file = a; }); }",
       "help connector 1 names no object of the file"},
      {"{ objects = ({ name = V; class = HVView; }); helpConnectors = (x); }", "help connector 1 is not a dictionary"},
      {"{ objects = ({ name = V; class = HVView; }); helpConnectors = x; }", "helpConnectors is not a list"},
      {"( a, b )", "an interface file is a dictionary"},
  };
  for (const auto& c : cases) {
    auto doc = HVMake<GXDocument>();
    std::string error;
    EXPECT_FALSE(doc->readFromString(c.text, &error)) << c.text;
    EXPECT_EQ(error, c.why) << c.text;
  }
}

TEST_F(GXDocumentTest, ConnectorsOfAnObjectAndOfAClass) {
  auto doc = HVMake<GXDocument>();
  // Stops the test on a failed read, since the lookups below depend on the loaded objects.
  ASSERT_TRUE(
      doc->readFromString("{ objects = ({ name = A; class = HVView; }, { name = B; class = HVView; });"
                          "  helpConnectors = ({ destination = A; file = x.rtf; }, { destination = B; file = "
                          "HVToolTipHelpKey; marker = t; }); }"));
  HVObject* a = doc->objectNamed("A");
  EXPECT_EQ(doc->connectorsForSource(a, HVGXHelpConnector::staticClass()).size(), 1u);
  // A null source matches connectors of every object, leaving the class as the only filter.
  EXPECT_EQ(doc->connectorsForSource(nullptr, HVGXHelpConnector::staticClass()).size(), 2u);
  EXPECT_TRUE(doc->connectorsForSource(nullptr, GXDocument::staticClass()).empty());
  // A connector for an object outside the document is not written.
  doc->addConnector(HVMake<HVGXHelpConnector>("y.rtf", "", HVMake<HVObject>().get()).get());
  EXPECT_EQ(doc->interfaceText().find("y.rtf"), std::string::npos);
  // Finding x.rtf shows that y.rtf was left out by itself, not because the text came out empty.
  EXPECT_NE(doc->interfaceText().find("x.rtf"), std::string::npos);
}

TEST(HVFormatters, NumbersAndDates) {
  HVNumberFormatter n;
  // 999.999 rounds up to a fourth whole digit, so grouping has to follow rounding.
  const std::pair<double, const char*> numbers[] = {
      {0, "0.00"}, {999.999, "1,000.00"}, {-12.5, "-12.50"}, {1234567, "1,234,567.00"}};
  for (const auto& [v, want] : numbers) EXPECT_EQ(n.stringForNumber(v), want) << v;
  n.setFormat("0");
  EXPECT_EQ(n.stringForNumber(1234.6), "1235");
  HVDateFormatter d;
  // 1970 has 365 days, so this is midnight UTC on the next New Year's Day.
  EXPECT_EQ(d.stringForTime(86400 * 365), "1971-01-01");
}

}  // namespace
