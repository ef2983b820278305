// The filter table and the filter runs of DiffController.
#include <algorithm>

#include "juxtal/DiffController.h"
#include "juxtal/FileSet.h"
#include "juxtal/JuxtalText.h"
#include "juxtal/JuxtalUtilities.h"
#include "juxtal/RichTextReader.h"
#include "plinthar/HVAlertPanel.h"
#include "plinthar/HVFormat.h"
#include "plinthar/HVPath.h"

namespace juxtal {

namespace {

// The switches are strings, and lookup takes exactly "1" as on; any other text is off.
HVValue filterEntry(const char* extension, const char* filter, const char* display, const char* apply) {
  return HVValue::makeDictionary({{"Extension", extension}, {"Filter", filter}, {"Display", display}, {"Apply", apply}});
}

std::string field(const HVValue& entry, const char* key) {
  const HVValue* v = entry.find(key);
  return v ? v->stringValue() : std::string();
}

// An empty string gives an empty list, which convertFile takes as no program to run.
std::vector<std::string> splitAtBlanks(const std::string& s) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t blank = s.find(' ', start);
    parts.push_back(s.substr(start, blank == std::string::npos ? std::string::npos : blank - start));
    if (blank == std::string::npos) break;
    start = blank + 1;
  }
  // Runs of blanks give empty arguments, which no program wants.
  parts.erase(std::remove(parts.begin(), parts.end(), std::string()), parts.end());
  return parts;
}

}  // namespace

// With Apply at "0" these filters are left out of directory comparisons until the user turns them
// on. Display is "1" for rtf alone, which makes the window show the source instead of the filter's
// output.
HVValue DiffController::defaultFilters() {
  return HVValue::makeArray({filterEntry("gxf", "$(ZARVO_ROOT)/usr/bin/gxfTool -a $(FILE)", "0", "0"),
                             filterEntry("rtf", "$(APP)/proseflat $(FILE)", "1", "0"),
                             filterEntry("o", "$(ZARVO_ROOT)/bin/nm $(FILE)", "0", "0")});
}

HVValue DiffController::conversionPrograms() const {
  std::lock_guard<std::mutex> g(lock_);
  return conversionPrograms_;
}

void DiffController::setConversionPrograms(const HVValue& table) {
  std::lock_guard<std::mutex> g(lock_);
  // Anything but an array is stored as an empty table, so the code that walks the rows can rely on
  // having an array.
  conversionPrograms_ = table.isArray() ? table : HVValue::makeArray();
}

// Replaces each occurrence of the variable. The search runs over the program and not over the
// result, so an expansion that contains the variable is not expanded again.
std::string DiffController::expandProgram(const std::string& program, const std::string& variable,
                                          const std::string& expansion) {
  // An empty variable would be found at every position without moving the start forward, and the
  // loop would not end.
  if (variable.empty()) return program;
  std::string out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = program.find(variable, start);
    if (at == std::string::npos) break;
    out.append(program, start, at - start);
    out += expansion;
    start = at + variable.size();
  }
  out.append(program, start, std::string::npos);
  return out;
}

// Takes the lock itself to copy the application directory, so it must not be called with the lock
// held: std::mutex is not recursive.
std::string DiffController::expandProgramString(const std::string& program) const {
  std::string app;
  {
    std::lock_guard<std::mutex> g(lock_);
    app = applicationDirectory_;
  }
  const std::pair<const char*, const std::string*> variables[] = {
      {"$(APP)", &app}, {"$(HOME)", &home_}, {"$(ZARVO_ROOT)", &zarvoRoot_}};
  // One pass over the program string, so that no expansion is read again.
  std::string out;
  std::size_t i = 0;
  while (i < program.size()) {
    bool replaced = false;
    if (program[i] == '$') {
      for (const auto& [name, value] : variables) {
        const std::size_t len = std::char_traits<char>::length(name);
        if (program.compare(i, len, name) == 0) {
          out += *value;
          i += len;
          replaced = true;
          break;
        }
      }
    }
    // A dollar sign that starts none of the known variables is copied as it is. This is how
    // $(FILE) survives for filterArguments to fill in.
    if (!replaced) out.push_back(program[i++]);
  }
  return out;
}

// With the application in /A, "$(APP)/proseflat $(FILE)" and the file "/t/my notes.rtf" give two
// arguments, "/A/proseflat" and "/t/my notes.rtf". The blank in the name splits nothing.
std::vector<std::string> DiffController::filterArguments(const std::string& filterTemplate,
                                                         const std::string& file) const {
  // Split first, so that neither a path with blanks nor a file name can
  // change how many arguments the program gets.
  std::vector<std::string> args = splitAtBlanks(filterTemplate);
  // The variables first: a file name is never read for them.
  for (auto& a : args) a = expandProgram(expandProgramString(a), "$(FILE)", file);
  return args;
}

