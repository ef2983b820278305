/*
 * Carries method calls between two peers over a stream socket, as JSON frames with a length in
 * front. A call leaves through sendInvocation(), Coder and writeFrame(); the peer takes it through
 * readable(), processInput(), handleMessage() and handleCall(), and the answer settles the Pending
 * entry with its sequence number. Objects passed by reference stay in exports_ and appear as
 * proxies on the other side until a release brings their count to zero. lock_ guards the tables
 * and is let go before a frame is written or values are decoded. Once attached, a connection
 * reads, serves and is torn down on its run loop's thread.
 */
#include "plinthar/HVConnection.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>

#include "plinthar/HVDistantObject.h"
#include "plinthar/HVException.h"
#include "plinthar/HVFormat.h"
#include "plinthar/HVLog.h"
#include "plinthar/HVNameDirectory.h"
#include "plinthar/HVNotificationCenter.h"
#include "plinthar/HVProtocol.h"
#include "plinthar/HVString.h"
#include "plinthar/HVThread.h"

using json = nlohmann::json;

HV_CLASS_DEFINE(HVConnection, {"invalidate", HVMethodOf(&HVConnection::invalidate)})

namespace {

// A frame is a 32-bit big-endian length and that many bytes of JSON.
constexpr std::size_t kFrameHeader = 4;
// 67108864 bytes. The sender refuses a longer text before writing any of it, and the receiver ends
// the connection on a longer announcement.
constexpr std::uint32_t kMaxFrame = 64u << 20;

// HVConnectionReplyMode has to be in this list: sendInvocation() runs the loop in that mode alone
// while it waits, and without it the answer would not be read.
const HVRunLoopModes& servingModes() {
  static const HVRunLoopModes modes{HVDefaultRunLoopMode, HVModalPanelRunLoopMode, HVEventTrackingRunLoopMode,
                                    HVConnectionReplyMode};
  return modes;
}

const char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string base64(const std::uint8_t* p, std::size_t n) {
  std::string out;
  // Three bytes become four characters, a started group counts as whole: 4 bytes give (4 + 2) / 3
  // * 4 = 8.
  out.reserve((n + 2) / 3 * 4);
  for (std::size_t i = 0; i < n; i += 3) {
    std::uint32_t v = std::uint32_t(p[i]) << 16;
    if (i + 1 < n) v |= std::uint32_t(p[i + 1]) << 8;
    if (i + 2 < n) v |= p[i + 2];
    out += kB64[(v >> 18) & 63];
    out += kB64[(v >> 12) & 63];
    out += i + 1 < n ? kB64[(v >> 6) & 63] : '=';
    out += i + 2 < n ? kB64[v & 63] : '=';
  }
  return out;
}

// Stops at the first '=' and drops leftover bits. A character outside the alphabet, a line break
// included, raises a parse error.
std::vector<std::uint8_t> unbase64(const std::string& s) {
  std::vector<std::uint8_t> out;
  std::uint32_t acc = 0;
  int bits = 0;
  for (char c : s) {
    // strchr() also finds the terminating zero of kB64, so a zero character must be ruled out
    // first.
    const char* at = c ? std::strchr(kB64, c) : nullptr;
    if (!at) {
      if (c == '=') break;
      throw HVException(HVParseErrorException, "bad base64 in a message");
    }
    acc = (acc << 6) | std::uint32_t(at - kB64);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      // The first two characters give 12 bits: the upper 8 go out and 4 stay for the next byte.
      // Older bits left in acc are cut off by the cast.
      out.push_back(std::uint8_t(acc >> bits));
    }
  }
  return out;
}

using SteadyClock = std::chrono::steady_clock;
// Limits t to 0 up to 1e9 seconds, so that an infinite or huge timeout cannot overflow the clock's
// integer duration.
SteadyClock::time_point deadline(HVTimeInterval t) {
  if (t > 1e9) t = 1e9;
  if (t < 0) t = 0;
  return SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(t));
}
double secondsLeft(SteadyClock::time_point end) {
  return std::chrono::duration<double>(end - SteadyClock::now()).count();
}

}  // namespace

// A call waiting for its answer. The answer is decoded as it arrives: a
// release that follows it on the stream must not find its objects gone.
struct HVConnection::Pending {
  bool done = false;
  bool failed = false;
  HVValue result;
  HVArray outs;
  std::string name, reason;
  HVValue userInfo;
};

// One vended object. count is how often its id was sent and not yet released; the entry goes when
// a release brings it to zero or less.
struct HVConnection::Export {
  HVRef<HVObject> object;
  long count = 0;
  const HVProtocol* protocol = nullptr;
  bool answersAll = false;  // a proxy passed on: its own peer decides
};

