// Deferring work to the run loop: one perform after a delay, optionally
// cancelling the pending ones of the same selector and argument first, so a
// burst of requests collapses into one (redisplays, save checks, updates).
#pragma once

#include "plinthar/HVObject.h"
#include "plinthar/HVSelector.h"
#include "plinthar/HVValue.h"

void performSelectorAfterDelay(HVObject* target, const HVSelector& selector, const HVValue& object, double delay,
                               bool cancelPrevious);
