/*
 * Checks the client's side of the protocol over socket pairs, with no second process. Each
 * connection the transport opens gets its own fake library, whose thread passes the request to one
 * shared service and then lets a test's hook edit, delay or withhold the reply. The tests compare
 * the returned codes, the output lists and the number of connections made. The last test needs
 * none of this and looks for a client in its own process.
 */
#include <gtest/gtest.h>

#include <atomic>

#include <functional>
#include <list>

#include "FakeLibrary.h"
#include "heaplens/HeaplensClient.h"
#include "libheaplens/HeaplensService.h"

using namespace heaplens;

namespace {

// A client whose every connection is a fresh fake library; the fakes answer
// through a real service over fixture tables, with a mutation applied.
struct ClientFixture : ::testing::Test {
  BlockTable blocks{};
  StackTable stacks{};
  std::atomic<std::uint64_t> sequence{1};
  // Members are initialized in declaration order, so the tables and the counter must stand above
  // the service built from them.
  HeaplensService service{blocks, stacks, sequence};
  // Runs on a fake library's thread; while it is empty, replies go out unchanged.
  std::function<FakeAnswer(const std::vector<std::uint8_t>&, std::vector<std::uint8_t>&)> mutate;
  // A list builds each fake in place and never moves it, which matters because its thread holds a
  // pointer to it.
  std::list<FakeLibrary> fakes;
  // Borrowed: the client owns the transport, so this dangles once the client is reset.
  HeaplensSocketTransport* transport = nullptr;
  std::unique_ptr<HeaplensClient> client;
  std::uint32_t stackA = 0, stackB = 0;

  ClientFixture() {
    std::uint64_t a[] = {0x401010, 0x401200}, b[] = {0x402020};
    stackA = stacks.intern(a, 2);
    stackB = stacks.intern(b, 1);
    blocks.insert(0x7f0000001000, 24, sequence++, stackA);
    blocks.insert(0x7f0000002000, 4096, sequence++, stackB);
    auto connector = [this] {
      fakes.emplace_back([this](const std::vector<std::uint8_t>& request) {
        std::vector<std::uint8_t> reply;
        // The service acts on the request before the hook sees the reply, so a reset whose answer
        // is withheld has still been carried out.
        service.handle(request.data(), request.size(), reply);
        return mutate ? mutate(request, reply) : FakeAnswer{reply};
      });
      return fakes.back().takeClientEnd();
    };
    auto t = std::make_unique<HeaplensSocketTransport>(connector);
    transport = t.get();
    client = std::make_unique<HeaplensClient>(std::move(t));
    client->setTimeout(5);
  }
  ~ClientFixture() override {
    // The order matters: destroying the fakes joins their threads, which use the service and its
    // tables, and only then are the blocks cleared.
    client.reset();
    fakes.clear();
    blocks.clear();
  }
};

}  // namespace

TEST_F(ClientFixture, CorrectRepliesCarryTheirValues) {
  std::vector<NodeRecord> nodes;
  ASSERT_EQ(client->getMallocData(DataSetAll, nodes), 0);
  ASSERT_EQ(nodes.size(), 2u);
  std::uint64_t total = nodes[0].size + nodes[1].size;
  EXPECT_EQ(total, 24u + 4096);

  std::vector<std::uint64_t> words;
  // The ids are in the reverse order of interning, to show that stacks come back in the order
  // asked for, each closed by a 0.
  std::uint32_t ids[] = {stackB, stackA};
  ASSERT_EQ(client->getStacks(ids, sizeof ids, 2, words), 0);
  EXPECT_EQ(words, (std::vector<std::uint64_t>{0x402020, 0, 0x401010, 0x401200, 0}));
  ASSERT_EQ(client->getStacks(nullptr, 0, 0, words), 0);
  EXPECT_TRUE(words.empty());

  int flag = -1;
  EXPECT_EQ(client->canProtectHeap(&flag), 0);
  EXPECT_EQ(flag, 0);
  std::vector<std::string> zones;
  EXPECT_EQ(client->getZoneNames(zones), 0);
  EXPECT_EQ(zones, std::vector<std::string>{"default"});
  EXPECT_EQ(client->resetMalloc(), 0);
  // A mark past 32 bits shows that the number crosses the protocol whole.
  EXPECT_EQ(client->setMallocMarkNumber(1ull << 33), 0);
  EXPECT_EQ(service.mark(), 1ull << 33);
  std::uint64_t number = 0;
  EXPECT_EQ(client->getCurrentMallocNodeNumber(&number), 0);
  // The two blocks of the fixture took numbers 1 and 2, so the next one is 3; setting marks uses
  // up none.
  EXPECT_EQ(number, 3u);
  EXPECT_EQ(client->protectHeap(), HeaplensCodeNotAvailable);
  EXPECT_EQ(client->unprotectHeap(), HeaplensCodeNotAvailable);
  EXPECT_EQ(client->getUnreferencedData(nodes), HeaplensCodeNotAvailable);
  EXPECT_EQ(client->getMallocData(77, nodes), HeaplensCodeInvalidArgument);
  // An error code from the library is a proper reply, so the refused calls above did not cost the
  // connection.
  EXPECT_EQ(transport->connectionCount(), 1);
}

