// What the Indexer panel keeps of the errors and warnings that indexing
// found: one IndexerMsgInfo a message in arrival order, the files that have
// messages, and the counts, with the texts the panel shows for them. The
// panel's window, buttons and result list come with the project window;
// this is the part that decides what they show.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "plinthar/HVValue.h"

class IndexerMsgInfo {
 public:
  std::string text, file;
  std::int64_t externalFileTime = 0;  // the file's modification time
  std::int64_t internalFileTime = 0;  // the edit clock when the message came
  int startLine = 0, endLine = 0, startColumn = 0, endColumn = 0;  // columns from 1
  int severity = 2;                   // 2 an error, anything else a warning

  int line() const { return startLine; }
  bool isError() const { return severity == 2; }
  std::string fileDisplayName() const;
  bool isSameSectionAs(const IndexerMsgInfo& o) const { return o.file == file; }
  bool isSamePlaceAs(const IndexerMsgInfo& o) const { return o.startLine == startLine && o.file == file; }
};

class IndexerMessages {
 public:
  // The file's modification time, and the edit clock now.
  using FileTime = std::function<std::int64_t(const std::string&)>;
  using Clock = std::function<std::int64_t()>;
  IndexerMessages(FileTime fileTime, Clock clock) : fileTime_(std::move(fileTime)), clock_(std::move(clock)) {}

  // A report of re-indexed files: without an error list nothing changes;
  // with one, the files' earlier messages go and the new ones are added.
  void sourcesDidLoad(const HVArray& paths, const HVValue& errors);
  void clear();

  const std::vector<IndexerMsgInfo>& messages() const { return messages_; }
  const std::vector<std::string>& sources() const { return sources_; }
  int nErrors() const { return nErrors_; }
  int nWarnings() const { return nWarnings_; }

  // The text with " (n errors, m warnings)" when there are any.
  std::string expandMessageWithWarnings(const std::string& text) const;
  // "1 warning" / "%d warnings", "1 error" / "%d errors"; "" for none (the
  // panel then leaves the field as it was).
  std::string warningsText() const;
  std::string errorsText() const;
  static std::string resultWillShowAsMessage(const IndexerMsgInfo& m);
  // An activity with an optional file: "%s" or "%@" in the activity take
  // the name, else the two are joined by a blank.
  static std::string doing(const std::string& activity, const std::string& fileName);

 private:
  void clearSources(const HVArray& paths);
  void setErrors(const HVArray& errors);

  FileTime fileTime_;
  Clock clock_;
  std::vector<IndexerMsgInfo> messages_;
  std::vector<std::string> sources_;
  int nErrors_ = 0, nWarnings_ = 0;
};
