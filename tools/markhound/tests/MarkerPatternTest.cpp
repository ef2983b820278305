/*
 * Checks which markers MarkerPattern finds in short texts, in order, with a fresh pattern for each
 * text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MarkerPattern.h"

namespace {

std::vector<std::string> markersIn(const std::string& text) {
  MarkerPattern pattern;
  // A pattern that did not compile finds nothing, which would let the cases that expect no marker
  // pass.
  EXPECT_EQ(pattern.error(), "");
  std::vector<std::string> found;
  pattern.forEachMarker(text, [&](std::string_view m) { found.emplace_back(m); });
  return found;
}

TEST(MarkerPattern, Matches) {
  // Each case completes this opening with a name and ";}". In the case of two on a line, the
  // greedy ".*" runs on to the last "\markername", so "a" is swallowed and only "b" is reported.
  const std::string m = "{\\ZarvoHelpMarker \\markername HV_DEV_DOCFOR:";
  struct Case {
    const char* label;
    std::string text;
    std::vector<std::string> markers;
  } cases[] = {
      {"one per line", m + "a;}\n" + m + "b;}\n", {"a", "b"}},
      {"text between marker word and name", "{\\ZarvoHelpMarker\\f1 x \\markername HV_DEV_DOCFOR:c;}", {"c"}},
      {"two on a line make one", m + "a;} " + m + "b;}\n", {"b"}},
      {"a marker across a line end is none", "{\\ZarvoHelpMarker\n \\markername HV_DEV_DOCFOR:x;}", {}},
      {"no closing", m + "x}\n", {}},
      {"bytes after a NUL are searched", std::string("\0\0", 2) + m + "n;}", {"n"}},
      {"braces are plain characters", m + "objc_method:Foo:{x};}", {"objc_method:Foo:{x}"}},
      {"empty", "", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(markersIn(c.text), c.markers) << c.label;
}

}  // namespace
