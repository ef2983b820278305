/*
 * One carriage return at most is held in pendingCR_ between calls, so finish() must follow the
 * last feed() to release it.
 */
#include "CrLfFilter.h"

void CrLfFilter::feed(std::string_view piece, std::string& out) {
  // The extra byte is for a CR held from the previous piece.
  out.reserve(out.size() + piece.size() + 1);
  for (char c : piece) {
    if (c == '\r') {
      if (pendingCR_) out += '\r';
      pendingCR_ = true;
      continue;
    }
    if (pendingCR_ && c != '\n') out += '\r';
    pendingCR_ = false;
    out += c;
  }
}

void CrLfFilter::finish(std::string& out) {
  if (pendingCR_) out += '\r';
  pendingCR_ = false;
}
