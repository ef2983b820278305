// HVTestLogCapture: catches the lines the log writes while it lives, and puts
// back the sink that was there before, also when a test fails half-way.
#pragma once

#include <string>
#include <vector>

#include "plinthar/HVLog.h"

class HVTestLogCapture {
 public:
  HVTestLogCapture() : old_(HVSetLogSink([this](const std::string& line) { lines.push_back(line); })) {}
  ~HVTestLogCapture() { stop(); }
  HVTestLogCapture(const HVTestLogCapture&) = delete;
  HVTestLogCapture& operator=(const HVTestLogCapture&) = delete;

  // Every line caught, each as the log gave it (with its line end).
  std::vector<std::string> lines;

  // All lines in one string.
  std::string text() const {
    std::string s;
    for (const auto& l : lines) s += l;
    return s;
  }
  // How many lines hold the text.
  int count(const std::string& part) const {
    int n = 0;
    for (const auto& l : lines) n += l.find(part) != std::string::npos;
    return n;
  }
  bool saw(const std::string& part) const { return count(part) > 0; }
  void clear() { lines.clear(); }
  // Puts the old sink back now; the lines caught stay.
  void stop() {
    if (stopped_) return;
    stopped_ = true;
    HVSetLogSink(std::move(old_));
  }

 private:
  HVLogSink old_;
  bool stopped_ = false;
};
