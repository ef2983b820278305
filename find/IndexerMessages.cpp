/*
 * Keeps the indexer's messages up to date file by file and words them for the panel. A report
 * first removes what was held for its paths, then appends the new messages, adjusting the source
 * list and the two counts along the way. The text methods read only those counts, so code that
 * changes messages_ must keep them in step.
 */
#include "find/IndexerMessages.h"

#include <algorithm>

#include "toolvane/QvSymbolInfo.h"

// "src/main.m" gives "main.m"; a name without a slash is returned whole.
std::string IndexerMsgInfo::fileDisplayName() const {
  const size_t slash = file.rfind('/');
  return slash == std::string::npos ? file : file.substr(slash + 1);
}

void IndexerMessages::sourcesDidLoad(const HVArray& paths, const HVValue& errors) {
  if (!errors.isArray()) return;
  // Must come before setErrors(): clearing goes by path and would remove the new messages too.
  clearSources(paths);
  setErrors(errors.array());
}

void IndexerMessages::clearSources(const HVArray& paths) {
  for (size_t i = paths.size(); i-- > 0;) {
    if (!paths[i].isString()) continue;
    const std::string path = paths[i].stringValue();
    // sources_ tells whether a path has messages at all, which spares the scan for clean files. A
    // path listed twice is skipped the second time, as its entry is gone by then.
    auto s = std::find(sources_.begin(), sources_.end(), path);
    if (s == sources_.end()) continue;
    for (auto m = messages_.begin(); m != messages_.end();) {
      if (m->file != path) {
        ++m;
        continue;
      }
      if (m->isError()) --nErrors_;
      else --nWarnings_;
      m = messages_.erase(m);
    }
    sources_.erase(s);
  }
}

void IndexerMessages::setErrors(const HVArray& errors) {
  // A message on the line of the last one held before this batch is not
  // counted again (a second report of the same line).
  const bool hadLast = !messages_.empty();
  // A copy, not a reference, since push_back() below may move the vector's elements.
  const IndexerMsgInfo last = hadLast ? messages_.back() : IndexerMsgInfo();
  for (const HVValue& v : errors) {
    const QvIndexError e = QvIndexError::fromValue(v);
    IndexerMsgInfo m;
    m.text = e.message;
    m.file = e.file;
    m.startLine = e.startLine, m.endLine = e.endLine;
    m.startColumn = e.startColumn, m.endColumn = e.endColumn;
    m.severity = e.severity;
    // Calling an empty std::function throws, so a missing clock or file time gives 0 instead.
    m.internalFileTime = clock_ ? clock_() : 0;
    m.externalFileTime = fileTime_ ? fileTime_(e.file) : 0;
    if (!(hadLast && last.startLine == m.startLine)) {
      if (m.isError()) ++nErrors_;
      else ++nWarnings_;
    }
    // Keeps each file once, and runs before the move below empties m.file.
    if (std::find(sources_.begin(), sources_.end(), m.file) == sources_.end()) sources_.push_back(m.file);
    messages_.push_back(std::move(m));
  }
}

void IndexerMessages::clear() {
  messages_.clear();
  sources_.clear();
  nErrors_ = nWarnings_ = 0;
}

// With 1 error and 3 warnings "Done" becomes "Done (1 error, 3 warnings)"; with 2 errors alone,
// "Done (2 errors)".
std::string IndexerMessages::expandMessageWithWarnings(const std::string& text) const {
  if (nErrors_ == 0 && nWarnings_ == 0) return text;
  std::string out = text + " (";
  if (nErrors_) out += std::to_string(nErrors_) + " " + (nErrors_ == 1 ? "error" : "errors");
  if (nErrors_ && nWarnings_) out += ", ";
  if (nWarnings_) out += std::to_string(nWarnings_) + " " + (nWarnings_ == 1 ? "warning" : "warnings");
  return out + ")";
}

std::string IndexerMessages::warningsText() const {
  if (nWarnings_ <= 0) return "";
  return nWarnings_ == 1 ? "1 warning" : std::to_string(nWarnings_) + " warnings";
}

std::string IndexerMessages::errorsText() const {
  if (nErrors_ <= 0) return "";
  return nErrors_ == 1 ? "1 error" : std::to_string(nErrors_) + " errors";
}

std::string IndexerMessages::resultWillShowAsMessage(const IndexerMsgInfo& m) {
  return (m.isError() ? "Error: " : "Warning: ") + m.text;
}

std::string IndexerMessages::doing(const std::string& activity, const std::string& fileName) {
  if (fileName.empty()) return activity;
  // Both marks are two characters long, hence the skip of 2. "Reading %s now" with "a.m" gives
  // "Reading a.m now"; just the first mark found is replaced.
  for (const char* mark : {"%s", "%@"}) {
    const size_t at = activity.find(mark);
    if (at != std::string::npos) return activity.substr(0, at) + fileName + activity.substr(at + 2);
  }
  return activity + " " + fileName;
}
