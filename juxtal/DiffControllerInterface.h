// DiffControllerInterface: the comparison service other processes call
// (Brimwork's compare command, juxtreq, the source-control adaptor): it takes
// a FileSet and an optional copy delegate and hands the set to the
// controller's dispatch. Registered under kServiceName by the IPC layer.
#pragma once

#include "juxtal/JuxtalCopyProtocol.h"
#include "plinthar/HVClass.h"
#include "plinthar/HVValue.h"

namespace juxtal {

class DiffController;

inline constexpr const char* kServiceName = "VadeRirevUzadavizer4.0";
// Posted with the FileSet as object when a merge has been saved.
inline constexpr const char* didMergeNotification = "didMergeNotification";
// Posted when a comparison window closes.
inline constexpr const char* didAbortNotification = "didAbortNotification";

class DiffControllerInterface : public HVObject {
  HV_CLASS(DiffControllerInterface, HVObject)

 public:
  DiffControllerInterface() = default;
  explicit DiffControllerInterface(DiffController& controller) : controller_(&controller) {}

  // The request of JuxtalRequestProtocol. A set from another process loses
  // the keys only Juxtal may set; with a delegate the set's copy carries it
  // under "CopyDelegate". The caller's set is never changed. Answers the
  // window controller opened (remote callers do not wait for it).
  HVRef<HVObject> doDiffForFileSet(const HVValue& fileSet, const HVRef<JuxtalCopyProtocol>& copyDelegate,
                                   bool fromOtherProcess = true);

  // The delegate of a set, when it has one.
  static HVRef<JuxtalCopyProtocol> copyDelegateOf(const HVValue& fileSet);
  // Tells the set's copy delegate that its comparison ended (window closed
  // or a file comparison's merge saved).
  static void comparisonDidEnd(const HVValue& fileSet);

 private:
  DiffController* controller_ = nullptr;  // not owned: the controller owns this object
};

}  // namespace juxtal
