// BreakpointsManager: mirrors gdb's breakpoint table for the session and
// turns the displays' wishes into gdb commands. Requests change nothing
// here; records change only when gdb reports back.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "buildrun/Breakpoint.h"
#include "buildrun/TaskResourceManager.h"
#include "plinthar/HVValue.h"

class GdbAnnotationParser;

class BreakpointsObserver : public virtual TaskResourceObserver {
 public:
  virtual ~BreakpointsObserver() = default;
  virtual void breakpointNumberWasCreated(int number) = 0;
  virtual void breakpointNumberWasDeleted(int number) = 0;
  virtual void breakpointNumberEnabled(int number, bool enabled) = 0;
  virtual void breakpointNumberWasModified(int number) = 0;
};

class BreakpointsManager : public TaskResourceManager<BreakpointsObserver> {
 public:
  // Change states in gdb's breakpoint reports.
  enum State { New = 0, Enabled = 1, Disabled = 2, OtherInfoChanged = 3, Deleted = 4 };

  using TaskResourceManager::TaskResourceManager;
  const char* protocolName() const override { return "BreakpointsManagerQueryAndRequest"; }
  const char* observerProtocolName() const override { return "BreakpointsObserver"; }

  int numberOfBreakpoints() const { return static_cast<int>(records_.size()); }
  const Breakpoint* breakpointForNumber(int number) const;
  // All records, ordered by number.
  std::vector<Breakpoint> breakpoints() const;

  // The file goes to gdb as given (a full path), so that files of the same
  // name in different folders are not mixed up.
  void requestNewBreakpointInFile(const std::string& file, int line);
  void requestMoveBreakpointNumber(int number, int line);
  void requestDeleteBreakpointNumber(int number);
  void requestSetBreakpointNumberEnabled(int number, bool enabled);
  void requestEnableAllBreakpoints();
  void requestDisableAllBreakpoints();
  void requestDeleteAllBreakpoints();
  void requestInfoForBreakpointNumber(int number);

  // From the session.
  void breakpointChanged(int number, int state, const std::string& file, int line);
  void processBreakpointsWithParser(const GdbAnnotationParser& parser);
  void processBreakpointRows(const HVArray& rows);
  // The session ended: every record goes.
  void deactivate() { records_.clear(); }

 private:
  static void update(Breakpoint& record, const HVValue& row);
  std::map<int, Breakpoint> records_;
};
