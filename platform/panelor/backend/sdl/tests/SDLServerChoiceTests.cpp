/*
 * Checks which window server is picked from DISPLAY, WAYLAND_DISPLAY and HV_WINDOW_SERVER. A test
 * first arranges the variables through an Environment, then chosenServer drops the current server
 * so that the next request chooses afresh. The order matters, since the choice follows the
 * variables as they stand at that request.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <cstdlib>
#include <optional>
#include <string>

#include "panelor/HVWindowServer.h"
#include "panelor/backend/sdl/HVSDLServer.h"

namespace {
// Sets or clears environment variables for one test and puts them back.
class Environment {
 public:
  void set(const char* name, const char* value) {
    // Only the first change of a name saves its old value, so a test may set HV_WINDOW_SERVER
    // twice and still get back what was there before it.
    if (!saved_.count(name)) {
      const char* old = std::getenv(name);
      // An unset variable is remembered as nullopt, apart from an empty one, so the destructor
      // unsets it again.
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~Environment() {
    for (auto& [name, value] : saved_)
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

std::string chosenServer() {
  auto old = HVSetWindowServer(nullptr);
  std::string name = HVCurrentWindowServer().name();
  // Dropping the server again keeps one chosen under a test's variables from staying current
  // afterwards.
  HVSetWindowServer(nullptr);
  return name;
}
}  // namespace

TEST(SDLServerChoice, TheLibraryRegistersTheDesktopServer) {
  auto names = HVRegisteredWindowServers();
  EXPECT_NE(std::find(names.begin(), names.end(), "sdl"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "headless"), names.end());
}

TEST(SDLServerChoice, ADisplayIsNamedByEitherVariable) {
  EXPECT_FALSE(HVSDLDisplayNamed(nullptr, nullptr));
  EXPECT_FALSE(HVSDLDisplayNamed("", ""));
  EXPECT_TRUE(HVSDLDisplayNamed(":0", nullptr));
  EXPECT_TRUE(HVSDLDisplayNamed(nullptr, "wayland-0"));
  // An empty DISPLAY counts as unnamed and does not hide a Wayland display.
  EXPECT_TRUE(HVSDLDisplayNamed("", "wayland-0"));
}

TEST(SDLServerChoice, WithoutADisplayTheHeadlessServerIsChosen) {
  Environment env;
  env.set("DISPLAY", nullptr);
  env.set("WAYLAND_DISPLAY", nullptr);
  env.set("HV_WINDOW_SERVER", nullptr);
  EXPECT_FALSE(HVSDLServerAvailable());
  EXPECT_EQ(chosenServer(), "headless");
  // Asking for the desktop server without a display still gives a server.
  env.set("HV_WINDOW_SERVER", "sdl");
  EXPECT_EQ(chosenServer(), "headless");
}

TEST(SDLServerChoice, AskingForHeadlessWinsOverADisplay) {
  Environment env;
  env.set("DISPLAY", ":98765");  // named, whether or not it exists
  env.set("HV_WINDOW_SERVER", "headless");
  EXPECT_EQ(chosenServer(), "headless");
}

TEST(SDLServerChoice, ADisplayThatCannotBeOpenedFallsBackToHeadless) {
  Environment env;
  env.set("DISPLAY", ":98765");
  // With Wayland unnamed too, the unopenable X display is the only candidate. Being named is
  // therefore not enough for the server to count as available.
  env.set("WAYLAND_DISPLAY", nullptr);
  env.set("HV_WINDOW_SERVER", nullptr);
  EXPECT_FALSE(HVSDLServerAvailable());
  EXPECT_EQ(chosenServer(), "headless");
}
