// HVLog: the system log of the suite. A line goes to standard error with the
// date, the process name and id, so that lines from several programs can be
// told apart in one stream; tests can catch the lines through a sink.
#pragma once

#include <functional>
#include <string>

#include "plinthar/HVFormat.h"

// Writes one line (a line end is added when missing).
void HVLogLine(const std::string& text);

template <class... Args>
void HVLog(std::string_view format, const Args&... args) {
  HVLogLine(HVFormat(format, args...));
}

// Replaces where log lines go (nullptr restores standard error); answers the
// previous sink. For tests.
using HVLogSink = std::function<void(const std::string& line)>;
HVLogSink HVSetLogSink(HVLogSink sink);