// Turns values into JSON and back for one message. Out-parameters met on
// the way are kept in order: their values travel back with the answer.
struct HVConnection::Coder {
  HVConnection& conn;
  std::vector<HVRef<HVOutParameter>> outs;

  json encode(const HVValue& v) {
    switch (v.type()) {
      case HVValue::Type::None: return nullptr;
      case HVValue::Type::Bool: return v.boolValue();
      case HVValue::Type::Integer: return v.integerValue();
      case HVValue::Type::Real: {
        double d = v.doubleValue();
        if (std::isfinite(d)) return d;
        // JSON has no notation for NaN or the infinities, so they travel as words.
        return json{{"@f", std::isnan(d) ? "nan" : d > 0 ? "inf" : "-inf"}};
      }
      case HVValue::Type::String: {
        const std::string& s = v.string();
        if (HVIsValidUTF8(s)) return s;
        // The JSON library refuses to dump a string that is not valid UTF-8, so such bytes travel
        // as base64.
        return json{{"@s", base64(reinterpret_cast<const std::uint8_t*>(s.data()), s.size())}};
      }
      case HVValue::Type::Data: return json{{"@b", base64(v.data().data(), v.data().size())}};
      case HVValue::Type::Date: return json{{"@t", v.date().seconds}};
      case HVValue::Type::Array: {
        json a = json::array();
        for (const HVValue& e : v.array()) a.push_back(encode(e));
        return a;
      }
      case HVValue::Type::Dictionary: {
        // A dictionary becomes a flat list of keys and values: a = 1, b = 2 is sent as ["a", 1,
        // "b", 2]. Keys go through encode() too, since they may hold bytes that are not UTF-8.
        json a = json::array();
        for (const auto& [k, e] : v.dictionary()) {
          a.push_back(encode(HVValue(k)));
          a.push_back(encode(e));
        }
        return json{{"@d", a}};
      }
      case HVValue::Type::Object: {
        const HVRef<HVObject>& o = v.object();
        if (!o) return nullptr;
        // The order matters: an out-parameter is itself an object, and would be vended by
        // reference if the last case saw it first. Here its present value is sent instead.
        if (auto out = HVCast<HVOutParameter>(o)) {
          outs.push_back(out);
          return json{{"@p", encode(out->value())}};
        }
        // A proxy for one of the peer's own objects goes home as its id, so the peer gets the real
        // object and not a proxy of a proxy. A proxy of another connection is vended like a local
        // object.
        if (auto proxy = HVCast<HVDistantObject>(o); proxy && proxy->connectionForProxy() == &conn)
          return json{{"@y", proxy->remoteIdentifier()}};
        return json{{"@r", conn.exportObject(o, nullptr)}};
      }
    }
    return nullptr;
  }

  HVValue decode(const json& j) {
    switch (j.type()) {
      case json::value_t::null: return HVValue();
      case json::value_t::boolean: return HVValue(j.get<bool>());
      case json::value_t::number_integer: return HVValue(j.get<std::int64_t>());
      // The parser reports whole numbers without a minus sign as unsigned, so ordinary positive
      // integers come through here.
      case json::value_t::number_unsigned: return HVValue(static_cast<std::int64_t>(j.get<std::uint64_t>()));
      case json::value_t::number_float: return HVValue(j.get<double>());
      case json::value_t::string: return HVValue(j.get<std::string>());
      case json::value_t::array: {
        HVArray a;
        a.reserve(j.size());
        for (const json& e : j) a.push_back(decode(e));
        return HVValue(std::move(a));
      }
      case json::value_t::object: break;
      default: throw HVException(HVParseErrorException, "unexpected item in a message");
    }
    if (j.size() != 1) throw HVException(HVParseErrorException, "unexpected object in a message");
    // The object's one member; the iterator must outlive the references.
    const auto member = j.begin();
    const std::string& tag = member.key();
    const json& body = member.value();
    if (tag == "@d") {
      HVDictionary d;
      // An odd count would leave a key without a value. When a key is repeated, the last value
      // stays.
      if (!body.is_array() || body.size() % 2) throw HVException(HVParseErrorException, "bad dictionary in a message");
      for (std::size_t i = 0; i < body.size(); i += 2) d[decode(body[i]).stringValue()] = decode(body[i + 1]);
      return HVValue(std::move(d));
    }
    if (tag == "@b") return HVValue(HVData(unbase64(body.get<std::string>())));
    if (tag == "@s") {
      auto bytes = unbase64(body.get<std::string>());
      return HVValue(std::string(bytes.begin(), bytes.end()));
    }
    if (tag == "@t") return HVValue(HVDate{body.get<double>()});
    if (tag == "@f") {
      std::string f = body.get<std::string>();
      return HVValue(f == "nan" ? NAN : f == "inf" ? HUGE_VAL : -HUGE_VAL);
    }
    // The two reference tags are mirror images: "@r" carries an id from the sender's table and
    // becomes a proxy here, "@y" carries an id from our own table and becomes the object itself.
    if (tag == "@r") return HVValue(conn.importObject(body.get<std::uint64_t>()));
    if (tag == "@y") {
      HVRef<HVObject> o = conn.localObject(body.get<std::uint64_t>(), nullptr, nullptr);
      if (!o) throw HVException(HVInvalidArgumentException, "a message names an object this side no longer vends");
      return HVValue(o);
    }
    if (tag == "@p") {
      // The receiver works on an out-parameter of its own. Both sides collect them in the order
      // met in the message, which is what lets sendInvocation() match the answers by index.
      auto out = HVOutParameter::parameter(decode(body));
      outs.push_back(out);
      return HVValue(out);
    }
    throw HVException(HVParseErrorException, "unknown item in a message");
  }
};

