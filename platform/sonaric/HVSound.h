// HVSound: a named sound (the build panel's success and failure sounds).
// Sounds load from a file (WAV, or the ".snd" audio-file format) or by name
// from the main bundle and the sound directories; playing goes to the
// process's sound output: SDL2 audio on a desktop, a recorder in tests.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "plinthar/HVClass.h"
#include "plinthar/HVObject.h"

class HVSound;

// Where played sounds go.
class HVSoundOutput {
 public:
  virtual ~HVSoundOutput() = default;
  virtual bool play(const HVSound& sound) = 0;
  virtual void stop(const HVSound& sound) {}
};

// Keeps the names (or paths) of the sounds played, in order; plays nothing.
class HVRecordingSoundOutput : public HVSoundOutput {
 public:
  bool play(const HVSound& sound) override;
  const std::vector<std::string>& played() const { return played_; }
  void clear() { played_.clear(); }

 private:
  std::vector<std::string> played_;
};

class HVSound : public HVObject {
  HV_CLASS(HVSound, HVObject)
 public:
  HVSound() = default;

  // The sound of that name: one registered with setName, else a file
  // name.wav / name.snd (or the name as it is when it has an extension) in
  // the main bundle's resources, then in the sound directories; an absolute
  // path is loaded as it is. Null, silently, when there is none.
  static HVRef<HVSound> soundNamed(const std::string& name);
  // Null when the file is missing or not a sound this class reads.
  static HVRef<HVSound> soundWithContentsOfFile(const std::string& path);
  // Directories searched by soundNamed after the bundle: those of
  // HV_SOUND_PATH (colon-separated), then ~/.local/share/brimwork/sounds
  // and the install's share/sounds.
  static std::vector<std::string> soundDirectories();

  // Registers the sound under a name for soundNamed (empty: unregisters).
  bool setName(const std::string& name);
  const std::string& name() const { return name_; }
  const std::string& path() const { return path_; }

  bool isEmpty() const { return samples_.empty(); }
  bool isPlayable() const { return !isEmpty() && rate_ > 0 && channels_ > 0; }
  // Seconds of sound.
  double duration() const;
  int sampleRate() const { return rate_; }
  int channelCount() const { return channels_; }
  // Signed 16-bit native-order samples, channels interleaved.
  const std::vector<std::int16_t>& samples() const { return samples_; }

  // Hands the sound to the output; false when it is not playable or the
  // output cannot play it.
  bool play();
  void stop();

  // The process's output, made on first use: SDL2 audio when
  // HV_SOUND_OUTPUT is not "record" and an audio device opens, else a
  // recorder (nothing is heard). Tests install a recorder.
  static HVSoundOutput& output();
  static std::unique_ptr<HVSoundOutput> setOutput(std::unique_ptr<HVSoundOutput> output);

 private:
  bool loadWAV(const std::string& path);
  bool loadAU(const std::string& path);

  std::string name_;
  std::string path_;
  int rate_ = 0;
  int channels_ = 0;
  std::vector<std::int16_t> samples_;
};
