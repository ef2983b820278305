/*
 * Holds the process's one window server and the backends it can be made from. The first request
 * picks a backend and keeps what its factory makes, so later registrations leave that server in
 * place. Installing a server directly bypasses the choice.
 */
#include "panelor/HVWindowServer.h"

#include <algorithm>
#include <cstdlib>

#include "panelor/backend/headless/HVHeadlessServer.h"
#include "plinthar/HVLog.h"

namespace {

struct ServerState {
  std::vector<HVWindowServerRegistration> registrations;
  std::unique_ptr<HVWindowServer> current;
};

// Process-wide: the one window server, and the backends that can stand in.
ServerState& state() {
  // Built on first call, so static initializers elsewhere can register in any order.
  static ServerState s = [] {
    ServerState st;
    st.registrations.push_back({"headless", 0, [] { return true; },
                                [] { return std::unique_ptr<HVWindowServer>(new HVHeadlessServer()); }});
    return st;
  }();
  return s;
}

}  // namespace

void HVRegisterWindowServer(HVWindowServerRegistration registration) {
  auto& regs = state().registrations;
  // A repeated name replaces the earlier entry, even the built-in headless one, and moves to the
  // end.
  regs.erase(std::remove_if(regs.begin(), regs.end(), [&](const auto& r) { return r.name == registration.name; }),
             regs.end());
  regs.push_back(std::move(registration));
}

std::vector<std::string> HVRegisteredWindowServers() {
  std::vector<std::string> names;
  for (const auto& r : state().registrations) names.push_back(r.name);
  return names;
}

HVWindowServer& HVCurrentWindowServer() {
  ServerState& s = state();
  if (!s.current) {
    const char* wanted = std::getenv("HV_WINDOW_SERVER");
    const HVWindowServerRegistration* chosen = nullptr;
    if (wanted && *wanted) {
      // A backend asked for by name skips its availability test.
      for (const auto& r : s.registrations)
        if (r.name == wanted) chosen = &r;
      if (!chosen) HVLog("Window server \"%@\" is not available; choosing another", std::string(wanted));
    }
    if (!chosen) {
      // Only a strictly higher priority displaces the candidate: of two available at 10, the
      // earlier registered wins.
      for (const auto& r : s.registrations)
        if ((!chosen || r.priority > chosen->priority) && (!r.available || r.available())) chosen = &r;
    }
    s.current = chosen->create();
    if (!s.current) s.current = std::make_unique<HVHeadlessServer>();
  }
  return *s.current;
}

bool HVHasWindowServer() { return state().current != nullptr; }

std::unique_ptr<HVWindowServer> HVSetWindowServer(std::unique_ptr<HVWindowServer> server) {
  // Passing null empties the slot, so the next HVCurrentWindowServer call chooses again.
  std::swap(state().current, server);
  return server;
}
