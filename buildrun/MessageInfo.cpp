/*
 * Resolves where a build message points, and keeps the list of messages with error and warning
 * counts that leave out immediate repeats of a place.
 */
#include "buildrun/MessageInfo.h"

#include "editor/TextDocument.h"

std::optional<std::string> MessageInfo::file() const {
  if (eventType == 2 || fileName.empty()) return std::nullopt;
  // "a.c" in "/src" and in "/src/" both give "/src/a.c"; without a directory the name is returned
  // as it came, perhaps relative.
  if (fileName[0] == '/' || directory.empty()) return fileName;
  return directory.back() == '/' ? directory + fileName : directory + "/" + fileName;
}

std::string MessageInfo::fileDisplayName() const {
  return eventType == 2 ? std::string("See output text for details") : fileName;
}

// Only the last message is compared, and its kind is not: a warning right after an error on the
// same line is listed but not counted, while places A, B, A count three times.
bool BuildMessages::add(MessageInfo message) {
  bool counted = messages_.empty() || !messages_.back().isSamePlaceAs(message);
  if (counted) (message.isError() ? nErrors_ : nWarnings_)++;
  messages_.push_back(std::move(message));
  return counted;
}

void BuildMessages::clear() {
  messages_.clear();
  nErrors_ = nWarnings_ = 0;
}

std::string BuildMessages::errorsText() const {
  if (!nErrors_) return "";
  return nErrors_ == 1 ? "1 error" : std::to_string(nErrors_) + " errors";
}

std::string BuildMessages::warningsText() const {
  if (!nWarnings_) return "";
  return nWarnings_ == 1 ? "1 warning" : std::to_string(nWarnings_) + " warnings";
}

std::string BuildMessages::expandMessageWithWarnings(const std::string& text) const {
  std::string e = errorsText(), w = warningsText();
  if (e.empty() && w.empty()) return text;
  return text + " (" + e + (!e.empty() && !w.empty() ? ", " : "") + w + ")";
}

long BWMessagePosition(const MessageInfo& message, const TextDocument& document) {
  // A line below 1 is taken as the first line.
  return document.getPositionForLineColumn({message.line < 1 ? 1 : message.line, 0}, message.externalFileTime);
}
