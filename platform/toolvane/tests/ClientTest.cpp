// What a client vends for its delegate: the server delegate protocol and
// nothing more, passed on while the delegate lives.
#include <gtest/gtest.h>

#include <thread>

#include "plinthar/HVConnection.h"
#include "plinthar/HVDistantObject.h"
#include "plinthar/HVException.h"
#include "plinthar/HVRunLoop.h"
#include "toolvane/QvClient.h"
#include "toolvane/QvProtocols.h"

class QvClientTestDelegate : public HVObject {
  HV_CLASS(QvClientTestDelegate, HVObject)
 public:
  void sourceWillLoad(const HVValue&) { ++heard; }
  void quit(const HVValue&) { ++secrets; }
  int heard = 0, secrets = 0;
};
HV_CLASS_DEFINE(QvClientTestDelegate, {"sourceWillLoad:", HVMethodOf(&QvClientTestDelegate::sourceWillLoad)},
                {"quit:", HVMethodOf(&QvClientTestDelegate::quit)})

TEST(QvClient, TheDelegateAnswersOnlyItsProtocol) {
  auto delegate = HVMake<QvClientTestDelegate>();
  QvRequestHandler declareProtocols;  // the client's protocols are declared with its first object
  auto forwarder = HVMake<QvServerDelegateForwarder>(delegate.get());
  auto [near, far] = HVConnection::connectionPair();
  near->setRootObject(forwarder);
  near->addToRunLoop(HVRunLoop::currentRunLoop());
  // The other side plays the server, on its own thread.
  std::atomic<int> outcome{0};
  std::thread server([&, far = far] {
    HVRef<HVDistantObject> proxy = far->rootProxy();
    try {
      proxy->perform("quit:", HVValue(1));
      outcome = 1;
    } catch (const HVException&) {
      outcome = 2;
    }
    proxy->perform("sourceWillLoad:", HVValue(1));
  });
  HVRunLoop::currentRunLoop()->runUntil([&] { return delegate->heard == 1; }, 10);
  server.join();
  EXPECT_EQ(outcome, 2);
  EXPECT_EQ(delegate->secrets, 0);
  EXPECT_EQ(delegate->heard, 1);
  near->invalidate();
  far->invalidate();
}
