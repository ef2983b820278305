/*
 * Looks settings up in three dictionaries (arguments, then the file's values, then registered
 * ones) and merges changes into a property-list file. A setter puts its change into persistent_,
 * so that reads see it at once, and into pending_, which writeLocked() replays over the file as it
 * then stands. mutex_ guards the dictionaries between threads, while a lock on the directory keeps
 * writing processes apart. stamp_ remembers the state of the file that persistent_ came from, so
 * that synchronize() can tell when another process has changed it.
 */
#include "plinthar/HVUserDefaults.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "plinthar/HVException.h"
#include "plinthar/HVFileManager.h"
#include "plinthar/HVLog.h"
#include "plinthar/HVPath.h"
#include "plinthar/HVPropertyList.h"
#include "plinthar/HVString.h"
#include "plinthar/HVTextEncoding.h"

HV_CLASS_DEFINE(HVUserDefaults)

namespace {
std::mutex& standardMutex() {
  static std::mutex m;
  return m;
}
// Constructed before the exit handler is registered, so it is destroyed only after that handler
// has run.
HVRef<HVUserDefaults>& standardRef() {
  static HVRef<HVUserDefaults> shared;
  return shared;
}

HVFileManager& files() { return HVFileManager::defaultManager(); }

std::string textOf(const HVData& d) { return std::string(reinterpret_cast<const char*>(d.data()), d.size()); }

bool makeDirectory(const std::string& dir, HVFileError* error = nullptr) {
  return files().createDirectoryAtPath(dir, true, 0755, error);
}

bool writeFile(const std::string& path, const std::string& text, HVFileError* error = nullptr) {
  // A new file gets 0644; a replaced one keeps its mode.
  std::optional<std::uint32_t> mode;
  if (!files().fileExistsAtPath(path)) mode = 0644;
  return files().writeAtomically(path, text, mode, error);
}

std::vector<std::string> commandLine() {
  std::vector<std::string> out;
  std::optional<HVData> data = files().contentsAtPath("/proc/self/cmdline");
  if (!data) return out;
  std::string bytes = textOf(*data);
  std::size_t i = 0;
  // Each argument ends in a NUL. An empty argument is kept as an empty string, so that the later
  // ones keep their positions.
  while (i < bytes.size()) {
    std::size_t end = bytes.find('\0', i);
    if (end == std::string::npos) end = bytes.size();
    out.emplace_back(bytes, i, end - i);
    i = end + 1;
  }
  return out;
}

// The value as it reads back from a property-list file.
HVValue plistForm(const HVValue& v) {
  switch (v.type()) {
    case HVValue::Type::String:
    case HVValue::Type::Data: return v;
    case HVValue::Type::Array: {
      HVArray a;
      for (const auto& e : v.array()) a.push_back(plistForm(e));
      return HVValue(std::move(a));
    }
    case HVValue::Type::Dictionary: {
      HVDictionary d;
      for (const auto& [k, e] : v.dictionary()) d.emplace(k, plistForm(e));
      return HVValue(std::move(d));
    }
    // Reached for a none inside an array or dictionary; the callers handle a none at the top level
    // themselves, by removing or skipping the key.
    case HVValue::Type::None: return HVValue("");
    case HVValue::Type::Object:
      throw HVException(HVInvalidArgumentException, "an object reference cannot be stored in the user defaults");
    default: return HVValue(v.stringValue());
  }
}

// A letter or underscore must follow the dash, so a negative number counts as a value: "-Offset
// -5" sets Offset to "-5".
bool looksLikeKey(const std::string& arg) {
  return arg.size() > 1 && arg[0] == '-' &&
         ((arg[1] >= 'A' && arg[1] <= 'Z') || (arg[1] >= 'a' && arg[1] <= 'z') || arg[1] == '_');
}

HVDictionary parseArguments(const std::vector<std::string>& args) {
  HVDictionary out;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // A key at the end, or one followed by another key, has no value and is skipped: "-v -Size 12"
    // sets only Size.
    if (!looksLikeKey(args[i]) || i + 1 >= args.size() || looksLikeKey(args[i + 1])) continue;
    const std::string& text = args[i + 1];
    HVValue value(text);
    // A value that is written as a list, dictionary, data or quoted string is read as one.
    if (!text.empty() && std::strchr("({<\"", text[0]))
      if (auto parsed = HVPropertyListTryFromString(text)) value = std::move(*parsed);
    out[args[i].substr(1)] = std::move(value);
    ++i;
  }
  return out;
}

