#include "buildrun/AnnotationSplitter.h"

#include <algorithm>

namespace {

// Length of the longest end of text that is a proper start of marker.
std::size_t partialMatchAtEnd(std::string_view text, std::string_view marker) {
  for (std::size_t n = std::min(text.size(), marker.size() - 1); n > 0; --n)
    if (text.substr(text.size() - n) == marker.substr(0, n)) return n;
  return 0;
}

}  // namespace

void AnnotationSplitter::processData(std::string_view chunk) {
  if (chunk.empty()) return;
  std::string text;
  if (inAnnotation_) {
    // Looking again where a match could still begin in what is collected.
    std::size_t from = annotation_text_.size() >= kEnd.size() ? annotation_text_.size() - kEnd.size() + 1 : 0;
    annotation_text_.append(chunk);
    std::size_t at = annotation_text_.find(kEnd, from);
    if (at == std::string::npos) return;
    text = annotation_text_.substr(at + kEnd.size());
    annotation_text_.resize(at + kEnd.size());
    std::string done = std::move(annotation_text_);
    annotation_text_.clear();
    inAnnotation_ = false;
    annotation_(done);
  } else {
    text = std::move(pending_);
    pending_.clear();
    text.append(chunk);
  }
  // Console mode from here on: text is what has not been placed yet.
  while (!text.empty()) {
    std::size_t at = text.find(kBegin);
    if (at == std::string::npos) {
      std::size_t hold = partialMatchAtEnd(text, kBegin);
      if (text.size() > hold) console_(std::string_view(text).substr(0, text.size() - hold));
      pending_ = text.substr(text.size() - hold);
      return;
    }
    if (at > 0) console_(std::string_view(text).substr(0, at));
    inAnnotation_ = true;
    annotation_text_.clear();
    std::string rest = text.substr(at + kBegin.size());
    text.clear();
    if (rest.empty()) return;
    annotation_text_ = std::move(rest);
    std::size_t end = annotation_text_.find(kEnd);
    if (end == std::string::npos) return;
    text = annotation_text_.substr(end + kEnd.size());
    annotation_text_.resize(end + kEnd.size());
    std::string done = std::move(annotation_text_);
    annotation_text_.clear();
    inAnnotation_ = false;
    annotation_(done);
  }
}