TEST_F(ClientFixture, RepliesOfTheWrongShapeFail) {
  using Edit = std::function<void(std::vector<std::uint8_t>&)>;
  // A reply of 32 bytes has room for a code but no data. An error code is passed on as it is,
  // while code 0 would promise data that is not there and so counts as malformed.
  auto shortReply = [](std::int32_t code) {
    return Edit([code](std::vector<std::uint8_t>& r) {
      r.resize(32);
      writeWord(r.data(), 1u << 24);
      writeWord(r.data() + 4, 32);
      writeWord(r.data() + 28, static_cast<std::uint32_t>(code));
    });
  };
  struct Case {
    const char* what;
    Edit edit;
    int expected;
  };
  // The edits rely on these byte offsets: 4 size, 20 id, 24 and 28 the code's type and value, 32
  // the result type, 40 the descriptor with its byte count at 48 and data offset at 52, 56 and 60
  // the count's type and value. Each edit spoils one field of an otherwise correct reply; the last
  // one claims 3 nodes where the bytes hold 2.
  std::vector<Case> cases = {
      {"correct", [](auto&) {}, 0},
      {"short with a code", shortReply(9), 9},
      {"short with code 0", shortReply(0), MigTypeError},
      {"wrong id", [](auto& r) { writeWord(r.data() + 20, 102); }, MigReplyMismatch},
      {"simple flag", [](auto& r) { writeWord(r.data(), 1u << 24); }, MigTypeError},
      {"size", [](auto& r) { writeWord(r.data() + 4, 60); }, MigTypeError},
      {"size beyond the frame", [](auto& r) { writeWord(r.data() + 4, 0x10000); }, MigTypeError},
      {"code type word", [](auto& r) { writeWord(r.data() + 24, 0x10012001); }, MigTypeError},
      {"result type word", [](auto& r) { writeWord(r.data() + 32, 0); }, MigTypeError},
      {"count type word", [](auto& r) { writeWord(r.data() + 56, 0x1001400B); }, MigTypeError},
      {"descriptor form", [](auto& r) { writeWord(r.data() + 40, 0x10000000); }, MigTypeError},
      {"descriptor element", [](auto& r) { writeWord(r.data() + 44, 0x00200020); }, MigTypeError},
      {"bytes outside the frame", [](auto& r) { writeWord(r.data() + 52, 0x7FFF0000); }, MigTypeError},
      {"more nodes than bytes", [](auto& r) { writeWord(r.data() + 60, 3); }, MigTypeError},
  };
  for (auto& c : cases) {
    mutate = [&](const std::vector<std::uint8_t>&, std::vector<std::uint8_t>& r) {
      c.edit(r);
      return FakeAnswer{r};
    };
    std::vector<NodeRecord> nodes;
    EXPECT_EQ(client->getMallocData(DataSetAll, nodes), c.expected) << c.what;
    // A failed call must leave no partial list behind.
    EXPECT_EQ(nodes.size(), c.expected == 0 ? 2u : 0u) << c.what;
  }
}

