// Source navigation: the other end of a conditional-compilation block,
// included files, message-expression and method-header selection, the
// definitions lookup and manual pages. Positions are UTF-16 positions of
// the text throughout.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "editor/CodeEditText.h"
#include "editor/IndentEngine.h"
#include "panelor/HVWindow.h"
#include "plinthar/HVFileManager.h"
#include "plinthar/HVString.h"

// Takes the selection or caret to something related to it: the matching preprocessor line, an
// included file, a definition or a manual page. Commands first widen a bare caret to a name,
// bracket group or message expression, then hand the result to the host, which does the lookup or
// opens the file. Without a host most of them do nothing. The scanning helpers work on plain
// strings and return -1 or an empty optional when nothing is found. One flag, shared by all views,
// keeps focus in place during a whatIs lookup.
extern char** environ;

namespace {
bool startsWith(const std::u16string& s, std::size_t at, std::u16string_view p) { return s.compare(at, p.size(), p) == 0; }
std::size_t nextLineStart(const std::u16string& t, std::size_t p) {
  std::size_t nl = t.find(u'\n', p);
  // The last line has no next one; the text's size is returned, which ends the scanning loops.
  return nl == std::u16string::npos ? t.size() : nl + 1;
}
std::size_t lineStartOf(const std::u16string& t, std::size_t p) {
  if (p == 0) return 0;
  // The search starts at p - 1 so that a position on a newline belongs to the line it ends. In
  // "ab\ncd", position 2 gives 0 and position 3 gives 3.
  std::size_t nl = t.rfind(u'\n', p - 1);
  return nl == std::u16string::npos ? 0 : nl + 1;
}
}  // namespace

// ---- Conditional-compilation blocks ----

long CodeEditText::getPositionForNextElseOrEnd(const std::u16string& t, long position) {
  // Depth 1 stands for the block we are in. The scan starts on the following line, so the
  // directive under the position is not counted. With the lines #if, #if, #endif, #else, a start
  // on the first goes to depth 2, back to 1, and stops at #else.
  int depth = 1;
  std::size_t q = nextLineStart(t, static_cast<std::size_t>(std::max(0L, position)));
  for (; q < t.size(); q = nextLineStart(t, q)) {
    // The prefix also covers #ifdef and #ifndef, and "#end" below covers #endif. Directives must
    // start in the first column to be seen.
    if (startsWith(t, q, u"#if")) {
      ++depth;
    } else if (startsWith(t, q, u"#else")) {
      // An #else met at a greater depth belongs to a nested block and is passed over.
      if (depth == 1) return static_cast<long>(q);
    } else if (startsWith(t, q, u"#end")) {
      if (depth == 1) return static_cast<long>(q);
      --depth;
    }
  }
  return -1;
}

long CodeEditText::getPositionForPreviousIfDef(const std::u16string& t, long position) {
  // The mirror image of the forward scan: going up, an #end line opens a nested block and an #if
  // line closes it.
  int depth = 1;
  std::size_t here = lineStartOf(t, static_cast<std::size_t>(std::clamp<long>(position, 0, static_cast<long>(t.size()))));
  while (here > 0) {
    // here - 1 is the newline ending the line above, so this yields that line's start and each
    // pass moves up by one line.
    std::size_t q = lineStartOf(t, here - 1);
    if (startsWith(t, q, u"#if")) {
      if (depth == 1) return static_cast<long>(q);
      --depth;
    } else if (startsWith(t, q, u"#end")) {
      ++depth;
    }
    here = q;
  }
  return -1;
}

long CodeEditText::getOtherEndOfIfDef(long position) {
  const std::u16string& t = string();
  std::size_t ls = lineStartOf(t, static_cast<std::size_t>(std::clamp<long>(position, 0, static_cast<long>(t.size()))));
  // An #if leads to its #else or #endif, an #else on to the #endif, and an #endif back to the #if.
  // Repeating the command therefore walks around the block.
  if (startsWith(t, ls, u"#if") || startsWith(t, ls, u"#else")) return getPositionForNextElseOrEnd(t, position);
  if (startsWith(t, ls, u"#endif")) return getPositionForPreviousIfDef(t, position);
  return -1;
}

