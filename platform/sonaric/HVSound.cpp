/*
 * Finds sounds by name, loads WAV and ".snd" files into signed 16-bit samples and hands them to a
 * process-wide output. A lookup goes through the registry of named sounds, then the main bundle,
 * then the sound directories, and what it loads is registered for next time. The output is chosen
 * at the first use unless setOutput has supplied one.
 */
#include "sonaric/HVSound.h"

#include <SDL.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>

#include "plinthar/HVBundle.h"
#include "sonaric/HVSDLSoundOutput.h"
#include "plinthar/HVProcessInfo.h"
#include "plinthar/HVPath.h"

HV_CLASS_DEFINE(HVSound, {"play", HVMethodOf(&HVSound::play)}, {"stop", HVMethodOf(&HVSound::stop)},
                {"isPlayable", HVMethodOf(&HVSound::isPlayable)}, {"isEmpty", HVMethodOf(&HVSound::isEmpty)})

bool HVRecordingSoundOutput::play(const HVSound& sound) {
  played_.push_back(sound.name().empty() ? sound.path() : sound.name());
  return true;
}

namespace {

// Process-wide: sounds registered or found by name, and the output.
std::map<std::string, HVRef<HVSound>>& named() {
  // The registry holds references, so a named sound stays loaded after its callers let go of it.
  static std::map<std::string, HVRef<HVSound>> sounds;
  return sounds;
}

std::unique_ptr<HVSoundOutput>& outputSlot() {
  static std::unique_ptr<HVSoundOutput> output;
  return output;
}

// Only asks whether the path can be read; whether it holds a sound is left to
// soundWithContentsOfFile.
bool isFile(const std::string& p) { return access(p.c_str(), R_OK) == 0; }

bool hasExtension(const std::string& name) {
  auto slash = name.rfind('/');
  auto dot = name.rfind('.');
  // The dot must come after the last slash: "ping.wav" has an extension, "v1.2/ping" has none.
  return dot != std::string::npos && (slash == std::string::npos || dot > slash);
}

std::string installShareSounds() {
  std::string exe = HVProcessInfo::processInfo().executablePath();
  if (exe.empty()) return "";
  return HVPathByDeletingLastComponent(exe) + "/../share/sounds";
}

// Mu-law bytes are stored inverted, with a sign bit, a 3-bit shift and 4 bits of value; 0x84 is a
// bias added before the shift and taken off after it. 0xFF inverts to 0 and gives 132 - 132 = 0.
// 0x00 inverts to 0xFF, giving 252 << 7 = 32256 and then 132 - 32256 = -32124.
std::int16_t fromMuLaw(unsigned char u) {
  u = static_cast<unsigned char>(~u);
  int t = ((u & 0x0f) << 3) + 0x84;
  t <<= (u & 0x70) >> 4;
  return static_cast<std::int16_t>((u & 0x80) ? (0x84 - t) : (t - 0x84));
}

}  // namespace

// The order is the search priority: the environment variable's entries, then the user's directory,
// then the one beside the program.
std::vector<std::string> HVSound::soundDirectories() {
  std::vector<std::string> dirs;
  if (const char* env = std::getenv("HV_SOUND_PATH")) {
    std::string s = env;
    size_t start = 0;
    // The start may equal the length after a trailing colon; the empty part this gives is skipped,
    // as is the one in the middle of "a::b".
    while (start <= s.size()) {
      size_t colon = s.find(':', start);
      std::string d = s.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
      if (!d.empty()) dirs.push_back(d);
      if (colon == std::string::npos) break;
      start = colon + 1;
    }
  }
  if (const char* home = std::getenv("HOME"); home && *home)
    dirs.push_back(std::string(home) + "/.local/share/brimwork/sounds");
  std::string share = installShareSounds();
  if (!share.empty()) dirs.push_back(share);
  return dirs;
}

