/*
 * Keeps the latest backtrace and passes gdb's stack and frame reports on to the observers.
 */
#include "buildrun/StackManager.h"

#include "buildrun/GdbAnnotationParser.h"

void StackManager::requestSelectFrame(int frame) { send("frame " + std::to_string(frame)); }

void StackManager::processStackWithParser(GdbAnnotationParser& parser) {
  numbers_.clear();
  functions_.clear();
  arguments_.clear();
  parser.fillInStackFrameNumbers(numbers_, functions_, arguments_);
  notify([this](StackObserver& o) { o.stackFrameNumbers(numbers_, functions_, arguments_); });
}

void StackManager::frameChanged(int frame) {
  notify([frame](StackObserver& o) { o.stackFrameDidChange(frame); });
}

void StackManager::stackChanged(int frameCount, bool) {
  // Asked for as annotation text, which processStackWithParser reads. It goes out before the count
  // is told, so the frames may reach observers first.
  send("backtrace", true);
  notify([frameCount](StackObserver& o) { o.stackDidChange(frameCount); });
}
