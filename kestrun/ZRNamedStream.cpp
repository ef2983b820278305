/*
 * Brings the bytes of a descriptor, a file or a string into memory, with NUL padding behind them
 * that size_ does not count. Each factory starts from an empty stream that is not ok and fills it
 * in; files and given texts then pass through translateRichText, which may replace the bytes.
 * data_ points into owned_ or at NoText, so a change to owned_ has to set it again.
 */
#include "kestrun/ZRNamedStream.h"

#include "kestrun/RichText.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

namespace kestrun {

const char* const ZRNamedStream::Stdin = "stdin";
const char* const ZRNamedStream::Stdout = "stdout";
const char* const ZRNamedStream::Stderr = "stderr";
const char* const ZRNamedStream::Unknown = "???";
const char* const ZRNamedStream::Memory = "MEMORY";

ZRNamedStream ZRNamedStream::fromDescriptor(int fd) {
  ZRNamedStream s;
  s.fixedName_ = fd == 0 ? Stdin : fd == 1 ? Stdout : fd == 2 ? Stderr : Unknown;
  char buf[65536];
  ssize_t n;
  std::string text;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) text.append(buf, size_t(n));
  // read returns 0 at the end of input and -1 on failure; after a failure the bytes read so far
  // are still kept.
  s.ok_ = n == 0;
  s.own(std::move(text));
  // Descriptor streams are never translated.
  return s;
}

ZRNamedStream ZRNamedStream::fromPath(const std::string& path) {
  ZRNamedStream s;
  s.name_ = path;
  // Without O_NONBLOCK, opening a FIFO waits for a writer; only regular
  // files are read.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return s;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    // Set after close, which could itself change errno. A directory, for example, opens but is
    // refused here.
    errno = EINVAL;
    return s;
  }
  s.ok_ = true;
  // An empty file is ok and keeps NoText, which has the padding too.
  if (st.st_size > 0) {
    // Read rather than mapped: the text then always ends in NUL bytes past
    // its size, which the lexer's scanning loops stop at. The padding is
    // made with the buffer, so that the text is not copied again.
    const size_t size = size_t(st.st_size);
    s.owned_.resize(size + Padding);
    size_t got = 0;
    while (got < size) {
      const ssize_t n = ::read(fd, s.owned_.data() + got, size - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += size_t(n);
    }
    // got is below size when reading ends early: with 60 of 100 bytes read, 76 are kept, the last
    // 16 being NUL.
    s.owned_.resize(got + Padding);
    s.data_ = s.owned_.data();
    s.size_ = got;
  }
  ::close(fd);
  if (s.ok_) s.translateRichText();
  return s;
}

ZRNamedStream ZRNamedStream::fromText(std::string name, std::string text) {
  ZRNamedStream s;
  s.name_ = std::move(name);
  s.own(std::move(text));
  s.ok_ = true;
  s.translateRichText();
  return s;
}

ZRNamedStream ZRNamedStream::fromMemory(std::string text) {
  ZRNamedStream s = fromText(std::string(), std::move(text));
  // The fixed name wins over the empty name_ in name().
  s.fixedName_ = Memory;
  return s;
}

void ZRNamedStream::translateRichText() {
  auto plain = rtfToAsciiText(std::string_view(data_, size_));
  if (!plain) return;
  release();
  own(std::move(*plain));
  translated_ = true;
}

void ZRNamedStream::own(std::string text) {
  size_ = text.size();
  owned_ = std::move(text);
  owned_.append(Padding, '\0');
  // Taken last, because append may move the characters.
  data_ = owned_.data();
}

void ZRNamedStream::setName(const char* name) {
  // A fixed name left in place would hide the new one.
  fixedName_ = nullptr;
  name_ = name ? name : "";
}

void ZRNamedStream::releaseText() {
  release();
  // The swap gives the memory back, where clear could keep the capacity.
  std::string().swap(owned_);
  data_ = NoText;
  size_ = 0;
}

void ZRNamedStream::release() {
  if (map_) ::munmap(map_, mapSize_);
  map_ = nullptr;
  mapSize_ = 0;
}

// The members have their default values before the assignment runs, so its release finds no
// mapping.
ZRNamedStream::ZRNamedStream(ZRNamedStream&& o) noexcept { *this = std::move(o); }

ZRNamedStream& ZRNamedStream::operator=(ZRNamedStream&& o) noexcept {
  if (this == &o) return *this;
  release();
  name_ = std::move(o.name_);
  fixedName_ = o.fixedName_;
  // Must be tested before the move: a short string lives inside its object, so its characters
  // change address and data_ has to be taken anew from owned_.
  const bool ownedData = o.data_ == o.owned_.data();
  owned_ = std::move(o.owned_);
  map_ = o.map_;
  mapSize_ = o.mapSize_;
  data_ = ownedData ? owned_.data() : o.data_;
  size_ = o.size_;
  ok_ = o.ok_;
  translated_ = o.translated_;
  // Otherwise both objects would unmap the same memory.
  o.map_ = nullptr;
  o.mapSize_ = 0;
  o.data_ = NoText;
  o.size_ = 0;
  return *this;
}

ZRNamedStream::~ZRNamedStream() { release(); }

}  // namespace kestrun
