// HVNotification: what a notification center delivers: a name, the object
// that posted it (an HVValue: documents post their file path, controllers
// themselves) and a user-info dictionary.
#pragma once

#include <string>

#include "plinthar/HVClass.h"
#include "plinthar/HVObject.h"
#include "plinthar/HVValue.h"

class HVNotification : public HVObject {
  HV_CLASS(HVNotification, HVObject)
 public:
  HVNotification() = default;
  HVNotification(std::string name, HVValue object, HVDictionary userInfo)
      : name_(std::move(name)), object_(std::move(object)), userInfo_(std::move(userInfo)) {}
  static HVRef<HVNotification> notification(std::string name, HVValue object = {}, HVDictionary userInfo = {}) {
    return HVMake<HVNotification>(std::move(name), std::move(object), std::move(userInfo));
  }

  const std::string& name() const { return name_; }
  const HVValue& object() const { return object_; }
  const HVDictionary& userInfo() const { return userInfo_; }
  std::string description() const override;

 private:
  std::string name_;
  HVValue object_;
  HVDictionary userInfo_;
};
