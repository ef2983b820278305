// HVSelector: an interned selector text ("moveForward:", "insertText:").
// Two selectors are equal when their texts are; comparison is a pointer test.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

class HVSelector {
 public:
  HVSelector();  // the empty selector
  HVSelector(const char* text);
  HVSelector(std::string_view text);
  HVSelector(const std::string& text);

  const std::string& name() const noexcept { return *text_; }
  bool empty() const noexcept { return text_->empty(); }
  // Number of arguments: the number of ':' in the text.
  int argumentCount() const noexcept;

  bool operator==(const HVSelector& o) const noexcept { return text_ == o.text_; }
  bool operator<(const HVSelector& o) const noexcept { return *text_ < *o.text_; }
  std::size_t hash() const noexcept { return std::hash<const void*>()(text_); }

 private:
  const std::string* text_;
};

template <>
struct std::hash<HVSelector> {
  std::size_t operator()(const HVSelector& s) const noexcept { return s.hash(); }
};
