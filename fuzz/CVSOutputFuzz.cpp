// libFuzzer target: cvs's status and update output, whatever it holds
// (file names come from the repository), is read without a fault and only
// ever sets status bits the adaptor knows.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "bwscm/SCMController.h"
#include "plugins/cvslink/CVSAdaptor.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static HVRef<CVSAdaptor> adaptor = HVMake<CVSAdaptor>();
  SCMStatusTable& table = SCMController::sharedInstance().statusTable();
  table.clear();
  const std::string output(reinterpret_cast<const char*>(data), size);
  adaptor->parseStatus(output, "/w", {});
  adaptor->parseUpdate(output, "/w", {"a.c"});
  for (const std::string& probe : {std::string("/w/a.c"), std::string("/w")}) {
    if (const SCMFileStatus* s = table.statusForFile(probe); s && (s->bits() & ~0x317u)) std::abort();
  }
  return 0;
}
