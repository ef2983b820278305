/*
 * Reads and writes settings in the standard user defaults, plainly or with a layer for the
 * selected project. A project setting lives under its own combined key, and reads fall back to the
 * plain key when that one is missing. Most writers first compare with the value a reader would get
 * and skip the write when nothing changes. Colors are stored as text. A reusable scratch buffer is
 * kept here as well.
 */
#include "core/BWDefaults.h"

#include <strings.h>

#include <cstdlib>
#include <mutex>

#include "plinthar/HVFormat.h"
#include "plinthar/HVUserDefaults.h"

namespace {
HVRef<HVUserDefaults> defaults() { return HVUserDefaults::standardUserDefaults(); }

// Guards the provider function itself, not the call made to it.
std::mutex providerLock;
BWSelectedProjectName& provider() {
  static BWSelectedProjectName p;
  return p;
}

// The text of a key; none when missing or not text.
std::optional<std::string> textOf(const std::string& key) { return defaults()->stringForKey(key); }

bool truth(const std::optional<std::string>& text) {
  if (!text) return false;
  // "yes" and "1" are true; other texts, such as "true" or "2", are false.
  return strcasecmp(text->c_str(), "YES") == 0 || *text == "1";
}

// The platform's reading of a number from a setting's text.
int intOfText(const std::optional<std::string>& text) {
  // Reads leading digits only: "12px" gives 12, and "abc" gives 0.
  return text ? static_cast<int>(std::strtol(text->c_str(), nullptr, 10)) : 0;
}
float floatOfText(const std::optional<std::string>& text) {
  return text ? std::strtof(text->c_str(), nullptr) : 0.0f;
}

struct ScratchBuffer {
  void* block = nullptr;
  int length = 0;
};
ScratchBuffer scratch;
}  // namespace

bool isDefaultTrue(const std::string& key) { return truth(textOf(key)); }
std::optional<std::string> getDefaultValue(const std::string& key) { return textOf(key); }
int getDefaultIntValue(const std::string& key) { return static_cast<int>(defaults()->integerForKey(key)); }
float getDefaultFloatValue(const std::string& key) { return defaults()->floatForKey(key); }
HVValue getDefaultObjectValue(const std::string& key) { return defaults()->objectForKey(key); }

void putDefaultValue(const std::string& key, const std::string& value) { defaults()->setObject(value, key); }
void putDefaultObjectValue(const std::string& key, const HVValue& value) { defaults()->setObject(value, key); }

void putDefaultBoolValue(const std::string& key, bool flag) {
  // A missing key already reads as false, so putting false there writes nothing. The number
  // writers below do the same with zero.
  if (isDefaultTrue(key) != flag) putDefaultValue(key, flag ? "YES" : "NO");
}
void putDefaultIntValue(const std::string& key, int value) {
  if (getDefaultIntValue(key) != value) defaults()->setInteger(value, key);
}
void putDefaultFloatValue(const std::string& key, float value) {
  if (getDefaultFloatValue(key) != value) defaults()->setFloat(value, key);
}

BWSelectedProjectName BWSetSelectedProjectNameProvider(BWSelectedProjectName p) {
  std::lock_guard<std::mutex> g(providerLock);
  BWSelectedProjectName old = std::move(provider());
  provider() = std::move(p);
  return old;
}

std::optional<std::string> projectDefaultKey(const std::string& key) {
  BWSelectedProjectName p;
  {
    // The provider is copied under the lock and called after its release, so a provider that
    // itself sets another one does not deadlock.
    std::lock_guard<std::mutex> g(providerLock);
    p = provider();
  }
  std::optional<std::string> name = p ? p() : std::nullopt;
  if (!name) return std::nullopt;
  // Project "HelloC" and key "SelColor" give "HelloC-SelColor".
  return HVFormat("%@-%@", *name, key);
}

std::optional<std::string> getProjectDefaultValue(const std::string& key) {
  // A project text that is present wins even when it is empty; only a missing one leads to the
  // plain key.
  if (auto projectKey = projectDefaultKey(key))
    if (auto text = textOf(*projectKey)) return text;
  return textOf(key);
}