// --- Making connections --------------------------------------------------------

HVConnection::HVConnection() = default;

// Sources are removed before their descriptors are closed when this runs on the serving thread,
// because their handlers hold a bare pointer to this object.
HVConnection::~HVConnection() {
  // The conversations this connection accepted end with it.
  for (auto& c : children_) c->invalidate();
  // Nobody refers to us any more: end quietly.
  if (loop_) {
    if (onServingThread()) {
      if (source_) loop_->removeSource(source_);
      if (listenSource_) loop_->removeSource(listenSource_);
    } else {
      // The block captures the loop and copies of the ids, not this object, which may be gone when
      // the block runs.
      HVRef<HVRunLoop> loop = loopRef_;
      HVRunLoopSourceId a = source_, b = listenSource_;
      loop->perform([loop, a, b] {
        if (a) loop->removeSource(a);
        if (b) loop->removeSource(b);
      }, servingModes());
    }
  }
  if (fd_ >= 0) ::close(fd_);
  if (listenFd_ >= 0) {
    ::close(listenFd_);
    HVNameDirectory::removeName(name_, registration_);
  }
}

// One connection for each thread, made at first use. The same object comes back after it has been
// invalidated.
HVConnection* HVConnection::defaultConnection() {
  thread_local HVRef<HVConnection> conn;
  if (!conn) conn = HVMake<HVConnection>();
  return conn.get();
}

// Takes over the descriptor, which die() or the destructor closes. It must not block: readable()
// reads until nothing is left, and writeFrame() does its own waiting with a time limit.
void HVConnection::attach(int fd) {
  fd_ = fd;
  int fl = ::fcntl(fd_, F_GETFL);
  ::fcntl(fd_, F_SETFL, fl | O_NONBLOCK);
  ::fcntl(fd_, F_SETFD, FD_CLOEXEC);
}

HVRef<HVConnection> HVConnection::connectionWithSocket(int fd) {
  auto c = HVMake<HVConnection>();
  c->attach(fd);
  return c;
}

// Neither end is on a run loop yet. An end that calls first attaches itself in sendInvocation();
// an end that is to serve needs addToRunLoop() on its thread.
std::pair<HVRef<HVConnection>, HVRef<HVConnection>> HVConnection::connectionPair() {
  int sv[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, sv) != 0)
    throw HVException(HVGenericException, "cannot make a connection pair");
  return {connectionWithSocket(sv[0]), connectionWithSocket(sv[1])};
}

HVRef<HVConnection> HVConnection::connectionWithRegisteredName(const std::string& name, const std::string& host,
                                                               HVTimeInterval timeout) {
  int fd = HVNameDirectory::connectToName(name, host, timeout);
  // An empty reference tells the caller that the name could not be reached.
  if (fd < 0) return {};
  auto c = connectionWithSocket(fd);
  c->addToRunLoop(HVRunLoop::currentRunLoop());
  return c;
}

HVRef<HVDistantObject> HVConnection::rootProxyForConnectionWithRegisteredName(const std::string& name,
                                                                             const std::string& host,
                                                                             HVTimeInterval timeout) {
  HVRef<HVConnection> c = connectionWithRegisteredName(name, host, timeout);
  if (!c) return {};
  try {
    return c->rootProxy();
  } catch (const HVException& e) {
    HVLog("No root object from '%@': %@", name, e.reason());
    c->invalidate();
    return {};
  }
}

// Id 0 is not looked up in the peer's export table: handleCall() answers it with the root object,
// and accepts no other selector for it.
HVRef<HVDistantObject> HVConnection::rootProxy() {
  return sendInvocation(0, "rootObject", HVValue(), false).objectAs<HVDistantObject>();
}

