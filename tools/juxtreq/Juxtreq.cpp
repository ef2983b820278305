/*
 * Turns a command line into one comparison request and sees it delivered. run parses first, so a
 * bad command line ends with a status before the link is touched; it then sends the request and,
 * if that fails, launches Juxtal and sends the same request again after each one-second pause. The
 * delegate made for a waiting run goes with each send and is served once a send has succeeded.
 */
#include "Juxtreq.h"

#include <sys/stat.h>

#include "juxtal/FileSet.h"
#include "plinthar/HVLog.h"
#include "plinthar/HVPath.h"
#include "plinthar/HVToolUsage.h"

namespace juxtreq {

namespace {

bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

bool isDir(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Only a relative path has its symlinks resolved; an absolute one is kept as spelled.
std::string absolute(const std::string& path) {
  return HVIsAbsolutePath(path) ? path : HVResolvingSymlinksInPath(path);
}

int usageError(const char* what) {
  HVLog("%@", what);
  HVLog("%@", kUsage);
  return 3;
}

}  // namespace

int parseArguments(const std::vector<std::string>& args, Arguments& out) {
  bool haveLeft = false, haveRight = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (HVToolUsage::isHelp(a)) {
      std::printf("%s\n", kUsage);
      return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (a == "-wait") {
      out.wait = true;
      continue;
    }
    if (a == "-ancestor" || a == "-merge") {
      if (i + 1 >= args.size()) {
        HVLog("%@ needs a file name", a);
        HVLog("%@", kUsage);
        return 3;
      }
      // The reference a was bound before ++i, so it still names the option below. The value is
      // taken whatever it looks like: "-merge -wait" makes -wait the merge file and does not set
      // wait.
      const std::string path = absolute(args[++i]);
      if (a == "-ancestor") {
        if (!exists(path)) {
          HVLog("%@ does not exist", path);
          return 1;
        }
        out.ancestor = path;
      } else {
        // Not checked for existence, since the merge may be what creates it.
        out.merge = path;
      }
      continue;
    }
    if (HVToolUsage::looksLikeOption(a)) return usageError(("unknown option " + a + "\n").c_str());
    const std::string path = absolute(a);
    if (!haveLeft) {
      if (!exists(path)) {
        HVLog("%@ does not exist", path);
        return 1;
      }
      out.left = path;
      haveLeft = true;
    } else if (!haveRight) {
      std::string right = path;
      // "juxtreq a.c dir" compares a.c with dir/a.c when there is one.
      if (exists(out.left) && !isDir(out.left) && isDir(right)) {
        const std::string inside = HVPathByAppendingComponent(right, HVLastPathComponent(out.left));
        if (exists(inside)) right = inside;
      }
      if (!exists(right)) {
        HVLog("%@ does not exist", right);
        return 1;
      }
      out.right = right;
      haveRight = true;
    } else {
      return usageError("too many arguments\n");
    }
  }
  if (!haveLeft || !haveRight) return usageError("too few arguments\n");
  return -1;
}

// Ancestor and merge are present even when not given, each with an empty name.
HVValue requestFor(const Arguments& args) {
  using namespace juxtal::keys;
  return HVValue::makeDictionary({{kFileA, HVValue::makeDictionary({{kName, args.left}})},
                                  {kFileB, HVValue::makeDictionary({{kName, args.right}})},
                                  {kAncestor, HVValue::makeDictionary({{kName, args.ancestor}})},
                                  {kMerge, HVValue::makeDictionary({{kName, args.merge}})},
                                  {kFlags, ""}});
}

int run(const std::vector<std::string>& argv, ServiceLink& link) {
  Arguments args;
  if (const int status = parseArguments(argv, args); status >= 0) return status;
  const HVValue set = requestFor(args);
  // Null without -wait, which is what skips serve at the end.
  HVRef<CopyDelegate> delegate = args.wait ? HVMake<CopyDelegate>() : HVRef<CopyDelegate>();
  bool sent = link.sendRequest(set, delegate);
  if (!sent) {
    if (!link.launchJuxtal()) {
      HVLog("Couldn't launch Juxtal");
      return 2;
    }
    // Each retry comes after a pause, as the send before it has just failed. A service that
    // answers after the third pause costs 3 pauses and 4 sends.
    for (int attempt = 0; attempt < 12 && !sent; ++attempt) {
      link.pause(1.0);
      sent = link.sendRequest(set, delegate);
    }
    if (!sent) {
      HVLog("Couldn't connect to Juxtal");
      return 1;
    }
  }
  if (delegate) link.serve(*delegate);
  return 0;
}

}  // namespace juxtreq