// The first row with the extension wins. The output parameters are written only on a match, so
// callers set their defaults beforehand. A row with an empty filter gives an empty string, which
// differs from nullopt for no row.
std::optional<std::string> DiffController::conversionProgramForExtension(const std::string& extension,
                                                                         bool* displayUnfilteredSource,
                                                                         bool* applyDuringDirectoryComparison,
                                                                         int* positionInList) const {
  if (extension.empty()) return std::nullopt;
  // Looked up in place: the directory walk asks for every file it compares.
  std::lock_guard<std::mutex> g(lock_);
  const HVValue& table = conversionPrograms_;
  for (std::size_t i = 0; i < table.count(); ++i) {
    const HVValue& entry = table.at(i);
    if (field(entry, "Extension") != extension) continue;
    if (displayUnfilteredSource) *displayUnfilteredSource = field(entry, "Display") == "1";
    if (applyDuringDirectoryComparison) *applyDuringDirectoryComparison = field(entry, "Apply") == "1";
    if (positionInList) *positionInList = static_cast<int>(i);
    return field(entry, "Filter");
  }
  return std::nullopt;
}

std::optional<std::string> DiffController::conversionProgramForFile(const std::string& path) const {
  return conversionProgramForExtension(HVPathExtension(path));
}

// Runs up to three steps in a chain: the table's filter, then compress, then tolower. Each reads
// the path left by the step before and puts its own temporary file there, so the order decides
// what each program sees.
DiffController::Conversion DiffController::convertFile(const std::string& path,
                                                       const std::optional<std::string>& filterTemplate,
                                                       bool allowBuiltins, TemporaryFileList& files) const {
  Conversion result{path, false};
  auto runInto = [&](const std::vector<std::string>& args) {
    std::optional<std::string> out = args.empty() ? std::nullopt : dataForArgs(runner(), args);
    // A failed run and an empty output are treated alike: the path stays at the previous step's
    // file, and the next step works from that.
    if (!out || out->empty()) return;
    std::optional<std::string> written = writeTemporaryFile(result.path, *out, true);
    if (!written) return;
    // Intermediate files are recorded as well as the last one, since the result names only the
    // last.
    files.add(*written);
    result.path = *written;
    result.converted = true;
  };
  if (filterTemplate && !filterTemplate->empty()) runInto(filterArguments(*filterTemplate, result.path));
  if (allowBuiltins) {
    const JuxtalPreferences prefs = preferences();
    if (prefs.compressWhitespace || prefs.ignoreCase) {
      const std::optional<std::string> bytes = readFileBytes(result.path);
      // The test looks at the output of the filter, not the source, so a binary file turned into
      // text can still be compressed and lowered. Only bytes that were read and do not look like
      // ASCII skip these steps.
      if (!bytes || appearsToBeAscii(*bytes, prefs.maxNonAscii)) {
        const std::string app = applicationDirectory();
        if (prefs.compressWhitespace) runInto({HVPathByAppendingComponent(app, "compress"), result.path});
        if (prefs.ignoreCase) runInto({HVPathByAppendingComponent(app, "tolower"), result.path});
      }
    }
  }
  return result;
}

int DiffController::linesInFile(const std::string& path) const {
  const std::optional<std::string> bytes = readFileBytes(path);
  if (!bytes) return -1;
  // The newlines of rich text markup are not the lines of its text, so they are counted in the
  // plain text. A last line without a newline is not counted in either form: "a\nb" gives 1.
  if (isRichText(*bytes)) {
    const std::u16string plain = plainTextOfRichText(*bytes);
    return static_cast<int>(std::count(plain.begin(), plain.end(), u'\n'));
  }
  return static_cast<int>(std::count(bytes->begin(), bytes->end(), '\n'));
}

std::optional<std::string> DiffController::tempFileFor(const std::string& path, const std::string& contents,
                                                       TemporaryFileList& files) const {
  std::optional<std::string> written = writeTemporaryFile(path, contents, false);
  if (written) files.add(*written);
  return written;
}

