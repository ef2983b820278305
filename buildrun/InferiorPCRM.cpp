/*
 * Stores each reported position before telling the observers, so they can also query it here, and
 * sends the movement requests as gdb commands.
 */
#include "buildrun/InferiorPCRM.h"

void InferiorPCRM::setInferiorPCAtFile(const std::string& file, int startLine, int endLine) {
  file_ = file;
  startLine_ = startLine;
  endLine_ = endLine;
  notify([this](InferiorPCObserver& o) { o.inferiorPCChangedToFile(file_, startLine_, endLine_); });
}

void InferiorPCRM::requestFinishCurrentFrame() { send("finish"); }

void InferiorPCRM::requestContinueUntilLine(int line) { send("until " + std::to_string(line)); }
