// Small file helpers for tests.
#pragma once

#include <fstream>
#include <iterator>
#include <string>

#include "testsupport/HVTestWait.h"

// The whole file as bytes; empty when it cannot be read.
inline std::string HVTestReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Waits until the file holds something else than old (another process
// writes it); what it holds then, old when it did not change in time.
inline std::string HVTestWaitForFileChange(const std::string& path, const std::string& old, double seconds = 10) {
  std::string now = old;
  HVTestWaitFor([&] { return (now = HVTestReadFile(path)) != old; }, seconds, 0.05);
  return now;
}
