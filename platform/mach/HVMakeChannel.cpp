/*
 * Takes in a build's reports by two routes and brings both to the one handler through deliver().
 * Make-alert messages reach the port's delegate call, where make_server decodes them and prepares
 * the answer; distributed-object calls land on a MessageReceiver, which fills in the event itself.
 * open() forms the two names that environment() hands to the build, so it has to run first, and
 * the given run loop must turn for anything to arrive.
 */
#include "mach/HVMakeChannel.h"

#include <unistd.h>

#include "plinthar/HVFormat.h"
#include "plinthar/HVLog.h"
#include "plinthar/HVProcessInfo.h"
#include "plinthar/HVProtocol.h"

HV_CLASS_DEFINE(HVMakeChannel, {"handleMachMessage:", HVMethodOf(&HVMakeChannel::handleMachMessage)})

const HVProtocol& HVMessageReceiverProtocol() {
  // Each selector listed here also has an entry in the receiver's method table below. A new form
  // of the message needs both, or it is either refused or has nothing to run.
  return HVProtocol::declare("MessageReceiver", {"message:level:inFile:inDirectory:atLine:inFunction:",
                                                 "message:level:inFile:inDirectory:atLine:",
                                                 "message:level:inFile:inDirectory:", "message:level:inFile:",
                                                 "message:level:", "message:", "doing:to:", "doing:"});
}

namespace {

// The root object of the receiver connection: each form of the message
// becomes one event for the channel.
class MessageReceiver : public HVObject {
  HV_CLASS(MessageReceiver, HVObject)
 public:
  MessageReceiver() = default;
  explicit MessageReceiver(HVMakeChannel* channel) : channel_(channel) {}

  void full(const HVArray& a) { send(a, 6); }
  void toLine(const HVArray& a) { send(a, 5); }
  void toDirectory(const HVArray& a) { send(a, 4); }
  void toFile(const HVArray& a) { send(a, 3); }
  void toLevel(const HVArray& a) { send(a, 2); }
  // Supplies level 0 itself, so a message sent without a level is reported as a warning.
  void plain(const std::string& text) { send(HVArray{HVValue(text), HVValue(0)}, 2); }
  void doingTo(const HVArray& a) {
    HVMakeEvent ev;
    ev.type = -1;
    ev.text = arg(a, 0).stringValue();
    ev.file = arg(a, 1).stringValue();
    ev.hasDirectory = false;
    post(ev);
  }
  void doing(const std::string& text) {
    HVMakeEvent ev;
    ev.type = -1;
    ev.text = text;
    post(ev);
  }

 private:
  // A call with too few arguments yields a default value here instead of reading past the end of
  // the array.
  static HVValue arg(const HVArray& a, std::size_t i) { return i < a.size() ? a[i] : HVValue(); }
  // given is the number of arguments the selector carries, and fields beyond it keep their
  // defaults. For toFile it is 3: text, level and file are set, while line stays 0 and
  // hasDirectory stays false.
  void send(const HVArray& a, std::size_t given) {
    HVMakeEvent ev;
    ev.text = arg(a, 0).stringValue();
    // Levels are not event types: level 0 becomes type 1 (warning), and another level such as 5
    // becomes type 0 (error).
    ev.type = arg(a, 1).integerValue() == 0 ? 1 : 0;
    if (given > 2) ev.file = arg(a, 2).stringValue();
    if (given > 3) {
      ev.directory = arg(a, 3).stringValue();
      ev.hasDirectory = true;
    }
    if (given > 4) ev.line = arg(a, 4).intValue();
    if (given > 5) ev.function = arg(a, 5).stringValue();
    post(ev);
  }
  void post(const HVMakeEvent& ev) {
    if (HVMakeChannel* c = channel_.get()) c->deliver(ev);
  }
  // Weak because the channel holds the receiver in receiver_; a strong reference back would keep
  // both alive. Once the channel is gone, post() drops the event.
  HVWeak<HVMakeChannel> channel_;
};

}  // namespace

HV_CLASS_DEFINE_NAMED(MessageReceiver, "HVMakeMessageReceiver", {"message:level:inFile:inDirectory:atLine:inFunction:", HVMethodOf(&MessageReceiver::full)},
                {"message:level:inFile:inDirectory:atLine:", HVMethodOf(&MessageReceiver::toLine)},
                {"message:level:inFile:inDirectory:", HVMethodOf(&MessageReceiver::toDirectory)},
                {"message:level:inFile:", HVMethodOf(&MessageReceiver::toFile)},
                {"message:level:", HVMethodOf(&MessageReceiver::toLevel)},
                {"message:", HVMethodOf(&MessageReceiver::plain)}, {"doing:to:", HVMethodOf(&MessageReceiver::doingTo)},
                {"doing:", HVMethodOf(&MessageReceiver::doing)})

HVMakeChannel::~HVMakeChannel() { close(); }

// Starts from a closed state, so a second call replaces the earlier registration. With process id
// 4321 and ownerId 77 the names are MakeError-4321-77 and MessageReceiver-4321-77.
bool HVMakeChannel::open(std::int64_t ownerId, HVRunLoop* loop) {
  close();
  const int pid = static_cast<int>(::getpid());
  listenerName_ = HVFormat("%@-%d-%d", "MakeError", pid, ownerId);
  receiverName_ = HVFormat("%@-%d-%d", "MessageReceiver", pid, ownerId);
  port_ = HVMachPort::port();
  port_->setDelegate(this);
  if (!port_->registerName(listenerName_)) {
    HVLog("Could not register the make port '%@'", listenerName_);
    close();
    return false;
  }
  port_->addToRunLoop(loop);
  receiver_ = HVMake<MessageReceiver>(this);
  connection_ = HVMake<HVConnection>();
  connection_->setRootObject(receiver_, &HVMessageReceiverProtocol());
  connection_->addToRunLoop(loop);
  // The port is already registered and on the loop at this point, so a failure must take it back
  // too: either both names are served or neither is.
  if (!connection_->registerName(receiverName_)) {
    HVLog("Could not register the message receiver '%@'", receiverName_);
    close();
    return false;
  }
  return true;
}

// Can be repeated, since the references are empty after the first pass. open(), its failure paths
// and the destructor rely on that.
void HVMakeChannel::close() {
  if (port_) port_->invalidate();
  port_.reset();
  if (connection_) connection_->invalidate();
  connection_.reset();
  receiver_.reset();
}

HVDictionary HVMakeChannel::environment(bool remote) const {
  HVDictionary env{{"MAKEPORT", HVValue(listenerName_)}, {"RECEIVERNAME", HVValue(receiverName_)}};
  if (remote) {
    std::string host = HVProcessInfo::processInfo().hostName();
    env["MAKEHOST"] = HVValue(host);
    env["RECEIVERHOST"] = HVValue(host);
  }
  return env;
}

void HVMakeChannel::handleMachMessage(HVMachMessage* message) {
  if (!message) return;
  std::vector<std::uint8_t> reply;
  // The return code is not needed here because the reply carries it. Rejected requests are
  // answered as well; reply stays empty only when the request names no reply port.
  make_server(message->bytes(), [this](const HVMakeEvent& ev) { deliver(ev); }, &reply);
  if (!reply.empty()) message->sendReply(reply);
}

void HVMakeChannel::deliver(const HVMakeEvent& event) {
  if (!handler_) {
    HVLog("in _server_make_alert with staticSelf == nil");
    return;
  }
  handler_(event);
}
