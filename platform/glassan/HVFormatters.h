// HVDateFormatter and HVNumberFormatter: the formatter objects a palette
// offers for text cells: a date format (strftime conversions) and a number
// format ("#,##0.00": grouping and decimal places).
#pragma once

#include <ctime>
#include <string>

#include "plinthar/HVClass.h"

class HVDateFormatter : public HVObject {
  HV_CLASS(HVDateFormatter, HVObject)
 public:
  const std::string& dateFormat() const { return format_; }
  void setDateFormat(const std::string& format) { format_ = format; }
  std::string stringForTime(std::time_t time) const;

 private:
  std::string format_ = "%Y-%m-%d";
};

class HVNumberFormatter : public HVObject {
  HV_CLASS(HVNumberFormatter, HVObject)
 public:
  const std::string& format() const { return format_; }
  void setFormat(const std::string& format) { format_ = format; }
  std::string stringForNumber(double value) const;

 private:
  std::string format_ = "#,##0.00";
};
