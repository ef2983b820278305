/*
 * Stores the state before notifying, so observers querying back see it.
 */
#include "buildrun/InferiorStateRM.h"

void InferiorStateRM::setInferiorState(int state) {
  state_ = state;
  notify([state](InferiorStateObserver& o) { o.inferiorStateDidChange(state); });
}
