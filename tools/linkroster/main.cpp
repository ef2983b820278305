// linkroster: writes an object-file list for the linker: the object files
// named on the command line and the lines of other object-file lists, one
// name per line, with directory prefixes taken off or put on.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "plinthar/HVToolUsage.h"

namespace {

const char* const kProgram = "linkroster";

const std::string kUsage = std::string("Usage: ") + kProgram +
                           " file1.o file2.o ... list1.ofileList list2.ofileList ... [-o ofileList] "
                           "[-removePrefix <prefix>] [-inDirectory <ofileDir>]\n";

[[noreturn]] void usage() { std::exit(HVToolUsage(kProgram, kUsage, 1).error()); }

std::string kindOf(const std::string& name) {
  std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

// Takes every prefix off the start as often as it repeats, in one pass over
// the name (erasing each copy in turn would be quadratic in a long line).
void removePrefixes(std::string& name, const std::vector<std::string>& prefixes) {
  std::size_t start = 0;
  for (const std::string& prefix : prefixes) {
    while (name.compare(start, prefix.size(), prefix) == 0) start += prefix.size();
  }
  name.erase(0, start);
}

// Where the list goes: a regular file (or none yet) is written as a
// temporary file beside it and renamed over it once complete, so that a
// run that is killed leaves the old list whole; anything else (a device, a
// FIFO) is written in place and never replaced.
struct Output {
  std::FILE* file = stdout;
  std::string target;
  std::string temporary;

  bool open(const std::string& path) {
    target = path;
    struct stat st {};
    const bool exists = stat(path.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
      file = std::fopen(path.c_str(), "w");
      return file != nullptr;
    }
    mode_t mode = exists ? st.st_mode & 07777 : 0666 & ~currentUmask();
    temporary = path + ".XXXXXX";
    int fd = mkstemp(temporary.data());
    if (fd < 0) {
      temporary.clear();
      return false;
    }
    if (fchmod(fd, mode) != 0 || !(file = fdopen(fd, "w"))) {
      const int err = errno;
      close(fd);
      unlink(temporary.c_str());
      errno = err;
      return false;
    }
    return true;
  }

  // Flushes and closes; a temporary file then takes the target's place.
  bool finish() {
    if (file == stdout) return std::fflush(stdout) == 0;
    bool ok = std::fflush(file) == 0 && (temporary.empty() || fsync(fileno(file)) == 0);
    int err = errno;
    if (std::fclose(file) != 0 && ok) {
      ok = false;
      err = errno;
    }
    if (!temporary.empty()) {
      if (ok && rename(temporary.c_str(), target.c_str()) != 0) {
        ok = false;
        err = errno;
      }
      if (!ok) unlink(temporary.c_str());
    }
    errno = err;
    return ok;
  }

  static mode_t currentUmask() {
    const mode_t mask = umask(022);
    umask(mask);
    return mask;
  }
};

// Keeps the errno of the first write that failed.
bool writeAll(std::FILE* out, const std::string& text, int& error) {
  if (std::fwrite(text.data(), 1, text.size(), out) == text.size()) return true;
  if (!error) error = errno;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) usage();
  std::vector<std::string> objects, lists, prefixes;
  std::string outputPath, directory;
  bool haveDirectory = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (HVToolUsage::isHelp(arg)) return HVToolUsage(kProgram, kUsage, 1).help();
    if (arg[0] == '-') {
      bool hasValue = i + 1 < argc;
      if (arg.starts_with("-o")) {
        if (hasValue) outputPath = argv[++i];
      } else if (arg.starts_with("-r")) {
        if (hasValue) {
          std::string prefix = argv[++i];
          // An empty prefix would match for ever and removes nothing anyway.
          if (!prefix.empty()) prefixes.push_back(prefix);
          if (prefix.size() > 2 && prefix.starts_with("./")) prefixes.push_back(prefix.substr(2));
        }
      } else if (arg.starts_with("-i")) {
        if (hasValue) {
          directory = std::string(argv[++i]) + "/";
          haveDirectory = true;
        }
      } else {
        usage();
      }
      continue;
    }
    std::string kind = kindOf(arg);
    if (kind == ".o") {
      objects.push_back(arg);
    } else if (kind == ".ofileList") {
      lists.push_back(arg);
    } else {
      std::fprintf(stderr, "%s: %s is not a .o or .ofileList.  Ignoring....\n", kProgram, arg.c_str());
    }
  }

  Output output;
  if (!outputPath.empty() && !output.open(outputPath)) {
    std::fprintf(stderr, "%s: Couldn't open output file %s (%s)\n", kProgram, outputPath.c_str(),
                 std::strerror(errno));
    return 1;
  }
  std::FILE* out = output.file;
  int writeError = 0;
  bool ok = true;
  for (const std::string& object : objects) {
    std::string name = haveDirectory ? directory + object : object;
    removePrefixes(name, prefixes);
    ok = writeAll(out, name + "\n", writeError) && ok;
  }
  for (const std::string& list : lists) {
    std::FILE* in = std::fopen(list.c_str(), "r");
    if (!in) {
      std::fprintf(stderr, "%s: %s cannot be read.  Ignoring....\n", kProgram, list.c_str());
      continue;
    }
    char* line = nullptr;
    std::size_t capacity = 0;
    ssize_t length;
    while ((length = getline(&line, &capacity, in)) > 0) {
      std::string name(line, static_cast<std::size_t>(length));
      removePrefixes(name, prefixes);
      // A last line without its line feed must not run into the next name.
      if (name.empty() || name.back() != '\n') name += '\n';
      ok = writeAll(out, name, writeError) && ok;
    }
    std::free(line);
    std::fclose(in);
  }
  const bool finished = output.finish();
  if (!ok || !finished) {
    std::fprintf(stderr, "%s: Couldn't write %s (%s)\n", kProgram,
                 outputPath.empty() ? "standard output" : outputPath.c_str(),
                 std::strerror(writeError ? writeError : errno));
    return 1;
  }
  return 0;
}