void CodeEditText::showDefOrOpenSelection(HVObject*) {
  long s = getSelectionStartPos();
  std::u16string line = getTextForLineSansNL(lineFromPosition(s));
  if (startsWith(line, 0, u"#import") || startsWith(line, 0, u"#include")) return openSelectionBasic(false);
  long q = getOtherEndOfIfDef(s);
  if (q >= 0) {
    int l = lineFromPosition(q);
    long a = positionFromLine(l);
    long b = std::min<long>(positionFromLine(l + 1), static_cast<long>(string().size()));
    // On the last line there may be no later line start to select up to, so the selection runs to
    // the end of the text.
    if (b <= a) b = static_cast<long>(string().size());
    setSelStartEnd(a, b);
    scrollSelToVisible();
    return;
  }
  showDefForSelection(nullptr);
}

void CodeEditText::showDefForSelection(HVObject*) {
  long s = getSelectionStartPos(), e = s;
  auto isAlnum = [](int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); };
  // A caret just behind a word, as in "count|;", is moved back onto its last character so that the
  // widening below finds the word.
  if (isAlnum(getCharacterAtPosition(s - 1)) && !isAlnum(getCharacterAtPosition(s))) s = e = s - 1;
  expandSelectionForFind(&s, &e);
  std::u16string text = getTextForPositions(s, e);
  // Widening at a bracket selects the whole group, which is not a name to look up.
  if (text.empty() || text[0] == u'{' || text[0] == u'(') return;
  if (CodeEditHost* h = host()) h->showDefinitions(text, this);
}

namespace {
bool whatIfFlag = false;
}  // namespace

bool CodeEditText::doingWhatIf() { return whatIfFlag; }

void CodeEditText::whatIs(HVObject*) {
  // Raised just for the duration of the call. While it is up, allowResignFirstResponder refuses,
  // so showing the definitions cannot take the focus from the view.
  whatIfFlag = true;
  if (CodeEditHost* h = host()) h->showDefinitions(getSelection(), this);
  whatIfFlag = false;
}

void CodeEditText::setAutofocusMode(bool flag) {
  HVWindow* w = window();
  if (!flag) {
    // A rectangle left behind would outlive the mode (and the window's
    // visibility says nothing about it).
    if (trackingRectTag_) removeTrackingRect(trackingRectTag_);
    trackingRectTag_ = 0;
    if (w) w->setAcceptsMouseMovedEvents(false);
    return;
  }
  // A nonzero tag means a rectangle is already installed; adding another would lose the tag needed
  // to remove the first.
  if (!w || !w->isVisible() || trackingRectTag_) return;
  trackingRectTag_ = addTrackingRect(visibleRect(), this, 0, false);
}

void CodeEditText::mouseEntered(HVEvent* e) {
  HVWindow* w = window();
  // Outside help mode the event takes its normal course. In help mode entering the view gives it
  // the focus, so that the pointer's moves reach it.
  if (!inHelpMode() || !w) return GenericText::mouseEntered(e);
  w->makeKeyAndOrderFront(this);
  w->makeFirstResponder(this);
  w->setAcceptsMouseMovedEvents(true);
}

void CodeEditText::mouseExited(HVEvent* e) {
  HVWindow* w = window();
  if (!inHelpMode() || !w) return GenericText::mouseExited(e);
  w->setAcceptsMouseMovedEvents(false);
}

void CodeEditText::whatIs3(HVObject*) {
  CodeEditHost* h = host();
  if (!h) return;
  std::optional<std::string> s = h->searchStringForText(this, getSelectionStartPos(), getSelectionEndPos());
  // No text, or text starting with a bracket, is a group rather than a name and leaves the find
  // text as it was.
  if (!s || s->empty() || (*s)[0] == '(' || (*s)[0] == '{' || (*s)[0] == '[') return;
  h->setNewFindText(*s);
}

