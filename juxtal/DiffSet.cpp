/*
 * Runs GNU diff or diff3 over the files named in a file set, parses the output into hunks kept in
 * ascending order, and derives line numbers, merged text and display rectangles from them. An init
 * call stores the set, and compare() checks the files, runs the program and fills diffList_; a
 * failure goes through fail(), which empties both. Later methods walk diffList_ from the front
 * with running offsets, because a hunk's place on the right or in the merge depends on the hunks
 * before it. Hunk texts and word marks are computed separately, and compare() resets their flags.
 */
#include "juxtal/DiffSet.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <sys/stat.h>

#include "juxtal/ComparisonWindow.h"
#include "juxtal/DiffController.h"
#include "juxtal/DiffLineReader.h"
#include "juxtal/FileSet.h"
#include "juxtal/JuxtalErrors.h"
#include "juxtal/JuxtalText.h"
#include "juxtal/JuxtalUtilities.h"
#include "juxtal/MyTextStorage.h"
#include "juxtal/RichTextReader.h"
#include "juxtal/TemporaryFiles.h"
#include "plinthar/HVAlertPanel.h"
#include "plinthar/HVFormat.h"
#include "plinthar/HVPath.h"
#include "plinthar/HVString.h"

namespace juxtal {

namespace {

// A missing entry, a missing field and a field that is not a string all give an empty string, so
// callers need only test for empty.
std::string entryField(const HVValue& set, const char* key, const char* field) {
  const HVValue* entry = set.find(key);
  const HVValue* v = entry ? entry->find(field) : nullptr;
  return v && v->isString() ? v->string() : std::string();
}

// Falls back to the entry's plain name, so a set that gives only names still has something for the
// display and init names.
std::string orName(const HVValue& set, const char* key, const char* field) {
  std::string s = entryField(set, key, field);
  return s.empty() ? entryName(set, key) : s;
}

// The date sits two levels down, in the attributes that initFromFileSet stores under each named
// entry. A break at any level gives nullopt.
std::optional<HVDate> modificationDate(const HVValue& set, const char* key) {
  const HVValue* entry = set.find(key);
  const HVValue* attrs = entry ? entry->find(keys::kAttributes) : nullptr;
  const HVValue* date = attrs ? attrs->find(keys::kModificationDate) : nullptr;
  if (!date || !date->isDate()) return std::nullopt;
  return date->date();
}

// A side's text for the merged file: rich text by its plain text, anything
// else decoded; always ending with a newline.
MyTextStorage mergeText(const std::string& path) {
  // A file that cannot be read counts as empty text, which the next steps turn into a single
  // newline.
  std::optional<std::u16string> text = readFileText(path, HVPathExtension(path) == "rtf");
  MyTextStorage storage(text.value_or(u""));
  storage.appendNewlineIfMissing();
  return storage;
}

// GNU diff answers 2 for trouble, but also when a file only lacks its final
// newline, which it notes on standard error: that is not trouble.
bool onlyIncompleteLineNotes(const std::string& errors) {
  // Each non-empty line must end with the note, as in "diff: a.txt: No newline at end of file".
  // One other line makes the answer false, and so does empty output, because then nothing explains
  // the exit status.
  std::size_t start = 0;
  bool any = false;
  while (start < errors.size()) {
    std::size_t end = errors.find('\n', start);
    if (end == std::string::npos) end = errors.size();
    const std::string line = errors.substr(start, end - start);
    if (!line.empty()) {
      static const std::string note = "No newline at end of file";
      if (line.size() < note.size() || line.compare(line.size() - note.size(), note.size(), note) != 0) return false;
      any = true;
    }
    start = end + 1;
  }
  return any;
}

// Alerts show one line of the program's errors. Empty output, or output that starts with a
// newline, gives the stand-by wording.
std::string firstLine(const std::string& s) {
  std::string line = s.substr(0, s.find('\n'));
  return line.empty() ? std::string("no reason given") : line;
}

}  // namespace

std::string DiffSet::fileNameA() const { return entryName(fileSet_, keys::kFileA); }
std::string DiffSet::fileNameB() const { return entryName(fileSet_, keys::kFileB); }
std::string DiffSet::fileNameX() const { return entryName(fileSet_, keys::kAncestor); }
std::string DiffSet::fileNameM() const { return entryName(fileSet_, keys::kMerge); }
std::string DiffSet::displayFileNameA() const { return orName(fileSet_, keys::kFileA, keys::kDisplayName); }
std::string DiffSet::displayFileNameB() const { return orName(fileSet_, keys::kFileB, keys::kDisplayName); }
std::string DiffSet::displayFileNameX() const { return orName(fileSet_, keys::kAncestor, keys::kDisplayName); }
std::string DiffSet::displayFileNameM() const { return orName(fileSet_, keys::kMerge, keys::kDisplayName); }
std::string DiffSet::initFileNameA() const { return orName(fileSet_, keys::kFileA, keys::kInitName); }
std::string DiffSet::initFileNameB() const { return orName(fileSet_, keys::kFileB, keys::kInitName); }
std::string DiffSet::initFileNameX() const { return orName(fileSet_, keys::kAncestor, keys::kInitName); }
std::optional<HVDate> DiffSet::fileTimeA() const { return modificationDate(fileSet_, keys::kFileA); }
std::optional<HVDate> DiffSet::fileTimeB() const { return modificationDate(fileSet_, keys::kFileB); }

// Does nothing once the set has been dropped. An existing merge entry keeps its other fields;
// anything that is not a dictionary is replaced before the name goes in.
void DiffSet::setMergeName(const std::string& name) {
  if (!fileSet_.isDictionary()) return;
  if (!fileSet_.find(keys::kMerge) || !fileSet_[keys::kMerge].isDictionary()) fileSet_[keys::kMerge] = HVValue::makeDictionary();
  fileSet_[keys::kMerge].set(keys::kName, name);
}

// An empty result means the file can be read. A symbolic link whose target is gone passes the
// first test, as the link itself exists, and is then reported as not readable.
std::string DiffSet::readReason(const std::string& path) const {
  if (!isFile(path) && !isSymlink(path)) return HVFormat("%@ does not exist", path);
  if (!isReadable(path)) return HVFormat("%@ is not readable", path);
  return "";
}

// Returns false in every case, so a caller can return its result directly. After it there are no
// names and no hunks left, and initFromSelf() refuses to run until a new set is given.
bool DiffSet::fail(const std::string& reason) {
  HVRunAlertPanel({"Juxtal", HVFormat("Unable to \"compare\" files: %@", reason), "OK", {}, {}});
  fileSet_ = HVValue();
  diffList_.clear();
  return false;
}

bool DiffSet::initFromFileSet(const HVValue& given) {
  fileSet_ = given.isDictionary() ? given : HVValue::makeDictionary();
  for (const char* key : {keys::kFileA, keys::kFileB, keys::kAncestor, keys::kMerge}) {
    const std::string name = entryName(fileSet_, key);
    // Attributes are read anew on each comparison, so the file times follow the files when the
    // same set is compared again. Entries without a name are left alone.
    if (!name.empty()) fileSet_[key].set(keys::kAttributes, fileAttributes(name));
  }
  const bool ok = compare();
  // The word marks need the hunks, so they come after compare() and only when it succeeded; after
  // a failure the names are empty. The option is looked up in the caller's set.
  if (ok && !hasKey(given, keys::kNoMiniDiffs) && controller_ && controller_->preferences().showWordHighlighting)
    initMiniDiff(initFileNameA(), initFileNameB());
  return ok;
}

bool DiffSet::initFromSelf() {
  if (!fileSet_.isDictionary()) return false;
  // The copy is needed because initFromFileSet assigns to fileSet_, and may drop it on failure,
  // while still reading its argument.
  const HVValue set = fileSet_;
  return initFromFileSet(set);
}

bool DiffSet::compare() {
  // Old hunks and both flags go first; with streamsComputed_ still set, the new hunks would never
  // receive their texts.
  diffList_.clear();
  streamsComputed_ = false;
  miniDiffsComputed_ = false;
  const std::string a = fileNameA(), b = fileNameB(), x = fileNameX();
  const std::string declined = readReason(a) + "; " + readReason(b);
  if (!isReadable(a) || !isReadable(b)) return fail(declined);

  // diff3 runs only with a readable ancestor. If one is named but cannot be read, the user may go
  // on with a plain two-file diff.
  useDiff3_ = !x.empty() && isReadable(x);
  if (!x.empty() && !useDiff3_) {
    const int answer = HVRunAlertPanel(
        {"Juxtal", HVFormat("Unable to find ancestor file: %@", x), "Compare anyway", {}, "Cancel"});
    if (answer != HVAlertDefaultReturn) return fail(declined);
  }

  const double maxNonAscii = controller_ ? controller_->preferences().maxNonAscii : kDefaultMaxNonAscii;
  auto isText = [&](const std::string& path) {
    const std::optional<std::string> bytes = readFileBytes(path);
    // A file whose bytes cannot be read counts as text here, so it raises no question about its
    // contents.
    return !bytes || appearsToBeAscii(*bytes, maxNonAscii);
  };
  if (!isText(a) || !isText(b) || (useDiff3_ && !isText(x))) {
    const int answer = HVRunAlertPanel({"Juxtal", "Files are not ascii.", "Cancel", {}, "Proceed anyway"});
    // Cancel is the default button in this alert, so going on needs the third button, unlike the
    // ancestor question above.
    if (answer != HVAlertOtherReturn) return fail(declined);
  }

  const std::string program = controller_ ? controller_->diffUtilityPath(useDiff3_) : findProgramOnPath(useDiff3_ ? "diff3" : "diff");
  // diff3 numbers its files by argument order, so 1, 2 and 3 in its output mean the ancestor, a
  // and b. For two files, -e asks for an ed script that turns a into b. With -a both programs
  // treat the input as text even if it looks binary.
  std::vector<std::string> args = useDiff3_ ? std::vector<std::string>{program, "-a", x, a, b}
                                            : std::vector<std::string>{program, "-ea", a, b};
  ProgramRunner& runner = controller_ ? controller_->runner() : ProgramRunner::system();
  // The C locale keeps diff's notes in the words we look for.
  const ProgramResult run = runner.run(args, ProgramOptions{true, {"LC_ALL=C"}});
  if (!run.launched) return fail(HVFormat("%@ could not be run (%@)", program, run.failure));
  // Status 0 means no differences and 1 means some were found; both are normal. With 2, a two-file
  // run is still accepted when the errors hold nothing but notes about a last newline.
  const bool trouble = run.status < 0 || run.status > 1;
  if (trouble && (useDiff3_ || !onlyIncompleteLineNotes(run.errors)))
    return fail(HVFormat("%@ failed: %@", HVLastPathComponent(program), firstLine(run.errors)));

  DiffLineReader in(run.output);
  if (useDiff3_) {
    while (std::unique_ptr<DiffItem> item = DiffItem::initFromDiff3Stream(in)) diffList_.push_back(std::move(item));
  } else {
    // The parser returns null at the end of the output and also on a malformed script, so only the
    // error text tells the two apart. Hunks already read are then thrown away by fail().
    DiffParseError error;
    while (std::unique_ptr<DiffItem> item = DiffItem::initFromDiffStream(in, &error))
      diffList_.push_back(std::move(item));
    if (!error.text.empty()) return fail(error.text);
    // ed scripts run from the end of the file backwards.
    std::reverse(diffList_.begin(), diffList_.end());
  }
  return true;
}

int DiffSet::computeRightLineNumberFor(const DiffItem& item) const {
  int r = 0;
  for (const auto& d : diffList_) {
    if (d.get() == &item) break;
    r += d->rightDelta();
  }
  return item.lineNumberTrue() + r;
}

int DiffSet::computeMergeLineNumberFor(const DiffItem& item) const {
  int m = 0;
  for (const auto& d : diffList_) {
    if (d.get() == &item) return item.lineNumberTrue() + item.mergeStartDelta + m;
    m += d->numMergeLines() - d->numLines() + d->mergeStartDelta + d->mergeEndDelta;
  }
  throw internalInconsistency("did not find diff in diffList");
}

void DiffSet::computeStreamsWithAttributedString(const std::u16string& left, const std::u16string& right) {
  // Later calls return here even when given other texts; only a new comparison clears the flag.
  if (streamsComputed_) return;
  const MyTextStorage l(left), r(right);
  int delta = 0;
  for (auto& d : diffList_) {
    // delta must still hold only the earlier hunks' shifts here; this hunk's own is added after
    // its texts are taken. A side with no lines in the hunk keeps its stream as it was.
    const int rightLine = d->lineNumberTrue() + delta;
    if (d->numLines() > 0) d->leftStream = l.textOfLines(d->lineNumber, d->numLines());
    if (d->numAddLines > 0) d->riteStream = r.textOfLines(rightLine, d->numAddLines);
    delta += d->rightDelta();
  }
  streamsComputed_ = true;
}

namespace {

// A text as its lines, each with its newline (the last may lack one).
std::vector<std::u16string> splitLines(const std::u16string& text) {
  // "a\nb" gives "a\n" and "b", and empty text gives no lines. Joining the pieces gives the text
  // back unchanged, which mergeString relies on.
  std::vector<std::u16string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t nl = text.find(u'\n', start);
    const std::size_t end = nl == std::u16string::npos ? text.size() : nl + 1;
    lines.push_back(text.substr(start, end - start));
    start = end;
  }
  return lines;
}

}  // namespace

