/*
 * Opens, checks and maps a file, then hands the mapping to a move-only object that unmaps it once;
 * a null base stands for an empty or moved-from one.
 */
#include "plinthar/HVMappedFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "plinthar/HVFileSystemDetail.h"

namespace {
const std::uint8_t kEmpty[1] = {0};
}

std::optional<HVMappedFile> HVMappedFile::map(const std::string& path, HVFileError* error) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    hv_detail::fail(error, errno, path, "cannot open " + path);
    return std::nullopt;
  }
  struct stat st;
  if (fstat(fd, &st) != 0) {
    // Saved first, because close may change errno.
    int e = errno;
    close(fd);
    hv_detail::fail(error, e, path, "cannot examine " + path);
    return std::nullopt;
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    hv_detail::fail(error, S_ISDIR(st.st_mode) ? EISDIR : EINVAL, path, "cannot map " + path);
    return std::nullopt;
  }
  const std::size_t size = static_cast<std::size_t>(st.st_size);
  // mmap refuses a length of zero, so an empty file gets no mapping and bytes() points at kEmpty
  // instead.
  if (size == 0) {
    close(fd);
    return HVMappedFile(nullptr, 0);
  }
  void* base = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  int e = errno;
  close(fd);  // the mapping keeps the file open
  if (base == MAP_FAILED) {
    hv_detail::fail(error, e, path, "cannot map " + path);
    return std::nullopt;
  }
  return HVMappedFile(base, size);
}

HVMappedFile::HVMappedFile(HVMappedFile&& other) noexcept : base_(other.base_), size_(other.size_) {
  // Clearing the source leaves one owner, so its destructor does not unmap the pages again.
  other.base_ = nullptr;
  other.size_ = 0;
}

HVMappedFile& HVMappedFile::operator=(HVMappedFile&& other) noexcept {
  // Without this test, self-assignment would unmap the pages it goes on to keep.
  if (this != &other) {
    if (base_) munmap(base_, size_);
    base_ = other.base_;
    size_ = other.size_;
    other.base_ = nullptr;
    other.size_ = 0;
  }
  return *this;
}

HVMappedFile::~HVMappedFile() {
  if (base_) munmap(base_, size_);
}

const std::uint8_t* HVMappedFile::bytes() const {
  return base_ ? static_cast<const std::uint8_t*>(base_) : kEmpty;
}
