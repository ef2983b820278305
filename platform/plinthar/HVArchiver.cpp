/*
 * Turns a tree of values into a compact byte string and back. An archive is four magic bytes, a
 * two-byte version and one root record; a record is a tag byte followed by its payload, and arrays
 * and dictionaries nest further records. Writer and Reader mirror each other, so a change to one
 * record's layout has to be made in both. Numbers are little-endian whatever the host. The reader
 * checks lengths against the bytes that remain before it uses them, and reports bad input by
 * throwing with the offset.
 */
#include "plinthar/HVArchiver.h"

#include <bit>
#include <cstring>

#include "plinthar/HVException.h"
#include "plinthar/HVFileManager.h"
#include "plinthar/HVFormat.h"

namespace {
// These values are the tag bytes in the archive, so reordering them or inserting one in the middle
// would make existing archives unreadable.
enum Tag : std::uint8_t { None, False, True, Integer, Real, String, Data, Date, Array, Dictionary };
constexpr char kMagic[4] = {'H', 'V', 'A', 'R'};
// The largest length that fits the four bytes putLength() writes.
constexpr std::uint64_t kMaxLength = 0xFFFFFFFFu;

class Writer {
 public:
  std::string out;

  void put(std::uint8_t b) { out += static_cast<char>(b); }
  void putLE(std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) put(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  void putLength(std::size_t n) {
    if (n > kMaxLength) throw HVException(HVInvalidArgumentException, "value too large to archive");
    putLE(n, 4);
  }
  void putBytes(const void* p, std::size_t n) {
    putLength(n);
    out.append(static_cast<const char*>(p), n);
  }

  // For example a dictionary of "a" to true is tag 9, count 1 in four bytes, key length 1 in four
  // bytes, the letter, and tag 2: 11 bytes after the header.
  void value(const HVValue& v, int depth) {
    // The root has depth 0. The reader applies the same limit, so whatever is written can also be
    // read back.
    if (depth >= HVArchiver::maxDepth) throw HVException(HVInvalidArgumentException, "value nested too deeply to archive");
    switch (v.type()) {
      case HVValue::Type::None: put(None); break;
      case HVValue::Type::Bool: put(v.boolValue() ? True : False); break;
      case HVValue::Type::Integer:
        put(Integer);
        putLE(static_cast<std::uint64_t>(v.integerValue()), 8);
        break;
      case HVValue::Type::Real:
        put(Real);
        // The bit pattern is stored, not a printed number, so the value comes back exactly.
        putLE(std::bit_cast<std::uint64_t>(v.doubleValue()), 8);
        break;
      case HVValue::Type::String:
        put(String);
        putBytes(v.string().data(), v.string().size());
        break;
      case HVValue::Type::Data:
        put(Data);
        putBytes(v.data().data(), v.data().size());
        break;
      case HVValue::Type::Date:
        put(Date);
        putLE(std::bit_cast<std::uint64_t>(v.date().seconds), 8);
        break;
      case HVValue::Type::Array:
        put(Array);
        putLength(v.array().size());
        for (const auto& e : v.array()) value(e, depth + 1);
        break;
      case HVValue::Type::Dictionary:
        put(Dictionary);
        putLength(v.dictionary().size());
        for (const auto& [k, e] : v.dictionary()) {
          // A key is written without a tag, since it can only be a string.
          putBytes(k.data(), k.size());
          value(e, depth + 1);
        }
        break;
      case HVValue::Type::Object:
        throw HVException(HVInvalidArgumentException,
                          HVFormat("cannot archive an object reference (%@)", v.stringValue()));
    }
  }
};

class Reader {
 public:
  // Keeps a view, not a copy; the bytes must outlive the reader.
  explicit Reader(std::string_view b) : b_(b) {}

  HVValue document() {
    // Six bytes are the magic and the version; the size is tested first so that memcmp stays
    // within the input.
    if (b_.size() < 6 || std::memcmp(b_.data(), kMagic, 4) != 0) bad("not an archive (no \"HVAR\" header)");
    pos_ = 4;
    unsigned v = static_cast<unsigned>(le(2));
    if (v == 0 || v > HVArchiver::version)
      bad(HVFormat("archive version %u is not readable (this reader knows %u)", v, HVArchiver::version));
    HVValue root = value(0);
    if (pos_ != b_.size()) bad(HVFormat("%u bytes after the end of the archive", static_cast<unsigned>(b_.size() - pos_)));
    return root;
  }

