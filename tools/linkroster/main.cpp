// linkroster: writes an object-file list for the linker: the object files
// named on the command line and the lines of other object-file lists, one
// name per line, with directory prefixes taken off or put on.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char* const kProgram = "linkroster";

[[noreturn]] void usage() {
  std::fprintf(stderr,
               "Usage: %s file1.o file2.o ... list1.ofileList list2.ofileList ... [-o ofileList] "
               "[-removePrefix <prefix>] [-inDirectory <ofileDir>]\n",
               kProgram);
  std::exit(1);
}

std::string kindOf(const std::string& name) {
  std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

void removePrefixes(std::string& name, const std::vector<std::string>& prefixes) {
  for (const std::string& prefix : prefixes) {
    while (name.starts_with(prefix)) name.erase(0, prefix.size());
  }
}

bool writeAll(std::FILE* out, const std::string& text) {
  return std::fwrite(text.data(), 1, text.size(), out) == text.size();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) usage();
  std::vector<std::string> objects, lists, prefixes;
  std::string outputPath, directory;
  bool haveDirectory = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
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

  std::FILE* out = stdout;
  if (!outputPath.empty()) {
    unlink(outputPath.c_str());
    out = std::fopen(outputPath.c_str(), "w");
    if (!out) {
      std::fprintf(stderr, "%s: Couldn't open output file %s (%s)", kProgram, outputPath.c_str(),
                   std::strerror(errno));
      return 1;
    }
  }
  bool ok = true;
  for (const std::string& object : objects) {
    std::string name = haveDirectory ? directory + object : object;
    removePrefixes(name, prefixes);
    ok = writeAll(out, name + "\n") && ok;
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
      ok = writeAll(out, name) && ok;
    }
    std::free(line);
    std::fclose(in);
  }
  int closed = out == stdout ? std::fflush(out) : std::fclose(out);
  if (!ok || closed != 0) {
    std::fprintf(stderr, "%s: Couldn't write %s (%s)\n", kProgram,
                 outputPath.empty() ? "standard output" : outputPath.c_str(), std::strerror(errno));
    return 1;
  }
  return 0;
}
