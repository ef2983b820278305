#include "buildrun/Breakpoint.h"

#include <cctype>

void Breakpoint::setWhatString(std::string s) {
  what_ = std::move(s);
  std::size_t colon = what_.rfind(':');
  if (colon == std::string::npos || colon + 1 >= what_.size() ||
      !std::isdigit(static_cast<unsigned char>(what_[colon + 1])))
    return;
  // gdb writes "in FUNCTION at FILE:LINE"; the path after " at " may hold
  // spaces. Otherwise the path starts after the last space or "(".
  std::size_t before = what_.rfind(" at ", colon);
  if (before != std::string::npos)
    before += 3;
  else
    before = what_.find_last_of(" (", colon);
  if (before == std::string::npos) return;
  std::size_t end = colon + 1;
  int line = 0;
  while (end < what_.size() && std::isdigit(static_cast<unsigned char>(what_[end])) && line < 100000000)
    line = line * 10 + (what_[end++] - '0');
  fileName_ = what_.substr(before + 1, colon - before - 1);
  line_ = line;
}

std::string Breakpoint::whatString() const {
  if (!what_.empty()) return address_.empty() ? what_ : what_ + " (" + address_ + ")";
  if (fileName_.empty()) return "unknown breakpoint";
  if (line_ < 1) return fileName_;
  return fileName_ + ":" + std::to_string(line_);
}