// Call it on the thread that runs the loop, because the calling thread is recorded as the serving
// one. The first loop stays; later calls do nothing.
void HVConnection::addToRunLoop(HVRunLoop* loop) {
  if (loop_ || !loop) return;
  loop_ = loop;
  loopRef_ = HVRef<HVRunLoop>(loop);
  servingThread_ = std::this_thread::get_id();
  if (fd_ >= 0 && valid_)
    source_ = loop_->addFileDescriptor(fd_, HVRunLoop::Readable, [this](int, unsigned) { readable(); }, servingModes());
  if (listenFd_ >= 0)
    listenSource_ = loop_->addFileDescriptor(listenFd_, HVRunLoop::Readable, [this](int, unsigned) { acceptPeers(); },
                                             servingModes());
}

bool HVConnection::onServingThread() const { return loop_ && std::this_thread::get_id() == servingThread_; }

// --- Vending ---------------------------------------------------------------------

void HVConnection::setRootObject(const HVRef<HVObject>& root, const HVProtocol* protocol) {
  // Peers accepted earlier keep the root they were given in acceptPeers(); only later ones get
  // this one.
  std::lock_guard<std::mutex> g(lock_);
  root_ = root;
  rootProtocol_ = protocol;
}

HVRef<HVObject> HVConnection::rootObject() const {
  std::lock_guard<std::mutex> g(lock_);
  return root_;
}

// An empty name withdraws the present one and succeeds even when there is none. A second name is
// refused until the first is withdrawn.
bool HVConnection::registerName(const std::string& name) {
  if (name.empty()) {
    if (listenFd_ < 0) return true;
    if (loop_ && listenSource_) loop_->removeSource(listenSource_);
    listenSource_ = 0;
    ::close(listenFd_);
    listenFd_ = -1;
    HVNameDirectory::removeName(name_, registration_);
    name_.clear();
    return true;
  }
  if (listenFd_ >= 0 || !isValid()) return false;
  int fd;
  try {
    fd = HVNameDirectory::listenOnName(name, &registration_);
  } catch (const HVException& e) {
    HVLog("%@", e.reason());
    return false;
  }
  if (fd < 0) return false;
  listenFd_ = fd;
  name_ = name;
  // listenFd_ is already set, so attaching to a loop also adds the listening source. A connection
  // that has a loop needs it added separately, since addToRunLoop() would return at once.
  if (!loop_) {
    addToRunLoop(HVRunLoop::currentRunLoop());
  } else {
    listenSource_ = loop_->addFileDescriptor(listenFd_, HVRunLoop::Readable, [this](int, unsigned) { acceptPeers(); },
                                             servingModes());
  }
  return true;
}

void HVConnection::acceptPeers() {
  // One wakeup may stand for several waiting peers, so it accepts until none is left.
  for (;;) {
    int fd = HVNameDirectory::acceptPeer(listenFd_, name_);
    if (fd < 0) return;
    auto child = connectionWithSocket(fd);
    {
      std::lock_guard<std::mutex> g(lock_);
      child->root_ = root_;
      child->rootProtocol_ = rootProtocol_;
    }
    // children_ holds the child strongly, so the way back is weak; otherwise the two would keep
    // each other alive. die() uses it to take the child off the list.
    child->parent_ = HVWeak<HVConnection>(this);
    child->requestTimeout_ = requestTimeout_;
    child->replyTimeout_ = replyTimeout_;
    child->addToRunLoop(loop_);
    std::lock_guard<std::mutex> g(lock_);
    children_.push_back(child);
  }
}

std::vector<HVRef<HVConnection>> HVConnection::childConnections() const {
  std::lock_guard<std::mutex> g(lock_);
  return children_;
}

// --- Tables -------------------------------------------------------------------------

std::uint64_t HVConnection::exportObject(const HVRef<HVObject>& obj, const HVProtocol* protocol) {
  std::lock_guard<std::mutex> g(lock_);
  if (auto it = exportIds_.find(obj.get()); it != exportIds_.end()) {
    Export& e = *exports_[it->second];
    ++e.count;
    if (protocol) e.protocol = protocol;
    return it->second;
  }
  std::uint64_t id = nextExport_++;
  auto e = std::make_unique<Export>();
  e->object = obj;
  e->count = 1;
  e->protocol = protocol;
  e->answersAll = HVDistantObject::isProxy(obj.get());
  exports_[id] = std::move(e);
  exportIds_[obj.get()] = id;
  return id;
}

// While a proxy for the id is alive it is handed out again, so the same remote object compares
// equal here.
HVRef<HVObject> HVConnection::importObject(std::uint64_t id) {
  std::lock_guard<std::mutex> g(lock_);
  auto it = proxies_.find(id);
  if (it != proxies_.end()) {
    if (HVRef<HVDistantObject> p = it->second.first.lock()) {
      p->noteReceived();
      return p;
    }
  }
  // A proxy that is going away sends its own count back; this one starts anew.
  auto p = HVMake<HVDistantObject>(HVRef<HVConnection>(this), id);
  proxies_[id] = {HVWeak<HVDistantObject>(p), p.get()};
  return p;
}

