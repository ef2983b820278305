/*
 * Turns a command line into a header to precompile and puts the finished image on disk. The
 * arguments land in the object's public fields, which a caller can also fill directly. run then
 * calls build, which feeds the header through a preprocessor engine and a writer into a string.
 * The output is touched only once that string is complete, so a header with errors leaves no file
 * behind.
 */
#include "kestrun/PrecompCompiler.h"

#include "kestrun/Cpp.h"
#include "kestrun/Lex.h"
#include "kestrun/PrecompWriter.h"
#include "kestrun/ZRNamedStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace kestrun {

namespace {
mode_t currentUmask() {
  // The mask can only be read by replacing it, so the old one is put back at once.
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}
}  // namespace

bool PrecompCompiler::parseArguments(const std::vector<std::string>& args, std::string& message) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // prefix is the length of the flag itself: with 2, -Iinc yields inc, while a bare -I takes the
    // next argument and advances i, so the loop does not read that value as a flag.
    auto value = [&](size_t prefix, std::string& out) {
      if (a.size() > prefix) {
        out = a.substr(prefix);
        return true;
      }
      if (i + 1 >= args.size()) {
        message = "missing value after " + a;
        return false;
      }
      out = args[++i];
      return true;
    };
    std::string v;
    if (a == "-precomp") {
      if (!value(a.size(), header)) return false;
    } else if (a == "-o") {
      if (!value(2, output)) return false;
    } else if (a.rfind("-I", 0) == 0) {
      if (!value(2, v)) return false;
      headerDirs.push_back(v);
    } else if (a.rfind("-F", 0) == 0) {
      if (!value(2, v)) return false;
      frameworkDirs.push_back(v);
    } else if (a.rfind("-D", 0) == 0) {
      if (!value(2, v)) return false;
      defines.push_back(v);
    } else if (a.rfind("-U", 0) == 0) {
      if (!value(2, v)) return false;
      undefines.push_back(v);
    }
  }
  if (header.empty()) {
    message = "no header to precompile";
    return false;
  }
  if (output.empty()) {
    // The header's name with its last character replaced by "p".
    output = header;
    // foo.h gives foo.p; foo.hpp would come out unchanged and name the header itself, so it gives
    // foo.hpp.p.
    output.back() = 'p';
    if (output == header) output += ".p";
  }
  return true;
}

bool PrecompCompiler::build(std::string& image, std::ostream& diag) const {
  ZRNamedStream in = ZRNamedStream::fromPath(header);
  if (!in.ok()) {
    diag << "cannot open " << header << ": " << std::strerror(errno) << "\n";
    return false;
  }
  auto lex = std::make_unique<Lex>(std::move(in), &diag, nullptr, 0);
  Cpp cpp(std::move(lex), &diag, nullptr, header);
  cpp.setPrecompiling(true);
  for (const auto& d : headerDirs) cpp.addSysPath(d);
  for (const auto& d : frameworkDirs) cpp.addFrameworkPath(d);
  cpp.initialize(nullptr, defaultDirs, defaultDirs, true);
  for (const auto& d : defines) cpp.registerPredefinedMacro(d);
  // Undefines follow all defines, whatever their order on the command line.
  for (const auto& u : undefines) cpp.undef(u);
  PrecompWriter writer(cpp, &diag);
  return writer.write_precompiled(image, order);
}

int PrecompCompiler::run(std::ostream& diag) const {
  std::string image;
  if (!build(image, diag)) {
    diag << "precompiling " << header << " failed\n";
    return 1;
  }
  // An exclusive file beside the output, so that nothing that is already
  // there (a link above all) is written through.
  std::string tmp = output + ".tmpXXXXXX";
  // mkstemp creates the file for its owner alone; the mode is widened below, for example to 0640
  // under a umask of 027.
  const int fd = ::mkstemp(tmp.data());
  if (fd < 0) {
    diag << "cannot write " << output << ": " << std::strerror(errno) << "\n";
    return 1;
  }
  ::fchmod(fd, 0644 & ~currentUmask());
  size_t done = 0;
  while (done < image.size()) {
    const ssize_t n = ::write(fd, image.data() + done, image.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      diag << "cannot write " << tmp << ": " << std::strerror(errno) << "\n";
      ::close(fd);
      ::unlink(tmp.c_str());
      return 1;
    }
    done += size_t(n);
  }
  // Synced before the rename, so output does not name unwritten data; err keeps the first failure
  // because later calls can change errno.
  bool ok = ::fsync(fd) == 0;
  int err = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok && std::rename(tmp.c_str(), output.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    diag << "cannot write " << output << ": " << std::strerror(err) << "\n";
    ::unlink(tmp.c_str());
    return 1;
  }
  return 0;
}

}  // namespace kestrun
