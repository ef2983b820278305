/*
 * Builds events and converts between single characters and UTF-8 text. Each factory makes a blank
 * event and fills in the fields its kind uses, leaving the rest at their defaults in the class. An
 * event holds its window as a number and looks the window up through the application when asked,
 * so it can wait in a queue after the window is gone.
 */
#include "panelor/HVEvent.h"

#include "panelor/HVApplication.h"
#include "panelor/HVWindow.h"
#include "plinthar/HVFormat.h"

HV_CLASS_DEFINE(HVEvent)

std::string HVStringFromCharacter(char32_t c) {
  // The lead byte tells the length and each later byte carries six bits: 0xF700 becomes EF 9C 80.
  // Zero gives a string holding one zero byte, not an empty one.
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (c >> 18));
    s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

char32_t HVFirstCharacter(const std::string& s) {
  if (s.empty()) return 0;
  // Bytes past the end read as 0, so a sequence cut short still yields a value: a lone C3 gives
  // 0xC0. The cast keeps bytes above 0x7F from turning negative.
  auto b = [&](std::size_t i) { return static_cast<unsigned char>(i < s.size() ? s[i] : 0); };
  unsigned char c = b(0);
  if (c < 0x80) return c;
  if ((c & 0xE0) == 0xC0) return ((c & 0x1F) << 6) | (b(1) & 0x3F);
  if ((c & 0xF0) == 0xE0) return ((c & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
  if ((c & 0xF8) == 0xF0)
    return ((c & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
  return c;  // a stray byte stands for itself
}

HVRef<HVEvent> HVEvent::mouseEvent(HVEventType type, const HVPoint& loc, unsigned flags, HVTimeInterval t,
                                   int window, int clickCount, double pressure) {
  // The wheel deltas and the screen location are not parameters; they stay unset until setDeltas
  // and setLocationOnScreen are called.
  auto e = HVMake<HVEvent>();
  e->type_ = type;
  e->location_ = loc;
  e->flags_ = flags;
  e->timestamp_ = t;
  e->windowNumber_ = window;
  e->clickCount_ = clickCount;
  e->pressure_ = pressure;
  return e;
}

HVRef<HVEvent> HVEvent::keyEvent(HVEventType type, const HVPoint& loc, unsigned flags, HVTimeInterval t, int window,
                                 const std::string& chars, const std::string& ignoring, bool repeat,
                                 unsigned short keyCode) {
  auto e = HVMake<HVEvent>();
  e->type_ = type;
  e->location_ = loc;
  e->flags_ = flags;
  e->timestamp_ = t;
  e->windowNumber_ = window;
  e->characters_ = chars;
  e->charactersIgnoring_ = ignoring;
  e->repeat_ = repeat;
  e->keyCode_ = keyCode;
  return e;
}

HVRef<HVEvent> HVEvent::otherEvent(HVEventType type, const HVPoint& loc, unsigned flags, HVTimeInterval t,
                                   int window, short subtype, long data1, long data2) {
  auto e = HVMake<HVEvent>();
  e->type_ = type;
  e->location_ = loc;
  e->flags_ = flags;
  e->timestamp_ = t;
  e->windowNumber_ = window;
  e->subtype_ = subtype;
  e->data1_ = data1;
  e->data2_ = data2;
  return e;
}

HVWindow* HVEvent::window() const {
  if (windowNumber_ == 0) return nullptr;
  // The IfAny form matters: asking an event for its window must not create the application as a
  // side effect.
  HVApplication* app = HVApplication::sharedApplicationIfAny();
  return app ? app->windowWithWindowNumber(windowNumber_) : nullptr;
}

bool HVEvent::isMouseEvent() const {
  switch (type_) {
    case HVEventType::LeftMouseDown:
    case HVEventType::LeftMouseUp:
    case HVEventType::RightMouseDown:
    case HVEventType::RightMouseUp:
    case HVEventType::MouseMoved:
    case HVEventType::LeftMouseDragged:
    case HVEventType::RightMouseDragged:
    case HVEventType::MouseEntered:
    case HVEventType::MouseExited:
    case HVEventType::ScrollWheel:
      return true;
    // Keys, modifier changes, periodic events and CursorUpdate end up here.
    default:
      return false;
  }
}

std::string HVEvent::description() const {
  return HVFormat("HVEvent: type=%d loc=%@ flags=0x%x time=%g win=%d chars=\"%@\" clicks=%d",
                  static_cast<int>(type_), HVStringFromPoint(location_), flags_, timestamp_, windowNumber_,
                  characters_, clickCount_);
}