// Answers an empty reference for an unknown id. The reference it returns keeps the object alive
// through a call, even if a release for it is served in the meantime.
HVRef<HVObject> HVConnection::localObject(std::uint64_t id, std::vector<const HVProtocol*>* protocols,
                                          bool* answersAll) {
  std::lock_guard<std::mutex> g(lock_);
  auto it = exports_.find(id);
  if (it == exports_.end()) return {};
  if (protocols) {
    protocols->clear();
    if (it->second->protocol) protocols->push_back(it->second->protocol);
  }
  if (answersAll) *answersAll = it->second->answersAll;
  return it->second->object;
}

void HVConnection::proxyGone(HVDistantObject* proxy, std::uint64_t remoteId, long received) {
  bool send;
  {
    std::lock_guard<std::mutex> g(lock_);
    auto it = proxies_.find(remoteId);
    // A new proxy may have taken over the entry for this id while the old one was going away. The
    // plain pointer stored beside the weak one tells them apart, so only the proxy's own entry is
    // erased.
    if (it != proxies_.end() && it->second.second == proxy) proxies_.erase(it);
    send = valid_ && fd_ >= 0;
  }
  // lock_ has been let go by here, as it must be: writeFrame() calls isValid(), which takes it
  // again.
  if (!send) return;
  try {
    writeFrame(json{{"k", "d"}, {"o", remoteId}, {"c", received}}.dump());
  } catch (...) {
    // The peer forgets everything when the connection ends anyway.
  }
}

// --- Calls ------------------------------------------------------------------------------

HVValue HVConnection::sendInvocation(std::uint64_t remoteId, const HVSelector& sel, const HVValue& arg, bool oneway) {
  if (!isValid() || fd_ < 0) throw HVException(HVInvalidConnectionException, "the connection is no longer valid");
  if (!loop_) addToRunLoop(HVRunLoop::currentRunLoop());
  // Serving other calls during the wait may drop the last outside reference to this connection.
  HVRef<HVConnection> self(this);
  Coder coder{*this, {}};
  json msg{{"k", oneway ? "o" : "c"}, {"o", remoteId}, {"s", sel.name()}, {"a", coder.encode(arg)}};
  std::shared_ptr<Pending> p;
  std::uint64_t seq = 0;
  // The entry must be in the table before the frame is written: another thread may read the answer
  // before writeFrame() returns, and an answer without an entry is thrown away.
  if (!oneway) {
    p = std::make_shared<Pending>();
    std::lock_guard<std::mutex> g(lock_);
    seq = nextSeq_++;
    pending_[seq] = p;
    msg["q"] = seq;
  }
  auto forget = [&] {
    std::lock_guard<std::mutex> g(lock_);
    pending_.erase(seq);
  };
  try {
    writeFrame(msg.dump());
  } catch (...) {
    if (p) forget();
    throw;
  }
  if (oneway) return HVValue();

  // The time for the answer starts once the call is sent; sending has its own limit,
  // requestTimeout_.
  auto end = deadline(replyTimeout_);
  auto settled = [&] {
    std::lock_guard<std::mutex> g(lock_);
    return p->done || !valid_;
  };
  // The serving thread has to run the loop itself, or nobody would read the answer. Another thread
  // can simply sleep until handleMessage() or die() notifies it.
  if (onServingThread()) {
    // Calls that come in meanwhile are served from this loop.
    while (!settled()) {
      double left = secondsLeft(end);
      if (left <= 0) break;
      loop_->runUntil(settled, left, HVConnectionReplyMode);
    }
  } else {
    std::unique_lock<std::mutex> g(lock_);
    // This test reads the fields directly because the wait already holds lock_; settled() would
    // lock it a second time.
    replied_.wait_until(g, end, [&] { return p->done || !valid_; });
  }
  // From here on a late answer finds no entry and is ignored.
  forget();
  // done is looked at before validity, so an answer that arrived just before the connection died
  // still counts.
  if (!p->done) {
    if (!isValid()) throw HVException(HVInvalidConnectionException, HVFormat("the connection died during %@", sel));
    throw HVException(HVPortTimeoutException, HVFormat("no reply to %@ in time", sel));
  }
  // The peer's exception is raised here under its own name and reason, as if the method had run
  // locally.
  if (p->failed)
    throw HVException(p->name, p->reason, p->userInfo.isDictionary() ? p->userInfo.dictionary() : HVDictionary());
  // Values go back by position: the second out-parameter met while encoding gets outs[1]. The
  // shorter list sets the limit.
  for (std::size_t i = 0; i < p->outs.size() && i < coder.outs.size(); ++i) coder.outs[i]->setValue(p->outs[i]);
  return p->result;
}

