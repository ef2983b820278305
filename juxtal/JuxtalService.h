// JuxtalService: the comparison service over distributed objects. Juxtal
// registers its controller's service object under kServiceName with
// JuxtalRequestProtocol; clients (Brimwork, juxtreq, the source-control
// adaptor) send a file set and, when they want to write merges themselves, a
// copy delegate that Juxtal reaches through JuxtalCopyProtocol.
//
// Selectors of more than one argument take an HVArray of their arguments.
#pragma once

#include "juxtal/DiffController.h"
#include "juxtal/JuxtalCopyProtocol.h"
#include "plinthar/HVConnection.h"
#include "plinthar/HVProtocol.h"

namespace juxtal {

// "doDiffForFileSet:copyDelegate:" (one-way): [file set, delegate or none].
const HVProtocol& juxtalRequestProtocol();
// "createDirectoryAtPath:", "writeData:toPath:" [data, path],
// "removeFileAtPath:", "copyPath:toPath:" [source, destination], and the
// one-way "comparisonDidEnd:".
const HVProtocol& juxtalCopyProtocol();

// Registers the controller's service under kServiceName in the calling
// thread's run loop; null when the name is taken.
HVRef<HVConnection> registerComparisonService(DiffController& controller);

// Client side: sends the set (and the delegate, by reference, when given)
// to the registered service; false when no service answers. The connection
// is kept in `connection` so that the delegate stays reachable.
bool sendComparisonRequest(const HVValue& fileSet, const HVRef<JuxtalCopyProtocol>& delegate,
                           HVRef<HVConnection>& connection);

// A copy delegate that lives in another process, seen as a local one. Every
// call that fails (the client went away, a time-out) answers false.
class RemoteCopyDelegate : public JuxtalCopyProtocol {
  HV_CLASS(RemoteCopyDelegate, JuxtalCopyProtocol)

 public:
  RemoteCopyDelegate() = default;
  explicit RemoteCopyDelegate(HVRef<HVObject> proxy);
  bool createDirectoryAtPath(const std::string& path) override;
  bool writeData(const HVData& data, const std::string& path) override;
  bool removeFileAtPath(const std::string& path) override;
  bool copyPath(const std::string& source, const std::string& destination) override;
  void comparisonDidEnd(const HVValue& fileSet) override;

  // The delegate as the service receives it: a local delegate as it is, a
  // proxy wrapped; null for none.
  static HVRef<JuxtalCopyProtocol> fromArgument(const HVValue& argument);

 private:
  bool call(const char* selector, const HVValue& argument);
  HVRef<HVObject> proxy_;
};

}  // namespace juxtal
