#include <gtest/gtest.h>

#include <vector>

#include "core/BWAlerts.h"

#include "AlertAnswerer.h"

// The answerer would return the default code, so -2 together with an empty record proves that the
// handler was never called.
TEST(BWAlerts, EmptyFormatShowsNothing) {
  AlertAnswerer a;
  EXPECT_EQ(BWRunAlertPanel("T", "", "OK", nullptr, nullptr), -2);
  EXPECT_EQ(BWRunAlertPanel("T", nullptr, "OK", nullptr, nullptr), -2);
  EXPECT_EQ(BWRunAlertPanel("T", "%@", "OK", nullptr, nullptr, std::string()), -2);  // formats to nothing
  EXPECT_FALSE(BWRunConfirmPanel("T", "", nullptr, nullptr));
  EXPECT_TRUE(a.asked.empty());
}

// The format is translated before its arguments go in, so the lookup key still holds %@. The "%d"
// inside "100%done.c" must survive, which shows that the finished text is not formatted a second
// time.
TEST(BWAlerts, MessageIsShownExactlyAsFormattedAndTranslated) {
  AlertAnswerer a;
  BWTranslator old = BWSetTranslator([](const std::string& s) {
    if (s == "Unable to open %@.") return std::string("Kann %@ nicht öffnen.");
    if (s == "Yes") return std::string("Ja");
    return s;
  });
  EXPECT_EQ(BWRunAlertPanel("Open", "Unable to open %@.", nullptr, nullptr, nullptr, std::string("100%done.c")), 1);
  ASSERT_EQ(a.asked.size(), 1u);
  EXPECT_EQ(a.asked[0].message, "Kann 100%done.c nicht öffnen.");
  EXPECT_FALSE(a.asked[0].defaultButton);  // the platform's own default button
  a.answer = HVAlertDefaultReturn;
  EXPECT_TRUE(BWRunConfirmPanel("Q", "Really?", nullptr, nullptr));
  EXPECT_EQ(*a.asked[1].defaultButton, "Ja");
  // The translator hands "No" back unchanged, so the built-in label stays.
  EXPECT_EQ(*a.asked[1].alternateButton, "No");
  a.answer = HVAlertAlternateReturn;
  EXPECT_FALSE(BWRunConfirmPanel("Q", "Really?", nullptr, nullptr));
  BWSetTranslator(old);
}

TEST(BWAlerts, NoPanelHandlerAnswersMinusTwo) {
  HVAlertHandler old = HVSetAlertHandler(nullptr);
  HVLogSink oldSink = HVSetLogSink([](const std::string&) {});
  EXPECT_EQ(BWRunAlertPanel("T", "message", "OK", nullptr, nullptr), -2);
  HVSetLogSink(oldSink);
  HVSetAlertHandler(old);
}

// The empty call must print nothing, or the output would end with a blank line.
TEST(BWAlerts, PrintfEndsWithExactlyOneLineEnd) {
  testing::internal::CaptureStdout();
  BWPrintf("one\n");
  BWPrintf("two %d", 2);
  BWPrintf("");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "one\ntwo 2\n");
}

// A true answer means the key was taken into the buffer. Tab ends collecting, so the "b" after it
// is dropped, and reading the buffer lets collecting start again.
TEST(BWAlerts, TypeAheadCollectsUntilTabOrReturn) {
  alertBuffer();
  for (char16_t c : std::u16string(u"abc")) EXPECT_TRUE(BWPanelKeyDown(std::u16string(1, c), BWAlertBufferString));
  BWAlertWindowDidResignKey();  // closed with the mouse
  EXPECT_EQ(alertBuffer(), std::optional<std::u16string>(u"abc"));
  EXPECT_EQ(alertBuffer(), std::nullopt);

  BWPanelKeyDown(u"a", BWAlertBufferString);
  EXPECT_FALSE(BWPanelKeyDown(u"\t", BWAlertBufferString));
  BWPanelKeyDown(u"b", BWAlertBufferString);
  EXPECT_EQ(alertBuffer(), std::optional<std::u16string>(u"a"));
  EXPECT_FALSE(BWPanelKeyDown(u"x", nullptr));  // no buffering delegate: the key goes on
  EXPECT_EQ(alertBuffer(), std::nullopt);
}

// Keys that type no text go on to the panel (Escape cancels, Enter answers)
// and never end up in the text after the alert.
TEST(BWAlerts, TypeAheadLeavesKeysThatTypeNoText) {
  alertBuffer();
  for (const std::u16string& key : {std::u16string(u"\x1b"), std::u16string(u"\x03"), std::u16string(u"\uF700"),
                                    std::u16string(u"\x7f"), std::u16string()}) {
    // The empty key is traced as 0.
    SCOPED_TRACE(key.empty() ? 0 : int(key[0]));
    EXPECT_FALSE(BWPanelKeyDown(key, BWAlertBufferString));
  }
  EXPECT_EQ(alertBuffer(), std::nullopt);
  EXPECT_TRUE(BWPanelKeyDown(u"\u00e9", BWAlertBufferString));  // text beyond ASCII is collected
  EXPECT_EQ(alertBuffer(), std::optional<std::u16string>(u"\u00e9"));
}

namespace {
int debugQueries = 0;
bool debugOn() {
  ++debugQueries;
  return true;
}
}  // namespace

// Three calls may raise the counter only to 1, because the first answer is kept.
TEST(BWAlerts, DebugLogAsksForTheModeOnce) {
  BWSetDebugModeQuery(debugOn);
  std::string log;
  HVLogSink old = HVSetLogSink([&](const std::string& l) { log += l; });
  BWDebugLog("first %d", 1);
  BWDebugLog("second");
  BWDebugLog("");
  HVSetLogSink(old);
  EXPECT_EQ(log, "first 1\nsecond\n");
  EXPECT_EQ(debugQueries, 1);
}