bool CodeEditText::allowResignFirstResponder() { return !whatIfFlag && GenericText::allowResignFirstResponder(); }

void CodeEditText::reflectCursorPosition(HVObject*) {
  // Another view in the window has the focus, so its cursor is the one to report.
  if (window() && window()->firstResponder() != this) return;
  CodeEditHost* h = host();
  if (!h) return;
  long s = getSelectionStartPos();
  // Reports the position after the character at the caret, except at a line's end, where adding
  // one would cross into the next line.
  h->reflectCursorPosition(this, getCharacterAtPosition(s) == '\n' ? s : s + 1);
  if (h->autoUpdateLineRange()) showLine1(false);
}

long CodeEditText::findOneOf(const std::u16string& chars, const std::u16string& text) {
  std::size_t i = text.find_first_of(chars);
  return i == std::u16string::npos ? -1 : static_cast<long>(i);
}

long CodeEditText::findOneOfSubsequentTo(const std::u16string& chars, long position) {
  // Looks at no more than 512 characters, so a missing delimiter does not cost a scan of the whole
  // text.
  long end = std::min<long>(position + 512, static_cast<long>(string().size()));
  for (long i = std::max(0L, position); i < end; ++i)
    if (chars.find(static_cast<char16_t>(getCharacterAtPosition(i))) != std::u16string::npos) return i;
  return -1;
}

bool CodeEditText::expressionContainsSelector(const std::u16string& expression, const std::u16string& selector) {
  // Folds ASCII letters alone; other characters must match exactly.
  auto lower = [](std::u16string s) {
    for (char16_t& c : s)
      if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    return s;
  };
  // Each keyword must appear after the one before it, with anything in between. For
  // setObject:forKey: and "[d setObject:x forKey:k]", "setobject" is found first and "forkey" is
  // then sought behind it. Keywords are matched as plain substrings.
  std::u16string e = lower(expression), sel = lower(selector);
  std::size_t at = 0, from = 0;
  while (from < sel.size()) {
    std::size_t colon = sel.find(u':', from);
    std::u16string keyword = sel.substr(from, colon == std::u16string::npos ? std::u16string::npos : colon - from);
    from = colon == std::u16string::npos ? sel.size() : colon + 1;
    // Arises from neighboring colons, which name no keyword to look for.
    if (keyword.empty()) continue;
    std::size_t hit = e.find(keyword, at);
    if (hit == std::u16string::npos) return false;
    at = hit + keyword.size();
  }
  return true;
}

std::u16string CodeEditText::methodDeclarationFromMethodDefinition(const std::u16string& text) {
  if (!text.empty() && text.back() == u';') return text;
  return text + u";";
}

// ---- Selection widening ----

bool CodeEditText::expandSelectionForFind(long* start, long* end) {
  int c = getCharacterAtPosition(*start);
  // On a bracket with a partner the whole group is selected, whichever end the caret is on;
  // otherwise the widening goes by words and expressions.
  long m = matchCharAtPosition(*start);
  if (m >= 0) {
    if (c == '(' || c == '[' || c == '{') {
      *end = m;
    } else {
      *end = *start + 1;
      *start = m;
    }
    return true;
  }
  return expandSelectionForFind1(start, end);
}

