#include "kestrun/PrecompCompiler.h"

#include "kestrun/Cpp.h"
#include "kestrun/Lex.h"
#include "kestrun/PrecompWriter.h"
#include "kestrun/ZRNamedStream.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace kestrun {

bool PrecompCompiler::parseArguments(const std::vector<std::string>& args, std::string& message)
{
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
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
            if (!value(a.size(), header))
                return false;
        } else if (a == "-o") {
            if (!value(2, output))
                return false;
        } else if (a.rfind("-I", 0) == 0) {
            if (!value(2, v))
                return false;
            headerDirs.push_back(v);
        } else if (a.rfind("-F", 0) == 0) {
            if (!value(2, v))
                return false;
            frameworkDirs.push_back(v);
        } else if (a.rfind("-D", 0) == 0) {
            if (!value(2, v))
                return false;
            defines.push_back(v);
        } else if (a.rfind("-U", 0) == 0) {
            if (!value(2, v))
                return false;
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
        output.back() = 'p';
        if (output == header)
            output += ".p";
    }
    return true;
}

bool PrecompCompiler::build(std::string& image, std::ostream& diag) const
{
    ZRNamedStream in = ZRNamedStream::fromPath(header);
    if (!in.ok()) {
        diag << "cannot open " << header << ": " << std::strerror(errno) << "\n";
        return false;
    }
    auto lex = std::make_unique<Lex>(std::move(in), &diag, nullptr, 0);
    Cpp cpp(std::move(lex), &diag, nullptr, header);
    cpp.set_precompiling(true);
    for (const auto& d : headerDirs)
        cpp.addSysPath(d);
    for (const auto& d : frameworkDirs)
        cpp.addFrameworkPath(d);
    cpp.initialize(nullptr, defaultDirs, defaultDirs, true);
    for (const auto& d : defines)
        cpp.registerPredefinedMacro(d);
    for (const auto& u : undefines)
        cpp.undef(u);
    PrecompWriter writer(cpp, &diag);
    return writer.write_precompiled(image, order);
}

int PrecompCompiler::run(std::ostream& diag) const
{
    std::string image;
    if (!build(image, diag)) {
        diag << "precompiling " << header << " failed\n";
        return 1;
    }
    const std::string tmp = output + ".tmp" + std::to_string(::getpid());
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
        diag << "cannot write " << tmp << ": " << std::strerror(errno) << "\n";
        return 1;
    }
    size_t done = 0;
    while (done < image.size()) {
        const ssize_t n = ::write(fd, image.data() + done, image.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            diag << "cannot write " << tmp << ": " << std::strerror(errno) << "\n";
            ::close(fd);
            ::unlink(tmp.c_str());
            return 1;
        }
        done += size_t(n);
    }
    if (::close(fd) != 0 || std::rename(tmp.c_str(), output.c_str()) != 0) {
        diag << "cannot write " << output << ": " << std::strerror(errno) << "\n";
        ::unlink(tmp.c_str());
        return 1;
    }
    return 0;
}

} // namespace kestrun
