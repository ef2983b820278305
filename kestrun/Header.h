// What the engine knows of one header file however it was named: where it
// was found, its include guard, whether it was imported, and the records
// kept for a precompiled-header writer.
#pragma once

#include "kestrun/Token.h"

#include <sys/types.h>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace kestrun {

class Precomp;
struct HDef;

struct UnixFileId {
  time_t mtime = 0;
  ino_t inode = 0;
  dev_t device = 0;
};

struct IfndefRecord {
  uint32_t name = 0;
  int level = 0;
  std::optional<Token> startOutput, endOutput;
  const void* source = nullptr;
  std::optional<Token> directive, closing;
  // Output offsets of startOutput and endOutput, for an image writer.
  int64_t startOffset = -1, endOffset = -1;
};

struct Header {
  uint32_t userPath = 0;
  uint32_t path = 0;
  std::optional<Token> startToken, endToken;
  // Output offsets of startToken and endToken, for an image writer.
  int64_t startOffset = -1, endOffset = -1;
  UnixFileId fileId;
  std::optional<uint32_t> guard;
  const Token* guardClauseEnd = nullptr;  // the #endif that first closes level 0
  bool sys = false;
  bool import = false;
  int16_t level = 0;
  bool skip = false;
  bool dependencyWritten = false;
  // When the header's text came from a precompiled header: the image and
  // the image's record of it.
  Precomp* precomp = nullptr;
  const HDef* hdef = nullptr;
  std::vector<Token> gens;
  uint8_t ifLevel = 0;
  static constexpr int OpenClauseSlots = 10;
  std::unique_ptr<std::array<std::shared_ptr<IfndefRecord>, OpenClauseSlots>> openClauses;
};

}  // namespace kestrun
