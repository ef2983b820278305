// Breakpoint: the session's record of one of gdb's breakpoints, keyed by
// gdb's number. The file is kept as gdb gave it (a full path), so files of
// the same name in different folders stay apart.
#pragma once

#include <string>

class Breakpoint {
 public:
  explicit Breakpoint(int number = 0) : number_(number) {}

  const std::string& fileName() const { return fileName_; }
  void setFileName(std::string f) { fileName_ = std::move(f); }
  // -1 when unknown.
  int lineNumber() const { return line_; }
  void setLineNumber(int l) { line_ = l; }
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool e) { enabled_ = e; }
  int number() const { return number_; }
  void setNumber(int n) { number_ = n; }

  const std::string& typeString() const { return type_; }
  void setTypeString(std::string s) { type_ = std::move(s); }
  const std::string& commandsString() const { return commands_; }
  void setCommandsString(std::string s) { commands_ = std::move(s); }
  const std::string& addressString() const { return address_; }
  void setAddressString(std::string s) { address_ = std::move(s); }
  // Stores gdb's "What" text ("in main at /src/app/main.c:12") and takes
  // file and line from it when it names them.
  void setWhatString(std::string s);
  const std::string& rawWhatString() const { return what_; }
  // The text shown for the breakpoint.
  std::string whatString() const;

 private:
  std::string fileName_;
  int line_ = -1;
  bool enabled_ = true;
  int number_;
  std::string type_, what_, commands_, address_;
};
