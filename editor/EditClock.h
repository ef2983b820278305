// EditClock: the application-wide edit counter. Every recorded change and
// every undo batch is stamped with nextTime(), so stamps grow in the order
// changes were made, across all files; a position taken at currentTime()
// is mapped later through the changes stamped after it. The central
// controller answers currentTime/nextTime from the shared clock.
#pragma once

class EditClock {
 public:
  // The application's clock (main thread only).
  static EditClock& shared();

  int currentTime() const { return now_; }
  int nextTime() { return ++now_; }

 private:
  int now_ = 0;
};