std::u16string DiffSet::mergeString() {
  const MyTextStorage left = mergeText(fileNameA());
  // The hunks' texts must be in place before mergeStream() is asked for below. The right file is
  // read only if they are not, while the left file is read on each call.
  if (!streamsComputed_) {
    const MyTextStorage right = mergeText(fileNameB());
    computeStreamsWithAttributedString(left.string(), right.string());
  }
  // Each hunk replaces the lines from its merged line on, in ascending order,
  // as replacing the characters of those lines in the text would; kept as a
  // list of lines so that a long file with many hunks is not copied each time.
  std::vector<std::u16string> lines = splitLines(left.string());
  int m = 0;
  for (const auto& d : diffList_) {
    // Hunk lines count in the left file, but lines has already been edited by the earlier hunks; m
    // converts one into the other.
    const int line = d->lineNumberTrue() + d->mergeStartDelta + m;
    const std::size_t from = line <= 1 ? 0 : std::min(static_cast<std::size_t>(line - 1), lines.size());
    // A hunk without left lines replaces nothing: to equals from, and the text is inserted before
    // that line.
    std::size_t to = d->numLines() <= 0 ? from : std::min(from + static_cast<std::size_t>(d->numLines()), lines.size());
    std::vector<std::u16string> pieces = splitLines(d->mergeStream());
    // Text without a final newline runs on into the line after it.
    if (!pieces.empty() && pieces.back().back() != u'\n' && to < lines.size()) pieces.back() += lines[to++];
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(from), lines.begin() + static_cast<std::ptrdiff_t>(to));
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(from), std::make_move_iterator(pieces.begin()),
                 std::make_move_iterator(pieces.end()));
    // This sum must match the ones in computeMergeLineNumberFor and computeDiffRects, or the view
    // would point at other lines than the merged text holds.
    m += d->numMergeLines() - d->numLines() + d->mergeStartDelta + d->mergeEndDelta;
  }
  std::u16string merged;
  std::size_t total = 0;
  for (const auto& l : lines) total += l.size();
  merged.reserve(total);
  for (const auto& l : lines) merged += l;
  return merged;
}

