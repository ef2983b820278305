#include "plinthar/HVSelector.h"

#include <algorithm>
#include <mutex>
#include <unordered_set>

namespace {
// The process-wide selector table. Nodes never move, so the pointers the
// selectors hold stay valid for the life of the process.
struct SelectorTable {
  std::mutex lock;
  std::unordered_set<std::string> texts;
};

SelectorTable& table() {
  static SelectorTable* t = new SelectorTable;  // never destroyed: selectors outlive static destruction
  return *t;
}

const std::string* intern(std::string_view text) {
  SelectorTable& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  return &*t.texts.emplace(text).first;
}
}  // namespace

HVSelector::HVSelector() : text_(intern("")) {}
HVSelector::HVSelector(const char* text) : text_(intern(text ? text : "")) {}
HVSelector::HVSelector(std::string_view text) : text_(intern(text)) {}
HVSelector::HVSelector(const std::string& text) : text_(intern(text)) {}

int HVSelector::argumentCount() const noexcept {
  return static_cast<int>(std::count(text_->begin(), text_->end(), ':'));
}
