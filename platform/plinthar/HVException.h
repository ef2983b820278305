// HVException: a named exception with a reason and user info. Guarded blocks
// catch it, log name and reason, and degrade.
#pragma once

#include <exception>
#include <string>

#include "plinthar/HVValue.h"

class HVException : public std::exception {
 public:
  HVException(std::string name, std::string reason, HVDictionary userInfo = {})
      : name_(std::move(name)), reason_(std::move(reason)), userInfo_(std::move(userInfo)) {}

  const std::string& name() const noexcept { return name_; }
  const std::string& reason() const noexcept { return reason_; }
  const HVDictionary& userInfo() const noexcept { return userInfo_; }
  const char* what() const noexcept override { return reason_.c_str(); }

 private:
  std::string name_;
  std::string reason_;
  HVDictionary userInfo_;
};

// Names used across the layer.
inline constexpr const char* HVInvalidArgumentException = "HVInvalidArgumentException";
inline constexpr const char* HVRangeException = "HVRangeException";
inline constexpr const char* HVGenericException = "HVGenericException";
inline constexpr const char* HVParseErrorException = "HVParseErrorException";