void HVConnection::writeFrame(const std::string& text) {
  if (text.size() > kMaxFrame) throw HVException(HVInvalidArgumentException, "a message too large for a connection");
  // A broken stream ends the connection once the write lock is let go.
  enum { Sent, TimedOut, Broken } outcome = Sent;
  {
  // Held for the whole frame, so that frames from several threads do not mix on the stream.
  std::lock_guard<std::mutex> w(writeLock_);
  if (fd_ < 0 || !isValid()) throw HVException(HVInvalidConnectionException, "the connection is no longer valid");
  std::string frame(kFrameHeader, '\0');
  std::uint32_t n = static_cast<std::uint32_t>(text.size());
  // Highest byte first: a text of 300 bytes starts with 0, 0, 1, 44.
  frame[0] = char(n >> 24);
  frame[1] = char(n >> 16);
  frame[2] = char(n >> 8);
  frame[3] = char(n);
  frame += text;
  auto end = deadline(requestTimeout_);
  const bool serving = onServingThread();
  std::size_t off = 0;
  while (off < frame.size()) {
    // MSG_NOSIGNAL makes a closed peer show up as an error here instead of a SIGPIPE that could
    // end the process.
    ssize_t k = ::send(fd_, frame.data() + off, frame.size() - off, MSG_NOSIGNAL);
    if (k > 0) {
      off += static_cast<std::size_t>(k);
      continue;
    }
    if (k < 0 && errno == EINTR) continue;
    if (k < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      double left = secondsLeft(end);
      if (left <= 0) {
        // Half a frame on the stream cannot be taken back.
        if (off > 0) ::shutdown(fd_, SHUT_RDWR);
        // With nothing sent the stream is still in step, so only this request fails and the
        // connection lives on.
        outcome = off > 0 ? Broken : TimedOut;
        break;
      }
      // While the peer's side is full, take in what it sends us: it may be
      // waiting to write before it reads.
      pollfd pfd{fd_, short(POLLOUT | (serving ? POLLIN : 0)), 0};
      // The extra millisecond keeps a short rest from becoming zero: 0.0004 s gives 1.4, cut to 1.
      // The upper bound keeps the value within an int.
      int r = ::poll(&pfd, 1, static_cast<int>(std::min(left * 1000 + 1, 1e9)));
      if (r > 0 && serving && (pfd.revents & POLLIN)) {
        char buf[65536];
        ssize_t got = ::read(fd_, buf, sizeof buf);
        if (got > 0) {
          in_.insert(in_.end(), buf, buf + got);
          // The input is only stored here and handled later from the loop. Handling it now could
          // send an answer, which needs the write lock this thread already holds. The flag keeps
          // several reads from scheduling several blocks.
          if (!processScheduled_) {
            processScheduled_ = true;
            HVRef<HVConnection> self(this);
            loop_->perform([self] {
              self->processScheduled_ = false;
              self->processInput();
            }, servingModes());
          }
        }
      }
      continue;
    }
    ::shutdown(fd_, SHUT_RDWR);
    outcome = Broken;
    break;
  }
  }
  if (outcome == Sent) return;
  if (outcome == Broken) die(true);
  // Only a request of which nothing went out ends here; a broken stream has been through die() and
  // raises the next exception.
  if (outcome == TimedOut) throw HVException(HVPortTimeoutException, "the request could not be sent in time");
  throw HVException(HVInvalidConnectionException, "the connection died");
}

// --- Receiving ----------------------------------------------------------------------------

void HVConnection::readable() {
  HVRef<HVConnection> self(this);
  bool ended = false;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n > 0) {
      in_.insert(in_.end(), buf, buf + n);
      // A short read means the socket was most likely drained; if more follows, the loop calls
      // again.
      if (static_cast<std::size_t>(n) < sizeof buf) break;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    ended = true;
    break;
  }
  // Whole frames that came before the end are handled first, so a peer may send a last answer and
  // close.
  processInput();
  if (ended) die(true);
}

void HVConnection::processInput() {
  HVRef<HVConnection> self(this);
  while (isValid()) {
    std::size_t avail = in_.size() - inStart_;
    if (avail < kFrameHeader) break;
    const std::uint8_t* p = in_.data() + inStart_;
    std::uint32_t len = std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
    // The stream has no mark at which reading could start afresh, so a length out of range ends
    // the connection.
    if (len > kMaxFrame) {
      HVLog("A connection announced a message of %u bytes; closed", len);
      die(true);
      return;
    }
    // With 10 bytes on hand and a length of 5, one frame takes 9 and the last byte waits for more
    // input.
    if (avail < kFrameHeader + len) break;
    // The text is copied and inStart_ moved on before the message is handled. A call served from
    // it may wait for an answer of its own, which enters this method again and may move or shorten
    // in_.
    std::string text(reinterpret_cast<const char*>(p) + kFrameHeader, len);
    inStart_ += kFrameHeader + len;
    handleMessage(text);
  }
  if (inStart_ > 0) {
    // Used bytes are cut off once after the loop, not after each frame. An inner run may have done
    // it already and left inStart_ at zero.
    in_.erase(in_.begin(), in_.begin() + static_cast<std::ptrdiff_t>(std::min(inStart_, in_.size())));
    inStart_ = 0;
  }
}

