/*
 * Builds typed messages as flat bytes and wraps received ones. The writer's constructor lays down
 * the six header words, the add calls append data in call order, and finish() fills in the size,
 * so it must come last.
 */
#include "mach/HVMachMessage.h"

#include <algorithm>

#include "mach/HVMachPort.h"

HV_CLASS_DEFINE(HVMachMessage)

HVTypedMessageWriter::HVTypedMessageWriter(std::uint32_t msgType, std::uint32_t replyPort, std::uint32_t destination,
                                           std::uint32_t id) {
  addWord(1u << 24);  // simple: no ports or out-of-line data in the body
  addWord(0);         // size, written by finish()
  addWord(msgType);
  addWord(replyPort);
  addWord(destination);
  addWord(id);
}

void HVTypedMessageWriter::addWord(std::uint32_t w) {
  std::uint8_t b[4];
  HVMachWriteWord(b, w);
  bytes_.insert(bytes_.end(), b, b + 4);
}

void HVTypedMessageWriter::addInteger(std::int32_t value) {
  addWord(HVMachTypeInteger32);
  addWord(static_cast<std::uint32_t>(value));
}

void HVTypedMessageWriter::addCharacters(const char* bytes, std::size_t available, std::uint32_t count) {
  // The type word carries the unpadded count while the data takes whole words: a count of 5 gives
  // 0x10050808 followed by 8 bytes.
  addWord(HVMachTypeCharacters | ((count & 0xFFFu) << 16));
  std::size_t padded = (static_cast<std::size_t>(count) + 3) & ~std::size_t(3);
  std::size_t start = bytes_.size();
  bytes_.resize(start + padded, 0);
  // Only bytes the source has are copied, and a null source with nothing available is never
  // touched; the resize has already zeroed the rest.
  std::size_t n = std::min<std::size_t>(available, count);
  if (n) std::copy(bytes, bytes + n, bytes_.begin() + static_cast<std::ptrdiff_t>(start));
}

std::vector<std::uint8_t> HVTypedMessageWriter::finish() {
  HVMachWriteWord(bytes_.data() + 4, static_cast<std::uint32_t>(bytes_.size()));
  return bytes_;
}

HVMachMessage::HVMachMessage(std::vector<std::uint8_t> bytes, std::shared_ptr<ReplyPath> replyPath)
    : bytes_(std::move(bytes)), replyPath_(std::move(replyPath)) {}
