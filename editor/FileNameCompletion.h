// FileNameCompletion: file-name candidates from directories, login names
// and lists of paths. A name is absolute when it starts with "/" or "~",
// quoted when it starts with a double quote or "<" (then only headers and
// directories are offered, with the closing quote for files). Spaces in
// names are completed escaped with a backslash ("my\ file.txt"); a typed
// "\ " stands for a space when the name is looked up.
#pragma once

#include <string>
#include <vector>

#include "editor/Completion.h"

namespace FileNameCompletion {
// The entries of directory starting with prefix (all of them for an empty
// prefix), "." and ".." left out, directories with "/" appended.
std::vector<std::string> loadExternalAlternatives(const std::string& prefix, const std::string& directory,
                                                  bool caseInsensitive);
// Login names starting with prefix, each with "/" appended.
std::vector<std::string> loadLoginNameAlternatives(const std::string& prefix);
// The candidates for a typed name (escaped as typed) searched in dirs
// (the name alone when absolute), each at distance 0.
void addFileAlternatives(const std::u16string& typedName, const std::vector<std::string>& dirs, CompletionTable& table);
// Paths of list whose last component starts with (prefix) or equals name.
std::vector<std::string> findFileInList(const std::vector<std::string>& list, const std::string& name, bool prefix,
                                        bool caseInsensitive);
std::string escape(const std::string& name);
std::string unescape(const std::string& name);
}  // namespace FileNameCompletion