// A two-file comparison has no common ancestor to conflict over, so it reports 0 whatever the
// hunks say.
int DiffSet::numConflicts() const {
  if (!useDiff3_) return 0;
  return static_cast<int>(std::count_if(diffList_.begin(), diffList_.end(), [](const auto& d) { return d->conflict; }));
}

// Hunks that keep both sides count here and in numRight, so the two can add up to more than
// count(). Two left, one right and one both give 3 and 2.
int DiffSet::numLeft() const {
  return static_cast<int>(std::count_if(diffList_.begin(), diffList_.end(), [](const auto& d) {
    return d->mergeState == kMergeLeft || d->mergeState == kMergeBothLeftFirst || d->mergeState == kMergeBothRightFirst;
  }));
}

int DiffSet::numRight() const {
  return static_cast<int>(std::count_if(diffList_.begin(), diffList_.end(), [](const auto& d) {
    return d->mergeState == kMergeRight || d->mergeState == kMergeBothLeftFirst || d->mergeState == kMergeBothRightFirst;
  }));
}

// Looks at the state a hunk began with, not the present choice. A conflict counts as a change on
// both sides.
int DiffSet::initialChangesLeft() const {
  return static_cast<int>(std::count_if(diffList_.begin(), diffList_.end(), [](const auto& d) {
    return d->conflict || d->initialMergeState == kMergeLeft;
  }));
}