HVRef<HVSound> HVSound::soundNamed(const std::string& name) {
  if (name.empty()) return nullptr;
  auto& sounds = named();
  // A registered sound is returned without looking at the disk, so a file changed since then is
  // not read again. Failed lookups are not remembered and search afresh each time.
  if (auto it = sounds.find(name); it != sounds.end()) return it->second;

  std::vector<std::string> candidates;
  if (name[0] == '/') {
    candidates.push_back(name);
  } else {
    // A bare "ping" tries ping.wav before ping.snd, and both in one directory before the next
    // directory is tried.
    std::vector<std::string> files = hasExtension(name) ? std::vector<std::string>{name}
                                                        : std::vector<std::string>{name + ".wav", name + ".snd"};
    if (HVRef<HVBundle> bundle = HVBundle::mainBundle())
      for (const auto& f : files)
        if (std::string p = bundle->pathForResource(f, ""); !p.empty()) candidates.push_back(p);
    for (const auto& dir : soundDirectories())
      for (const auto& f : files) candidates.push_back(dir + "/" + f);
  }
  for (const auto& path : candidates) {
    if (!isFile(path)) continue;
    // A candidate that is readable but does not load is passed over, and the search goes on with
    // the next.
    if (HVRef<HVSound> s = soundWithContentsOfFile(path)) {
      // The name was just found to be free, so it is set directly without the checks in setName.
      s->name_ = name;
      sounds[name] = s;
      return s;
    }
  }
  return nullptr;
}

HVRef<HVSound> HVSound::soundWithContentsOfFile(const std::string& path) {
  HVRef<HVSound> s = HVMake<HVSound>();
  s->path_ = path;
  std::ifstream in(path, std::ios::binary);
  char magic[4] = {};
  // A missing file and one shorter than four bytes both end here.
  if (!in.read(magic, 4)) return nullptr;
  in.close();
  bool ok = std::memcmp(magic, ".snd", 4) == 0 ? s->loadAU(path) : s->loadWAV(path);
  return ok ? s : nullptr;
}

bool HVSound::loadWAV(const std::string& path) {
  SDL_AudioSpec format{};
  Uint8* buf = nullptr;
  Uint32 len = 0;
  // SDL allocates buf on success, so every path from here on must reach SDL_FreeWAV.
  if (!SDL_LoadWAV(path.c_str(), &format, &buf, &len)) return false;
  // Everything is kept as signed 16-bit samples of the file's rate.
  SDL_AudioCVT cvt;
  // The result is negative for an impossible conversion, 0 when none is needed and 1 when one is.
  // Rate and channels are the same on both sides, so only the sample format changes.
  int r = SDL_BuildAudioCVT(&cvt, format.format, format.channels, format.freq, AUDIO_S16SYS, format.channels, format.freq);
  bool ok = r >= 0;
  if (ok) {
    // SDL converts in place, so the buffer needs room for the largest intermediate form, not just
    // the input: 1000 bytes of 8-bit sound become 2000.
    std::vector<Uint8> work(size_t(len) * size_t(cvt.len_mult > 0 ? cvt.len_mult : 1));
    if (len) std::memcpy(work.data(), buf, len);
    cvt.buf = work.data();
    cvt.len = int(len);
    ok = r == 0 || SDL_ConvertAudio(&cvt) == 0;
    if (ok) {
      // len_cvt is only filled in by an actual conversion, so the original length is used when
      // there was none.
      size_t bytes = r == 0 ? len : size_t(cvt.len_cvt);
      samples_.resize(bytes / 2);
      if (!samples_.empty()) std::memcpy(samples_.data(), work.data(), samples_.size() * 2);
      rate_ = format.freq;
      channels_ = format.channels;
    }
  }
  SDL_FreeWAV(buf);
  return ok;
}

