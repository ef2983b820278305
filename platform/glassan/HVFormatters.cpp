/*
 * Registers the format setters under their selectors and turns times and numbers into text
 * according to each formatter's stored format.
 */
#include "glassan/HVFormatters.h"

#include <cmath>
#include <cstdio>

HV_CLASS_DEFINE(HVDateFormatter, {"setDateFormat:", HVMethodOf(&HVDateFormatter::setDateFormat)})
HV_CLASS_DEFINE(HVNumberFormatter, {"setFormat:", HVMethodOf(&HVNumberFormatter::setFormat)})

std::string HVDateFormatter::stringForTime(std::time_t time) const {
  std::tm tm{};
  // Breaks the time down in UTC, so the text does not depend on the machine's time zone.
  gmtime_r(&time, &tm);
  char buf[256];
  const std::size_t n = std::strftime(buf, sizeof buf, format_.c_str(), &tm);
  return std::string(buf, n);
}

std::string HVNumberFormatter::stringForNumber(double value) const {
  const std::size_t point = format_.find('.');
  // Counts the characters after the point: "#,##0.00" gives 2, a format without a point gives 0.
  const int decimals = point == std::string::npos ? 0 : static_cast<int>(format_.size() - point - 1);
  const bool group = format_.find(',') != std::string::npos;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, std::fabs(value));
  std::string digits(buf);
  const std::size_t dot = digits.find('.');
  const std::size_t wholeLength = dot == std::string::npos ? digits.size() : dot;
  std::string out = value < 0 ? "-" : "";
  for (std::size_t i = 0; i < wholeLength; ++i) {
    // Commas fall where a multiple of three whole digits remains: 1234567 gets them at i = 1 and i
    // = 4.
    if (group && i > 0 && (wholeLength - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  if (dot != std::string::npos) out.append(digits, dot, std::string::npos);
  return out;
}