int DiffSet::initialChangesRight() const {
  return static_cast<int>(std::count_if(diffList_.begin(), diffList_.end(), [](const auto& d) {
    return d->conflict || d->initialMergeState == kMergeRight;
  }));
}

// Works out each hunk's place in the three views in one pass, with r and m as the shifts of the
// right and merged text. Both grow only after the hunk is placed. The rectangles depend on the
// merge choices, so they go stale when a choice changes.
void DiffSet::computeDiffRects(ComparisonWindow& window) {
  int r = 0, m = 0;
  auto rect = [](const ComparisonWindow::Span& s) { return HVMakeRect(0, s.top, 10000000, s.bottom - s.top); };
  for (auto& d : diffList_) {
    ComparisonWindow::Span left, right, merge;
    const int line = d->lineNumberTrue();
    window.rangeForLine(line, d->numLines(), line + r, d->numAddLines, left, right);
    window.rangeForLineInMergeView(line + m + d->mergeStartDelta, d->numMergeLines() + d->mergeEndDelta, line + m,
                                   d->numMergeLines(), 0, 3.0, merge);
    d->displayRectLeft = rect(left);
    d->displayRectRight = rect(right);
    d->displayRectMerge = rect(merge);
    r += d->rightDelta();
    m += d->numMergeLines() - d->numLines() + d->mergeStartDelta + d->mergeEndDelta;
  }
}

