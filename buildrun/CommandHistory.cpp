/*
 * Keeps typed lines and a walking index from 0 to the entry count, where the count means past the
 * newest entry.
 */
#include "buildrun/CommandHistory.h"

void CommandHistory::add(const std::string& line) {
  if (line.size() > 1) {
    std::string entry = line.back() == '\n' ? line.substr(0, line.size() - 1) : line;
    if (commands_.empty() || commands_.back() != entry) commands_.push_back(std::move(entry));
  }
  current_ = commands_.size();
}

std::optional<std::string> CommandHistory::previous() {
  if (current_ == 0) return std::nullopt;
  return commands_[--current_];
}

std::string CommandHistory::next() {
  // With three entries and the walk at 1 this returns entry 2; the next call gives the empty line
  // and leaves the walk at 3.
  if (current_ + 1 < commands_.size()) return commands_[++current_];
  current_ = commands_.size();
  return "";
}

void CommandHistory::clear() {
  commands_.clear();
  current_ = 0;
}
