// HVEvent: one input event from the window server (mouse, key, modifier
// change, periodic, application-defined). The application queues them, the
// windows dispatch them to views through the responder chain; tests make
// them with the factory functions and inject them.
#pragma once

#include <cstdint>
#include <string>

#include "plinthar/HVClass.h"
#include "plinthar/HVClock.h"
#include "plinthar/HVGeometry.h"
#include "plinthar/HVObject.h"

class HVWindow;

enum class HVEventType : int {
  LeftMouseDown = 1,
  LeftMouseUp = 2,
  RightMouseDown = 3,
  RightMouseUp = 4,
  MouseMoved = 5,
  LeftMouseDragged = 6,
  RightMouseDragged = 7,
  MouseEntered = 8,
  MouseExited = 9,
  KeyDown = 10,
  KeyUp = 11,
  FlagsChanged = 12,
  AppKitDefined = 13,
  SystemDefined = 14,
  ApplicationDefined = 15,
  Periodic = 16,
  CursorUpdate = 17,
  ScrollWheel = 22,
};

using HVEventMask = std::uint32_t;
inline constexpr HVEventMask HVEventMaskFromType(HVEventType t) { return 1u << static_cast<int>(t); }
inline constexpr HVEventMask HVLeftMouseDownMask = 1u << 1;
inline constexpr HVEventMask HVLeftMouseUpMask = 1u << 2;
inline constexpr HVEventMask HVRightMouseDownMask = 1u << 3;
inline constexpr HVEventMask HVRightMouseUpMask = 1u << 4;
inline constexpr HVEventMask HVMouseMovedMask = 1u << 5;
inline constexpr HVEventMask HVLeftMouseDraggedMask = 1u << 6;
inline constexpr HVEventMask HVRightMouseDraggedMask = 1u << 7;
inline constexpr HVEventMask HVMouseEnteredMask = 1u << 8;
inline constexpr HVEventMask HVMouseExitedMask = 1u << 9;
inline constexpr HVEventMask HVKeyDownMask = 1u << 10;
inline constexpr HVEventMask HVKeyUpMask = 1u << 11;
inline constexpr HVEventMask HVFlagsChangedMask = 1u << 12;
inline constexpr HVEventMask HVAppKitDefinedMask = 1u << 13;
inline constexpr HVEventMask HVSystemDefinedMask = 1u << 14;
inline constexpr HVEventMask HVApplicationDefinedMask = 1u << 15;
inline constexpr HVEventMask HVPeriodicMask = 1u << 16;
inline constexpr HVEventMask HVCursorUpdateMask = 1u << 17;
inline constexpr HVEventMask HVScrollWheelMask = 1u << 22;
inline constexpr HVEventMask HVAnyEventMask = 0xffffffffu;

// Modifier flags: the device-independent bits.
inline constexpr unsigned HVAlphaShiftKeyMask = 1u << 16;
inline constexpr unsigned HVShiftKeyMask = 1u << 17;
inline constexpr unsigned HVControlKeyMask = 1u << 18;
inline constexpr unsigned HVAlternateKeyMask = 1u << 19;
inline constexpr unsigned HVCommandKeyMask = 1u << 20;
inline constexpr unsigned HVNumericPadKeyMask = 1u << 21;
inline constexpr unsigned HVHelpKeyMask = 1u << 22;
inline constexpr unsigned HVFunctionKeyMask = 1u << 23;
inline constexpr unsigned HVDeviceIndependentModifierFlagsMask = 0xffff0000u;

// Characters of the keys that have no character of their own (Unicode
// private-use code points, as key events and key-binding files carry them).
enum : char32_t {
  HVUpArrowFunctionKey = 0xF700,
  HVDownArrowFunctionKey = 0xF701,
  HVLeftArrowFunctionKey = 0xF702,
  HVRightArrowFunctionKey = 0xF703,
  HVF1FunctionKey = 0xF704,  // F1 … F35 follow in order
  HVF35FunctionKey = 0xF726,
  HVInsertFunctionKey = 0xF727,
  HVDeleteFunctionKey = 0xF728,
  HVHomeFunctionKey = 0xF729,
  HVBeginFunctionKey = 0xF72A,
  HVEndFunctionKey = 0xF72B,
  HVPageUpFunctionKey = 0xF72C,
  HVPageDownFunctionKey = 0xF72D,
  HVPrintScreenFunctionKey = 0xF72E,
  HVScrollLockFunctionKey = 0xF72F,
  HVPauseFunctionKey = 0xF730,
  HVSysReqFunctionKey = 0xF731,
  HVBreakFunctionKey = 0xF732,
  HVResetFunctionKey = 0xF733,
  HVStopFunctionKey = 0xF734,
  HVMenuFunctionKey = 0xF735,
  HVUserFunctionKey = 0xF736,
  HVSystemFunctionKey = 0xF737,
  HVPrintFunctionKey = 0xF738,
  HVClearLineFunctionKey = 0xF739,
  HVClearDisplayFunctionKey = 0xF73A,
  HVInsertLineFunctionKey = 0xF73B,
  HVDeleteLineFunctionKey = 0xF73C,
  HVInsertCharFunctionKey = 0xF73D,
  HVDeleteCharFunctionKey = 0xF73E,
  HVPrevFunctionKey = 0xF73F,
  HVNextFunctionKey = 0xF740,
  HVSelectFunctionKey = 0xF741,
  HVExecuteFunctionKey = 0xF742,
  HVUndoFunctionKey = 0xF743,
  HVRedoFunctionKey = 0xF744,
  HVFindFunctionKey = 0xF745,
  HVHelpFunctionKey = 0xF746,
  HVModeSwitchFunctionKey = 0xF747,
};