// Builds the summary in pieces so that the conflict number can have its own colour. Three hunks,
// one changed on the left, one on the right and one in conflict, read "3 differences    (2 left,
// 2 right,  1 conflict)".
std::vector<SummaryRun> DiffSet::descriptionString() const {
  std::vector<SummaryRun> runs;
  const int n = static_cast<int>(count());
  runs.push_back({HVFormat("%d %@", n, n == 1 ? "difference" : "differences"), SummaryRun::Color::Black});
  if (useDiff3_) {
    runs.push_back({HVFormat("    (%d left,  %d right,  ", initialChangesLeft(), initialChangesRight()),
                    SummaryRun::Color::Black});
    const int c = numConflicts();
    runs.push_back({HVFormat("%d", c), c == 0 ? SummaryRun::Color::Black : SummaryRun::Color::Reddish});
    runs.push_back({HVFormat(" %@)", c == 1 ? "conflict" : "conflicts"), SummaryRun::Color::Black});
  }
  return runs;
}

std::string DiffSet::description() const {
  std::string s = HVFormat("DiffSet with %d entries\n", static_cast<int>(count()));
  for (std::size_t i = 0; i < diffList_.size(); ++i)
    s += HVFormat("   %d: %@\n", static_cast<int>(i), diffList_[i]->description());
  return s;
}

