/*
 * Replaces one found match in its editor text, but only after proving that the match is still
 * there. The stored position is carried forward through later edits, the matcher is run again at
 * the new place, and its fresh groups fill in the replacement template. The text is changed only
 * when that second match has exactly the mapped extent; otherwise an alert is shown and false
 * returned.
 */
#include "find/FindResult.h"

#include "core/BWAlerts.h"
#include "editor/GenericText.h"
#include "editor/TextDocument.h"
#include "find/Find.h"
#include "find/FindDocuments.h"
#include "find/QueryViewer.h"
#include "find/TextMatch.h"
#include "plinthar/HVString.h"

HV_CLASS_DEFINE(FindResult)

std::u16string FindResult::substituteReplacementString(const std::u16string& s, std::u16string_view m,
                                                       const std::vector<std::pair<long, long>>& groups) {
  std::u16string out;
  long n = static_cast<long>(m.size());
  auto group = [&](std::size_t g) {
    if (g >= groups.size()) return;
    auto [a, b] = groups[g];
    // A group that took no part has start -1 and adds nothing; the other tests keep substr within
    // the match.
    if (a < 0 || b < a || b > n) return;
    out.append(m.substr(a, b - a));
  };
  // With match "ab" and groups (0,2), (0,1), (1,2), the template \2-\1 gives "b-a". A backslash at
  // the very end stays as it is, and \0 gives a plain 0.
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != u'\\' || i + 1 == s.size()) {
      out += s[i];
      continue;
    }
    char16_t c = s[++i];
    if (c >= u'1' && c <= u'9') group(static_cast<std::size_t>(c - u'0'));
    else if (c == u'&') out.append(m);
    else out += c;
  }
  return out;
}

bool FindResult::replaceWithText(const std::string& replacement, Query& find) {
  auto* f = dynamic_cast<Find*>(&find);
  if (!f || !f->matcher() || !f->documents()) return false;
  return replaceWithText(replacement, *f->matcher(), *f->documents());
}

bool FindResult::replaceWithText(const std::string& replacement, const TextMatcher& matcher,
                                 FindDocuments& documents) {
  GenericText* t = documents.textViewForFile(match_.fileName, true);
  auto* doc = t ? dynamic_cast<TextDocument*>(t->myTextStorage()->textDelegate()) : nullptr;
  if (!doc) {
    BWRunAlertPanel(nullptr, "Couldn't open %s; its matches were not replaced.", "OK", nullptr, nullptr,
                    match_.fileName.c_str());
    return false;
  }
  int time = positionTimeInDocument(*doc, match_.internalFileTime, match_.externalFileTime);
  long start = doc->transformPositionFromTime(match_.startPosition, time, true);
  long end = doc->transformPositionFromTime(match_.startPosition + match_.length, time, false);
  // Edits may have deleted the match, so a crossed range becomes an empty one at start.
  if (end < start) end = start;
  // What lies at the mapped place now must still be the match, with the
  // same extent; the groups are taken from this fresh match.
  std::string now = eightBitForm(t->getFileAsString());
  std::vector<std::pair<long, long>> groups;
  // Group 0 is the whole match. Comparing its end too refuses a match that begins in the right
  // place but is now longer or shorter.
  bool same = matcher.searchOnce(now, start, start, false, &groups) && !groups.empty() && groups[0].first == start &&
              groups[0].second == end;
  if (!same) {
    std::u16string found = t->getTextForPositions(start, end);
    t->pushExcursion();
    t->setSelectionStart(start, end);
    t->scrollSelToVisible();
    t->popExcursion();
    BWRunAlertPanel(nullptr, "Found \"%s\", not \"%s\", skipping replacement.", "OK", nullptr, nullptr,
                    HVUTF8FromUTF16(found).c_str(), matcher.settings().pattern.c_str());
    return false;
  }
  std::u16string s = HVUTF16FromUTF8(replacement);
  if (matcher.settings().regularExpression) {
    // The fresh groups count from the start of the file, while substitution needs them relative to
    // the match: with start 100, (102,105) becomes (2,5).
    for (auto& g : groups)
      if (g.first >= 0) g.first -= start, g.second -= start;
    std::u16string m = t->getTextForPositions(start, end);
    s = substituteReplacementString(s, m, groups);
  }
  t->pushExcursion();
  t->setSelectionStart(start, end);
  bool ok = t->replaceCharactersInRange(HVMakeRange(start, end - start), s);
  t->popExcursion();
  return ok;
}
