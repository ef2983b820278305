/*
 * Checks the make-alert encoder, decoder and reply at the level of single words. The decoder table
 * uses messages put together by build(), which can also form ones the encoder would not produce,
 * while the remaining tests start from encoded messages and alter or measure them. The layout they
 * share is a 24-byte header, the event type, the text fields with the line before the last one,
 * each item led by a type word.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mach/HVMachMessage.h"
#include "mach/HVMakeAlert.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A hand-made message: text fields given with the count to announce and the
// bytes actually put there (padded to the announced count).
struct Field {
  std::string bytes;
  // The count announced in the message, which may differ from the length of bytes; several cases
  // depend on that.
  std::uint32_t count;
  std::uint32_t type = HVMachTypeCharacters;
};

// The usual well-formed field, with the NUL both stored and counted: "a.c" gives count 4.
Field str(const std::string& s) { return {s + std::string(1, '\0'), std::uint32_t(s.size() + 1)}; }

// The id does not decide the shape: a null dir leaves the directory out whatever the id is, so
// mismatched messages can be made. typeWord, extraWords and bits each spoil one thing in an
// otherwise valid message.
Bytes build(std::uint32_t id, int type, const Field& fn, const Field& file, const Field* dir, int line,
            const Field& text, std::uint32_t typeWord = HVMachTypeInteger32, int extraWords = 0,
            std::uint32_t bits = 1u << 24) {
  HVTypedMessageWriter w(0, 0, 0, id);
  w.addWord(typeWord);
  w.addWord(std::uint32_t(type));
  auto add = [&](const Field& f) {
    // The type word holds the count in the 12 bits from bit 16 up, so a count of 4 adds 0x40000.
    // Counts above 4095 would be cut by the mask.
    w.addWord(f.type | ((f.count & 0xFFF) << 16));
    std::string b = f.bytes;
    // Fits the bytes to the count rounded up to whole words: count 5 takes 8 bytes, 4 takes 4, and
    // 0 takes none. Longer text is cut here, too.
    b.resize((f.count + 3) & ~3u, '\0');
    for (std::size_t i = 0; i < b.size(); i += 4) {
      std::uint8_t q[4] = {std::uint8_t(b[i]), std::uint8_t(b[i + 1]), std::uint8_t(b[i + 2]), std::uint8_t(b[i + 3])};
      w.addWord(HVMachReadWord(q));
    }
  };
  add(fn);
  add(file);
  if (dir) add(*dir);
  w.addInteger(line);
  add(text);
  for (int i = 0; i < extraWords; ++i) w.addWord(0);
  Bytes m = w.finish();
  // Written after finish() so that it replaces the first header word the writer produced.
  HVMachWriteWord(m.data(), bits);
  return m;
}

struct Case {
  const char* what;
  Bytes message;
  int code;
  HVMakeEvent event;  // checked when code is -305
};

std::vector<Case> cases() {
  Field f = str("main"), file = str("a.c"), dir = str("/src"), text = str("oops");
  Field empty = str("");
  Field none{"", 0};
  Field big{std::string(1024, 'x'), 1024};
  std::vector<Case> c;
  c.push_back({"valid", build(101, 0, f, file, &dir, 12, text), -305, {0, "main", "a.c", "/src", true, 12, "oops"}});
  c.push_back({"empty strings", build(101, 1, empty, empty, &empty, 0, text), -305, {1, "", "", "", true, 0, "oops"}});
  c.push_back({"count 0 reads empty", build(101, 2, none, none, &none, 0, none), -305, {2, "", "", "", true, 0, ""}});
  c.push_back({"old form", build(100, -1, empty, file, nullptr, 0, str("Copying")), -305,
               {-1, "", "a.c", "", false, 0, "Copying"}});
  // Fields end at their first NUL, and never run past their count.
  c.push_back({"text past NUL ignored", build(101, 0, {"ab\0cd", 5}, file, &dir, 3, text), -305,
               {0, "ab", "a.c", "/src", true, 3, "oops"}});
  // Count 3 is padded to 4 bytes, so the message really contains "abcd". The decoder has to stop
  // at the count and not take the "d" from the padding.
  c.push_back({"no NUL within count", build(101, 0, {"abcdefgh", 3}, file, &dir, 3, text), -305,
               {0, "abc", "a.c", "/src", true, 3, "oops"}});
  // The limit is inclusive, and a field filled to 1024 without a NUL is still read whole.
  c.push_back({"all fields at 1024", build(101, 0, big, big, &big, 1, big), -305,
               {0, std::string(1024, 'x'), std::string(1024, 'x'), std::string(1024, 'x'), true, 1,
                std::string(1024, 'x')}});
  // The four fields come to 1028 + 3 * 1024 = 4100 bytes, one word more than the largest accepted
  // total of 4096. The count itself still fits the 12 bits.
  Field over{std::string(1028, 'y'), 1028};
  c.push_back({"counts over 4096 exceed the size", build(101, 0, over, big, &big, 1, big), -304, {}});
  c.push_back({"one word too long", build(101, 0, f, file, &dir, 12, text, HVMachTypeInteger32, 1), -304, {}});
  c.push_back({"old form one word too long", build(100, 0, f, file, nullptr, 12, text, HVMachTypeInteger32, 1), -304, {}});
  c.push_back({"bad event type word", build(101, 0, f, file, &dir, 12, text, 0x10012001), -304, {}});
  Field badFile = file;
  badFile.type = 0x10000802;
  c.push_back({"bad file type word", build(101, 0, f, badFile, &dir, 12, text), -304, {}});
  Field longForm = file;
  longForm.type = 0x30000808;
  c.push_back({"long-form text", build(101, 0, f, file, &dir, 12, longForm), -304, {}});
  c.push_back({"not simple", build(101, 0, f, file, &dir, 12, text, HVMachTypeInteger32, 0, 0), -304, {}});
  // The decoder expects a text type word after the file but meets that of the line. In the next
  // case it is the reverse: a text stands where the old form has its line.
  c.push_back({"101 without directory", build(101, 0, f, file, nullptr, 12, text), -304, {}});
  c.push_back({"100 with directory", build(100, 0, f, file, &dir, 12, text), -304, {}});
  c.push_back({"other id", build(102, 0, f, file, &dir, 12, text), -303, {}});
  return c;
}

TEST(MakeAlertDecoder, TableOfMessages) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.what);
    std::vector<HVMakeEvent> got;
    Bytes reply;
    int code = make_server(c.message, [&](const HVMakeEvent& e) { got.push_back(e); }, &reply);
    EXPECT_EQ(code, c.code);
    EXPECT_TRUE(reply.empty());  // no reply port given
    if (c.code == -305) {
      ASSERT_EQ(got.size(), 1u);
      EXPECT_EQ(got[0], c.event);
    } else {
      // A rejected message must not reach the handler, not even in part.
      EXPECT_TRUE(got.empty());
    }
  }
}

TEST(MakeAlertDecoder, DeclaredSizeMustMatchWhatArrived) {
  Bytes m = HVEncodeMakeAlert(true, 0, {"f", 2}, {"a.c", 4}, {"/", 2}, 1, {"t", 2});
  // Neither a handler nor a place for the reply is required; the checks and the code are the same
  // without them.
  ASSERT_EQ(make_server(m, nullptr, nullptr), -305);
  // The header still declares the old size, which is now 4 bytes more than what is there.
  Bytes cut(m.begin(), m.end() - 4);
  EXPECT_EQ(make_server(cut, nullptr, nullptr), -304);
  // A count that points beyond the message is caught by the size checks.
  Bytes past = m;
  // The text "t" with its NUL is padded to 4 bytes, so its type word begins 8 bytes before the
  // end.
  std::size_t textType = past.size() - 8;
  HVMachWriteWord(past.data() + textType, HVMachTypeCharacters | (2000u << 16));
  EXPECT_EQ(make_server(past, nullptr, nullptr), -304);
  // Ten bytes do not even hold the 24-byte header, so the size must be tested before header words
  // are read.
  Bytes shortHeader(m.begin(), m.begin() + 10);
  EXPECT_EQ(make_server(shortHeader, nullptr, nullptr), -304);
}

TEST(MakeAlertDecoder, ReplyLayout) {
  Bytes m = HVEncodeMakeAlert(true, 0, {"f", 2}, {"a.c", 4}, {"/", 2}, 1, {"t", 2});
  HVMachWriteWord(m.data() + 8, 7);    // message type
  HVMachWriteWord(m.data() + 12, 42);  // reply port
  Bytes reply;
  EXPECT_EQ(make_server(m, nullptr, &reply), -305);
  // The answer is the 24-byte header, one type word and the return code. The request's reply port
  // moves to offset 16, its message type is kept, and its id is raised by 100, from 101 to 201.
  ASSERT_EQ(reply.size(), 32u);
  EXPECT_EQ(HVMachReadWord(reply.data()) >> 24, 1u);
  EXPECT_EQ(HVMachReadWord(reply.data() + 4), 32u);
  EXPECT_EQ(HVMachReadWord(reply.data() + 8), 7u);
  EXPECT_EQ(HVMachReadWord(reply.data() + 12), 0u);
  EXPECT_EQ(HVMachReadWord(reply.data() + 16), 42u);
  EXPECT_EQ(HVMachReadWord(reply.data() + 20), 201u);
  EXPECT_EQ(HVMachReadWord(reply.data() + 24), HVMachTypeInteger32);
  EXPECT_EQ(std::int32_t(HVMachReadWord(reply.data() + 28)), -305);

  // An unknown id is still answered: 55 comes back as 155 with code -303.
  HVMachWriteWord(m.data() + 20, 55);
  make_server(m, nullptr, &reply);
  EXPECT_EQ(HVMachReadWord(reply.data() + 20), 155u);
  EXPECT_EQ(std::int32_t(HVMachReadWord(reply.data() + 28)), -303);
}

TEST(MakeAlertEncoder, SizesAndLimits) {
  // Empty function, file and directory (one NUL each) and a text.
  Bytes m = HVEncodeMakeAlert(true, 0, {"", 1}, {"", 1}, {"", 1}, 0, {"hello", 6});
  // The fixed part is 24 for the header, 8 for the event type, 4 * 4 for the text type words and 8
  // for the line, 56 in all. Each lone NUL takes 4 padded bytes, and "hello" with its NUL takes 8.
  EXPECT_EQ(m.size(), 56u + 4 + 4 + 4 + 8);
  EXPECT_EQ(HVMachReadWord(m.data() + 4), m.size());
  EXPECT_EQ(HVMachReadWord(m.data() + 20), 101u);
  EXPECT_EQ(HVMachReadWord(m.data() + 32), HVMachTypeCharacters | (1u << 16));
  // 1023 characters and the NUL make exactly 1024, which is accepted; one character more is
  // refused with an empty message.
  std::string file1024(1023, 'f');
  EXPECT_FALSE(HVEncodeMakeAlert(true, 0, {"", 1}, {file1024.c_str(), 1024}, {"", 1}, 0, {"", 1}).empty());
  std::string file1025(1024, 'f');
  EXPECT_TRUE(HVEncodeMakeAlert(true, 0, {"", 1}, {file1025.c_str(), 1025}, {"", 1}, 0, {"", 1}).empty());
  Bytes old = HVEncodeMakeAlert(false, 0, {"", 1}, {"", 1}, {}, 0, {"", 1});
  // Without a directory one type word falls away, leaving 52, and three lone NULs add 12.
  EXPECT_EQ(old.size(), 52u + 12);
  EXPECT_EQ(HVMachReadWord(old.data() + 20), 100u);
}

}  // namespace
