// Word completion on every text view: the word before the caret is
// completed from the words of the window's text views (nearest first) and,
// for a wide completion, from the completion delegate (the project index).
// Repeating the command cycles; any other command ends the run. Undo
// recording is batched for the whole run, so a completion undoes in one
// step; the run's batch is opened and closed exactly once on every path.
#include <algorithm>
#include <cctype>

#include "core/services/BWDocumentServices.h"
#include "editor/Completion.h"
#include "editor/CompletionList.h"
#include "editor/FileNameCompletion.h"
#include "editor/GenericText.h"
#include "editor/IndentEngine.h"
#include "panelor/HVWindow.h"
#include "panelor/text/HVTextAttributes.h"
#include "plinthar/HVFormat.h"
#include "plinthar/HVString.h"

namespace {
bool isPunctuation(char16_t c) {
  return c != '_' && c < 0x80 && !((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'));
}

bool isWordChar(char16_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         (c >= 0xC0 && c != 0xD7 && c != 0xF7 && c < 0x2000);
}

void collectTextViews(HVView* view, std::vector<GenericText*>& out) {
  if (!view) return;
  if (auto* t = dynamic_cast<GenericText*>(view)) out.push_back(t);
  for (const auto& sub : view->subviews()) collectTextViews(sub.get(), out);
}

bool lineStartsWithInclude(const std::u16string& line) {
  std::size_t i = line.find_first_not_of(u" \t");
  if (i == std::u16string::npos) return false;
  return line.compare(i, 7, u"#import") == 0 || line.compare(i, 8, u"#include") == 0;
}
}  // namespace

void GenericText::complete(HVObject*) { doCompletion1(1, false, false); }
void GenericText::doCompletionR(HVObject*) { doCompletion1(2, false, false); }
CompletionSource* GenericText::completionDelegate() const { return dynamic_cast<CompletionSource*>(delegate()); }

void GenericText::doCompletionWide(HVObject*) { doCompletion1(1, false, true); }
void GenericText::showAllCompletions(HVObject*) { doCompletion1(3, false, false); }

std::optional<std::u16string> GenericText::getPriorWordForCompletion(long position) const {
  if (std::optional<std::u16string> selector = getPriorSelectorForCompletion(position)) return selector;
  return getPriorWordForCompletion_simple(position);
}

// Inside an open "[" of a window with an index project: the selector typed
// so far ("initWith:", "initWith:si"), else none.
std::optional<std::u16string> GenericText::getPriorSelectorForCompletion(long position) const {
  CompletionState& st = completionState();
  st.amDoingMethodCompletion = false;
  const auto& parse = BWDocuments().selectorFromMessageExpression;
  auto* self = const_cast<GenericText*>(this);
  CompletionSource* source = completionDelegate();
  if (!parse || !source || position <= 0 || !source->hasIndexProject(self)) return std::nullopt;
  ViewIndentText text(*self);
  IndentEngine engine(text, IndentParameters::fromDefaults());
  OpenConstruct open = engine.findOpenPosition(position - 1, false, false);
  st.amDoingMethodCompletion = true;
  if (open.kind != OpenConstruct::Open || getCharacterAtPosition(open.position) != '[') return std::nullopt;
  std::string expression = HVUTF8FromUTF16(getTextForPositions(open.position, position));
  std::vector<int> parts;
  std::string selector = parse(expression + "]", &parts);
  if (!selector.empty()) {
    if (getCharacterAtPosition(position - 1) == ' ' || selector.back() != ':') return HVUTF16FromUTF8(selector);
    return std::nullopt;
  }
  // The last keyword is still being typed: parse it as a keyword of its own.
  parts.clear();
  selector = parse(expression + " :0]", &parts);
  if (selector.empty()) return std::nullopt;
  selector.pop_back();
  const long offset = position - open.position;
  for (std::size_t i = 0; i + 1 < parts.size() && parts[i] >= 0; i += 2)
    if (offset >= parts[i] && offset <= parts[i] + parts[i + 1]) return HVUTF16FromUTF8(selector);
  return std::nullopt;
}

std::optional<std::u16string> GenericText::getPriorWordForCompletion_simple(long position) const {
  completionState().amDoingMethodCompletion = false;
  if (position <= 0 || backwardWordPosition(position) < 0) return std::nullopt;
  std::u16string word = getWordPriorTo(position);
  if (word.empty()) return std::nullopt;
  char16_t last = word.back();
  if (last == ' ' || last == '\t' || last == '\n' || isPunctuation(last)) return std::u16string();
  return word;
}

std::u16string GenericText::getPriorFilename(const std::u16string& line, long position) {
  long p = std::clamp<long>(position, 0, static_cast<long>(line.size()));
  long s = p;
  // An escaped space ("\ ") belongs to the name.
  auto stops = [&](long i) {
    char16_t c = line[static_cast<std::size_t>(i)];
    return c == '"' || c == '<' || (c == ' ' && !(i > 0 && line[static_cast<std::size_t>(i - 1)] == '\\'));
  };
  while (s > 0 && !stops(s - 1)) --s;
  // The quote or "<" opens the name; a space only ends the word before it.
  if (s > 0 && line[static_cast<std::size_t>(s - 1)] != ' ') --s;
  return line.substr(static_cast<std::size_t>(s), static_cast<std::size_t>(p - s));
}

std::vector<GenericText*> GenericText::completionWindowViews() {
  std::vector<GenericText*> views;
  if (window()) collectTextViews(window()->contentView(), views);
  views.erase(std::remove(views.begin(), views.end(), this), views.end());
  std::reverse(views.begin(), views.end());
  views.push_back(this);
  return views;
}

void GenericText::loadAlternativesWhichMatch(const std::u16string& prefix, CompletionTable& table,
                                             GenericText* sender) {
  bool caseInsensitive = completionIsCaseInsensitive();
  long start = sender->getSelectionStartPos() - static_cast<long>(prefix.size());
  long end = sender->getSelectionEndPos();
  // While a run is open the selection may hold the inserted part: measure
  // from the prefix under the caret.
  if (sender->doingCompletion_) {
    start = completionState().priorWordStartLocation;
    end = completionState().priorWordEndLocation;
  }
  for (GenericText* view : completionWindowViews())
    collectWordCompletions(view->string(), prefix, start, end, view == sender, caseInsensitive, table);
}

void GenericText::loadFileAlternativesWhichMatch(const std::u16string& name, CompletionTable& table,
                                                 GenericText* sender, bool wide) {
  FileNameCompletion::addFileAlternatives(name, getIPaths(!name.empty() && name[0] == '"'), table);
}

int GenericText::getPossibleCompletionsForString(const std::u16string& prefix, bool fileCompletion, bool wide) {
  CompletionState& st = completionState();
  CompletionTable table;
  CompletionSource* source = completionDelegate();
  if (!source || !source->useOnlyMyCompletions()) {
    if (fileCompletion)
      loadFileAlternativesWhichMatch(prefix, table, this, wide);
    else
      loadAlternativesWhichMatch(prefix, table, this);
  }
  st.numLocalCompletions = static_cast<int>(table.count());
  if (source && !fileCompletion && wide) source->loadAlternativesWhichMatch(prefix, table, this);
  st.completions = table.take();
  sortCompletions(st.completions, prefix);
  return static_cast<int>(st.completions.size());
}

bool GenericText::setupCompletionState(const std::u16string& prefix, bool fileCompletion, bool wide, int style) {
  CompletionState& st = completionState();
  st.semiUniqueCompletions = 0;
  int n = getPossibleCompletionsForString(prefix, fileCompletion, wide);
  st.numCompletions = n;
  if (n == 0 && wide) beep(HVUTF8FromUTF16(u"No completions found for: '" + prefix + u"'."));
  if (style != 3 && n > 1) {
    std::size_t common = positionOfDistinguishingCharacter(st.completions);
    // Only a common prefix that continues the typed one goes in (open
    // files' short names need not begin with what was typed).
    const std::u16string& w = st.completions[0].word;
    bool continues = w.size() >= prefix.size();
    for (std::size_t i = 0; continues && i < prefix.size(); ++i)
      continues = w[i] == prefix[i] || (completionIsCaseInsensitive() && std::tolower(w[i] < 0x80 ? w[i] : 0) ==
                                                                                std::tolower(prefix[i] < 0x80 ? prefix[i] : 0) &&
                                        w[i] < 0x80);
    if (common > prefix.size() && continues) {
      st.semiUniqueCompletions = n;
      st.completions[0] = {st.completions[0].word.substr(0, common), 0};
      st.completions.resize(1);
      st.numCompletions = 1;
    }
  }
  return n > 0;
}

void GenericText::endCompletionBatch() {
  CompletionState& st = completionState();
  if (st.batchedView.get() == this) {
    st.batchedView = nullptr;
    unbatchUndos();
  }
}

void GenericText::endCompletionRun() {
  if (doingCompletion_ || completionState().batchedView.get() == this) clearUnderline();
  endCompletionBatch();
  doingCompletion_ = false;
  completionState().recycle();
}

void GenericText::doCompletion1(int style, bool forceFileCompletion, bool wide) {
  CompletionState& st = completionState();
  // Another view's run cannot stay open once this one starts.
  if (!doingCompletion_ && st.batchedView.get() && st.batchedView.get() != this) {
    HVRef<GenericText> other = st.batchedView.lock();
    if (other) other->endCompletionRun();
  }
  long caret = getSelectionStartPos();
  int line = lineFromPosition(caret);
  std::u16string lineText = getTextForLineSansNL(line);
  long lineStart = positionFromLine(line);
  bool fileCompletion = forceFileCompletion || (!wide && lineStartsWithInclude(lineText));
  bool wasOpen = doingCompletion_;
  if (!wasOpen) {
    std::optional<std::u16string> prefix;
    if (fileCompletion)
      prefix = getPriorFilename(lineText, caret - lineStart);
    else
      prefix = getPriorWordForCompletion(caret);
    if (!prefix) return beep();
    st.priorWord = *prefix;
    st.priorWordEndLocation = getSelectionStartPos();
    // A selector's keywords lie apart in the text: its last one is under the caret.
    std::size_t typed = prefix->size();
    if (st.amDoingMethodCompletion)
      if (std::size_t colon = prefix->rfind(u':'); colon != std::u16string::npos) typed = prefix->size() - colon - 1;
    st.priorWordStartLocation = st.priorWordEndLocation - static_cast<long>(typed);
    setupCompletionState(*prefix, fileCompletion, wide, style);
    if (st.batchedView.get() != this) {
      batchUndos();
      st.batchedView = this;
    }
    st.currentCompletionIndex = 0;
    st.wasWide = wide;
  } else {
    ++st.currentCompletionIndex;
  }
  if (st.numCompletions <= 0 || st.currentCompletionIndex >= st.numCompletions) {
    st.currentCompletionIndex = 0;
    tink();
  }
  if (style == 3) {
    installCompletionList(st.currentCompletionIndex);
    // A run the list itself started ends with it; an open run stays open
    // with its batch, which the command that ends it closes.
    if (!wasOpen) endCompletionRun();
    return;
  }
  if (st.numCompletions <= 0) {
    // A wide run has beeped already, with the message that must stay.
    if (!st.wasWide) beep();
  } else {
    installCompletion(st.completions[static_cast<std::size_t>(st.currentCompletionIndex)].word);
    showMessage(HVFormat("%d possible completions.", st.semiUniqueCompletions ? st.semiUniqueCompletions
                                                                              : st.numCompletions));
  }
  if (wasOpen) return;
  if (st.semiUniqueCompletions && st.numCompletions == 1)
    endCompletionRun();
  else
    doingCompletion_ = true;
}

void GenericText::installCompletion(const std::u16string& word) {
  CompletionState& st = completionState();
  if (st.amDoingMethodCompletion && word.find(u':') != std::u16string::npos) return installMethodCompletion(word);
  long start = st.priorWordStartLocation;
  long end = std::max(getSelectionEndPos(), st.priorWordEndLocation);
  // The word's tail may already follow the caret ("fo|ot" completing to
  // "foot"): take it into the replaced range instead of doubling it.
  if (end == st.priorWordEndLocation) {
    const std::u16string& s = string();
    long tailEnd = end;
    while (tailEnd < static_cast<long>(s.size()) && isWordChar(s[static_cast<std::size_t>(tailEnd)])) ++tailEnd;
    std::u16string tail = s.substr(static_cast<std::size_t>(end), static_cast<std::size_t>(tailEnd - end));
    if (!tail.empty() && word.size() >= st.priorWord.size() + tail.size() &&
        word.compare(word.size() - tail.size(), tail.size(), tail) == 0)
      end = tailEnd;
  }
  if (getTextForPositions(start, end) != word)
    HVTextView::replaceCharactersInRange({static_cast<unsigned>(start), static_cast<unsigned>(end - start)}, word);
  long caretAfter = start + static_cast<long>(word.size());
  setSel(caretAfter);
  // The inserted part is underlined while the run lasts.
  if (caretAfter > st.priorWordEndLocation)
    textStorage()->addAttribute(HVUnderlineStyleAttributeName, HVUnderlineStyleSingle,
                                {static_cast<unsigned>(st.priorWordEndLocation),
                                 static_cast<unsigned>(caretAfter - st.priorWordEndLocation)});
  else
    clearUnderline();
  scrollSelToVisible();
}

// One keyword part of the selector goes in: the candidate's part after as
// many colons as the prefix has, over the prefix's last (partial) keyword.
void GenericText::installMethodCompletion(const std::u16string& word) {
  CompletionState& st = completionState();
  const std::u16string& prefix = st.priorWord;
  std::size_t k = static_cast<std::size_t>(std::count(prefix.begin(), prefix.end(), u':'));
  std::size_t from = 0;
  for (std::size_t i = 0; i < k && from != std::u16string::npos; ++i) {
    from = word.find(u':', from);
    if (from != std::u16string::npos) ++from;
  }
  if (from == std::u16string::npos) return;
  std::size_t colon = word.find(u':', from);
  std::u16string part = word.substr(from, colon == std::u16string::npos ? std::u16string::npos : colon + 1 - from);
  std::size_t lastColon = prefix.rfind(u':');
  long typed = static_cast<long>(lastColon == std::u16string::npos ? prefix.size() : prefix.size() - lastColon - 1);
  long start = std::max<long>(0, st.priorWordEndLocation - typed);
  long end = std::max(getSelectionEndPos(), st.priorWordEndLocation);
  setSelectedRange(start, end - start);
  replaceSelIfDifferent(part);
  long caretAfter = start + static_cast<long>(part.size());
  setSel(caretAfter);
  if (caretAfter > st.priorWordEndLocation)
    textStorage()->addAttribute(HVUnderlineStyleAttributeName, HVUnderlineStyleSingle,
                                {static_cast<unsigned>(st.priorWordEndLocation),
                                 static_cast<unsigned>(caretAfter - st.priorWordEndLocation)});
  else
    clearUnderline();
  scrollSelToVisible();
}

void GenericText::clearUnderline() {
  long from = completionState().priorWordEndLocation, to = std::max(getSelectionEndPos(), from);
  long n = textLength();
  from = std::min(from, n);
  to = std::min(to, n);
  if (to > from)
    textStorage()->removeAttribute(HVUnderlineStyleAttributeName,
                                   {static_cast<unsigned>(from), static_cast<unsigned>(to - from)});
  HVTextAttributes typing = typingAttributes();
  typing.remove(HVUnderlineStyleAttributeName);
  setTypingAttributes(typing);
}

void GenericText::changeCompletion(const std::u16string& word, long priorWordLength) {
  long start = std::max<long>(0, getSelectionStartPos() - priorWordLength);
  setSelectedRange(start, getSelectionEndPos() - start);
  replaceSelIfDifferent(word);
  long after = start + std::min<long>(priorWordLength, static_cast<long>(word.size()));
  setSelectedRange(after, start + static_cast<long>(word.size()) - after);
  scrollSelToVisible();
  displayCaret();
}

void GenericText::installCompletionList(int index) {
  CompletionState& st = completionState();
  long end = std::max(getSelectionEndPos(), st.priorWordEndLocation);
  std::u16string original = getTextForPositions(st.priorWordStartLocation, end);
  setSelectedRange(st.priorWordEndLocation, end - st.priorWordEndLocation);
  // The list starts with the typed prefix selected back to its start.
  CompletionList::shared().showCompletions(st.completions, doingCompletion_ ? index : 0, this,
                                           static_cast<long>(st.priorWord.size()), original);
}

void GenericText::considerCancellingCompletion(const HVSelector* sel) {
  if (!doingCompletion_) return;
  std::string name = sel ? sel->name() : std::string();
  if (name == "complete:" || name == "doCompletionR:" || name == "doCompletionWide:") return;
  if (name == "backDelete:" || name == "deleteBackward:" || name == "showAllCompletions:") {
    long start = completionState().priorWordEndLocation;
    setSelectedRange(start, getSelectionEndPos() - start);
  }
  endCompletionRun();
}
