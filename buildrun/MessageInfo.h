// MessageInfo: one error or warning of a build, as the tool reported it;
// BuildMessages: the Build panel's list of them in arrival order, with the
// error and warning counts.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct MessageInfo {
  int eventType = 0;  // 0 error, 2 error without a place, other values warning
  std::string functionName;
  std::string fileName;   // as the tool gave it, may be relative
  std::string directory;  // where the tool ran, may be empty
  int line = 0;           // counted from 1
  std::string message;
  long externalFileTime = 0;  // the file's modification time then
  int internalFileTime = 0;   // the edit clock then

  bool isError() const { return eventType == 0 || eventType == 2; }
  // The file the message is about: absolute as given, else in the tool's
  // directory; none for a message without a place.
  std::optional<std::string> file() const;
  // The file as the tool named it, or for a message without a place
  // "See output text for details".
  std::string fileDisplayName() const;
  bool isSamePlaceAs(const MessageInfo& other) const { return line == other.line && file() == other.file(); }
};

class TextDocument;

// Where a message's line starts in the document's text now: its line in the
// file as it was when the message came, mapped through the edits made since.
long BWMessagePosition(const MessageInfo& message, const TextDocument& document);

class BuildMessages {
 public:
  // Lists the message; counts it unless the message before it was about the
  // same place (the same line of the same file). Answers whether it counted.
  bool add(MessageInfo message);
  void clear();
  const std::vector<MessageInfo>& messages() const { return messages_; }
  int errorCount() const { return nErrors_; }
  int warningCount() const { return nWarnings_; }
  // "1 error", "3 errors", "" for none; the same for warnings.
  std::string errorsText() const;
  std::string warningsText() const;
  // text, then " (errors, warnings)" with what there is.
  std::string expandMessageWithWarnings(const std::string& text) const;

 private:
  std::vector<MessageInfo> messages_;
  int nErrors_ = 0;
  int nWarnings_ = 0;
};
