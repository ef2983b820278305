// HVMappedFile: a whole file mapped read-only into memory, unmapped when the
// object goes. Used where a file is scanned rather than read (text tests,
// Mach-O readers, precompiled headers). The file must not be truncated by
// another process while it is mapped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

struct HVFileError;

class HVMappedFile {
 public:
  // Maps a regular file; an empty file gives an empty mapping. Fails (none,
  // error filled) when the file cannot be opened, is not a regular file or
  // cannot be mapped.
  static std::optional<HVMappedFile> map(const std::string& path, HVFileError* error = nullptr);

  HVMappedFile(HVMappedFile&& other) noexcept;
  HVMappedFile& operator=(HVMappedFile&& other) noexcept;
  HVMappedFile(const HVMappedFile&) = delete;
  HVMappedFile& operator=(const HVMappedFile&) = delete;
  ~HVMappedFile();

  // Never null, also for an empty file.
  const std::uint8_t* bytes() const;
  std::size_t size() const { return size_; }
  std::span<const std::uint8_t> span() const { return {bytes(), size_}; }
  std::string_view view() const { return {reinterpret_cast<const char*>(bytes()), size_}; }

 private:
  HVMappedFile(void* base, std::size_t size) : base_(base), size_(size) {}
  void* base_ = nullptr;
  std::size_t size_ = 0;
};
