/*
 * Encodes make alerts, checks and decodes received ones, and builds the answers.
 * HVEncodeMakeAlert() writes the fields in the order decode() reads them, so the two must change
 * together. make_server() picks the layout by message id, calls the handler only for a request
 * that passes every check, and then answers if the header names a reply port.
 */
#include "mach/HVMakeAlert.h"

#include <cstring>

#include "mach/HVMachMessage.h"

namespace {

// Rounds up to whole words as the writer does: 0 stays 0, 5 becomes 8 and 8 stays 8.
std::uint32_t padded(std::uint32_t count) { return (count + 3u) & ~3u; }

// A text field's bytes up to the first NUL, never past its count.
std::string fieldText(const std::uint8_t* p, std::uint32_t count) {
  const void* nul = std::memchr(p, 0, count);
  std::size_t n = nul ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - p) : count;
  return std::string(reinterpret_cast<const char*>(p), n);
}

std::uint32_t fieldCount(std::uint32_t typeWord) { return (typeWord >> 16) & 0xFFFu; }

bool isCharacterType(std::uint32_t typeWord) {
  // The mask removes the count bits, so 0x10050808, five characters, still compares equal to the
  // plain type.
  return (typeWord & HVMachTypeCharactersMask) == HVMachTypeCharacters;
}

// The checks of one request, in their order; fills ev when it passes.
bool decode(const std::vector<std::uint8_t>& m, bool withDirectory, HVMakeEvent& ev) {
  // The bytes present whatever the texts hold: 24 of header, 8 for each of the two integers and a
  // 4-byte type word per text field, so 40 + 3 * 4 = 52, or 56 with a directory.
  const std::uint32_t fixed = withDirectory ? 56 : 52;
  const std::uint32_t upper = fixed + (withDirectory ? 4 : 3) * HVMakeAlertFieldLimit;
  const std::uint8_t* p = m.data();
  std::uint32_t size = HVMachReadWord(p + 4);
  // The size must be what arrived: fields are never read past the message.
  if (size != m.size()) return false;
  // With at least the fixed size present, the event type at 24 and the first field's type word at
  // 32 can be read.
  if ((HVMachReadWord(p) >> 24) != 1 || size < fixed || size > upper) return false;
  if (HVMachReadWord(p + 24) != HVMachTypeInteger32) return false;
  ev.type = static_cast<std::int32_t>(HVMachReadWord(p + 28));

  // left is the size less the padded texts taken so far. As long as it covers the fixed part plus
  // the next text, the remaining type words and integers lie inside the message too. For an
  // old-form request of 68 bytes with texts of 4, 4 and 8 bytes, left goes 68, 64, 60 and at goes
  // 32, 40, 48.
  std::uint32_t left = size;
  std::size_t at = 32;
  std::string* fields[3] = {&ev.function, &ev.file, &ev.directory};
  const int nfields = withDirectory ? 3 : 2;
  for (int i = 0; i < nfields; ++i) {
    std::uint32_t type = HVMachReadWord(p + at);
    if (!isCharacterType(type)) return false;
    std::uint32_t count = fieldCount(type);
    std::uint32_t pad = padded(count);
    if (left < fixed + pad) return false;
    *fields[i] = fieldText(p + at + 4, count);
    left -= pad;
    at += 4 + pad;
  }
  if (HVMachReadWord(p + at) != HVMachTypeInteger32) return false;
  ev.line = static_cast<std::int32_t>(HVMachReadWord(p + at + 4));
  std::uint32_t textType = HVMachReadWord(p + at + 8);
  if (!isCharacterType(textType)) return false;
  std::uint32_t count = fieldCount(textType);
  // Equality, not just enough room: the last text must end the message exactly. In that example,
  // 60 = 52 + 8.
  if (left != fixed + padded(count)) return false;
  ev.text = fieldText(p + at + 12, count);
  ev.hasDirectory = withDirectory;
  if (!withDirectory) ev.directory.clear();
  return true;
}

}  // namespace

std::vector<std::uint8_t> HVEncodeMakeAlert(bool withDirectory, int eventType, HVMakeAlertField function,
                                            HVMakeAlertField file, HVMakeAlertField directory, int line,
                                            HVMakeAlertField message) {
  // A text over the limit is refused, not shortened. The empty result is no message, so callers
  // have to check for it.
  if (function.count > HVMakeAlertFieldLimit || file.count > HVMakeAlertFieldLimit ||
      (withDirectory && directory.count > HVMakeAlertFieldLimit) || message.count > HVMakeAlertFieldLimit)
    return {};
  // A null pointer counts as no bytes available, so the field keeps its count and is filled with
  // zeros.
  auto avail = [](const HVMakeAlertField& f) { return f.bytes ? f.count : 0; };
  HVTypedMessageWriter w(0, 0, 0, withDirectory ? HVMakeAlertId : HVMakeAlertOldId);
  w.addInteger(eventType);
  w.addCharacters(function.bytes, avail(function), static_cast<std::uint32_t>(function.count));
  w.addCharacters(file.bytes, avail(file), static_cast<std::uint32_t>(file.count));
  if (withDirectory) w.addCharacters(directory.bytes, avail(directory), static_cast<std::uint32_t>(directory.count));
  w.addInteger(line);
  w.addCharacters(message.bytes, avail(message), static_cast<std::uint32_t>(message.count));
  return w.finish();
}

std::vector<std::uint8_t> HVMakeAlertReply(const std::vector<std::uint8_t>& request, int code) {
  auto word = [&](std::size_t at) -> std::uint32_t {
    return request.size() >= at + 4 ? HVMachReadWord(request.data() + at) : 0;
  };
  // The request's reply port becomes the destination, which is how a waiting sender recognises its
  // answer; the id is the request's plus 100. With one integer the answer is 24 + 8 = 32 bytes.
  HVTypedMessageWriter w(word(8), 0, word(12), word(20) + 100);
  w.addInteger(code);
  return w.finish();
}

int make_server(const std::vector<std::uint8_t>& request, const std::function<void(const HVMakeEvent&)>& handler,
                std::vector<std::uint8_t>* reply) {
  // Cleared first, so an empty reply tells the caller that there is nothing to send.
  if (reply) reply->clear();
  // Without a whole header there is no id to answer and no port to answer to.
  if (request.size() < HVMachHeaderSize) return HVMakeReplyBadRequest;
  std::uint32_t id = HVMachReadWord(request.data() + 20);
  int code;
  if (id != HVMakeAlertId && id != HVMakeAlertOldId) {
    code = HVMakeReplyBadId;
  } else {
    HVMakeEvent ev;
    if (decode(request, id == HVMakeAlertId, ev)) {
      if (handler) handler(ev);
      code = HVMakeReplyNoAnswer;
    } else {
      code = HVMakeReplyBadRequest;
    }
  }
  // Whether an answer is built depends on the reply port alone: refused requests and accepted
  // alerts both get one carrying their code.
  if (reply && HVMachReadWord(request.data() + 12) != 0) *reply = HVMakeAlertReply(request, code);
  return code;
}