// to_chars() gives the shortest text that reads back as the same value, whatever the locale: the
// float 0.1f becomes "0.1". It writes no NUL, so r.ptr marks the end; 64 characters hold any value
// of the types used here.
template <class T>
std::string numberText(T v) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// Holds an exclusive lock on a directory while a domain file in it is
// rewritten, so that two processes do not lose each other's changes.
class DirectoryLock {
 public:
  // The lock belongs to this open descriptor, so two objects in one process exclude each other as
  // well. O_CLOEXEC keeps a program started meanwhile from inheriting it and holding the lock on.
  // A wait broken by a signal is taken up again.
  explicit DirectoryLock(const std::string& dir) : fd_(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_ >= 0)
      while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
  }
  ~DirectoryLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;

 private:
  int fd_;
};

std::string domainText(const HVDictionary& d) { return HVPropertyListToString(HVValue(d)) + "\n"; }

// With the directory locked no other writer of the domain is at work: a
// temporary file of its atomic write still there was left by a writer that
// was killed, and goes.
void removeStaleTemporaries(const std::string& path) {
  const std::string dir = path.substr(0, path.rfind('/'));
  const std::string prefix = HVFileManager::temporaryPrefixFor(path);
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  // Names are gathered first and removed once the listing is closed, so the directory does not
  // change while it is being read.
  std::vector<std::string> stale;
  while (dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0) stale.push_back(name);
  }
  ::closedir(d);
  for (const std::string& name : stale) ::unlink((dir + "/" + name).c_str());
}
}  // namespace

// At exit the shared object writes what is pending before the file manager
// it writes through is destroyed: the handler is registered after that
// static exists, so it runs first. It reports to standard error itself
// because the log may already be gone.
void HVUserDefaults::writeStandardAtExit() {
  HVRef<HVUserDefaults> shared;
  {
    std::lock_guard lock(standardMutex());
    shared = standardRef();
  }
  if (!shared) return;
  // Declared after shared, so the mutex is released before the reference goes, which may be the
  // last one and destroy the mutex with the object.
  std::lock_guard lock(shared->mutex_);
  std::string why;
  if ((!shared->pending_.empty() || shared->replaceAll_) && !shared->writeLocked(&why))
    std::fprintf(stderr, "could not write the defaults of %s: %s\n", shared->domain_.c_str(), why.c_str());
}

HVRef<HVUserDefaults> HVUserDefaults::standardUserDefaults() {
  std::lock_guard lock(standardMutex());
  HVRef<HVUserDefaults>& shared = standardRef();
  if (!shared) {
    std::vector<std::string> args = commandLine();
    std::string name = args.empty() ? std::string("unknown") : HVLastPathComponent(args[0]);
    // The constructor would throw on these names, so a program without a usable name falls back to
    // a fixed domain.
    if (name.empty() || name == "." || name == ".." || name == "/") name = "unknown";
    if (!args.empty()) args.erase(args.begin());
    shared = HVMake<HVUserDefaults>(name, args);
    // Registered once, even when a reset leads to a second shared object: the handler looks up
    // whichever object is current at exit.
    static const bool registered = (std::atexit(writeStandardAtExit), true);
    (void)registered;
  }
  return shared;
}