bool isProjectDefaultTrue(const std::string& key) { return truth(getProjectDefaultValue(key)); }
// Parses the text found by the fallback, so numbers follow the same project-then-plain order as
// strings.
int getProjectDefaultIntValue(const std::string& key) { return intOfText(getProjectDefaultValue(key)); }
float getProjectDefaultFloatValue(const std::string& key) { return floatOfText(getProjectDefaultValue(key)); }

HVValue getProjectDefaultObjectValue(const std::string& key) {
  if (auto projectKey = projectDefaultKey(key)) {
    HVValue v = defaults()->objectForKey(*projectKey);
    if (!v.isNone()) return v;
  }
  return defaults()->objectForKey(key);
}

// Without a selected project there is no per-project key to write: the
// write is dropped rather than landing on some other key.
void putProjectDefaultValue(const std::string& key, const std::string& value) {
  auto projectKey = projectDefaultKey(key);
  if (!projectKey) return;
  // The comparison includes the fallback. If the plain key holds "4" and the project has no value,
  // putting "4" stores nothing, and the project keeps following later changes of the plain key.
  if (getProjectDefaultValue(key) == value) return;
  defaults()->setObject(value, *projectKey);
}

void putProjectDefaultObjectValue(const std::string& key, const HVValue& value) {
  // Objects are written without a comparison, so this can store a project copy equal to the plain
  // value.
  if (auto projectKey = projectDefaultKey(key)) defaults()->setObject(value, *projectKey);
}

void putProjectDefaultBoolValue(const std::string& key, bool flag) {
  if (isProjectDefaultTrue(key) != flag) putProjectDefaultValue(key, flag ? "YES" : "NO");
}

void putProjectDefaultIntValue(const std::string& key, int value) {
  auto projectKey = projectDefaultKey(key);
  // The key is checked first, so without a selected project nothing is read or written.
  if (projectKey && getProjectDefaultIntValue(key) != value) defaults()->setInteger(value, *projectKey);
}

void putProjectDefaultFloatValue(const std::string& key, float value) {
  auto projectKey = projectDefaultKey(key);
  if (projectKey && getProjectDefaultFloatValue(key) != value) defaults()->setFloat(value, *projectKey);
}

void removeProjectDefault(const std::string& key) {
  // Only the project's own value goes; later reads find the plain key again.
  if (auto projectKey = projectDefaultKey(key)) defaults()->removeObject(*projectKey);
}

HVColor getDefaultColor(const std::string& key) {
  // A text that does not hold three numbers reads as black.
  return HVColor::colorFromRGBText(getDefaultValue(key).value_or("")).value_or(
      HVColor::colorWithCalibratedRed(0, 0, 0, 1));
}

void putDefaultColor(const std::string& key, const HVColor& color) {
  // The components are read in calibrated RGB; a color that cannot be converted is used as it is.
  HVColor rgb = color.colorUsingColorSpaceName(HVColor::HVCalibratedRGBColorSpace).value_or(color);
  // Pure red becomes "1.000 0.000 0.000". Alpha is not stored, and finer steps than a thousandth
  // are lost.
  putDefaultValue(key, HVFormat("%1.3f %1.3f %1.3f", rgb.redComponent(), rgb.greenComponent(), rgb.blueComponent()));
}

HVColor getDefaultSelColor() { return getDefaultColor("SelColor"); }
void putDefaultSelColor(const HVColor& color) { putDefaultColor("SelColor", color); }
HVColor getDefaultFGColor() { return getDefaultColor("FGColor"); }
void putDefaultFGColor(const HVColor& color) { putDefaultColor("FGColor", color); }
HVColor getDefaultBGColor() { return getDefaultColor("BGColor"); }
void putDefaultBGColor(const HVColor& color) { putDefaultColor("BGColor", color); }

// The block stays owned by this file, so callers must not free it. After a request for 100 bytes,
// one for 50 gets the same block, while one for 200 frees it, which ends the earlier pointer and
// drops its contents.
void* getBufferOfLength(int length) {
  if (scratch.block && scratch.length >= length) return scratch.block;
  std::free(scratch.block);
  scratch.length = length;
  // Zero or less asks for one byte, because malloc(0) may answer null and that would be taken for
  // lack of memory.
  scratch.block = std::malloc(length > 0 ? static_cast<std::size_t>(length) : 1);
  if (!scratch.block) {  // out of memory: nothing sensible is left to do
    std::abort();
  }
  return scratch.block;
}
