// Test helper: a model delegate with a fixed table of stacks by id and
// names by program counter; it records what it was asked and can refuse.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "heaplens/MallocStacks.h"

class FixtureDelegate : public MallocStacksDelegate {
 public:
  std::map<std::uint32_t, std::vector<std::uint64_t>> stacks;
  std::map<std::uint64_t, std::string> names;
  std::vector<std::vector<std::uint32_t>> asked;
  bool refuse = false;
  bool shortAnswer = false;

  HeaplensName unique(const std::string& s) { return &*unique_.insert(s).first; }
  HeaplensName nameForPC(std::uint64_t pc) override {
    auto it = names.find(pc);
    return unique(it != names.end() ? it->second : "0x" + std::to_string(pc));
  }
  bool getStacks(const std::uint32_t* ids, std::size_t bytesNeeded, std::size_t stacksNeeded,
                 std::vector<std::uint64_t>& data) override {
    asked.emplace_back(ids, ids + stacksNeeded);
    if (refuse || bytesNeeded != stacksNeeded * 4) return false;
    for (std::size_t i = 0; i < stacksNeeded; ++i) {
      auto& s = stacks.at(ids[i]);
      data.insert(data.end(), s.begin(), s.end());
      data.push_back(0);
    }
    if (shortAnswer && !data.empty()) data.pop_back();
    return true;
  }

 private:
  std::set<std::string> unique_;
};
