/*
 * Checks loading, name lookup, registration and playing of sounds without an audio device. Small
 * WAV and mu-law files are built byte by byte in strings, written to a temporary directory and
 * loaded back through HVSound. A recorder installed as the process's output stands in for the
 * speakers, so a test reads what was played from it. The output, the HV_SOUND_PATH variable and
 * the main bundle path are process-wide, so the fixture resets them after each test.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "plinthar/HVBundle.h"
#include "plinthar/HVFileManager.h"
#include "sonaric/HVSound.h"

namespace {

// Low byte first, as WAV wants: 0x1234 is written as 34 12. put32 builds on this by writing the
// low half first.
void put16(std::string& s, unsigned v) { s += char(v & 0xff), s += char((v >> 8) & 0xff); }
void put32(std::string& s, unsigned v) { put16(s, v & 0xffff), put16(s, v >> 16); }
// High byte first, the order of the ".snd" header: 24 becomes 00 00 00 18.
void be32(std::string& s, unsigned v) {
  for (int k = 3; k >= 0; --k) s += char((v >> (k * 8)) & 0xff);
}

// A 16-bit PCM WAV of `frames` frames.
std::string wav(int rate, int channels, int frames) {
  std::string data;
  // Sample i holds i * 100, wrapped to 16 bits: sample 3 is 300, sample 328 is -32736. Samples
  // count across channels, so a stereo frame takes two steps.
  for (int i = 0; i < frames * channels; ++i) put16(data, unsigned(std::int16_t(i * 100)) & 0xffff);
  std::string s = "RIFF";
  // The RIFF size leaves out its own 8-byte chunk header: 4 for "WAVE", 24 for the fmt chunk and 8
  // for the data chunk's header make 36.
  put32(s, unsigned(36 + data.size()));
  s += "WAVEfmt ";
  put32(s, 16);
  put16(s, 1);
  put16(s, unsigned(channels));
  put32(s, unsigned(rate));
  put32(s, unsigned(rate * channels * 2));
  put16(s, unsigned(channels * 2));
  put16(s, 16);
  s += "data";
  put32(s, unsigned(data.size()));
  return s + data;
}

// An 8-bit mu-law ".snd" file.
std::string au(int rate, int frames) {
  std::string s = ".snd";
  // After the magic come data offset, data size, encoding (1 is mu-law), rate and channels. One
  // mono channel at a byte a sample makes the size equal to the frame count.
  be32(s, 24), be32(s, unsigned(frames)), be32(s, 1), be32(s, unsigned(rate)), be32(s, 1);
  // Bytes run from 0xff down to 0x80, then start over.
  for (int i = 0; i < frames; ++i) s += char(0xff - i % 128);
  return s;
}

class Sound : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = *HVFileManager::defaultManager().createTemporaryDirectory("sonaric");
    const char* old = std::getenv("HV_SOUND_PATH");
    // Copied at once, since a later setenv may invalidate the pointer getenv gave. hadPath_ keeps
    // an unset variable apart from an empty one.
    oldPath_ = old ? old : "";
    hadPath_ = old != nullptr;
    auto rec = std::make_unique<HVRecordingSoundOutput>();
    // Taken before the move, which leaves rec null. HVSound owns the recorder from then on, so
    // this pointer is good only until TearDown swaps the output back.
    recorder_ = rec.get();
    previous_ = HVSound::setOutput(std::move(rec));
  }
  void TearDown() override {
    HVSound::setOutput(std::move(previous_));
    if (hadPath_)
      setenv("HV_SOUND_PATH", oldPath_.c_str(), 1);
    else
      unsetenv("HV_SOUND_PATH");
    HVBundle::setMainBundlePath("");
    HVFileManager::defaultManager().removePath(dir_);
  }
  std::string write(const std::string& name, const std::string& bytes) {
    std::string p = dir_ + "/" + name;
    // The temporary stream closes at the end of this statement, so the bytes are on file before
    // the path is returned. Directories within name must already exist.
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }

  std::string dir_, oldPath_;
  bool hadPath_ = false;
  HVRecordingSoundOutput* recorder_ = nullptr;
  std::unique_ptr<HVSoundOutput> previous_;
};

}  // namespace

TEST_F(Sound, AWavFileLoadsAndPlaysToTheOutput) {
  auto s = HVSound::soundWithContentsOfFile(write("Beep.wav", wav(8000, 2, 800)));
  ASSERT_TRUE(s);
  EXPECT_EQ(s->sampleRate(), 8000);
  EXPECT_EQ(s->channelCount(), 2);
  EXPECT_EQ(s->samples().size(), 1600u);
  EXPECT_EQ(s->samples()[3], 300);
  // 1600 samples over 2 channels are 800 frames; at 8000 a second that is 0.1 s.
  EXPECT_DOUBLE_EQ(s->duration(), 0.1);
  EXPECT_TRUE(s->isPlayable());
  EXPECT_TRUE(s->play());
  // The sound was loaded by path and never named, so the recorder lists its path.
  EXPECT_EQ(recorder_->played(), (std::vector<std::string>{dir_ + "/Beep.wav"}));
}

TEST_F(Sound, TheAudioFileFormatLoadsMuLaw) {
  auto s = HVSound::soundWithContentsOfFile(write("Poit.snd", au(8000, 400)));
  ASSERT_TRUE(s);
  EXPECT_EQ(s->samples().size(), 400u);
  EXPECT_EQ(s->samples()[0], 0);  // mu-law 0xff is silence
  EXPECT_DOUBLE_EQ(s->duration(), 0.05);
}

TEST_F(Sound, FilesThatAreNotSoundsAndEmptySoundsDoNotPlay) {
  EXPECT_FALSE(HVSound::soundWithContentsOfFile(write("text.wav", "not a sound at all")));
  EXPECT_FALSE(HVSound::soundWithContentsOfFile(dir_ + "/missing.wav"));
  std::string badHeader = au(8000, 10);
  // Byte 7 is the lowest byte of the big-endian data offset, so the offset drops from 24 to 2.
  badHeader[7] = 2;  // data offset inside the header
  EXPECT_FALSE(HVSound::soundWithContentsOfFile(write("bad.snd", badHeader)));
  // A well-formed file with no frames is no load failure: it gives a sound object, but play()
  // refuses it and the recorder sees nothing.
  auto empty = HVSound::soundWithContentsOfFile(write("empty.wav", wav(8000, 1, 0)));
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->isEmpty());
  EXPECT_FALSE(empty->play());
  EXPECT_TRUE(recorder_->played().empty());
}

TEST_F(Sound, NamesAreLookedUpInTheBundleThenTheSoundDirectories) {
  HVFileManager& fm = HVFileManager::defaultManager();
  ASSERT_TRUE(fm.createDirectoryAtPath(dir_ + "/App/Resources", true));
  ASSERT_TRUE(fm.createDirectoryAtPath(dir_ + "/sounds", true));
  // The frame counts 10, 20 and 30 differ so that the sample count tells which file a lookup
  // chose.
  write("App/Resources/Glass.wav", wav(8000, 1, 10));
  write("sounds/Glass.wav", wav(8000, 1, 20));
  write("sounds/Tink.snd", au(8000, 30));
  HVBundle::setMainBundlePath(dir_ + "/App");
  // The first directory does not exist; the search must pass over it and go on to the second.
  setenv("HV_SOUND_PATH", (dir_ + "/nowhere:" + dir_ + "/sounds").c_str(), 1);

  auto glass = HVSound::soundNamed("Glass");
  ASSERT_TRUE(glass);
  EXPECT_EQ(glass->samples().size(), 10u);  // the bundle's
  // Asking again must give the same sound as before.
  EXPECT_EQ(HVSound::soundNamed("Glass"), glass);
  auto tink = HVSound::soundNamed("Tink");
  ASSERT_TRUE(tink);
  EXPECT_EQ(tink->samples().size(), 30u);
  EXPECT_TRUE(HVSound::soundNamed("Tink.snd"));
  EXPECT_TRUE(HVSound::soundNamed(dir_ + "/sounds/Glass.wav"));
  ASSERT_TRUE(tink->play());
  // Found by name, the sound is recorded as "Tink", not by its path.
  EXPECT_EQ(recorder_->played(), (std::vector<std::string>{"Tink"}));
}

TEST_F(Sound, MissingNamesFallBackSilently) {
  // The factory defaults name sound files this system does not have.
  EXPECT_FALSE(HVSound::soundNamed("/ZarvoLibrary/Sounds/Poit.snd"));
  EXPECT_FALSE(HVSound::soundNamed("NoSuchSound"));
  EXPECT_FALSE(HVSound::soundNamed(""));
  EXPECT_TRUE(recorder_->played().empty());
}

TEST_F(Sound, RegisteredNamesComeFirstAndCanBeGivenUp) {
  auto s = HVSound::soundWithContentsOfFile(write("x.wav", wav(8000, 1, 5)));
  ASSERT_TRUE(s);
  ASSERT_TRUE(s->setName("Custom"));
  EXPECT_EQ(HVSound::soundNamed("Custom"), s);
  auto other = HVSound::soundWithContentsOfFile(write("y.wav", wav(8000, 1, 5)));
  // A name held by another sound is refused, and the holder keeps it until it gives it up with an
  // empty name.
  EXPECT_FALSE(other->setName("Custom"));
  EXPECT_TRUE(s->setName(""));
  EXPECT_FALSE(HVSound::soundNamed("Custom"));
}
