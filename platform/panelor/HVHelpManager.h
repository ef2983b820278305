// HVHelpManager: the application's context-help mode and the help texts of
// its objects. While the mode is active the application hands the help
// manager its events first: Escape leaves the mode; a click leaves it too
// and shows the help text of the view under it (or of the nearest view
// holding it that has one) in the help panel, or nothing when none has one.
// The click itself goes no further; every other event is sent as usual, so
// tracking rectangles and mouse-moved events keep working. Leaving the mode
// posts HVContextHelpModeDidDeactivateNotification (object none).
// Main thread only.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "plinthar/HVGeometry.h"
#include "plinthar/HVClass.h"
#include "plinthar/HVObject.h"

class HVEvent;
class HVPanel;

inline constexpr const char* HVContextHelpModeDidDeactivateNotification =
    "HVContextHelpModeDidDeactivateNotification";

class HVHelpManager : public HVObject {
  HV_CLASS(HVHelpManager, HVObject)
 public:
  HVHelpManager() = default;
  // The application's one help manager.
  static HVHelpManager* sharedHelpManager();

  static bool isContextHelpModeActive();
  // Entering twice is entering once; leaving when not active posts nothing.
  static void setContextHelpModeActive(bool flag);

  // The object's help text; an empty text takes it away. The object is not
  // retained: its text goes with it.
  void setContextHelp(const std::string& text, HVObject* object);
  void removeContextHelpForObject(HVObject* object) { setContextHelp("", object); }
  std::optional<std::string> contextHelpForObject(HVObject* object) const;

  // Shows the object's help text in the help panel with its top left corner
  // at the screen point; false (and nothing shown) when it has none.
  bool showContextHelpForObject(HVObject* object, const HVPoint& where);
  // The panel showing the last help text; null before the first and once
  // it is closed (a new text closes the old panel).
  HVPanel* helpPanel() const { return panel_.get(); }

  // The application's hook, called only while the mode is active: true
  // when the event was taken.
  bool handleEvent(HVEvent* e);

 private:
  bool active_ = false;
  std::vector<std::pair<HVWeak<HVObject>, std::string>> texts_;
  HVWeak<HVPanel> panel_;  // the application holds it until it is closed
};
