// The view service's work: a gdb that reaches the application (also one the
// user started outside it) reports its current lines, and they are selected
// in the file's view, whose window comes to the front without becoming key.
// The application's controller is the service's root object and hands the
// reports over; nothing else happens (no marks, no state).
#pragma once

#include <functional>
#include <string>

#include "plinthar/HVClass.h"
#include "plinthar/HVObject.h"
#include "plinthar/HVValue.h"

class HVTextView;

class GdbView : public HVObject {
  HV_CLASS(GdbView, HVObject)
 public:
  // Opens a file and answers the view that shows it (null when it cannot).
  using Opener = std::function<HVTextView*(const std::string& path)>;

  GdbView() = default;
  explicit GdbView(Opener open) : open_(std::move(open)) {}
  void setOpener(Opener open) { open_ = std::move(open); }

  // lineChangedForThread:inFile:atStartLine:toEndLine: (thread, file,
  // start, end); the thread is not used.
  void lineChangedReport(const HVArray& a);
  void inferiorStateChanged(int) {}

  // Selects lines start to end (in either order; as gdb counts them, in the
  // file as saved) in the file's view, mapped through the edits made since.
  // Only a file that exists is opened; answers the view, or null.
  HVTextView* showLines(const std::string& path, int start, int end);

  // A path as this host names it: "/private/Net/..." is "/Net/...".
  static std::string localPath(const std::string& path);

 private:
  Opener open_;
};
