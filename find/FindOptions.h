// The settings of a search in one text view, as the simple Find panel,
// incremental search and template substitution pass them.
#pragma once

#include <string>

class FindOptions {
 public:
  virtual ~FindOptions() = default;
  virtual std::string findText() = 0;
  virtual std::string replaceText() { return ""; }
  virtual bool ignoreCase() { return false; }
  virtual bool wrap() { return true; }
  virtual bool regularExpression() { return false; }
  virtual bool tinkOnWrap() { return true; }
  virtual bool methodSearch() { return false; }
  virtual bool okToBeep() { return true; }
  virtual bool wholeWordOnly() { return false; }
};

class IsearchFindOptions : public FindOptions {
 public:
  // The search string of the previous incremental step.
  virtual std::string lastIsearchString() = 0;
};

// A plain set of options (template substitution, tests, the panels' own).
struct PlainFindOptions : IsearchFindOptions {
  std::string find, replace, lastIsearch;
  bool ignore = false, wraps = true, regex = false, tink = true, beeps = true, wholeWord = false, method = false;
  std::string findText() override { return find; }
  std::string replaceText() override { return replace; }
  bool ignoreCase() override { return ignore; }
  bool wrap() override { return wraps; }
  bool regularExpression() override { return regex; }
  bool tinkOnWrap() override { return tink; }
  bool okToBeep() override { return beeps; }
  bool wholeWordOnly() override { return wholeWord; }
  bool methodSearch() override { return method; }
  std::string lastIsearchString() override { return lastIsearch; }
};
