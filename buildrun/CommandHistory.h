// CommandHistory: the lines typed in the console, oldest first, and the
// place the up and down keys have walked to.
#pragma once

#include <optional>
#include <string>
#include <vector>

class CommandHistory {
 public:
  // A typed line (with its newline): one of more than one character enters
  // the history without the newline unless it repeats the last entry; the
  // walk starts again after the last entry.
  void add(const std::string& line);
  // The entry before the walk's place; none at the start of the history.
  std::optional<std::string> previous();
  // The entry after it; past the end the walk stops after the last entry
  // and the answer is the empty line.
  std::string next();
  void clear();
  const std::vector<std::string>& entries() const { return commands_; }

 private:
  std::vector<std::string> commands_;
  std::size_t current_ = 0;
};
