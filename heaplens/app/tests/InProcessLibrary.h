// Test helper: the allocation library's own service over tables the test
// fills, answering a process window's client in-process. Stacks are made of
// the addresses of functions in this test program, so that the window names
// them through this process's symbols. `failNext` makes the next call fail
// as a broken connection does.
#pragma once

#include <unistd.h>

#include <atomic>
#include <memory>
#include <vector>

#include "heaplens/HeaplensClient.h"
#include "libheaplens/HeaplensService.h"

class InProcessLibrary {
 public:
  heaplens::BlockTable blocks{};
  heaplens::StackTable stacks{};
  std::atomic<std::uint64_t> sequence{1};
  heaplens::HeaplensService service{blocks, stacks, sequence};
  int failNext = 0;         // calls still to fail
  int failRoutine = -1;     // with failNext: only calls of this routine fail
  int calls = 0;

  ~InProcessLibrary() {
    blocks.clear();
  }

  // Innermost frame first.
  std::uint32_t stack(std::vector<std::uint64_t> pcs) {
    return stacks.intern(pcs.data(), static_cast<std::uint32_t>(pcs.size()));
  }
  void block(std::uint64_t address, std::uint64_t size, std::uint32_t stackId) {
    blocks.insert(address, size, sequence++, stackId);
  }

  std::unique_ptr<HeaplensClient> client() {
    struct Transport : HeaplensTransport {
      InProcessLibrary& lib;
      explicit Transport(InProcessLibrary& l) : lib(l) {}
      int rpc(const std::vector<std::uint8_t>& request, std::vector<std::uint8_t>& reply, double) override {
        ++lib.calls;
        int routine = request.size() >= 24 ? static_cast<int>(heaplens::readWord(request.data() + 20)) : -1;
        if (lib.failNext > 0 && (lib.failRoutine < 0 || lib.failRoutine == routine)) {
          --lib.failNext;
          return heaplens::RcvInvalidPort;
        }
        reply.clear();
        return lib.service.handle(request.data(), request.size(), reply) ? 0 : heaplens::RcvInvalidPort;
      }
      void reset() override {}
    };
    return std::make_unique<HeaplensClient>(std::make_unique<Transport>(*this));
  }
};

// Functions whose addresses make the stacks (never called).
extern "C" {
void heaplens_test_root();
void heaplens_test_parse();
void heaplens_test_render();
void heaplens_test_alloc_node();
void heaplens_test_alloc_text();
}

inline std::uint64_t pcIn(void (*f)()) { return reinterpret_cast<std::uint64_t>(f) + 1; }
