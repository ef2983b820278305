// The make-alert message (ids 100 and 101): how build tools tell the Build
// panel about errors, warnings and progress. The encoder is used by the
// make-message clients, the decoder and reply by the make-message channel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

inline constexpr std::uint32_t HVMakeAlertOldId = 100;  // without the directory
inline constexpr std::uint32_t HVMakeAlertId = 101;
inline constexpr int HVMakeReplyBadId = -303;       // an id other than 100 and 101
inline constexpr int HVMakeReplyBadRequest = -304;  // a request that fails the checks
inline constexpr int HVMakeReplyNoAnswer = -305;    // handled; no answer expected
inline constexpr int HVMakeAlertTooLong = -307;     // a text over the field limit; not sent
inline constexpr std::uint32_t HVMakeAlertFieldLimit = 1024;

// What an alert decodes to. Event type -1 is progress, 0 an error, 1 a
// warning, 2 an error that belongs to no file.
struct HVMakeEvent {
  int type = 0;
  std::string function;
  std::string file;
  std::string directory;
  bool hasDirectory = false;  // false for the old form
  int line = 0;
  std::string text;
  bool operator==(const HVMakeEvent&) const = default;
};

// A text field as the caller gives it: its bytes and its count (the NUL
// counted); the count is what goes into the message.
struct HVMakeAlertField {
  const char* bytes = nullptr;
  std::size_t count = 0;
};

// An id-101 (withDirectory) or id-100 message for the port; empty when a
// count is above 1024 (the caller's -307).
std::vector<std::uint8_t> HVEncodeMakeAlert(bool withDirectory, int eventType, HVMakeAlertField function,
                                            HVMakeAlertField file, HVMakeAlertField directory, int line,
                                            HVMakeAlertField message);

// The demultiplexer: checks the request (ids 100 and 101 only), hands a
// valid alert to handler and answers the return code: -305 when handled,
// -304 when a check failed, -303 for another id. *reply receives the
// 32-byte answer when the request names a reply port (else it is emptied).
int make_server(const std::vector<std::uint8_t>& request, const std::function<void(const HVMakeEvent&)>& handler,
                std::vector<std::uint8_t>* reply);

// The 32-byte answer to a request with the given return code.
std::vector<std::uint8_t> HVMakeAlertReply(const std::vector<std::uint8_t>& request, int code);