bool CodeEditText::expandSelectionForFind1(long* start, long* end) {
  if (!simpleExpansion(start, end)) return false;
  ViewIndentText text(*this);
  IndentEngine engine(text, IndentParameters::fromDefaults());
  // The search starts before the widened word and reports what encloses it: an open bracket, or
  // the head of a declaration.
  OpenConstruct o = engine.findOpenPosition(*start - 1, false, false);
  long r = o.position;
  if (o.kind == OpenConstruct::Open) {
    int c = getCharacterAtPosition(r);
    if (c == '[' || c == '(' || c == '{') {
      // The word may be part of a selector between these brackets; if so, the whole message
      // expression becomes the selection.
      long q = matchCharAtPosition(r, true);
      if (q >= 0 && expandSelectionAsMessageExpression(r, q, start, end)) return true;
    }
  } else if (o.kind == OpenConstruct::Head) {
    int c = getCharacterAtPosition(r);
    if (c == '+' || c == '-') {
      // A method header starts at its + or - and runs to the semicolon or brace, whichever comes
      // first.
      long q = findOneOfSubsequentTo(u";{", r);
      if (q >= 0 && expandSelectionAsMessageExpression(r, q, start, end)) return true;
    }
  }
  // Two characters before the start are read below. The selection keeps the widening already made
  // although false is returned.
  if (*start < 2) return false;
  int b1 = getCharacterAtPosition(*start - 1), b2 = getCharacterAtPosition(*start - 2);
  // Takes in the operator before a member name, so "bar" in p->bar becomes "->bar" and in s.bar
  // becomes ".bar". A name between angle brackets gets both of them.
  if (b2 == '-' && b1 == '>')
    *start -= 2;
  else if (b1 == '.')
    *start -= 1;
  else if (b1 == '<' && getCharacterAtPosition(*end) == '>') {
    *start -= 1;
    *end += 1;
  }
  return true;
}

bool CodeEditText::expandSelectionAsMessageExpression(long a, long b, long* selStart, long* selEnd) {
  // -1 asks for the expression to end where the selection does.
  if (b == -1) b = *selEnd;
  std::u16string text = getTextForPositions(a, b);
  if (text.empty()) return false;
  for (auto [offset, length] : selectorPositions(text)) {
    // Offsets count from a: with a at 100, a piece at offset 5 of length 3 covers 105 to 108. The
    // selection must lie within one piece of the selector; on an argument nothing is widened.
    if (*selStart >= a + offset && *selEnd <= a + offset + length) {
      *selStart = a;
      *selEnd = b;
      return true;
    }
  }
  return false;
}

// ---- Included files ----

std::optional<std::string> CodeEditText::includedFileName(const std::u16string& line, bool* angle) {
  std::size_t i = line.find_first_not_of(u" \t");
  if (i == std::u16string::npos) return std::nullopt;
  std::size_t open = std::u16string::npos;
  char16_t close = 0;
  if (startsWith(line, i, u"#import") || startsWith(line, i, u"#include")) {
    // Either delimiter may follow the directive, and the first one found decides which closing
    // mark is expected. #include <a/b.h> gives a/b.h with angle set to true.
    open = line.find_first_of(u"\"<", i);
  } else if (line[i] == u'"' || line[i] == u'<') {
    open = i;
  } else {
    std::size_t j = line.find_last_not_of(u" \t\n");
    std::u16string word = line.substr(i, j + 1 - i);
    // Text without a directive or delimiters counts as a file name if it is a single word; inner
    // blanks or stray quotes rule it out.
    if (word.find_first_of(u" \t\"<>") != std::u16string::npos) return std::nullopt;
    if (angle) *angle = false;
    return HVUTF8FromUTF16(word);
  }
  if (open == std::u16string::npos) return std::nullopt;
  close = line[open] == u'"' ? u'"' : u'>';
  std::size_t end = line.find(close, open + 1);
  // An unclosed or empty name gives no file.
  if (end == std::u16string::npos || end == open + 1) return std::nullopt;
  if (angle) *angle = close == u'>';
  return HVUTF8FromUTF16(line.substr(open + 1, end - open - 1));
}

