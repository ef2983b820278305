// BuildCommand: the make command line of the Build panel. Every word the
// project or the user supplies is quoted for csh, so blanks, "$", "`", quotes
// and "!" in directories, targets and arguments reach make as they stand.
#pragma once

#include <optional>
#include <string>
#include <vector>

// One word quoted for csh: single quotes, a quote as '\'' and a "!" as '\!'
// (csh expands history even inside single quotes). A newline cannot be
// quoted safely for "csh -c": nullopt.
std::optional<std::string> BWCshQuote(const std::string& word);

// Splits a typed argument string into words the way a shell user means them:
// blanks separate, single and double quotes group, a backslash takes the next
// character. nullopt for an unclosed quote.
std::optional<std::vector<std::string>> BWSplitArguments(const std::string& text);

// True when the makefile sets CC or CXX itself ("CC = ...", "CXX := ...",
// "override CC = ..."); then the Build panel leaves the compiler alone.
bool BWMakefileSetsCompiler(const std::string& makefileText);

struct BuildCommandSettings {
  std::string buildTool;       // e.g. "/usr/bin/make"
  std::string target;          // "" for the makefile's default
  std::string globalArgs;      // GlobalArgs, typed text
  std::string args;            // Args, typed text
  std::vector<std::string> archNames;  // chosen architectures, in order
  bool continueAfterError = false;
  bool makefileSetsCompiler = false;
  std::string cc = "hvcc";     // given as CC= when the makefile sets none
  std::string cxx = "hvc++";
  std::string projectDirectory;
  std::string host;            // "" builds here
  std::string thisHost;        // Brimwork's machine
  std::string listenerName;    // MAKEPORT
  std::string receiverName;    // RECEIVERNAME
};

struct BuildCommand {
  std::string line;   // for "/bin/csh -f -c"; empty when error is set
  std::string error;  // why the command could not be formed
};

// The words make gets after the tool (target, compiler, architectures,
// arguments, keep-going flag, "-f", "Makefile"); nullopt with *error set for
// an argument string with an open quote or a word holding a newline.
std::optional<std::vector<std::string>> BWMakeWords(const BuildCommandSettings& s, std::string* error);
BuildCommand BWComposeBuildCommand(const BuildCommandSettings& s);
