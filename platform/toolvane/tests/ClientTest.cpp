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
#include "toolvane/QvSymbolInfo.h"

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

TEST(QvSymbolInfo, RecordsCrossWhole) {
  QvSymbolInfo a;
  a.id = 1234567890123;
  a.name = "odd\x1fname\x1e";
  a.display = "";
  a.positionOfName = 2;
  a.type = 0x8400400;
  a.file = "/dir with spaces/\x1e\x1f.m";
  a.startLine = 1, a.startColumn = 2, a.endLine = 65535, a.endColumn = 300;
  a.fileTime = -5;
  a.parent = 7;
  a.target = "x:y:";
  QvSymbolInfo b = QvSymbolInfo::fromValue(a.toValue());
  EXPECT_EQ(b.id, a.id);
  EXPECT_EQ(b.name, a.name);
  EXPECT_EQ(b.display, a.display);
  EXPECT_EQ(b.positionOfName, 2);
  EXPECT_EQ(b.type, a.type);
  EXPECT_EQ(b.file, a.file);
  EXPECT_EQ(b.endLine, 65535);
  EXPECT_EQ(b.endColumn, 300);
  EXPECT_EQ(b.fileTime, -5);
  EXPECT_EQ(b.parent, 7);
  EXPECT_EQ(b.target, "x:y:");
  EXPECT_EQ(b.superName, "");
  // No file is "UNKNOWN"; what is not a record gives an empty one.
  QvSymbolInfo none;
  none.file = "";
  EXPECT_EQ(QvSymbolInfo::fromValue(none.toValue()).file, "UNKNOWN");
  EXPECT_EQ(QvSymbolInfo::fromValue(HVValue("plain")).name, "");
  EXPECT_EQ(QvSymbolInfo::fromValue(HVValue(3)).id, 0);
}