TEST_F(ClientFixture, StacksAndZoneNamesMustHoldWhatTheyPromise) {
  std::uint32_t ids[] = {stackA, stackB};
  std::vector<std::uint64_t> words;
  // The last stack's 0 cut off: one stack short.
  mutate = [](const std::vector<std::uint8_t>&, std::vector<std::uint8_t>& r) {
    // The full answer is five words, 40 bytes: two frames and a 0, then one frame and a 0. The
    // byte count and the frame shrink together to 32, so only the missing terminator can give the
    // reply away.
    writeWord(r.data() + 48, readWord(r.data() + 48) - 8);
    r.resize(r.size() - 8);
    return FakeAnswer{r};
  };
  EXPECT_EQ(client->getStacks(ids, sizeof ids, 2, words), MigTypeError);
  EXPECT_TRUE(words.empty());
  EXPECT_EQ(client->getStacks(ids, 4, 2, words), MigTypeError);

  // Keeps the first 64 bytes of the real reply and puts the given names behind them. The values
  // are captured by copy because the returned hook outlives this call.
  auto zoneReply = [](std::vector<std::uint8_t> names, std::uint32_t count) {
    return [names, count](const std::vector<std::uint8_t>&, std::vector<std::uint8_t>& r) {
      r.resize(64);
      writeDescriptor(r.data() + 40, static_cast<std::uint32_t>(names.size()), 64);
      writeWord(r.data() + 60, count);
      r.insert(r.end(), names.begin(), names.end());
      return FakeAnswer{r};
    };
  };
  const char three[] = "default\0\0third";  // the empty name keeps index 1
  mutate = zoneReply(std::vector<std::uint8_t>(three, three + sizeof three), 3);
  std::vector<std::string> zones;
  ASSERT_EQ(client->getZoneNames(zones), 0);
  EXPECT_EQ(zones, (std::vector<std::string>{"default", "", "third"}));
  // The last name runs off the end of the buffer.
  mutate = zoneReply(std::vector<std::uint8_t>(three, three + sizeof three - 1), 3);
  // The array has 15 bytes with its closing 0; passing 14 leaves "third" unterminated. The three
  // names from the call before must be gone as well.
  EXPECT_EQ(client->getZoneNames(zones), MigTypeError);
  EXPECT_TRUE(zones.empty());
}

TEST_F(ClientFixture, ATimeOutDropsTheConnectionSoALateReplyAnswersNothing) {
  client->setTimeout(0.2);
  std::atomic<bool> first{true};  // the fake library answers on threads of its own
  mutate = [&](const std::vector<std::uint8_t>&, std::vector<std::uint8_t>& r) {
    // The exchange yields true once, so only the first request gets the slow answer.
    if (!first.exchange(false)) return FakeAnswer{r};
    return FakeAnswer{r, 0.6};  // arrives after the caller gave up
  };
  std::vector<NodeRecord> nodes;
  EXPECT_EQ(client->getMallocData(DataSetAll, nodes), RcvTimedOut);
  // The next call goes over a new connection and gets its own reply.
  std::vector<std::string> zones;
  EXPECT_EQ(client->getZoneNames(zones), 0);
  EXPECT_EQ(zones, std::vector<std::string>{"default"});
  EXPECT_EQ(transport->connectionCount(), 2);

  // A library that never answers fails every call, canProtectHeap too, and
  // each failure starts the next call on a fresh connection.
  mutate = [](const std::vector<std::uint8_t>&, std::vector<std::uint8_t>&) { return FakeAnswer{}; };
  EXPECT_EQ(client->resetMalloc(), RcvTimedOut);
  int flag = -1;
  EXPECT_EQ(client->canProtectHeap(&flag), RcvTimedOut);
  EXPECT_EQ(flag, -1);
  // The reset used the second connection and lost it by timing out, so canProtectHeap opened the
  // third. Its own time-out opens no fourth until another call is made.
  EXPECT_EQ(transport->connectionCount(), 3);
}

TEST(HeaplensClientLookup, AProcessWithoutTheLibraryHasNoClient) {
  EXPECT_EQ(HeaplensClient::forProcess(::getpid()), nullptr);
}
