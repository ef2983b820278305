// markhound: builds and inspects documentation index files, which map each
// help marker of a reference documentation tree to the document holding it.
// Brimwork runs it to index a framework's reference documentation.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "DocIndexer.h"
#include "plinthar/HVFormat.h"
#include "plinthar/HVLog.h"
#include "plinthar/HVPath.h"

namespace {

std::vector<std::string> usageLines(const std::string& program) {
  return {program + ": { (-w -d doc_dir) | -r } [ -f file ] [ -v ] [ -h ] [-P winnt | mach ]",
          "\tCreates and verifies index files used by Brimwork",
          "\t-w -d doc_dir -- write an index file using .rtf files under doc_dir",
          "\t-r            -- read in an index file; print out size info",
          "\t-s            -- work in silence; no messages or warnings are printed",
          "\t-f file       -- name of index file (default is '.BW.index')",
          "\t-v            -- verbose; prints out contents of index",
          "\t-P winnt | mach -- set OS Platform (override autodetection)",
          "\t-T            -- trace; prints out debugging info",
          "\t-h            -- help; prints out this message"};
}

// "-h" and wrong usage: the usage through the system log, status 1.
int usage(const std::string& program, bool silent) {
  // Only an "-s" parsed before the mistake counts: "-s -h" prints nothing, while "-h -s" prints
  // the usage.
  if (silent) return 1;
  for (const std::string& line : usageLines(program)) HVLog("%@", line);
  return 1;
}

// "--help": the usage on standard output, status 0.
int help(const std::string& program) {
  std::string text;
  for (const std::string& line : usageLines(program)) text += line + "\n";
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0 ? 0 : 1;
}

// The documents of this system are the rich-text kind: Linux takes the
// "mach" branch.
DocIndexer::Platform hostPlatform() {
#if defined(__unix__)
  return DocIndexer::Platform::Mach;
#else
  return DocIndexer::Platform::Unset;
#endif
}

}  // namespace

int main(int argc, char** argv) {
  // argv[0] can be null or empty, hence the fixed name. Otherwise only the last path component
  // appears in messages.
  const std::string program = argv[0] && *argv[0] ? HVLastPathComponent(argv[0]) : "markhound";
  DocIndexer run;
  if (argc < 2) return usage(program, false);
  // Recognised only as the sole argument. Next to others, "--help" matches no option in the loop
  // and ends in usage().
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) return help(program);
  // Parsing ends at the first word without a leading dash, and the words after it are ignored:
  // "idx -w -d ." still reads the default index. Options are compared as whole words, so "-rv" is
  // not "-r -v". Where "-r" and "-w" both appear, the later one decides.
  for (int i = 1; i < argc && argv[i][0] == '-'; ++i) {
    const std::string option = argv[i];
    // Guards each argv[i + 1] below. An option that lacks its value fits no branch and falls
    // through to the usage.
    const bool hasValue = i + 1 < argc;
    if (option == "-r") {
      run.writing = false;
    } else if (option == "-w") {
      run.writing = true;
    } else if (option == "-s") {
      run.silent = true;
    } else if (option == "-v") {
      run.verbose = true;
    } else if (option == "-T") {
      run.tracing = true;
    } else if (option == "-d" && hasValue) {
      // The increment consumes the value, so the loop does not take it for an option even if it
      // starts with a dash.
      run.docDirectory = argv[++i];
    } else if (option == "-f" && hasValue) {
      run.indexFile = argv[++i];
    } else if (option == "-P" && hasValue && std::strcmp(argv[i + 1], "winnt") == 0) {
      run.platform = DocIndexer::Platform::WinNT;
      ++i;
    } else if (option == "-P" && hasValue && std::strcmp(argv[i + 1], "mach") == 0) {
      run.platform = DocIndexer::Platform::Mach;
      ++i;
    } else {
      // "-h" lands here too, since it has no branch of its own, as does "-P" with a name other
      // than winnt or mach.
      return usage(program, run.silent);
    }
  }
  // The host decides only when no "-P" was given, so an explicit platform also works where
  // hostPlatform() has no answer.
  if (run.platform == DocIndexer::Platform::Unset) {
    run.platform = hostPlatform();
    if (run.platform == DocIndexer::Platform::Unset) {
      HVLog("Unsupported OS (%d)", 0);
      return 1;
    }
  }
  if (run.tracing) BWPrintf(HVFormat("os_type: %@", run.platform == DocIndexer::Platform::WinNT ? "winnt" : "mach"));
  // Reading is the default, because writing starts out false and only "-w" sets it.
  const int status = run.writing ? run.write() : run.read();
  // Has to follow the run, so that its last report is flushed as well. Lost output turns even a
  // successful run into status 1.
  if (const int err = BWFinishOutput()) {
    HVLog("%s: cannot write standard output: %s", program, std::strerror(err));
    return 1;
  }
  return status;
}