namespace {

// The text of some lines of a file, decoded as the whole file would be, but
// without decoding the rest: a long file with few hunks costs a scan for its
// line breaks and the decoding of the hunks' lines only.
class LineSlicer {
 public:
  explicit LineSlicer(std::string bytes) : bytes_(std::move(bytes)) {
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(bytes_[i]); };
    // In UTF-16 the byte of a newline can also be half of another character, so a byte scan would
    // find false line breaks. Such text is decoded whole; it needs a byte order mark and an even
    // length.
    const bool utf16 = bytes_.size() >= 2 && bytes_.size() % 2 == 0 &&
                       ((b(0) == 0xFF && b(1) == 0xFE) || (b(0) == 0xFE && b(1) == 0xFF));
    if (utf16) {
      whole_.emplace(decodeText(bytes_));
      return;
    }
    utf8_ = HVIsValidUTF8(bytes_);
    std::size_t start = utf8_ && bytes_.size() >= 3 && b(0) == 0xEF && b(1) == 0xBB && b(2) == 0xBF ? 3 : 0;
    // starts_[i] is the offset where line i + 1 begins, and the last entry is the end of the text.
    // "ab\ncd" gives 0, 3, 5, and "ab\n" gives 0, 3.
    starts_.push_back(start);
    for (const char* p = bytes_.data() + start; (p = static_cast<const char*>(
                                                    std::memchr(p, '\n', bytes_.size() - (p - bytes_.data())))) != nullptr;) {
      ++p;
      starts_.push_back(static_cast<std::size_t>(p - bytes_.data()));
      if (starts_.back() >= bytes_.size()) break;
    }
    if (starts_.back() != bytes_.size()) starts_.push_back(bytes_.size());
  }

  // Lines [first, first + count), first counted from 1.
  std::u16string textOfLines(int first, int count) const {
    if (whole_) return whole_->textOfLines(first, count);
    if (count <= 0 || first < 1) return u"";
    const std::size_t from = at(first), to = at(first + count);
    if (to <= from) return u"";
    const std::string_view slice(bytes_.data() + from, to - from);
    if (utf8_) return HVUTF16FromUTF8(slice);
    // Bytes that are not valid UTF-8 become one character each, with the same value as the byte.
    std::u16string out(slice.size(), u' ');
    for (std::size_t i = 0; i < slice.size(); ++i) out[i] = static_cast<unsigned char>(slice[i]);
    return out;
  }

 private:
  // Lines past the end map to the end of the text, so a range that reaches too far is cut short.
  std::size_t at(int line) const {
    const auto i = static_cast<std::size_t>(line - 1);
    return i < starts_.size() ? starts_[i] : bytes_.size();
  }
  std::string bytes_;
  std::optional<MyTextStorage> whole_;
  bool utf8_ = true;
  std::vector<std::size_t> starts_;
};

}  // namespace

// Needs the hunks in place and both files readable; otherwise it leaves without setting the flag.
// The paths are passed in because they may differ from the files that were compared.
void DiffSet::initMiniDiff(const std::string& leftPath, const std::string& rightPath) {
  std::optional<std::string> lb = readFileBytes(leftPath), rb = readFileBytes(rightPath);
  if (!lb || !rb) return;
  miniDiffsComputed_ = true;
  // Settled before the bytes are moved away below. If only one side is rich text, both are taken
  // as they stand.
  const bool rich = isRichText(*lb) && isRichText(*rb);
  auto lines = [&](std::string& bytes) {
    if (!rich) return LineSlicer(std::move(bytes));
    // Rich text is compared by its plain text.
    return LineSlicer(utf8FromText(plainTextOfRichText(bytes)));
  };
  const LineSlicer l = lines(*lb), r = lines(*rb);
  int delta = 0;
  for (auto& d : diffList_) {
    const int line = d->lineNumberTrue();
    // The left line is used as it is and the right one shifted by the earlier hunks, as in
    // computeStreamsWithAttributedString.
    d->initMiniDiff(l.textOfLines(line, d->numLines()), r.textOfLines(line + delta, d->numAddLines));
    delta += d->rightDelta();
  }
}

HV_CLASS_DEFINE_NAMED(DiffSet, "DiffSet")

}  // namespace juxtal
