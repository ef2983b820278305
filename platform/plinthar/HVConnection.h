// HVConnection: distributed objects. A connection joins two run loops (two
// processes, two hosts through the remote shell, or two threads of one
// process) and carries calls to vended objects as length-prefixed JSON.
// Objects pass by reference (the other side gets an HVDistantObject), values
// by copy. A server registers a name with a root object; a client asks for
// the root proxy of a name on a host. The project find, the index server,
// Smeltor and the Build panel's message receiver talk this way.
//
// Threads: a connection is served by the run loop it was added to (the
// creating thread's for named connections). Calls may be made from any
// thread; on the serving thread a call runs the loop in a private mode while
// it waits, so calls coming in meanwhile are served.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "plinthar/HVClass.h"
#include "plinthar/HVClock.h"
#include "plinthar/HVObject.h"
#include "plinthar/HVNameDirectory.h"
#include "plinthar/HVRunLoop.h"
#include "plinthar/HVValue.h"

class HVDistantObject;
class HVProtocol;

// Posted on the connection's run loop, object the connection, when it dies
// (the peer went away, a stream broke, or invalidate()).
inline constexpr const char* HVConnectionDidDieNotification = "HVConnectionDidDieNotification";
// Raised by a call whose request or reply did not come in time.
inline constexpr const char* HVPortTimeoutException = "HVPortTimeoutException";
// Raised by a call on a connection that has died.
inline constexpr const char* HVInvalidConnectionException = "HVInvalidConnectionException";
// The mode a waiting call runs its loop in.
inline constexpr const char* HVConnectionReplyMode = "HVConnectionReplyMode";

class HVConnection : public HVObject {
  HV_CLASS(HVConnection, HVObject)
 public:
  HVConnection();
  ~HVConnection() override;

  // The calling thread's connection for vending, made on first use.
  static HVConnection* defaultConnection();

  // --- Vending -------------------------------------------------------------
  // The root object answers the protocol's selectors, or without one those
  // of the protocols its class conforms to.
  void setRootObject(const HVRef<HVObject>& root, const HVProtocol* protocol = nullptr);
  HVRef<HVObject> rootObject() const;
  // Registers the name on this host and serves whoever connects, in the
  // calling thread's run loop. False when the name is taken (or this
  // connection already has one). An empty name removes the registration.
  bool registerName(const std::string& name);
  const std::string& registeredName() const { return name_; }

  // --- Reaching a server ----------------------------------------------------
  // A connection to the name on host (empty: this host), served by the
  // calling thread's run loop; null when nobody answers within timeout.
  static HVRef<HVConnection> connectionWithRegisteredName(const std::string& name, const std::string& host = {},
                                                          HVTimeInterval timeout = 5.0);
  // Its root proxy, or null.
  static HVRef<HVDistantObject> rootProxyForConnectionWithRegisteredName(const std::string& name,
                                                                        const std::string& host = {},
                                                                        HVTimeInterval timeout = 5.0);
  // Asks the peer for its root object; raises like any call.
  HVRef<HVDistantObject> rootProxy();

  // Two joined connections for two threads of this process. Each side is
  // served by the run loop it is added to (addToRunLoop), or else by the
  // loop of the first thread that calls through it.
  static std::pair<HVRef<HVConnection>, HVRef<HVConnection>> connectionPair();
  // A connection on a connected stream socket (taken over).
  static HVRef<HVConnection> connectionWithSocket(int fd);

  // Serves the connection from that loop; nothing when it is already served.
  void addToRunLoop(HVRunLoop* loop);

  // --- Time-outs, life ------------------------------------------------------
  // Seconds to hand a request over, and to wait for its answer.
  void setRequestTimeout(HVTimeInterval t) { requestTimeout_ = t; }
  HVTimeInterval requestTimeout() const { return requestTimeout_; }
  void setReplyTimeout(HVTimeInterval t) { replyTimeout_ = t; }
  HVTimeInterval replyTimeout() const { return replyTimeout_; }

  // Ends the connection (and a registration); posts the death notification.
  void invalidate();
  bool isValid() const;
  // The registered connection that accepted this one, or null.
  HVRef<HVConnection> parentConnection() const { return parent_.lock(); }
  // Connections accepted for a registered name and still alive.
  std::vector<HVRef<HVConnection>> childConnections() const;

  // --- Used by proxies -------------------------------------------------------
  HVValue sendInvocation(std::uint64_t remoteId, const HVSelector& sel, const HVValue& arg, bool oneway);
  void proxyGone(HVDistantObject* proxy, std::uint64_t remoteId, long received);

 private:
  struct Pending;
  struct Export;
  struct Coder;

  void attach(int fd);
  void readable();
  void processInput();
  void handleMessage(const std::string& text);
  void handleCall(const void* message);
  void acceptPeers();
  void die(bool notify);
  void writeFrame(const std::string& text);
  bool onServingThread() const;

  // Export and proxy tables (under lock_).
  std::uint64_t exportObject(const HVRef<HVObject>& obj, const HVProtocol* protocol);
  HVRef<HVObject> importObject(std::uint64_t id);
  HVRef<HVObject> localObject(std::uint64_t id, std::vector<const HVProtocol*>* protocols, bool* answersAll);

  mutable std::mutex lock_;       // tables, pending calls, validity
  std::mutex writeLock_;          // one frame at a time on the stream
  std::condition_variable replied_;
  int fd_ = -1;
  bool valid_ = true;
  bool dying_ = false;
  HVRunLoop* loop_ = nullptr;
  HVRef<HVRunLoop> loopRef_;
  std::thread::id servingThread_;
  HVRunLoopSourceId source_ = 0;
  std::vector<std::uint8_t> in_;
  std::size_t inStart_ = 0;
  bool processScheduled_ = false;

  HVRef<HVObject> root_;
  const HVProtocol* rootProtocol_ = nullptr;
  std::string name_;
  HVNameDirectory::Registration registration_;
  int listenFd_ = -1;
  HVRunLoopSourceId listenSource_ = 0;
  HVWeak<HVConnection> parent_;
  std::vector<HVRef<HVConnection>> children_;

  std::uint64_t nextSeq_ = 1;
  std::map<std::uint64_t, std::shared_ptr<Pending>> pending_;
  std::uint64_t nextExport_ = 1;
  std::map<std::uint64_t, std::unique_ptr<Export>> exports_;
  std::map<const HVObject*, std::uint64_t> exportIds_;
  std::map<std::uint64_t, std::pair<HVWeak<HVDistantObject>, HVDistantObject*>> proxies_;

  HVTimeInterval requestTimeout_ = 30;
  HVTimeInterval replyTimeout_ = 300;
};
