// Benchmark of the local IPC transport: make alerts sent to a Build panel's
// channel (throughput, and round trips with a reply port), and distributed-
// objects calls (two-way latency, one-way throughput). The server side runs
// on a thread of its own, the client on the main thread.
//   bench_ipc [alerts] [calls]
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "mach/HVMachSendPort.h"
#include "mach/HVMakeAlert.h"
#include "mach/HVMakeChannel.h"
#include "plinthar/HVConnection.h"
#include "plinthar/HVDistantObject.h"
#include "plinthar/HVProtocol.h"
#include "plinthar/HVRunLoop.h"
#include "plinthar/HVToolUsage.h"

// Keeps a running total on the server thread, while the main thread drives it through a proxy:
// add: answers the new total and note: answers nothing. The make alerts go a separate way, through
// a channel whose handler counts them. Main waits until the server thread has both the channel and
// the named connection ready, times the alerts first and the object calls after them, and finally
// compares the total with the number of calls it made.
class BenchCounter : public HVObject {
  HV_CLASS(BenchCounter, HVObject)
 public:
  std::int64_t add(std::int64_t v) { return total += v; }
  void note(std::int64_t v) { total += v; }
  std::atomic<std::int64_t> total{0};
};
HV_CLASS_DEFINE(BenchCounter, {"add:", HVMethodOf(&BenchCounter::add)}, {"note:", HVMethodOf(&BenchCounter::note)})

namespace {

using Clock = std::chrono::steady_clock;
double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

}  // namespace

int main(int argc, char** argv) {
  const HVToolUsage usage("bench_ipc", "usage: bench_ipc [alerts [calls]]\n", 2);
  if (const auto status = usage.check(argc, argv)) return *status;
  // Only plain digits pass: 12a spans 2 of its 3 characters and -5 none of its 2. An empty
  // argument would span 0 of 0 and look valid, hence the separate test for it.
  for (int i = 1; i < argc; ++i)
    if (argc > 3 || std::strspn(argv[i], "0123456789") != std::strlen(argv[i]) || !*argv[i]) return usage.error();
  const long alerts = argc > 1 ? std::atol(argv[1]) : 200000;
  const long calls = argc > 2 ? std::atol(argv[2]) : 20000;
  char tmpl[] = "/tmp/bench-ipc-XXXXXX";
  ::setenv("XDG_RUNTIME_DIR", ::mkdtemp(tmpl), 1);
  const HVProtocol& protocol = HVProtocol::declare("BenchCounter", {"add:"}, {"note:"});

  std::atomic<long> received{0};
  std::atomic<bool> ready{false}, stop{false};
  // Not atomic itself: the server thread writes it before setting ready, and the main thread reads
  // it only after seeing ready, which orders the two.
  std::string portName;
  std::thread server([&] {
    auto channel = HVMake<HVMakeChannel>();
    channel->setHandler([&](const HVMakeEvent&) { ++received; });
    // Ends the whole process, as the main thread would otherwise wait for ready forever.
    if (!channel->open(1, HVRunLoop::currentRunLoop())) std::exit(2);
    portName = channel->listenerName();
    HVConnection* conn = HVConnection::defaultConnection();
    conn->setRootObject(HVMake<BenchCounter>(), &protocol);
    if (!conn->registerName("bench counter")) std::exit(2);
    // Set last, since the main thread looks up both the port and the registered name once it sees
    // this.
    ready = true;
    while (!stop) HVRunLoop::currentRunLoop()->runUntil([&] { return stop.load(); }, 0.1);
  });
  while (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  auto port = HVMachSendPort::lookUp(portName);
  if (!port) return 1;
  const std::string text = "warning: unused variable 'x' [-Wunused-variable]";
  auto message = HVEncodeMakeAlert(true, 1, {"main", 5}, {"src/file.c", 11}, {"/home/user/project", 19}, 42,
                                   {text.c_str(), unsigned(text.size() + 1)});
  // The time runs until the handler has counted every alert, not just until the last send returns.
  auto t0 = Clock::now();
  for (long i = 0; i < alerts; ++i)
    if (port->send(message, 5.0) != 0) return 1;
  while (received < alerts) std::this_thread::sleep_for(std::chrono::microseconds(200));
  double alertSeconds = since(t0);
  std::printf("make alerts: %ld in %.3f s: %.0f alerts/s (%zu bytes each)\n", alerts, alertSeconds,
              alerts / alertSeconds, message.size());

  std::vector<std::uint8_t> reply;
  const long trips = calls;
  t0 = Clock::now();
  for (long i = 0; i < trips; ++i)
    if (port->sendAndReceive(message, reply, 5.0, 5.0) != 0) return 1;
  double tripSeconds = since(t0);
  std::printf("make alerts with reply: %ld round trips, %.1f us each\n", trips, tripSeconds / trips * 1e6);

  auto counter = HVConnection::rootProxyForConnectionWithRegisteredName("bench counter");
  if (!counter) return 1;
  counter->setProtocolForProxy(&protocol);
  t0 = Clock::now();
  for (long i = 0; i < calls; ++i) counter->perform("add:", HVValue(1));
  double callSeconds = since(t0);
  std::printf("DO calls: %ld round trips, %.1f us each, %.0f calls/s\n", calls, callSeconds / calls * 1e6,
              calls / callSeconds);
  // With the default 20000 calls this makes 100000 sends.
  const long oneways = calls * 5;
  t0 = Clock::now();
  for (long i = 0; i < oneways; ++i) counter->perform("note:", HVValue(1));
  // Adding 0 leaves the total as it is, but its answer brings back the sum after the one-way
  // sends, so their time includes the work on the server side.
  std::int64_t total = counter->perform("add:", HVValue(0)).integerValue();
  double onewaySeconds = since(t0);
  std::printf("DO one-way sends: %ld in %.3f s: %.0f sends/s\n", oneways, onewaySeconds, oneways / onewaySeconds);

  counter.reset();
  port.reset();
  // The server's loop looks at this flag at least about every 0.1 s. The join must come before
  // main returns, as the thread uses main's local variables by reference.
  stop = true;
  server.join();
  // The total must account for each call: 20000 + 100000 = 120000 with the defaults. Anything else
  // makes the exit status 1.
  return total == calls + oneways ? 0 : 1;
}
