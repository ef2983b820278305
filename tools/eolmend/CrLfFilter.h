// CrLfFilter: turns CR-LF line ends into plain line feeds in a byte stream fed
// in pieces of any size, in one pass. Used by eolmend.
#pragma once

#include <string>
#include <string_view>

class CrLfFilter {
 public:
  // Appends the converted form of `piece` to `out`. A carriage return at the
  // end of a piece is held back until the next byte shows whether it starts
  // a CR-LF pair.
  void feed(std::string_view piece, std::string& out);
  // Appends what is held back at the end of the input.
  void finish(std::string& out);

 private:
  bool pendingCR_ = false;
};
