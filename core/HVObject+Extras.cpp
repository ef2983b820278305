/*
 * Schedules a selector on the current run loop after a delay.
 */
#include "core/HVObject+Extras.h"

#include "plinthar/HVRunLoop.h"

void performSelectorAfterDelay(HVObject* target, const HVSelector& selector, const HVValue& object, double delay,
                               bool cancelPrevious) {
  HVRunLoop& loop = *HVRunLoop::currentRunLoop();
  // Cancelling comes before scheduling; the other way round it would remove the new request too.
  if (cancelPrevious) loop.cancelPreviousPerformRequests(target, selector, object);
  loop.performSelector(target, selector, object, delay);
}