// Kinds are "r" for an answer, "x" for an exception, "c" for a call, "o" for a one-way call and
// "d" for a release. Other kinds are passed over; a message that does not parse or lacks a field
// ends the connection.
void HVConnection::handleMessage(const std::string& text) {
  json m = json::parse(text, nullptr, false);
  if (m.is_discarded() || !m.is_object() || !m.contains("k")) {
    HVLog("A connection sent a malformed message; closed");
    die(true);
    return;
  }
  try {
    const std::string kind = m.at("k").get<std::string>();
    if (kind == "r" || kind == "x") {
      std::shared_ptr<Pending> p;
      {
        std::lock_guard<std::mutex> g(lock_);
        auto it = pending_.find(m.at("q").get<std::uint64_t>());
        if (it == pending_.end()) return;  // its caller gave up waiting
        p = it->second;
      }
      // Decoded without lock_, because importObject() and localObject() take it. p is shared, so
      // it outlasts a caller that gives up meanwhile.
      Coder c{*this, {}};
      HVValue result, info;
      HVArray outs;
      try {
        if (kind == "r") {
          result = c.decode(m.value("v", json()));
          for (const json& o : m.value("p", json::array())) outs.push_back(c.decode(o));
        } else {
          info = c.decode(m.value("u", json()));
        }
      } catch (const HVException& e) {
        std::lock_guard<std::mutex> g(lock_);
        // An answer that cannot be decoded fails the one call that waited for it; the connection
        // goes on.
        p->failed = true;
        p->name = e.name();
        p->reason = e.reason();
        p->done = true;
        replied_.notify_all();
        return;
      }
      std::lock_guard<std::mutex> g(lock_);
      if (kind == "r") {
        p->result = std::move(result);
        p->outs = std::move(outs);
      } else {
        p->failed = true;
        p->name = m.value("n", std::string(HVGenericException));
        p->reason = m.value("m", std::string());
        p->userInfo = std::move(info);
      }
      // Set last and under lock_, so a caller that sees done also sees the complete result.
      p->done = true;
      replied_.notify_all();
    } else if (kind == "c" || kind == "o") {
      handleCall(&m);
    } else if (kind == "d") {
      HVRef<HVObject> released;  // let go outside the lock
      std::lock_guard<std::mutex> g(lock_);
      auto it = exports_.find(m.at("o").get<std::uint64_t>());
      // The release names how many sendings it covers. If the object was sent again while the
      // release was on its way, 3 - 2 leaves 1 and the entry stays.
      if (it != exports_.end() && (it->second->count -= m.at("c").get<long>()) <= 0) {
        released = std::move(it->second->object);
        exportIds_.erase(released.get());
        exports_.erase(it);
      }
    }
  } catch (const json::exception& e) {
    HVLog("A connection sent a malformed message (%@); closed", e.what());
    die(true);
  }
}

