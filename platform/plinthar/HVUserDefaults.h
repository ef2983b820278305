// HVUserDefaults: the settings of a program, looked up in the argument domain
// (-Key value on the command line), the program's persistent domain (the
// property list ~/Library/Defaults/<domain>.plist) and the registration
// domain (factory values). Every accessor is thread-safe.
//
// Values are kept as property-list values, as another process would read
// them back: setBool stores "YES"/"NO", numbers are stored as their text,
// dates as their description; an object reference is refused.
//
// Persistence: changes stay in memory until synchronize(), until the object
// goes away, or (for the shared object) until the process exits normally. synchronize() writes the file atomically (temporary file in
// the same directory, fsync, rename) under a lock on the directory, merging
// the changes made here into the file as it is now, so that changes made by
// another process to other keys are kept; with nothing to write it re-reads
// the file when another process has changed it. A file that is not a
// readable property list is kept beside it as <domain>.plist.unreadable when
// it is first replaced.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plinthar/HVClass.h"
#include "plinthar/HVObject.h"
#include "plinthar/HVValue.h"

class HVUserDefaults : public HVObject {
  HV_CLASS(HVUserDefaults, HVObject)

 public:
  // The process's defaults: the domain is the program's name, the argument
  // domain comes from its command line, HOME is read when it is first made.
  static HVRef<HVUserDefaults> standardUserDefaults();
  // Writes and drops the shared object; the next standardUserDefaults()
  // makes a new one (and reads HOME again).
  static void resetStandardUserDefaults();

  // `arguments` is the command line without the program's name. The domain
  // name must be a plain file name (no "/", not "." or ".."), else
  // HVInvalidArgumentException.
  explicit HVUserDefaults(std::string domainName, std::vector<std::string> arguments = {});
  ~HVUserDefaults() override;

  const std::string& domainName() const { return domain_; }
  // "$HOME/Library/Defaults" as it was when this object was made.
  const std::string& defaultsDirectory() const { return directory_; }
  std::string pathForDomain(const std::string& name) const;

  // Reads: argument domain, then the persistent domain, then the
  // registration domain. None when no domain has the key.
  HVValue objectForKey(std::string_view key) const;
  // The text of a string (or of a number or boolean); nullopt otherwise.
  std::optional<std::string> stringForKey(std::string_view key) const;
  std::optional<HVArray> arrayForKey(std::string_view key) const;
  std::optional<HVDictionary> dictionaryForKey(std::string_view key) const;
  // True for "YES" or "true" in any case and for a non-zero integer text.
  bool boolForKey(std::string_view key) const;
  // The leading integer of the text; 0 when missing.
  std::int64_t integerForKey(std::string_view key) const;
  float floatForKey(std::string_view key) const;
  double doubleForKey(std::string_view key) const;

  // Writes go to the persistent domain. Setting none removes the key.
  void setObject(const HVValue& value, const std::string& key);
  void setBool(bool value, const std::string& key) { setObject(value ? "YES" : "NO", key); }
  void setInteger(std::int64_t value, const std::string& key);
  void setFloat(float value, const std::string& key);
  void setDouble(double value, const std::string& key);
  void removeObject(const std::string& key);

  // Adds to the registration domain (a key registered again takes the new value).
  void registerDefaults(const HVDictionary& defaults);
  HVDictionary registrationDomain() const;
  HVDictionary argumentDomain() const;
  // Every key of every domain with the value a read would give.
  HVDictionary dictionaryRepresentation() const;

  // Writes pending changes, re-reads a file changed elsewhere. False when
  // the file could not be written (the changes stay pending).
  bool synchronize();

  // The persistent domain of any program (this one's with its unsaved
  // changes); nullopt when there is none or it cannot be read.
  std::optional<HVDictionary> persistentDomainForName(const std::string& name) const;
  // This program's domain is replaced at the next synchronize(); another
  // program's file is written at once (false when that fails).
  bool setPersistentDomain(const HVDictionary& domain, const std::string& name);
  bool removePersistentDomainForName(const std::string& name);

 private:
  struct FileStamp {
    bool exists = false;
    unsigned long long device = 0, inode = 0, size = 0;
    long long mtimeNs = 0;
    bool operator==(const FileStamp&) const = default;
  };
  static FileStamp stampOf(const std::string& path);
  // The file's dictionary; `readable` false when it exists but is not one.
  static HVDictionary readDomainFile(const std::string& path, bool& readable, bool logFailure = true);
  void checkName(const std::string& name) const;
  bool writeLocked(std::string* why);
  static void writeStandardAtExit();

  mutable std::mutex mutex_;
  std::string domain_;
  std::string directory_;
  HVDictionary arguments_;
  HVDictionary registration_;
  HVDictionary persistent_;  // the file as last read, with the changes below applied
  std::map<std::string, std::optional<HVValue>, std::less<>> pending_;
  bool replaceAll_ = false;  // setPersistentDomain on this domain: drop the file's other keys
  FileStamp stamp_;
};
