// How a project's launch settings are kept: executable records (dictionaries
// "name", "execPath", "srcPath", "psrcDirs", "asrcDirs", "args", "env",
// "dllPaths") in the project's defaults, and the word splitting of an
// argument row.
#pragma once

#include <string>
#include <vector>

#include "buildrun/LaunchEnvironment.h"
#include "plinthar/HVValue.h"

namespace BWLaunchStore {

// The records stored under a key: an array of dictionaries is copied (each
// record without "dllPaths" gets an empty list); nothing stored gives an
// empty list; a value of any other form (an archive of an older format) is
// ignored with a log line naming the key.
HVArray unarchiveExecs(const HVValue& stored, const std::string& key);
// The stored list with each given record in place of the stored one of the
// same name, or appended (with empty "asrcDirs", "args", "env" and
// "dllPaths" where it has none). Stored records without a match stay: the
// settings of an executable that is not built now survive until it is.
HVArray mergeExecs(const HVArray& stored, const HVArray& given);
// Every fresh record takes the user's settings ("asrcDirs", "args", "env",
// "dllPaths") from the stored record of the same name.
void patchAdditionalInfo(HVArray& fresh, const HVArray& stored);
// The chosen rows from the older "LaunchSettings" value: a dictionary with
// "executableRow" and "argumentsRow", numbers or their text; false for
// anything else.
bool readOlderSettings(const HVValue& stored, int* executableRow, int* argumentsRow);

// An argument row split into words: blanks separate words; a word that
// starts with a double or single quote runs to the same quote (which is
// dropped); a quote inside a word is an ordinary character; empty words are
// left out. A quote that is not closed gives no words at all (and
// *mismatched). Words have no length limit.
std::vector<std::string> factorizeArgs(const std::string& row, bool* mismatched = nullptr);

// What a run of the record gets: the program (made absolute against the
// root directory), its directory, the words of the chosen argument row, the
// chosen variables and DLL paths.
struct ResolvedRecord {
  LaunchSettings settings;
  std::string name;
  std::vector<std::string> sourceDirectories;
};
ResolvedRecord resolve(const HVValue& record, int argumentsRow, const std::string& rootDirectory,
                       const std::string& absoluteExecPath);

}  // namespace BWLaunchStore
