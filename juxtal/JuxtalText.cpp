#include "juxtal/JuxtalText.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "juxtal/RichTextReader.h"
#include "plinthar/HVString.h"
#include "plinthar/HVTextEncoding.h"

namespace juxtal {

std::optional<std::string> readFileBytes(const std::string& path) {
  // Only regular files are read: a directory has no bytes, and a pipe or
  // device could keep the reader waiting for ever.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t done = 0;
  for (;;) {
    ssize_t n;
    if (done < bytes.size()) {
      n = ::read(fd, bytes.data() + done, bytes.size() - done);
      if (n > 0) done += static_cast<std::size_t>(n);
    } else {
      // The size is read: a small read tells whether the file grew since,
      // without zeroing a large buffer for every file.
      char more[4096];
      n = ::read(fd, more, sizeof more);
      if (n > 0) {
        bytes.append(more, static_cast<std::size_t>(n));
        done += static_cast<std::size_t>(n);
      }
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
  }
  ::close(fd);
  bytes.resize(done);
  return bytes;
}

std::u16string decodeText(std::string_view bytes) { return HVDecodeText(bytes).text; }

std::u16string textFromUtf8(std::string_view utf8) { return HVUTF16FromUTF8(utf8); }

std::string utf8FromText(std::u16string_view text) { return HVUTF8FromUTF16(text); }

bool isRichText(std::string_view bytes) { return bytes.substr(0, 5) == "{\\rtf"; }

std::optional<std::u16string> readFileText(const std::string& path, bool richAsPlain) {
  auto bytes = readFileBytes(path);
  if (!bytes) return std::nullopt;
  if (richAsPlain && isRichText(*bytes)) return plainTextOfRichText(*bytes);
  return decodeText(*bytes);
}

bool eightBitForm(std::u16string_view text, std::string& out) {
  out.clear();
  out.reserve(text.size());
  for (char16_t c : text) {
    if (c > 255) return false;
    out.push_back(static_cast<char>(c));
  }
  return true;
}

}  // namespace juxtal