 private:
  // Reports pos_ as the offset, so callers that have read past the culprit move pos_ back first.
  [[noreturn]] void bad(const std::string& why) {
    throw HVException(HVInconsistentArchiveException, why,
                      HVDictionary{{"offset", static_cast<std::int64_t>(pos_)}});
  }
  std::size_t left() const { return b_.size() - pos_; }
  void need(std::size_t n, const char* what) {
    // Compares with what is left instead of adding n to pos_, which could overflow.
    if (n > left()) bad(HVFormat("archive truncated in %s at offset %u", what, static_cast<unsigned>(pos_)));
  }
  std::uint64_t le(int bytes) {
    need(static_cast<std::size_t>(bytes), "a number");
    std::uint64_t v = 0;
    // The cast to unsigned char stops a byte of 0x80 or more from being sign-extended over the
    // higher ones.
    for (int i = 0; i < bytes; ++i) v |= static_cast<std::uint64_t>(static_cast<unsigned char>(b_[pos_ + i])) << (8 * i);
    pos_ += static_cast<std::size_t>(bytes);
    return v;
  }
  std::string_view bytes(const char* what) {
    std::size_t n = static_cast<std::size_t>(le(4));
    need(n, what);
    std::string_view s = b_.substr(pos_, n);
    pos_ += n;
    return s;
  }
  // A count is believable only when each element could still have its
  // smallest encoding in the bytes left; nothing is reserved from it.
  std::size_t count(std::size_t minimumEach) {
    std::size_t n = static_cast<std::size_t>(le(4));
    // Dividing avoids the overflow that multiplying the count could cause.
    if (n > left() / minimumEach) bad(HVFormat("count %u larger than the archive at offset %u", static_cast<unsigned>(n),
                                               static_cast<unsigned>(pos_)));
    return n;
  }

  HVValue value(int depth) {
    if (depth >= HVArchiver::maxDepth) bad("archive nested too deeply");
    need(1, "a record");
    std::size_t at = pos_;
    auto tag = static_cast<std::uint8_t>(b_[pos_++]);
    switch (tag) {
      case None: return HVValue();
      case False: return HVValue(false);
      case True: return HVValue(true);
      case Integer: return HVValue(static_cast<std::int64_t>(le(8)));
      case Real: return HVValue(std::bit_cast<double>(le(8)));
      case Date: return HVValue(HVDate{std::bit_cast<double>(le(8))});
      case String: return HVValue(std::string(bytes("a string")));
      case Data: {
        std::string_view d = bytes("data");
        return HVValue(HVData(d.data(), d.size()));
      }
      case Array: {
        // The smallest element is a lone tag byte, such as None.
        std::size_t n = count(1);
        HVArray a;
        for (std::size_t i = 0; i < n; ++i) a.push_back(value(depth + 1));
        return HVValue(std::move(a));
      }
      case Dictionary: {
        // The smallest entry takes 5 bytes: four for the length of an empty key and one for the
        // value's tag.
        std::size_t n = count(5);
        HVDictionary d;
        for (std::size_t i = 0; i < n; ++i) {
          std::size_t keyAt = pos_;
          std::string key(bytes("a key"));
          HVValue v = value(depth + 1);
          if (!d.emplace(std::move(key), std::move(v)).second) {
            // Points the error at the second occurrence of the key, not behind its value.
            pos_ = keyAt;
            bad("a key appears twice in a dictionary");
          }
        }
        return HVValue(std::move(d));
      }
      default:
        pos_ = at;
        bad(HVFormat("unknown record type %u at offset %u", static_cast<unsigned>(tag), static_cast<unsigned>(at)));
    }
  }

  std::string_view b_;
  std::size_t pos_ = 0;
};
}  // namespace

HVData HVArchiver::archivedDataWithRootObject(const HVValue& root) {
  Writer w;
  w.out.append(kMagic, 4);
  w.putLE(version, 2);
  w.value(root, 0);
  return HVData(w.out.data(), w.out.size());
}

bool HVArchiver::archiveRootObject(const HVValue& root, const std::string& path) {
  // The archive is built in full before the file is touched, so a value that cannot be archived
  // throws and leaves an existing file as it was.
  HVData d = archivedDataWithRootObject(root);
  return HVFileManager::defaultManager().writeAtomically(
      path, std::string_view(reinterpret_cast<const char*>(d.data()), d.size()));
}

HVValue HVUnarchiver::unarchiveObjectWithBytes(std::string_view bytes) { return Reader(bytes).document(); }

HVValue HVUnarchiver::unarchiveObjectWithData(const HVData& data) {
  return unarchiveObjectWithBytes(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

HVValue HVUnarchiver::unarchiveObjectWithFile(const std::string& path) {
  std::optional<HVData> bytes = HVFileManager::defaultManager().contentsAtPath(path);
  // A file that cannot be read gives an empty value, the same as an archived None; a file with bad
  // contents throws instead.
  if (!bytes) return HVValue();
  return unarchiveObjectWithData(*bytes);
}
