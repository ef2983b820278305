// HVMachMessage: one typed message as it travels between ports: a 24-byte
// header (simple flag, size, type, reply port, destination, id; little-endian
// 32-bit words) and typed data. A received message can answer its sender
// through the connection it came on. Used by HVMachPort, the make-alert
// channel and the allocation-library messages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "plinthar/HVClass.h"
#include "plinthar/HVObject.h"

// The send results a caller of the port layer sees (the values of the
// system whose ports these replace).
inline constexpr int HVMachMsgSuccess = 0;
inline constexpr int HVMachSendInvalidDest = 0x10000003;
inline constexpr int HVMachSendTimedOut = 0x10000004;
inline constexpr int HVMachSendMsgTooSmall = 0x10000008;
inline constexpr int HVMachRcvTimedOut = 0x10004003;
inline constexpr int HVMachRcvPortDied = 0x10004009;

// Type word of one inline 32-bit integer.
inline constexpr std::uint32_t HVMachTypeInteger32 = 0x10012002;
// Type word of inline 8-bit characters; bits 16 to 27 carry the count.
inline constexpr std::uint32_t HVMachTypeCharacters = 0x10000808;
inline constexpr std::uint32_t HVMachTypeCharactersMask = 0x3000FFFF;
inline constexpr std::size_t HVMachHeaderSize = 24;

inline std::uint32_t HVMachReadWord(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
inline void HVMachWriteWord(std::uint8_t* p, std::uint32_t w) {
  p[0] = std::uint8_t(w);
  p[1] = std::uint8_t(w >> 8);
  p[2] = std::uint8_t(w >> 16);
  p[3] = std::uint8_t(w >> 24);
}

// Builds a simple typed message field by field; finish() writes the size.
class HVTypedMessageWriter {
 public:
  HVTypedMessageWriter(std::uint32_t msgType, std::uint32_t replyPort, std::uint32_t destination, std::uint32_t id);
  void addWord(std::uint32_t w);
  void addInteger(std::int32_t value);
  // Character data of `count` bytes (the caller counts the NUL), padded
  // with zeros to a multiple of 4; a shorter source is padded with zeros.
  void addCharacters(const char* bytes, std::size_t available, std::uint32_t count);
  std::vector<std::uint8_t> finish();

 private:
  std::vector<std::uint8_t> bytes_;
};

class HVMachPort;

class HVMachMessage : public HVObject {
  HV_CLASS(HVMachMessage, HVObject)
 public:
  struct ReplyPath;  // how an answer finds its way back (owned by the port)

  HVMachMessage() = default;
  HVMachMessage(std::vector<std::uint8_t> bytes, std::shared_ptr<ReplyPath> replyPath = {});

  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  std::size_t length() const { return bytes_.size(); }
  bool hasHeader() const { return bytes_.size() >= HVMachHeaderSize; }
  // Header words; 0 when the message is shorter than its header.
  std::uint32_t headerBits() const { return word(0); }
  std::uint32_t declaredSize() const { return word(4); }
  std::uint32_t msgType() const { return word(8); }
  std::uint32_t replyPort() const { return word(12); }
  std::uint32_t destination() const { return word(16); }
  std::uint32_t msgId() const { return word(20); }
  bool isSimple() const { return (headerBits() >> 24) == 1; }

  // Sends an answer back on the connection the message came on. False when
  // that connection has gone or the message came from no connection.
  bool sendReply(const std::vector<std::uint8_t>& reply) const;

 private:
  std::uint32_t word(std::size_t at) const {
    return bytes_.size() >= at + 4 ? HVMachReadWord(bytes_.data() + at) : 0;
  }
  std::vector<std::uint8_t> bytes_;
  std::shared_ptr<ReplyPath> replyPath_;
};
