/*
 * Publishes the accessors of a notification in its class's method table, under their own names,
 * and formats its parts into one line.
 */
#include "plinthar/HVNotification.h"

#include "plinthar/HVFormat.h"

HV_CLASS_DEFINE(HVNotification, {"name", HVMethodOf(&HVNotification::name)},
                {"object", HVMethodOf(&HVNotification::object)},
                {"userInfo", HVMethodOf(&HVNotification::userInfo)})

std::string HVNotification::description() const {
  return HVFormat("<HVNotification %@ object=%@ userInfo=%@>", HVValue(name_), object_, HVValue(userInfo_));
}
