/*
 * Sends breakpoint requests to gdb as command text and keeps a map of records that follows gdb's
 * reports. Reports come in two forms: single changes through breakpointChanged, and rows of the
 * breakpoint table through processBreakpointRows, which carry more detail. In both, the map is
 * changed before observers are notified, so an observer that looks the number up sees the new
 * state.
 */
#include "buildrun/BreakpointsManager.h"

#include <charconv>

#include "buildrun/GdbAnnotationParser.h"

// The pointer leads into the map and stays good until that record is erased or the session is
// deactivated; don't keep it across reports.
const Breakpoint* BreakpointsManager::breakpointForNumber(int number) const {
  auto it = records_.find(number);
  return it == records_.end() ? nullptr : &it->second;
}

std::vector<Breakpoint> BreakpointsManager::breakpoints() const {
  std::vector<Breakpoint> all;
  for (auto& [n, b] : records_) all.push_back(b);
  return all;
}

void BreakpointsManager::requestNewBreakpointInFile(const std::string& file, int line) {
  send("fb " + file + ":" + std::to_string(line));
}
void BreakpointsManager::requestMoveBreakpointNumber(int number, int line) {
  send("bw_breakpoint_move " + std::to_string(number) + " " + std::to_string(line));
}
void BreakpointsManager::requestDeleteBreakpointNumber(int number) { send("delete " + std::to_string(number)); }
void BreakpointsManager::requestSetBreakpointNumberEnabled(int number, bool enabled) {
  send((enabled ? "enable " : "disable ") + std::to_string(number));
}
void BreakpointsManager::requestEnableAllBreakpoints() { send("enable"); }
void BreakpointsManager::requestDisableAllBreakpoints() { send("disable"); }
void BreakpointsManager::requestDeleteAllBreakpoints() { send("delete"); }
void BreakpointsManager::requestInfoForBreakpointNumber(int number) {
  send("info break " + std::to_string(number), true);
}

void BreakpointsManager::breakpointChanged(int number, int state, const std::string& file, int line) {
  auto it = records_.find(number);
  switch (state) {
    case New: {
      // A number gdb reports again (a reconnect, a repeated report) keeps
      // one record: it is brought up to date, not doubled.
      bool known = it != records_.end();
      Breakpoint& b = known ? it->second : records_.emplace(number, Breakpoint(number)).first->second;
      b.setFileName(file);
      b.setLineNumber(line);
      // A New report carries no enabled state, so the record starts as enabled, even when the
      // number was known.
      b.setEnabled(true);
      if (known)
        notify([number](BreakpointsObserver& o) { o.breakpointNumberWasModified(number); });
      else
        notify([number](BreakpointsObserver& o) { o.breakpointNumberWasCreated(number); });
      break;
    }
    case Enabled:
    case Disabled: {
      // A change to a number without a record is dropped, and observers hear nothing.
      if (it == records_.end()) return;
      bool on = state == Enabled;
      it->second.setEnabled(on);
      notify([number, on](BreakpointsObserver& o) { o.breakpointNumberEnabled(number, on); });
      break;
    }
    case Deleted:
      if (it == records_.end()) return;
      // Erased before the notice, so breakpointForNumber already gives null to observers of the
      // deletion.
      records_.erase(it);
      notify([number](BreakpointsObserver& o) { o.breakpointNumberWasDeleted(number); });
      break;
    // OtherInfoChanged ends here without a change; the details it concerns are read from table
    // rows.
    default:
      break;
  }
}

void BreakpointsManager::processBreakpointsWithParser(const GdbAnnotationParser& parser) {
  if (const HVArray* rows = parser.breakpointArray()) processBreakpointRows(*rows);
}

void BreakpointsManager::processBreakpointRows(const HVArray& rows) {
  for (const HVValue& row : rows) {
    const HVValue* numberText = row.find("Number");
    if (!numberText) continue;
    std::string text = numberText->stringValue();
    int number = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
    // A row whose number cell is empty or starts with a letter is skipped; "7" gives 7.
    if (ec != std::errc() || end == text.data()) continue;
    auto it = records_.find(number);
    if (it != records_.end()) {
      update(it->second, row);
      notify([number](BreakpointsObserver& o) { o.breakpointNumberWasModified(number); });
    } else {
      Breakpoint b(number);
      // Filled before it is stored and announced, because observers of the creation read file and
      // line at once.
      update(b, row);
      records_.emplace(number, std::move(b));
      notify([number](BreakpointsObserver& o) { o.breakpointNumberWasCreated(number); });
    }
  }
}

// Columns missing from the row keep their old values, and so does the enabled flag for text other
// than "y" or "n". "What" can also change file and line: "in main at /src/app/main.c:12" sets
// "/src/app/main.c" and 12.
void BreakpointsManager::update(Breakpoint& b, const HVValue& row) {
  if (const HVValue* v = row.find("Enabled")) {
    if (v->stringValue() == "y") b.setEnabled(true);
    if (v->stringValue() == "n") b.setEnabled(false);
  }
  if (const HVValue* v = row.find("Address")) b.setAddressString(v->stringValue());
  if (const HVValue* v = row.find("What")) b.setWhatString(v->stringValue());
  if (const HVValue* v = row.find("Type")) b.setTypeString(v->stringValue());
  if (const HVValue* v = row.find("Commands")) b.setCommandsString(v->stringValue());
}