void HVUserDefaults::resetStandardUserDefaults() {
  HVRef<HVUserDefaults> old;
  {
    std::lock_guard lock(standardMutex());
    old = std::move(standardRef());
    standardRef() = nullptr;
  }
  // Written after standardMutex() is released. Code that still holds the old object may go on
  // using it; changes made later are written by its own synchronize() or its destructor.
  if (old) old->synchronize();
}

HVUserDefaults::HVUserDefaults(std::string domainName, std::vector<std::string> arguments)
    : domain_(std::move(domainName)),
      directory_(HVStandardizingPath(HVExpandingTildeInPath("~/Library/Defaults"))),
      arguments_(parseArguments(arguments)) {
  checkName(domain_);
  std::string path = pathForDomain(domain_);
  bool readable = true;
  // The stamp is taken before the file is read. If the file is replaced in between, the stamp is
  // the older one and the next synchronize() reads again; in the other order that change would go
  // unnoticed.
  stamp_ = stampOf(path);
  persistent_ = readDomainFile(path, readable);
}

HVUserDefaults::~HVUserDefaults() {
  std::lock_guard lock(mutex_);
  std::string why;
  if ((!pending_.empty() || replaceAll_) && !writeLocked(&why))
    HVLog("could not write the defaults of %@: %@", domain_, why);
}

// The name becomes a file name: a slash would lead to another directory, and a NUL would cut the
// path short in system calls.
void HVUserDefaults::checkName(const std::string& name) const {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
      name.find('\0') != std::string::npos)
    throw HVException(HVInvalidArgumentException, "not a defaults domain name: \"" + name + "\"");
}

std::string HVUserDefaults::pathForDomain(const std::string& name) const {
  checkName(name);
  return HVPathByAppendingComponent(directory_, name + ".plist");
}

// A missing file gives the default stamp, so two missing states compare equal. The inode shows a
// replacement by rename even when size and time are the same.
HVUserDefaults::FileStamp HVUserDefaults::stampOf(const std::string& path) {
  struct stat st{};
  FileStamp s;
  if (stat(path.c_str(), &st) != 0) return s;
  s.exists = true;
  s.device = st.st_dev;
  s.inode = st.st_ino;
  s.size = static_cast<unsigned long long>(st.st_size);
  s.mtimeNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  return s;
}

HVDictionary HVUserDefaults::readDomainFile(const std::string& path, bool& readable, bool logFailure) {
  readable = true;
  HVFileError error;
  std::optional<HVData> data = files().contentsAtPath(path, &error);
  if (!data) {
    // A missing file only means that nothing has been saved yet. Any other error means there may
    // be settings that could not be read, and writeLocked() then moves the file aside before
    // writing.
    readable = error.code == ENOENT;
    return {};
  }
  std::string bytes = textOf(*data);
  // A file of nothing but white space counts as an empty dictionary, not as an unreadable one.
  if (bytes.find_first_not_of(" \t\r\n") == std::string::npos) return {};
  HVPropertyListError parseError;
  auto v = HVPropertyListTryFromString(HVUTF8FromUTF16(HVDecodeText(bytes).text), &parseError);
  if (v && v->isDictionary()) return v->dictionary();
  readable = false;
  if (logFailure)
    HVLog("the defaults file %@ is not readable (line %d: %@); it is kept as %@.unreadable when replaced", path,
        parseError.line, v ? std::string("not a dictionary") : parseError.message, path);
  return {};
}

HVValue HVUserDefaults::objectForKey(std::string_view key) const {
  std::lock_guard lock(mutex_);
  // The first domain that has the key wins, so a key given on the command line hides whatever
  // setObject() stores under it in this object.
  for (const HVDictionary* d : {&arguments_, &persistent_, &registration_})
    if (auto it = d->find(key); it != d->end()) return it->second;
  return HVValue();
}

std::optional<std::string> HVUserDefaults::stringForKey(std::string_view key) const {
  HVValue v = objectForKey(key);
  if (v.isString() || v.isNumber()) return v.stringValue();
  return std::nullopt;
}