void HVConnection::handleCall(const void* message) {
  const json& m = *static_cast<const json*>(message);
  const bool oneway = m.at("k").get<std::string>() == "o";
  // A one-way call carries no sequence number, since nothing will be matched to it.
  const std::uint64_t seq = oneway ? 0 : m.at("q").get<std::uint64_t>();
  const HVSelector sel(m.at("s").get<std::string>());
  const std::uint64_t id = m.at("o").get<std::uint64_t>();
  json reply;
  // Kept until the answer is on its way: letting go of a proxy in it sends a
  // release, which must follow the answer.
  HVValue result, arg;
  try {
    Coder coder{*this, {}};
    if (id == 0) {
      if (sel.name() != "rootObject") throw HVException(HVInvalidArgumentException, "no such object");
      HVRef<HVObject> root = rootObject();
      result = HVValue(root);
      if (root) {
        // Vended with its protocol, whatever its class says.
        exportObject(root, rootProtocol_);
        std::lock_guard<std::mutex> g(lock_);
        Export& e = *exports_[exportIds_[root.get()]];
        --e.count;  // the encoder below counts this sending
      }
    } else {
      std::vector<const HVProtocol*> protocols;
      bool answersAll = false;
      HVRef<HVObject> target = localObject(id, &protocols, &answersAll);
      if (!target) throw HVException(HVInvalidArgumentException, "the object is no longer vended");
      // A proxy passed on admits any selector. An object vended with a protocol answers just what
      // that contains; one without is judged by its class.
      bool allowed = answersAll;
      for (const HVProtocol* p : protocols) allowed = allowed || p->contains(sel);
      if (!answersAll && protocols.empty()) allowed = HVProtocol::conforms(target->hvClass(), sel);
      if (!allowed)
        throw HVException(HVInvalidArgumentException,
                          HVFormat("%@ does not answer %@ over a connection", target->className(), sel));
      arg = coder.decode(m.value("a", json()));
      result = target->perform(sel, arg);
    }
    if (oneway) return;
    Coder out{*this, {}};
    json outs = json::array();
    // Read after the method has run, so these are the values it left, in the order the caller sent
    // them.
    for (auto& o : coder.outs) outs.push_back(out.encode(o->value()));
    reply = json{{"k", "r"}, {"q", seq}, {"v", out.encode(result)}, {"p", outs}};
  } catch (const HVException& e) {
    if (oneway) {
      HVLog("One-way %@ raised %@: %@", sel, e.name(), e.reason());
      return;
    }
    // The exception travels as the answer, with a fresh Coder, so nothing half encoded from the
    // failed attempt gets into it.
    Coder c{*this, {}};
    reply = json{{"k", "x"}, {"q", seq}, {"n", e.name()}, {"m", e.reason()}, {"u", c.encode(HVValue(e.userInfo()))}};
  } catch (const std::exception& e) {
    if (oneway) {
      HVLog("One-way %@ raised: %@", sel, e.what());
      return;
    }
    reply = json{{"k", "x"}, {"q", seq}, {"n", HVGenericException}, {"m", e.what()}};
  }
  try {
    writeFrame(reply.dump());
  } catch (const HVException& e) {
    // Only logged: the one who would need the exception is the peer, and it cannot be reached.
    HVLog("Could not answer %@: %@", sel, e.reason());
  }
}

// --- Death ----------------------------------------------------------------------------------

bool HVConnection::isValid() const {
  std::lock_guard<std::mutex> g(lock_);
  return valid_;
}

void HVConnection::invalidate() {
  // Done before die(), which needs the write lock: a thread stuck in writeFrame() wakes up with an
  // error and lets go of it.
  if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
  die(true);
}

// Works in two steps. Any thread may mark the connection invalid and wake the waiting callers at
// once; the teardown then moves to the serving thread, if there is one.
void HVConnection::die(bool notify) {
  {
    std::lock_guard<std::mutex> g(lock_);
    valid_ = false;
    replied_.notify_all();
  }
  if (loop_ && !onServingThread()) {
    HVRef<HVConnection> self(this);
    loop_->perform([self, notify] { self->die(notify); }, servingModes());
    return;
  }
  std::map<std::uint64_t, std::unique_ptr<Export>> exports;
  std::vector<HVRef<HVConnection>> children;
  // A dead connection serves nothing: its root object goes too, which ends
  // any cycle through it (a root that keeps a proxy of this connection).
  HVRef<HVObject> root;
  {
    std::lock_guard<std::mutex> g(lock_);
    // valid_ cannot guard the teardown, since it is already false on the second entry. dying_ lets
    // it run once, however many threads ask for it.
    if (dying_) return;
    dying_ = true;
    // Moved out under the lock and released later without it, because the objects' destructors may
    // come back to this connection.
    exports.swap(exports_);
    exportIds_.clear();
    children.swap(children_);
    root.swap(root_);
  }
  // Leaving the parent's list below may drop the last other reference. This one keeps the object
  // from being destroyed in the middle, with the parent's lock held.
  HVRef<HVConnection> self(this);
  if (loop_) {
    if (source_) loop_->removeSource(source_);
    if (listenSource_) loop_->removeSource(listenSource_);
  }
  source_ = listenSource_ = 0;
  {
    // Waits for a writer to finish, so the descriptor is not closed, and its number perhaps
    // reused, under a running send.
    std::lock_guard<std::mutex> w(writeLock_);
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  if (listenFd_ >= 0) {
    ::close(listenFd_);
    listenFd_ = -1;
    HVNameDirectory::removeName(name_, registration_);
  }
  // fd_ is -1 by now, so proxies of this connection that go along with these objects send no
  // release.
  exports.clear();
  root.reset();
  if (notify) {
    try {
      HVNotificationCenter::defaultCenter()->post(HVConnectionDidDieNotification, HVValue(static_cast<HVObject*>(this)));
    } catch (...) {
      HVThread::logCaughtException("HVConnectionDidDieNotification");
    }
  }
  if (HVRef<HVConnection> parent = parent_.lock()) {
    std::lock_guard<std::mutex> g(parent->lock_);
    std::erase_if(parent->children_, [&](const HVRef<HVConnection>& c) { return c.get() == this; });
  }
  // Each child looks for itself in its parent's list, which the swap above has already emptied.
  for (auto& c : children) c->invalidate();
}