// UTF-8 of one code point (function keys included).
std::string HVStringFromCharacter(char32_t c);
// The first code point of UTF-8 text; 0 for empty text.
char32_t HVFirstCharacter(const std::string& utf8);

class HVEvent : public HVObject {
  HV_CLASS(HVEvent, HVObject)
 public:
  HVEvent() = default;

  // Mouse events: location in the window's base coordinates (origin at the
  // window frame's bottom-left, y up).
  static HVRef<HVEvent> mouseEvent(HVEventType type, const HVPoint& locationInWindow, unsigned modifierFlags,
                                   HVTimeInterval timestamp, int windowNumber, int clickCount = 1,
                                   double pressure = 1.0);
  static HVRef<HVEvent> keyEvent(HVEventType type, const HVPoint& locationInWindow, unsigned modifierFlags,
                                 HVTimeInterval timestamp, int windowNumber, const std::string& characters,
                                 const std::string& charactersIgnoringModifiers, bool isARepeat,
                                 unsigned short keyCode);
  // Application-defined, periodic and other events without a device.
  static HVRef<HVEvent> otherEvent(HVEventType type, const HVPoint& locationInWindow, unsigned modifierFlags,
                                   HVTimeInterval timestamp, int windowNumber, short subtype, long data1,
                                   long data2);

  HVEventType type() const { return type_; }
  HVEventMask mask() const { return HVEventMaskFromType(type_); }
  HVPoint locationInWindow() const { return location_; }
  unsigned modifierFlags() const { return flags_; }
  HVTimeInterval timestamp() const { return timestamp_; }
  // The window's number at the window server (0 for none) and the window
  // itself while it lives.
  int windowNumber() const { return windowNumber_; }
  HVWindow* window() const;

  // Key events. characters is UTF-8; a function key is its private-use code point.
  const std::string& characters() const { return characters_; }
  const std::string& charactersIgnoringModifiers() const { return charactersIgnoring_; }
  bool isARepeat() const { return repeat_; }
  unsigned short keyCode() const { return keyCode_; }

  // Mouse events.
  int clickCount() const { return clickCount_; }
  // Where the pointer was on the screen when the window server made the
  // event, if it said: unlike the location in the window, this stays right
  // when the window moves before the event is handled.
  bool hasLocationOnScreen() const { return hasScreenLocation_; }
  HVPoint locationOnScreen() const { return screenLocation_; }
  void setLocationOnScreen(const HVPoint& p) { screenLocation_ = p, hasScreenLocation_ = true; }
  double pressure() const { return pressure_; }
  // Scroll wheel.
  double deltaX() const { return deltaX_; }
  double deltaY() const { return deltaY_; }
  void setDeltas(double dx, double dy) { deltaX_ = dx, deltaY_ = dy; }

  // Other events.
  short subtype() const { return subtype_; }
  long data1() const { return data1_; }
  long data2() const { return data2_; }

  bool isMouseEvent() const;
  bool isKeyEvent() const { return type_ == HVEventType::KeyDown || type_ == HVEventType::KeyUp; }

  // For the window server: the location once the window is known.
  void setLocationInWindow(const HVPoint& p) { location_ = p; }
  void setWindowNumber(int n) { windowNumber_ = n; }

  std::string description() const override;

 private:
  HVEventType type_ = HVEventType::ApplicationDefined;
  HVPoint location_;
  HVPoint screenLocation_;
  bool hasScreenLocation_ = false;
  unsigned flags_ = 0;
  HVTimeInterval timestamp_ = 0;
  int windowNumber_ = 0;
  std::string characters_;
  std::string charactersIgnoring_;
  bool repeat_ = false;
  unsigned short keyCode_ = 0;
  int clickCount_ = 0;
  double pressure_ = 0;
  double deltaX_ = 0, deltaY_ = 0;
  short subtype_ = 0;
  long data1_ = 0, data2_ = 0;
};
