/*
 * Keeps one alert handler for the whole process behind a mutex and passes alerts to it.
 */
#include "plinthar/HVAlertPanel.h"

#include <mutex>

#include "plinthar/HVLog.h"

namespace {
std::mutex handlerLock;
HVAlertHandler& handler() {
  static HVAlertHandler h;
  return h;
}
}  // namespace

HVAlertHandler HVSetAlertHandler(HVAlertHandler h) {
  std::lock_guard<std::mutex> g(handlerLock);
  HVAlertHandler old = std::move(handler());
  handler() = std::move(h);
  return old;
}

int HVRunAlertPanel(const HVAlertRequest& request) {
  // Copied under the lock but called after its release, so a handler may itself run an alert or
  // install another handler.
  HVAlertHandler h;
  {
    std::lock_guard<std::mutex> g(handlerLock);
    h = handler();
  }
  if (!h) {
    HVLog("alert (no panel shown): %@: %@", request.title, request.message);
    return HVAlertErrorReturn;
  }
  return h(request);
}
