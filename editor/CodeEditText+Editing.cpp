// The code view's editing commands: re-indentation after typed characters,
// Return and Tab, the brace template, paste with clean-up and
// re-indentation, yank and yank-pop that cycle through the kill ring.
#include <fstream>
#include <sstream>

#include "core/BWAlerts.h"
#include "core/BWDefaults.h"
#include "editor/CodeEditText.h"
#include "editor/KillRing.h"
#include "editor/TextDocument.h"
#include "panelor/HVPasteboard.h"
#include "plinthar/HVBundle.h"
#include "plinthar/HVLog.h"
#include "plinthar/HVPropertyList.h"
#include "plinthar/HVString.h"

namespace {
// No value means the replacements have not been loaded yet; an empty map means they have and there
// are none.
std::optional<std::map<char16_t, char16_t>>& pasteTable() {
  static std::optional<std::map<char16_t, char16_t>> table;
  return table;
}

std::optional<unsigned long> hexNumber(const std::string& s) {
  // Six characters leave room for a prefix, which stoul accepts in base 16: "0x00A0" and "00A0"
  // both give 160. Trailing characters are refused by the length check: "A0x" stops after 2 of 3.
  if (s.empty() || s.size() > 6) return std::nullopt;
  std::size_t used = 0;
  try {
    unsigned long v = std::stoul(s, &used, 16);
    if (used != s.size()) return std::nullopt;
    return v;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}
}  // namespace

// ---- Re-indentation after typing ----

std::u16string CodeEditText::autoIndentCharacters() {
  std::u16string chars;
  struct Key {
    char16_t c;
    const char* key;
  } keys[] = {{u'\n', "indentForKey_newline"}, {u'{', "indentForKey_leftBrace"}, {u':', "indentForKey_colon"},
              {u'#', "indentForKey_pound"},    {u';', "indentForKey_semi"},      {u'@', "indentForKey_atSign"}};
  // The closing brace has no default of its own and follows the one for the opening brace.
  for (const Key& k : keys)
    if (isDefaultTrue(k.key)) {
      chars.push_back(k.c);
      if (k.c == u'{') chars.push_back(u'}');
    }
  return chars;
}

bool CodeEditText::isAutoIndentChar(char16_t c) {
  return isIndentable() && autoIndentCharacters().find(c) != std::u16string::npos;
}

bool CodeEditText::isAutoIndentCharRelativeToPosition(char16_t c, long position) {
  return isAutoIndentChar(c) && isInQuoteOrComment(position) == 0;
}

void CodeEditText::insertText(const std::string& text) {
  std::u16string s = HVUTF16FromUTF8(text);
  // The characters typed while a read-only document asked join the key.
  std::optional<std::u16string> typed;
  if (!s.empty() && isEditable() && !mayChangeDocument(&typed)) return;
  if (typed) s += *typed;
  long p = getSelectionStartPos();
  // Only a lone character re-indents. If characters in typed were joined to the key, the size is
  // above one and the text goes in as it is.
  bool indent = s.size() == 1 && isAutoIndentCharRelativeToPosition(s[0], p + 1);
  if (!indent) return GenericText::insertText(s);
  // The insertion and the re-indentation share one undo batch.
  batchUndos();
  GenericText::insertText(s);
  reindentAfterTyping(getSelectionStartPos());
  unbatchUndos();
}

void CodeEditText::reindentAfterTyping(long) {
  if (readOnly()) return;
  IndentCommands c(*this);
  c.indentSelection();
}

void CodeEditText::insertNewlineCommand(HVObject*) { insertText(std::string("\n")); }

void CodeEditText::insertTabCommand(HVObject* sender) {
  // Without a stored default the key inserts a plain tab; a value other than "Tab" asks for
  // indentation, where the text can be indented.
  std::string action = getDefaultValue("TabKeyAction").value_or("Tab");
  if (action == "Tab" || !isIndentable()) return HVTextView::insertTab(sender);
  IndentCommands c(*this);
  if (isDefaultTrue("tabIndentsAnywhereOnLine")) return c.indentSelection();
  // A false result means the line was not indented here, so the key falls back to a tab.
  if (!c.indentAtBeginningOfLine()) HVTextView::insertTab(sender);
}

void CodeEditText::processOpenBraceCommand(HVObject* sender) {
  if (!isDefaultTrue("autoInsertFor_leftCurley") || !isIndentable()) return GenericText::processOpenBrace(sender);
  // Goes to the base class directly, past the re-indentation this class's insertText could start
  // for a brace. The undo is closed before the template is added.
  GenericText::insertText(std::u16string(u"{"));
  if (TextDocument* d = document()) d->closeTopUndo();
  IndentCommands c(*this);
  c.autoTemplateInsert(u'{');
}

void CodeEditText::indentSelectionCommand(HVObject*) {
  IndentCommands c(*this);
  c.indentSelection();
}

void CodeEditText::shiftSelectionRight(HVObject*) {
  IndentCommands c(*this);
  c.shiftSelection(true);
}

void CodeEditText::shiftSelectionLeft(HVObject*) {
  IndentCommands c(*this);
  c.shiftSelection(false);
}

// ---- Paste ----

const std::map<char16_t, char16_t>& CodeEditText::pasteConversionDictionary() {
  auto& table = pasteTable();
  if (table) return *table;
  // Set before the file is looked for, so each early return below leaves an empty table and the
  // file is not tried again.
  table.emplace();
  std::string path = HVBundle::mainBundle() ? HVBundle::mainBundle()->pathForResource("PasteReplacements", "plist") : "";
  if (path.empty()) return *table;
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  HVValue v;
  try {
    v = HVPropertyListFromString(ss.str());
  } catch (const std::exception&) {
  }
  if (!v.isDictionary()) return *table;
  for (const auto& [key, value] : v.dictionary()) {
    std::string val = value.isString() ? value.stringValue() : "";
    auto k = hexNumber(key), n = hexNumber(val);
    // Both numbers must fit one UTF-16 unit, and the replacement may not be NUL. An entry "00A0"
    // with value "0020" turns U+00A0 into a space; a bad entry is logged and the others still
    // count.
    if (!k || !n || *k > 0xFFFF || *n > 0xFFFF || *n == 0) {
      HVLogLine("found bogus key/value: " + key + "/" + val + " in file: " + path);
      continue;
    }
    (*table)[static_cast<char16_t>(*k)] = static_cast<char16_t>(*n);
  }
  return *table;
}

// A table set here counts as loaded, so a later paste does not read the property list.
void CodeEditText::setPasteConversionDictionary(std::map<char16_t, char16_t> table) { pasteTable() = std::move(table); }

std::u16string CodeEditText::cleanupNonbreakingSpaces(const std::u16string& text) const {
  if (isRichText() || isDefaultTrue("doNotSubstituteNonbreakingSpaces")) return text;
  const auto& table = pasteConversionDictionary();
  if (table.empty()) return text;
  // One unit replaces one unit, so the length stays the same.
  std::u16string out = text;
  // Every character to the end, a NUL among them included.
  for (char16_t& c : out)
    if (auto it = table.find(c); it != table.end()) c = it->second;
  return out;
}

bool CodeEditText::indentForPasteText(const std::u16string& text) {
  if (!isDefaultTrue("indentOnPaste") || !isIndentable()) return false;
  // Counts line breaks plus one, so "a\n" is already two lines. With indentableLines at 100, a
  // text of 99 lines is indented without a question and one of 100 asks.
  long n = 1 + static_cast<long>(std::count(text.begin(), text.end(), u'\n'));
  if (n <= 1) return false;
  if (n < getDefaultIntValue("indentableLines")) return true;
  return BWRunAlertPanel(nullptr, "Indent all %d lines?", "Indent", "Paste Only", nullptr, static_cast<int>(n)) ==
         HVAlertDefaultReturn;
}

void CodeEditText::pasteCommand(HVObject* sender) {
  std::optional<std::string> s = HVPasteboard::generalPasteboard()->stringForType(HVStringPboardType);
  if (isRichText() || !s) return GenericText::paste(sender);
  std::u16string text = HVUTF16FromUTF8(*s);
  std::u16string clean = cleanupNonbreakingSpaces(text);
  bool reindent = indentForPasteText(clean);
  // With nothing to clean and nothing to indent, the base class does the whole paste.
  if (!reindent && clean == text) return GenericText::paste(sender);
  long p = getSelectionStartPos();
  batchUndos();
  if (replaceCharactersInRange(selectedRange(), clean) && reindent && !readOnly()) {
    // Re-indentation works on the selection, so the pasted text is selected from the start saved
    // before the replacement. Afterwards the caret is put at its end.
    setSelStartEnd(p, p + static_cast<long>(clean.size()));
    IndentCommands c(*this);
    c.reindentSelectionRelativeToFirstLine();
    setSel(getSelectionEndPos());
    scrollSelToVisible();
  }
  // Runs after a refused replacement too, which keeps the batch calls paired.
  unbatchUndos();
}

// ---- Yank ----

std::u16string CodeEditText::sansWS(const std::u16string& text) {
  // Drops spaces only; tabs and line breaks stay and still count in the comparison in
  // yankPopCommand.
  std::u16string out;
  for (char16_t c : text)
    if (c != u' ') out.push_back(c);
  return out;
}

void CodeEditText::yankCommand(HVObject*) {
  std::optional<std::string> item = killRing().topOfKillRingN(0);
  long p = getSelectionStartPos();
  if (!item) {
    beep("Nothing to yank.");
    scrollSelToVisible();
    return;
  }
  std::u16string text = HVUTF16FromUTF8(*item);
  bool reindent = indentForPasteText(text);
  if (reindent) batchUndos();
  if (replaceCharactersInRange(selectedRange(), text)) {
    if (reindent && !readOnly()) {
      setSelStartEnd(p, p + static_cast<long>(text.size()));
      IndentCommands c(*this);
      c.reindentSelectionRelativeToFirstLine();
      setSel(getSelectionEndPos());
    }
    // These fields let yankPopCommand find and check the yanked text. The end is read after
    // re-indentation, which may have changed the length, while yankShown_ keeps the text as it
    // came from the ring.
    yankMark_ = p;
    yankEnd_ = getSelectionStartPos();
    yankShown_ = text;
    yankPopCount_ = 0;
    lastWasYankCommand_ = true;
  }
  if (reindent) unbatchUndos();
  theMark_ = p;
  scrollSelToVisible();
}

void CodeEditText::yankPopCommand(HVObject*) {
  long s = getSelectionStartPos(), e = getSelectionEndPos();
  if (!doingYankPops_) yankPopCount_ = 0;
  // The caret must stand, with nothing selected, exactly where the last yank or pop ended, and the
  // text before it must still match. Spaces are ignored because re-indentation may have changed
  // them: "a\n  b" and "a\n    b" both compare as "a\nb".
  bool follows = (lastWasYankCommand_ || doingYankPops_) && yankMark_ >= 0 && yankMark_ < s && s == e &&
                 s == yankEnd_ && sansWS(getTextForPositions(yankMark_, s)) == sansWS(yankShown_);
  if (!follows) {
    doingYankPops_ = false;
    return beep("\"YankPop\" must follow yank.");
  }
  doingYankPops_ = true;
  // The count is lowered before use: after a yank the first pop asks for item -1, the next for -2.
  std::optional<std::string> item = killRing().topOfKillRingN(--yankPopCount_);
  // Selecting the earlier yank makes the replacement take its place instead of adding to it.
  setSelStartEnd(yankMark_, s);
  if (!item) return beep("Nothing to yank.");
  std::u16string text = HVUTF16FromUTF8(*item);
  if (!replaceCharactersInRange(selectedRange(), text)) return;
  yankEnd_ = getSelectionStartPos();
  yankShown_ = text;
  theMark_ = yankMark_;
}

void CodeEditText::copyRegion(HVObject*) {
  // Must come first, as getSelection then reads the region it selected.
  selectToMark(nullptr);
  killRing().newKillRingItem(HVUTF8FromUTF16(getSelection()));
}

void CodeEditText::doKeyBindingTransitionActions(const HVSelector* selector) {
  std::string name = selector ? selector->name() : "";
  // Another command, or a null selector, ends both states, so a later yankPop is refused. "yank:"
  // ends a run of pops but keeps the mark that lets a new run start.
  if (name != "yankPop:") doingYankPops_ = false;
  if (name != "yank:" && name != "yankPop:") lastWasYankCommand_ = false;
  GenericText::doKeyBindingTransitionActions(selector);
}
