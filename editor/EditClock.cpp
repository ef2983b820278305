/*
 * Creates the shared counter at the first call, starting from zero.
 */
#include "editor/EditClock.h"

EditClock& EditClock::shared() {
  static EditClock clock;
  return clock;
}
