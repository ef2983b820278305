// AnnotationSplitter: splits gdb's output stream into console text and the
// annotation text between the begin marker ("\n\x1a\x1a" "annotation-begin\n")
// and the end marker ("\n\x1a\x1a" "annotation-end\n"). A marker may arrive
// split across reads: the bytes that could still start one are held back
// until the next chunk decides.
#pragma once

#include <functional>
#include <string>
#include <string_view>

class AnnotationSplitter {
 public:
  static constexpr std::string_view kBegin{"\n\x1a\x1a" "annotation-begin\n"};
  static constexpr std::string_view kEnd{"\n\x1a\x1a" "annotation-end\n"};

  // console: text for the console (the begin marker, its opening newline
  // included, is left out). annotation: one whole annotation, up to and
  // including the end marker.
  AnnotationSplitter(std::function<void(std::string_view)> console, std::function<void(std::string_view)> annotation)
      : console_(std::move(console)), annotation_(std::move(annotation)) {}

  void processData(std::string_view chunk);
  bool inAnnotation() const { return inAnnotation_; }
  // Console bytes held back because they could begin a marker.
  const std::string& heldBack() const { return inAnnotation_ ? empty_ : pending_; }

 private:
  std::function<void(std::string_view)> console_, annotation_;
  bool inAnnotation_ = false;
  std::string pending_;      // console mode: a possible start of the begin marker
  std::string annotation_text_;  // annotation mode: collected so far
  std::string empty_;
};
