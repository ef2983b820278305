// Every read and write of a user default in Brimwork goes through these
// functions: one truth rule for booleans stored as text, writes of booleans
// and numbers only when the value changes, per-project settings under
// "<project>-<key>" that fall back to the plain key, and colours stored as
// "%1.3f %1.3f %1.3f". Reads are safe on any thread; writes are main-thread.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "dps/HVColor.h"
#include "plinthar/HVValue.h"

// Global settings.
bool isDefaultTrue(const std::string& key);
std::optional<std::string> getDefaultValue(const std::string& key);
int getDefaultIntValue(const std::string& key);
float getDefaultFloatValue(const std::string& key);
HVValue getDefaultObjectValue(const std::string& key);  // none when missing
void putDefaultValue(const std::string& key, const std::string& value);
void putDefaultObjectValue(const std::string& key, const HVValue& value);
void putDefaultBoolValue(const std::string& key, bool flag);
void putDefaultIntValue(const std::string& key, int value);
void putDefaultFloatValue(const std::string& key, float value);

// Per-project settings, under the key "%@-%@" of the selected project's name
// and the key; reads fall back to the plain key.
bool isProjectDefaultTrue(const std::string& key);
std::optional<std::string> getProjectDefaultValue(const std::string& key);
int getProjectDefaultIntValue(const std::string& key);
float getProjectDefaultFloatValue(const std::string& key);
HVValue getProjectDefaultObjectValue(const std::string& key);
void putProjectDefaultValue(const std::string& key, const std::string& value);
void putProjectDefaultObjectValue(const std::string& key, const HVValue& value);
void putProjectDefaultBoolValue(const std::string& key, bool flag);
void putProjectDefaultIntValue(const std::string& key, int value);
void putProjectDefaultFloatValue(const std::string& key, float value);
void removeProjectDefault(const std::string& key);

// The per-project key of key, or none when no project is selected.
std::optional<std::string> projectDefaultKey(const std::string& key);
// How the selected project's name is found (the application answers it once
// it runs); without one no project is selected.
using BWSelectedProjectName = std::function<std::optional<std::string>()>;
BWSelectedProjectName BWSetSelectedProjectNameProvider(BWSelectedProjectName provider);

// Colours.
HVColor getDefaultColor(const std::string& key);
void putDefaultColor(const std::string& key, const HVColor& color);
HVColor getDefaultSelColor();
void putDefaultSelColor(const HVColor& color);
HVColor getDefaultFGColor();
void putDefaultFGColor(const HVColor& color);
HVColor getDefaultBGColor();
void putDefaultBGColor(const HVColor& color);

// The process-wide scratch buffer, at least length bytes long. Main thread
// only; a caller must be done with it before anyone else asks for it.
void* getBufferOfLength(int length);
