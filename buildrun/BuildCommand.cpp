/*
 * Turns the Build panel's settings into one csh line: environment settings, a cd, then make with
 * its words. BWMakeWords gathers unquoted words, splitting typed arguments with BWSplitArguments,
 * and BWComposeBuildCommand quotes them one by one with BWCshQuote. A failure at any step leaves
 * the line empty and puts the reason in error.
 */
#include "buildrun/BuildCommand.h"

#include <regex>
#include <sstream>

// Each special character closes the quoted part, adds its escaped form and opens a new part:
// don't! becomes 'don'\''t'\!''.
std::optional<std::string> BWCshQuote(const std::string& word) {
  std::string out = "'";
  for (char c : word) {
    if (c == '\n' || c == '\r') return std::nullopt;
    if (c == '\'')
      out += "'\\''";
    else if (c == '!')
      out += "'\\!'";
    else
      out += c;
  }
  out += "'";
  return out;
}

std::optional<std::vector<std::string>> BWSplitArguments(const std::string& text) {
  std::vector<std::string> words;
  std::string cur;
  // Kept apart from cur so that an empty quoted word counts: a "" b gives three words, the middle
  // one empty.
  bool inWord = false;
  char quote = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (quote) {
      // Inside double quotes a backslash escapes just a double quote or another backslash;
      // elsewhere in quotes it stays as typed.
      if (c == quote)
        quote = 0;
      else if (c == '\\' && quote == '"' && i + 1 < text.size() && (text[i + 1] == '"' || text[i + 1] == '\\'))
        cur += text[++i];
      else
        cur += c;
    } else if (c == ' ' || c == '\t' || c == '\n') {
      if (inWord) words.push_back(cur);
      cur.clear();
      inWord = false;
    } else if (c == '\'' || c == '"') {
      quote = c;
      inWord = true;
    } else if (c == '\\' && i + 1 < text.size()) {
      cur += text[++i];
      inWord = true;
    } else {
      cur += c;
      inWord = true;
    }
  }
  if (quote) return std::nullopt;
  if (inWord) words.push_back(cur);
  return words;
}

bool BWMakefileSetsCompiler(const std::string& makefileText) {
  // The operator must follow the name directly or after blanks, so "CC = x" matches but "CCFLAGS =
  // x" and "HOSTCC = x" do not.
  static const std::regex assign(R"(^\s*(override\s+|export\s+)?(CC|CXX)\s*(=|:=|::=|\?=|\+=|!=))");
  std::istringstream in(makefileText);
  std::string line;
  while (std::getline(in, line))
    if (std::regex_search(line, assign)) return true;
  return false;
}

std::optional<std::vector<std::string>> BWMakeWords(const BuildCommandSettings& s, std::string* error) {
  std::vector<std::string> words;
  if (!s.target.empty()) words.push_back(s.target);
  if (!s.makefileSetsCompiler) {
    words.push_back("CC=" + s.cc);
    words.push_back("CXX=" + s.cxx);
  }
  if (!s.archNames.empty()) {
    // For i386 and ppc this gives "TARGET_ARCHS=i386 ppc", the same list in RC_ARCHS,
    // "RC_CFLAGS=-arch i386 -arch ppc", then RC_i386=YES and RC_ppc=YES. Each list is one word,
    // blanks included.
    std::string names, flags, vars;
    for (const auto& a : s.archNames) {
      names += (names.empty() ? "" : " ") + a;
      flags += (flags.empty() ? "" : " ") + ("-arch " + a);
    }
    words.push_back("TARGET_ARCHS=" + names);
    words.push_back("RC_ARCHS=" + names);
    words.push_back("RC_CFLAGS=" + flags);
    for (const auto& a : s.archNames) words.push_back("RC_" + a + "=YES");
  }
  for (const std::string* typed : {&s.globalArgs, &s.args}) {
    auto split = BWSplitArguments(*typed);
    if (!split) {
      if (error) *error = "Unmatched quote in the make arguments: " + *typed;
      return std::nullopt;
    }
    words.insert(words.end(), split->begin(), split->end());
  }
  if (s.continueAfterError) words.push_back("-k");
  words.push_back("-f");
  words.push_back("Makefile");
  return words;
}

BuildCommand BWComposeBuildCommand(const BuildCommandSettings& s) {
  BuildCommand r;
  bool remote = !s.host.empty();
  std::string dir = s.projectDirectory;
  // Drops the 8 characters of "/private": "/private/Net/srv/app" becomes "/Net/srv/app" for the
  // other host.
  if (remote && dir.rfind("/private/Net/", 0) == 0) dir = dir.substr(8);
  auto words = BWMakeWords(s, &r.error);
  if (!words) return r;
  if (s.buildTool.empty()) {
    r.error = "No build tool";
    return r;
  }
  words->insert(words->begin(), s.buildTool);

  // Built apart from r.line, so an early return never hands out half a command.
  std::string line;
  auto add = [&](const std::string& word) {
    auto q = BWCshQuote(word);
    if (!q) {
      r.error = "A newline cannot be passed to the build: " + word;
      return false;
    }
    line += *q;
    return true;
  };
  auto setenv = [&](const char* name, const std::string& value) {
    line += "setenv ";
    line += name;
    line += " ";
    if (!add(value)) return false;
    line += "; ";
    return true;
  };
  if (!setenv("MAKEPORT", s.listenerName)) return r;
  // A remote build also needs the name of this machine to reach the listener and receiver.
  if (remote && !setenv("MAKEHOST", s.thisHost)) return r;
  if (!setenv("RECEIVERNAME", s.receiverName)) return r;
  if (remote && !setenv("RECEIVERHOST", s.thisHost)) return r;
  line += "cd ";
  if (!add(dir)) return r;
  // With && make does not start in the wrong directory when cd fails.
  line += " && ";
  for (std::size_t i = 0; i < words->size(); ++i) {
    if (i) line += " ";
    if (!add((*words)[i])) return r;
  }
  r.line = line;
  return r;
}
