/*
 * Sends values through HVArchiver and HVUnarchiver and feeds the reader damaged input. One sample
 * value serves the round-trip, truncation, corruption and file tests. Bytes that must be refused
 * go through expectInconsistent(), which decodes them, checks the exception's name and hands back
 * its reason so that a test can see which rule refused them. Archives built by hand from kHeader
 * and le32() check the byte layout without relying on the writer.
 */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <limits>

#include "plinthar/HVArchiver.h"
#include "plinthar/HVException.h"

namespace {
// Gathers edge cases: an empty key, none, the smallest 64-bit integer, negative zero, a date with
// a fraction, an empty array, and bytes that are not text. The explicit lengths 3 and 9 matter,
// because a plain C string would end at the embedded zero byte.
HVValue sample() {
  return HVValue::makeDictionary({
      {"markers", HVValue::makeDictionary({{"HVObject", "Classes/HVObject.rtfd"}, {"", "empty key"}})},
      {"list", HVValue::makeArray({HVValue(), true, false, 0, -1, std::numeric_limits<std::int64_t>::min(), 2.5,
                                   -0.0, 1e300, HVValue(HVDate{1e9 + 0.25}), HVValue(HVArray())})},
      {"bytes", HVValue(HVData(std::string("\0\xff\x01", 3).data(), 3))},
      {"text", std::string("nul\0caf\xC3\xA9", 9)},
  });
}

std::string bytesOf(const HVData& d) { return std::string(reinterpret_cast<const char*>(d.data()), d.size()); }

// A successful read counts as a failure and answers an empty reason, so a caller that searches it
// for a fragment fails too. An exception of another type passes through and fails the test.
std::string expectInconsistent(std::string_view bytes) {
  try {
    HVValue v = HVUnarchiver::unarchiveObjectWithBytes(bytes);
    ADD_FAILURE() << "read as " << v.description();
  } catch (const HVException& e) {
    EXPECT_EQ(e.name(), HVInconsistentArchiveException);
    return e.reason();
  }
  return {};
}

// Puts the lowest byte first, so le32(1) is 01 00 00 00.
std::string le32(std::uint32_t v) {
  std::string s;
  for (int i = 0; i < 4; ++i) s += static_cast<char>(v >> (8 * i));
  return s;
}
// The length 6 keeps the final zero byte.
const std::string kHeader("HVAR\x01\x00", 6);
}  // namespace

TEST(HVArchiver, RoundTripsEveryValueKind) {
  HVValue v = sample();
  HVData d = HVArchiver::archivedDataWithRootObject(v);
  // Equality alone would pass if writer and reader changed together, which is why the bytes are
  // compared as well. The dictionary below takes 17 bytes after the header: tag 09, count 1, key
  // length 1 and "k" without a tag, then tag 05, length 2 and "vv".
  EXPECT_EQ(HVUnarchiver::unarchiveObjectWithData(d), v);
  EXPECT_EQ(bytesOf(d).substr(0, 6), kHeader);
  // The layout is fixed: a one-entry dictionary of strings, byte for byte.
  EXPECT_EQ(bytesOf(HVArchiver::archivedDataWithRootObject(HVValue::makeDictionary({{"k", "vv"}}))),
            kHeader + "\x09" + le32(1) + le32(1) + "k" + "\x05" + le32(2) + "vv");
}

TEST(HVArchiver, RefusesObjectReferences) {
  HVRef<HVObject> o = HVMake<HVObject>();
  EXPECT_THROW(HVArchiver::archivedDataWithRootObject(HVValue::makeArray({HVValue(o)})), HVException);
}

TEST(HVArchiver, EveryTruncationIsAnError) {
  std::string full = bytesOf(HVArchiver::archivedDataWithRootObject(sample()));
  // Every proper prefix is tried, from 0 bytes to one short of the full size.
  for (std::size_t n = 0; n < full.size(); ++n) expectInconsistent(std::string_view(full).substr(0, n));
  expectInconsistent(full + "x");  // and so is anything after the end
}

TEST(HVArchiver, CorruptedBytesNeverCrash) {
  std::string full = bytesOf(HVArchiver::archivedDataWithRootObject(sample()));
  for (std::size_t i = 0; i < full.size(); ++i) {
    // The three masks flip the lowest bit, the highest bit and all bits of one byte.
    for (unsigned char x : {0x01, 0x80, 0xff}) {
      std::string bad = full;
      bad[i] = static_cast<char>(bad[i] ^ x);
      try {
        HVUnarchiver::unarchiveObjectWithBytes(bad);  // a changed number may still read
      } catch (const HVException& e) {
        EXPECT_EQ(e.name(), HVInconsistentArchiveException);
      }
    }
  }
}

TEST(HVArchiver, MalformedArchives) {
  struct Case {
    std::string bytes, fragment;
  };
  std::string deep = kHeader;
  // Each turn opens a one-element array whose element is the next array. The reader has to stop at
  // a depth limit before 100000 levels use up its stack.
  for (int i = 0; i < 100000; ++i) deep += "\x08" + le32(1);
  const Case cases[] = {
      {"", "not an archive"},
      {"XVAR\x01\x00\x00", "not an archive"},
      {std::string("HVAR\x02\x00\x00", 7), "version 2"},
      {std::string("HVAR\x00\x00\x00", 7), "version 0"},
      {kHeader + "\x0a", "unknown record type 10"},
      {kHeader + "\x08" + le32(0xFFFFFFFF), "count"},          // a huge array is not allocated
      {kHeader + "\x09" + le32(3) + le32(0), "count"},         // 3 entries cannot fit in 4 bytes
      {kHeader + "\x05" + le32(0xFFFFFFF0) + "abc", "truncated"},
      {kHeader + "\x06" + le32(4) + "abc", "truncated"},
      {kHeader + "\x03" + "1234567", "truncated"},
      {kHeader + "\x09" + le32(2) + le32(1) + std::string("k\0", 2) + le32(1) + std::string("k\0", 2), "twice"},
      {kHeader + std::string("\0\0", 2), "after the end"},
      {deep, "nested too deeply"},
  };
  for (const auto& c : cases) {
    std::string reason = expectInconsistent(c.bytes);
    // Matching the reason shows that the archive was refused by the intended check and not by an
    // earlier one.
    EXPECT_NE(reason.find(c.fragment), std::string::npos) << reason;
  }
}

TEST(HVArchiver, Files) {
  namespace fs = std::filesystem;
  char tmpl[] = "/tmp/hvarchXXXXXX";
  // mkdtemp writes the final name into tmpl, so it has to be a writable array.
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string path = std::string(tmpl) + "/.BW.index";
  EXPECT_TRUE(HVUnarchiver::unarchiveObjectWithFile(path).isNone());  // missing file
  ASSERT_TRUE(HVArchiver::archiveRootObject(sample(), path));
  EXPECT_EQ(HVUnarchiver::unarchiveObjectWithFile(path), sample());
  EXPECT_EQ(fs::directory_iterator(tmpl)->path(), path);  // no temporary file left
  EXPECT_FALSE(HVArchiver::archiveRootObject(sample(), std::string(tmpl) + "/no/such/dir/x"));
  std::ofstream(path) << "garbage";
  // A missing file reads as none, but a file with bad contents raises, so the two can be told
  // apart.
  EXPECT_THROW(HVUnarchiver::unarchiveObjectWithFile(path), HVException);
  fs::remove_all(tmpl);
}
