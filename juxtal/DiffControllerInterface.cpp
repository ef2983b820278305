/*
 * Passes a comparison request to the controller with the copy delegate stored in the file set
 * itself. comparisonDidEnd later finds whom to tell from the set it is given, so no list of
 * requests is kept here. Remote calls enter through the selector table at the end, which marks
 * them as coming from another process.
 */
#include "juxtal/DiffControllerInterface.h"

#include "juxtal/DiffController.h"
#include "juxtal/FileSet.h"
#include "juxtal/JuxtalService.h"

namespace juxtal {

HVRef<HVObject> DiffControllerInterface::doDiffForFileSet(const HVValue& fileSet,
                                                          const HVRef<JuxtalCopyProtocol>& copyDelegate,
                                                          bool fromOtherProcess) {
  if (!controller_) return {};
  HVValue set = fromOtherProcess ? stripInternalKeys(fileSet) : fileSet;
  // Stored after the stripping, so a delegate passed as an argument is not subject to it.
  if (copyDelegate) set.set(keys::kCopyDelegate, HVValue(HVRef<HVObject>(copyDelegate)));
  return controller_->doDiffForFileSet(set);
}

HVRef<JuxtalCopyProtocol> DiffControllerInterface::copyDelegateOf(const HVValue& fileSet) {
  const HVValue* d = fileSet.find(keys::kCopyDelegate);
  return d ? d->objectAs<JuxtalCopyProtocol>() : HVRef<JuxtalCopyProtocol>();
}

void DiffControllerInterface::comparisonDidEnd(const HVValue& fileSet) {
  if (HVRef<JuxtalCopyProtocol> delegate = copyDelegateOf(fileSet)) delegate->comparisonDidEnd(fileSet);
}

// Reached over the service connection: [file set, copy delegate or none].
HV_CLASS_DEFINE_NAMED(DiffControllerInterface, "DiffControllerInterface",
                      {"doDiffForFileSet:copyDelegate:", [](HVObject& self, const HVValue& args) {
                         // A short argument list is accepted: a missing set or delegate becomes an
                         // empty value.
                         const HVValue set = args.count() > 0 ? args.at(0) : HVValue();
                         const HVValue delegate = args.count() > 1 ? args.at(1) : HVValue();
                         static_cast<DiffControllerInterface&>(self).doDiffForFileSet(
                             set, RemoteCopyDelegate::fromArgument(delegate), true);
                         return HVValue();
                       }})

}  // namespace juxtal
