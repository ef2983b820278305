// HVSDLSoundOutput: plays sounds through SDL2 audio, one device per sound
// playing, each closed once it has been heard out. The default output of
// HVSound on a machine with an audio device.
#pragma once

#include <map>

#include "sonaric/HVSound.h"

class HVSDLSoundOutput : public HVSoundOutput {
 public:
  // Null when SDL's audio cannot start.
  static std::unique_ptr<HVSDLSoundOutput> create();
  ~HVSDLSoundOutput() override;
  bool play(const HVSound& sound) override;
  void stop(const HVSound& sound) override;

 private:
  HVSDLSoundOutput() = default;
  void closeFinished();
  std::map<const HVSound*, unsigned> devices_;
};
