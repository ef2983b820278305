// MarkerPattern: the help-marker pattern of the reference documents, a GNU
// regular expression in the basic syntax (syntax options 0), compiled once
// and searched over raw bytes. Used by markhound's document scan.
#pragma once

#include <regex.h>

#include <functional>
#include <string>
#include <string_view>

class MarkerPattern {
 public:
  // "{\ZarvoHelpMarker ... \markername HV_DEV_DOCFOR:<marker>;}" on one line.
  static constexpr const char* kPattern = "{\\\\ZarvoHelpMarker.* \\\\markername HV_DEV_DOCFOR:\\(.*\\);}";

  MarkerPattern();
  ~MarkerPattern();
  MarkerPattern(const MarkerPattern&) = delete;
  MarkerPattern& operator=(const MarkerPattern&) = delete;

  // Empty when the pattern compiled; else the library's message.
  const std::string& error() const { return error_; }

  // Calls `found` with each marker (group 1 of a match) in order, searching
  // on after the end of each whole match. Nothing when the pattern did not
  // compile.
  void forEachMarker(std::string_view text, const std::function<void(std::string_view)>& found);

 private:
  re_pattern_buffer buffer_{};
  std::string error_;
};