// A value of another type gives nullopt even when a lower domain holds an array, because the
// lookup stops at the first domain with the key.
std::optional<HVArray> HVUserDefaults::arrayForKey(std::string_view key) const {
  HVValue v = objectForKey(key);
  if (auto a = v.arrayIf()) return *a;
  return std::nullopt;
}

std::optional<HVDictionary> HVUserDefaults::dictionaryForKey(std::string_view key) const {
  HVValue v = objectForKey(key);
  if (auto d = v.dictionaryIf()) return *d;
  return std::nullopt;
}

bool HVUserDefaults::boolForKey(std::string_view key) const {
  HVValue v = objectForKey(key);
  if (auto s = v.stringIf())
    if (strcasecmp(s->c_str(), "YES") == 0 || strcasecmp(s->c_str(), "true") == 0) return true;
  // Other text counts by its leading integer: "2" is true, "0" and "NO" are false.
  return v.integerValue() != 0;
}

std::int64_t HVUserDefaults::integerForKey(std::string_view key) const { return objectForKey(key).integerValue(); }
float HVUserDefaults::floatForKey(std::string_view key) const {
  return static_cast<float>(objectForKey(key).doubleValue());
}
double HVUserDefaults::doubleForKey(std::string_view key) const { return objectForKey(key).doubleValue(); }

void HVUserDefaults::setObject(const HVValue& value, const std::string& key) {
  if (value.isNone()) {
    removeObject(key);
    return;
  }
  // Converted before anything is touched, so an object reference throws with both maps unchanged.
  HVValue stored = plistForm(value);
  std::lock_guard lock(mutex_);
  persistent_[key] = stored;
  pending_[key] = std::move(stored);
}

void HVUserDefaults::setInteger(std::int64_t value, const std::string& key) { setObject(numberText(value), key); }
void HVUserDefaults::setFloat(float value, const std::string& key) { setObject(numberText(value), key); }
void HVUserDefaults::setDouble(double value, const std::string& key) { setObject(numberText(value), key); }

void HVUserDefaults::removeObject(const std::string& key) {
  std::lock_guard lock(mutex_);
  persistent_.erase(key);
  // The empty entry records the removal. Without it the merge in writeLocked() would bring the key
  // back from the file.
  pending_[key] = std::nullopt;
}

void HVUserDefaults::registerDefaults(const HVDictionary& defaults) {
  HVDictionary converted;
  for (const auto& [k, v] : defaults)
    if (!v.isNone()) converted.emplace(k, plistForm(v));
  // These values stay in memory: neither persistent_ nor pending_ takes them, so they are not
  // saved and must be registered in each run.
  std::lock_guard lock(mutex_);
  for (auto& [k, v] : converted) registration_[k] = std::move(v);
}

HVDictionary HVUserDefaults::registrationDomain() const {
  std::lock_guard lock(mutex_);
  return registration_;
}

HVDictionary HVUserDefaults::argumentDomain() const {
  std::lock_guard lock(mutex_);
  return arguments_;
}

HVDictionary HVUserDefaults::dictionaryRepresentation() const {
  std::lock_guard lock(mutex_);
  HVDictionary out = registration_;
  // Goes from the weakest domain to the strongest, the reverse of objectForKey(): a Size of 10
  // registered, 12 in the file and 14 as argument comes out as 14.
  for (const HVDictionary* d : {&persistent_, &arguments_})
    for (const auto& [k, v] : *d) out[k] = v;
  return out;
}

bool HVUserDefaults::synchronize() {
  std::lock_guard lock(mutex_);
  std::string path = pathForDomain(domain_);
  if (pending_.empty() && !replaceAll_) {
    FileStamp now = stampOf(path);
    // A file deleted since the last read differs too, and leaves persistent_ empty.
    if (now != stamp_) {
      bool readable;
      persistent_ = readDomainFile(path, readable);
      stamp_ = now;
    }
    return true;
  }
  std::string why;
  if (writeLocked(&why)) return true;
  HVLog("could not write the defaults of %@: %@", domain_, why);
  return false;
}

