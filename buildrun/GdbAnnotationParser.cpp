#include "buildrun/GdbAnnotationParser.h"

// Sets up the scanner and character sets that subclasses share, and supplies default methods that
// ignore the text and report no results. Whitespace here includes the newline, so skipping blanks
// also crosses line ends.
GdbAnnotationParser::GdbAnnotationParser() : whitespaceSet_(" \t\n"), newlineSet_("\n") {
  scanner_.setCharactersToBeSkipped(whitespaceSet_);
}

void GdbAnnotationParser::setString(std::string_view) {}

void GdbAnnotationParser::parse() {}

const std::string* GdbAnnotationParser::prompt() const { return nullptr; }

void GdbAnnotationParser::fillInStackFrameNumbers(HVArray&, HVArray&, HVArray&) {}

const HVArray* GdbAnnotationParser::breakpointArray() const { return nullptr; }

std::optional<std::string> GdbAnnotationParser::debugBreakpointsString() const { return std::nullopt; }

const std::vector<std::string>* GdbAnnotationParser::stackFramesArray() { return nullptr; }