// The ".snd" audio file: a big-endian header (magic, data offset, data
// size, encoding, rate, channels) and the samples; mu-law, 8- and 16-bit
// linear encodings are read.
bool HVSound::loadAU(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string d((std::istreambuf_iterator<char>(in)), {});
  if (d.size() < 24) return false;
  // Each byte goes through unsigned char first, or values from 0x80 up would be sign-extended and
  // spoil the higher bits. The check for 24 bytes above covers the last read, be(20), which ends
  // at index 23.
  auto be = [&](size_t i) {
    return std::uint32_t(static_cast<unsigned char>(d[i])) << 24 | std::uint32_t(static_cast<unsigned char>(d[i + 1])) << 16 |
           std::uint32_t(static_cast<unsigned char>(d[i + 2])) << 8 | std::uint32_t(static_cast<unsigned char>(d[i + 3]));
  };
  std::uint32_t offset = be(4), size = be(8), encoding = be(12), rate = be(16), channels = be(20);
  if (offset < 24 || offset > d.size() || rate == 0 || channels == 0 || channels > 8) return false;
  size_t available = d.size() - offset;
  // A size of all ones, or one beyond the end of the file, is cut to the bytes that are there.
  if (size == 0xffffffffu || size > available) size = std::uint32_t(available);
  const unsigned char* p = reinterpret_cast<const unsigned char*>(d.data()) + offset;
  switch (encoding) {
    case 1:
      for (size_t i = 0; i < size; ++i) samples_.push_back(fromMuLaw(p[i]));
      break;
    case 2:
      // Signed bytes are scaled to 16 bits: -128 becomes -32768 and 127 becomes 32512.
      for (size_t i = 0; i < size; ++i) samples_.push_back(static_cast<std::int16_t>(static_cast<signed char>(p[i]) * 256));
      break;
    case 3:
      // The bound i + 1 < size leaves out an odd last byte instead of reading past the data.
      for (size_t i = 0; i + 1 < size; i += 2) samples_.push_back(static_cast<std::int16_t>(p[i] << 8 | p[i + 1]));
      break;
    default:
      return false;
  }
  rate_ = int(rate);
  channels_ = int(channels);
  return true;
}

bool HVSound::setName(const std::string& name) {
  auto& sounds = named();
  if (!name_.empty()) {
    auto it = sounds.find(name_);
    // The entry is dropped only if it is this sound's own; another sound may be registered under
    // the same name.
    if (it != sounds.end() && it->second.get() == this) sounds.erase(it);
  }
  // A name held by another sound is refused, not taken over, while an empty name leaves this sound
  // unregistered.
  if (!name.empty() && sounds.count(name) && sounds[name].get() != this) return false;
  name_ = name;
  if (!name.empty()) sounds[name] = HVRef<HVSound>(this);
  return true;
}

double HVSound::duration() const {
  if (rate_ <= 0 || channels_ <= 0) return 0;
  // Samples of all channels are counted together: 88200 samples in 2 channels at 44100 per second
  // last 1 second. The check above avoids dividing by zero.
  return double(samples_.size()) / double(channels_) / double(rate_);
}

// An unplayable sound stops at the first test, so it does not cause an output to be created.
bool HVSound::play() { return isPlayable() && output().play(*this); }

void HVSound::stop() { output().stop(*this); }

HVSoundOutput& HVSound::output() {
  auto& slot = outputSlot();
  if (!slot) {
    const char* mode = std::getenv("HV_SOUND_OUTPUT");
    // Setting the variable to "record" skips SDL. The recording output also steps in when SDL
    // audio cannot start, so the slot is filled before it is dereferenced.
    if (!mode || std::string(mode) != "record") slot = HVSDLSoundOutput::create();
    if (!slot) slot = std::make_unique<HVRecordingSoundOutput>();
  }
  return *slot;
}

std::unique_ptr<HVSoundOutput> HVSound::setOutput(std::unique_ptr<HVSoundOutput> output) {
  // The swap hands the previous output back to the caller, who then owns it. Passing null empties
  // the slot, and the next call to output() chooses again.
  std::swap(outputSlot(), output);
  return output;
}