// Called with mutex_ held and changes pending.
bool HVUserDefaults::writeLocked(std::string* why) {
  std::string path = pathForDomain(domain_);
  HVFileError error;
  if (!makeDirectory(directory_, &error)) {
    *why = error.message;
    return false;
  }
  DirectoryLock dirLock(directory_);
  bool readable = true;
  // Read again under the lock to keep other writers' changes: a file with A=1, B=2 and a pending
  // A=3 gives A=3, B=2. With replaceAll_ the merge starts empty, so keys missing from pending_
  // vanish.
  HVDictionary merged = replaceAll_ ? HVDictionary() : readDomainFile(path, readable, false);
  if (!readable) {
    // Keep what the user had; it may be fixed by hand.
    std::string aside = path + ".unreadable";
    // Must come before the write, which would otherwise replace the file. ENOENT means that it has
    // gone meanwhile, so there is nothing to keep.
    if (::rename(path.c_str(), aside.c_str()) != 0 && errno != ENOENT) {
      *why = "cannot keep the unreadable file as " + aside + ": " + std::strerror(errno);
      return false;
    }
  }
  removeStaleTemporaries(path);
  for (const auto& [k, v] : pending_) {
    if (v)
      merged[k] = *v;
    else
      merged.erase(k);
  }
  // On failure pending_ and replaceAll_ stay as they are, so a later synchronize() tries the same
  // changes again.
  if (!writeFile(path, domainText(merged), &error)) {
    *why = error.message;
    return false;
  }
  // Takes the merged dictionary, so keys that other processes changed become visible here as well.
  persistent_ = std::move(merged);
  pending_.clear();
  replaceAll_ = false;
  // Taken while the directory is still locked, so it describes the file just written and the next
  // synchronize() does not read it back.
  stamp_ = stampOf(path);
  return true;
}

std::optional<HVDictionary> HVUserDefaults::persistentDomainForName(const std::string& name) const {
  checkName(name);
  if (name == domain_) {
    std::lock_guard lock(mutex_);
    return persistent_;
  }
  std::string path = pathForDomain(name);
  // Checked separately because readDomainFile() reports a missing file as an empty, readable
  // dictionary.
  if (!stampOf(path).exists) return std::nullopt;
  bool readable;
  HVDictionary d = readDomainFile(path, readable);
  if (!readable) return std::nullopt;
  return d;
}

bool HVUserDefaults::setPersistentDomain(const HVDictionary& domain, const std::string& name) {
  checkName(name);
  HVDictionary converted;
  for (const auto& [k, v] : domain)
    if (!v.isNone()) converted.emplace(k, plistForm(v));
  if (name == domain_) {
    std::lock_guard lock(mutex_);
    pending_.clear();
    // Earlier changes are dropped and every new key becomes pending, since the merge will start
    // from an empty dictionary. This must run before converted is moved from.
    for (const auto& [k, v] : converted) pending_[k] = v;
    persistent_ = std::move(converted);
    // Also makes an empty domain count as something to write, as pending_ is then empty.
    replaceAll_ = true;
    return true;
  }
  if (!makeDirectory(directory_)) return false;
  DirectoryLock dirLock(directory_);
  removeStaleTemporaries(pathForDomain(name));
  return writeFile(pathForDomain(name), domainText(converted));
}

bool HVUserDefaults::removePersistentDomainForName(const std::string& name) {
  checkName(name);
  // This program's own file is not deleted: the next write leaves an empty dictionary in it.
  if (name == domain_) return setPersistentDomain({}, name);
  DirectoryLock dirLock(directory_);
  // A file or directory that does not exist counts as removed.
  return ::unlink(pathForDomain(name).c_str()) == 0 || errno == ENOENT;
}