void CodeEditText::openSelectionBasic(bool otherView) {
  CodeEditHost* h = host();
  if (!h) return;
  std::optional<std::string> path;
  bool angle = false;
  std::u16string sel = getSelection();
  // The selection is tried first. If it names no file, or one the host cannot find, the line with
  // the caret is tried.
  if (auto name = sel.empty() ? std::nullopt : includedFileName(sel, &angle)) path = h->fullPathForFile(*name, angle);
  if (!path) {
    std::u16string line = getTextForLineSansNL(lineFromPosition(getSelectionStartPos()));
    std::size_t i = line.find_first_not_of(u" \t");
    // Only an include line is accepted here; otherwise a line holding a single word would be taken
    // for a file name.
    bool directive = i != std::u16string::npos && (startsWith(line, i, u"#import") || startsWith(line, i, u"#include"));
    if (auto name = directive ? includedFileName(line, &angle) : std::nullopt) path = h->fullPathForFile(*name, angle);
  }
  if (path) h->openFile(*path, this, otherView);
}

// ---- Manual pages ----

bool CodeEditText::isSafeManPageName(const std::string& name) {
  if (name.empty() || name.size() > 200) return false;
  // man takes an argument containing a slash as the path of a file rather than the name of a page.
  if (name.find('/') != std::string::npos || name.find("..") != std::string::npos) return false;
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7f) return false;
  return true;
}

std::optional<std::string> CodeEditText::formatManPage(const std::string& name, std::string* error) {
  if (!isSafeManPageName(name)) {
    if (error) *error = "not a manual page name";
    return std::nullopt;
  }
  int fd = -1;
  HVFileError ferr;
  // The page is formatted into this file. On success the file stays and its path goes to the
  // caller; on a failed run it is deleted below.
  std::optional<std::string> path = HVFileManager::defaultManager().createTemporaryFile("man-", ".txt", &fd, &ferr);
  if (!path || fd < 0) {
    if (error) *error = "cannot create a temporary file";
    return std::nullopt;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child writes straight to the file, so there is no pipe to drain while waiting for it. Its
  // error output is dropped, and its empty input keeps it from waiting for keys.
  posix_spawn_file_actions_adddup2(&actions, fd, STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // An argument vector: the name is one argument, never shell text, and
  // "--" keeps it from being read as an option.
  std::vector<std::string> args = {"man", "--", name};
  std::vector<char*> argv;
  // These pointers refer into args, which must not change until the child has been started. The
  // same holds for envp and envs.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envs;
  // Inherited pager settings are left out so that the ones added below are the only ones; cat
  // copies the page through without stopping at each screen.
  for (char** e = environ; e && *e; ++e)
    if (std::string_view(*e).rfind("MANPAGER=", 0) != 0 && std::string_view(*e).rfind("PAGER=", 0) != 0)
      envs.emplace_back(*e);
  envs.emplace_back("MANPAGER=cat");
  envs.emplace_back("PAGER=cat");
  std::vector<char*> envp;
  for (auto& e : envs) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  // Searches PATH for man and returns an error number instead of setting errno.
  int rc = posix_spawnp(&pid, "man", &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(fd);
  int status = 0;
  if (rc == 0) {
    // A signal can interrupt the wait, which is then started again; leaving early would judge the
    // run by an unset status.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  // rc is tested first because status means nothing if no child was started. A signal or a nonzero
  // exit counts as no page.
  if (rc != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    ::unlink(path->c_str());
    if (error) *error = rc != 0 ? "cannot run man" : "no manual entry for " + name;
    return std::nullopt;
  }
  return path;
}

void CodeEditText::manPage(HVObject*) {
  long s = getSelectionStartPos(), e = getSelectionEndPos();
  // With a bare caret the word or expression around it is used as the page name.
  if (s == e) expandSelectionForFind(&s, &e);
  std::string name = HVUTF8FromUTF16(getTextForPositions(s, e));
  // Checked here as well as in formatManPage, so that a malformed name gets its own message rather
  // than the one for a missing page.
  if (!isSafeManPageName(name)) return beep("Not a manual page name.");
  std::string error;
  std::optional<std::string> file = formatManPage(name, &error);
  if (!file) return beep("No manual page for " + name + ".");
  if (CodeEditHost* h = host()) h->showManPage(name, *file);
}