// Gives the file set to open: unchanged when no filtering applies, rewritten to name temporary
// files when it does, or nullopt after an alert when a filter breaks the line count.
std::optional<HVValue> DiffController::applyFilters(const HVValue& fileSet) const {
  HVRef<TemporaryFileList> files = HVMake<TemporaryFileList>();
  HVValue set = fileSet;

  // Contents given instead of files (the directory comparison's links).
  if (hasKey(set, keys::kDoNotApplyFilters)) {
    bool wrote = false;
    for (const char* key : {keys::kFileA, keys::kFileB, keys::kAncestor}) {
      if (!hasKey(set, key) || !set.get(key).isDictionary()) continue;
      const HVValue entry = set.get(key);
      const std::string name = entryName(set, key);
      const HVValue* contents = entry.find(keys::kContents);
      if (!contents) continue;
      std::optional<std::string> temp = tempFileFor(name, contents->stringValue(), *files);
      if (!temp) continue;
      HVValue replaced = entry;
      replaced.set(keys::kDisplayName, name);
      replaced.set(keys::kName, *temp);
      set.set(key, replaced);
      wrote = true;
    }
    // The set holds a reference to the list, so the list lasts beyond this call, along with the
    // set that names its files.
    if (wrote) set.set(keys::kTemporaryFiles, HVValue(HVRef<HVObject>(files)));
    return set;
  }

  const std::string a = entryName(set, keys::kFileA), b = entryName(set, keys::kFileB);
  const std::string x = entryName(set, keys::kAncestor);
  const std::string ext = HVPathExtension(a);
  // One filter is chosen for both sides and the ancestor, so all of them must share an extension.
  if (ext != HVPathExtension(b) || !isFile(a) || !isFile(b) || (!x.empty() && HVPathExtension(x) != ext))
    return set;

  bool display = true;
  std::optional<std::string> filter = conversionProgramForExtension(ext, &display);
  const std::optional<std::string> richFilter = conversionProgramForExtension("rtf");
  // Rich text under an extension that has no row borrows the filter of the rtf row, provided both
  // sides are rich text.
  if (!filter && ext != "rtf") {
    const auto ba = readFileBytes(a), bb = readFileBytes(b);
    if (ba && bb && isRichText(*ba) && isRichText(*bb)) {
      bool richDisplay = true;
      filter = conversionProgramForExtension("rtf", &richDisplay);
      display = true;
    }
  }

  const Conversion ca = convertFile(a, filter, true, *files);
  const Conversion cb = convertFile(b, filter, true, *files);
  std::optional<Conversion> cx;
  if (!x.empty()) cx = convertFile(x, filter, true, *files);

  // When the source is to be displayed, line numbers found in the filtered text must fit it. If
  // the source has 10 newlines and the output 9, the comparison is given up. The filter of the rtf
  // row is exempt from this check.
  if (filter && display && filter != richFilter) {
    auto keepsLines = [&](const std::string& source, const Conversion& c) {
      return !c.converted || linesInFile(source) == linesInFile(c.path);
    };
    if (!keepsLines(a, ca) || !keepsLines(b, cb) || (cx && !keepsLines(x, *cx))) {
      HVRunAlertPanel({"",
                       HVFormat("Filter %@ is not working properly.  The number of newlines cannot change as a "
                                "result of filtering.",
                                *filter),
                       "Cancel",
                       {},
                       {}});
      return std::nullopt;
    }
  }

  // Filtered files replace both sides or neither. Filtered text against raw text would show
  // differences made by the filter itself.
  if (!ca.converted || !cb.converted) return set;
  auto rewrite = [&](const char* key, const std::string& source, const Conversion& c) {
    // An entry that is already a dictionary keeps its other keys.
    HVValue entry = set.get(key).isDictionary() ? set.get(key) : HVValue::makeDictionary();
    entry.set(keys::kDisplayName, source);
    entry.set(keys::kName, c.path);
    if (display) entry.set(keys::kInitName, source);
    set.set(key, entry);
  };
  rewrite(keys::kFileA, a, ca);
  rewrite(keys::kFileB, b, cb);
  if (cx && cx->converted) rewrite(keys::kAncestor, x, *cx);
  // Here the window shows the filter's output, so merging is turned off: a merge would be built
  // from converted text and not from the source.
  if (!display) set.set(keys::kAllowMerge, "no");
  set.set(keys::kTemporaryFiles, HVValue(HVRef<HVObject>(files)));
  return set;
}

// In a directory comparison, a file whose row does not have Apply at "1", or that has no row, is
// read raw, without the whitespace and case steps either. Otherwise it goes through convertFile,
// which still runs those steps when there is no filter.
std::optional<std::string> DiffController::filteredFileContents(const std::string& path, bool directoryComparison,
                                                                TemporaryFileList& files) const {
  bool apply = false;
  std::optional<std::string> filter = conversionProgramForExtension(HVPathExtension(path), nullptr, &apply);
  std::string use = path;
  if (!directoryComparison || apply) use = convertFile(path, filter, true, files).path;
  return readFileBytes(use);
}

}  // namespace juxtal
