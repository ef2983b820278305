// The bytes of one input together with the name diagnostics report it by.
// A file holding plain-ANSI rich text is replaced at once by its plain text.
// Every lexer reads through one.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kestrun {

class ZRNamedStream {
 public:
  // The fixed names, shared texts compared by identity.
  static const char* const Stdin;
  static const char* const Stdout;
  static const char* const Stderr;
  static const char* const Unknown;  // "???"
  static const char* const Memory;

  // Reads a descriptor to its end; named after the standard descriptors.
  static ZRNamedStream fromDescriptor(int fd);
  // Reads a file; ok() is false when it cannot be opened.
  static ZRNamedStream fromPath(const std::string& path);
  // A stream over given text under a given name.
  static ZRNamedStream fromText(std::string name, std::string text);
  // A memory stream named "MEMORY".
  static ZRNamedStream fromMemory(std::string text);

  ZRNamedStream(ZRNamedStream&& other) noexcept;
  ZRNamedStream& operator=(ZRNamedStream&& other) noexcept;
  ZRNamedStream(const ZRNamedStream&) = delete;
  ZRNamedStream& operator=(const ZRNamedStream&) = delete;
  ~ZRNamedStream();

  bool ok() const { return ok_; }
  const char* name() const { return fixedName_ ? fixedName_ : name_.c_str(); }
  void setName(const char* name);
  // Frees the bytes: the stream is empty from then on (its name stays).
  void releaseText();
  bool isFixedName() const { return fixedName_ != nullptr; }
  bool translated() const { return translated_; }
  // The bytes, followed by Padding NUL bytes from data()[size()] on, so
  // that a scanner may read a block of that many bytes anywhere in them.
  static constexpr size_t Padding = 16;
  const char* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  ZRNamedStream() = default;
  // Takes text as the stream's bytes, padded.
  void own(std::string text);
  void release();
  void translateRichText();

  std::string name_;
  const char* fixedName_ = nullptr;
  std::string owned_;
  void* map_ = nullptr;
  size_t mapSize_ = 0;
  static constexpr char NoText[Padding + 1] = {};
  const char* data_ = NoText;
  size_t size_ = 0;
  bool ok_ = false;
  bool translated_ = false;
};

}  // namespace kestrun
