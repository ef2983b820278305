/*
 * Plays each sound by opening an SDL device in the sound's own format, queuing all its samples at
 * once and letting the device run. The map ties a sound's address to its open device, and drained
 * devices are collected at the next play, not by a timer.
 */
#include "sonaric/HVSDLSoundOutput.h"

#include <SDL.h>

std::unique_ptr<HVSDLSoundOutput> HVSDLSoundOutput::create() {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return nullptr;
  if (SDL_GetNumAudioDevices(0) == 0 && !SDL_GetCurrentAudioDriver()) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  // The constructor is private, so std::make_unique could not call it.
  return std::unique_ptr<HVSDLSoundOutput>(new HVSDLSoundOutput());
}

HVSDLSoundOutput::~HVSDLSoundOutput() {
  // Devices are closed before the subsystem they belong to is shut down.
  for (auto& [s, dev] : devices_) SDL_CloseAudioDevice(dev);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void HVSDLSoundOutput::closeFinished() {
  for (auto it = devices_.begin(); it != devices_.end();) {
    if (SDL_GetQueuedAudioSize(it->second) == 0) {
      SDL_CloseAudioDevice(it->second);
      it = devices_.erase(it);
    } else {
      ++it;
    }
  }
}

bool HVSDLSoundOutput::play(const HVSound& sound) {
  closeFinished();
  // Without this, replaying a sound would overwrite its map entry and leave the earlier device
  // open with no way to close it.
  stop(sound);
  SDL_AudioSpec want{};
  want.freq = sound.sampleRate();
  want.format = AUDIO_S16SYS;
  want.channels = static_cast<Uint8>(sound.channelCount());
  want.samples = 4096;
  // With no callback SDL takes queued data, and with no changes allowed it converts from this
  // format itself if the hardware differs.
  SDL_AudioDeviceID dev = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
  if (dev == 0) return false;
  const auto& s = sound.samples();
  if (SDL_QueueAudio(dev, s.data(), static_cast<Uint32>(s.size() * sizeof(s[0]))) != 0) {
    SDL_CloseAudioDevice(dev);
    return false;
  }
  // SDL opens devices paused, so nothing is heard until this call.
  SDL_PauseAudioDevice(dev, 0);
  devices_[&sound] = dev;
  return true;
}

void HVSDLSoundOutput::stop(const HVSound& sound) {
  auto it = devices_.find(&sound);
  if (it == devices_.end()) return;
  SDL_CloseAudioDevice(it->second);
  devices_.erase(it);
}
