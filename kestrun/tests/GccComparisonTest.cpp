// Preprocesses real headers with kcpp and with gcc and compares the token
// sequences, gcc's output lexed by our own lexer.
#include "kestrun/Lex.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace kestrun;

namespace {

// Returns what the command writes to standard output; error output appears only if the command
// redirects it. The status is pclose's raw wait status, which is 0 just when the shell ended with
// exit code 0. If popen fails, the result is empty and *status keeps its old value.
std::string run(const std::string& command, int* status = nullptr) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return out;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int rc = ::pclose(p);
  if (status) *status = rc;
  return out;
}

// The printed paths end in a newline, which would otherwise become part of the include options and
// directory names built from them.
std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

using Seq = std::vector<std::pair<std::string, std::string>>;

// Marker tokens describe files and lines, and gcc runs with -P and prints no line markers, so they
// are dropped from both sequences before comparing.
bool skippedType(const std::string& name) {
  return name == "fileStart" || name == "fileEnd" || name == "fileLine" || name == "line";
}

// Undoes the escapes of the token listing: \n and \t become the control characters and any other
// escaped character stands for itself. The listed text s\\n thus gives s, one backslash and n. A
// lone backslash at the very end is kept.
std::string unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      const char c = s[++i];
      out += c == 'n' ? '\n' : c == 't' ? '\t' : c;
    } else {
      out += s[i];
    }
  }
  return out;
}

// A listing row is type, text, line and column with tabs between; just the first two are compared.
// The row "intConstant, 1, 3, 9" becomes the pair {intConstant, 1}. Tabs within a token's text are
// expected in escaped form, so the second tab ends the text.
Seq fromTokensListing(const std::string& listing) {
  Seq seq;
  std::istringstream in(listing);
  std::string line;
  while (std::getline(in, line)) {
    const size_t a = line.find('\t');
    const size_t b = line.find('\t', a + 1);
    // Without a tab, a + 1 wraps to 0 and the second search starts at the front and finds nothing
    // either, so the row is passed over.
    if (a == std::string::npos || b == std::string::npos) continue;
    std::string name = line.substr(0, a);
    if (!skippedType(name)) seq.emplace_back(name, unescape(line.substr(a + 1, b - a - 1)));
  }
  return seq;
}

// Gives gcc's output the same pairs of type name and text that the listing yields, so both sides
// can be compared element by element.
Seq lexText(const std::string& text) {
  std::ostringstream diag;
  Lex lex(ZRNamedStream::fromText("gcc-output", text), &diag, nullptr, 1);
  Seq seq;
  for (Token* t = lex.nextToken(); t->type() != eos; t = lex.nextToken()) {
    const char* name = Token::name(t->type());
    // A type without a name still enters the sequence, as "?", so that later tokens keep their
    // positions.
    if (!skippedType(name ? name : "")) seq.emplace_back(name ? name : "?", lex.tokenText(t));
  }
  return seq;
}

// "##" always makes an identifier here: a pasted number is an identifier
// whose text gcc lexes as a constant.
bool sameToken(const std::pair<std::string, std::string>& ours, const std::pair<std::string, std::string>& gcc) {
  // The allowance goes one way: our identifier may face gcc's constant, not the reverse, and the
  // texts must be equal and start with a digit. Our identifier 12 matches gcc's intConstant 12,
  // but identifier x1 does not.
  if (ours == gcc) return true;
  return ours.first == "identifier" && (gcc.first == "intConstant" || gcc.first == "floatConstant") &&
         ours.second == gcc.second && !ours.second.empty() && std::isdigit(static_cast<unsigned char>(ours.second[0]));
}

}  // namespace

TEST(GccComparison, LinuxHeadersAgreeWithGcc) {
  int status = 0;
  run("gcc --version >/dev/null 2>&1", &status);
  if (status != 0) GTEST_SKIP() << "gcc is not installed";
  // With -nostdinc gcc no longer searches its own header directory, so the directory is asked for
  // here and handed to both programs.
  const std::string gccInclude = trimmed(run("gcc -print-file-name=include"));
  const std::string multiarch = "/usr/include/" + trimmed(run("gcc -print-multiarch"));
  std::string includes;
  // Both programs get this one option string, so they look through the same directories in the
  // same order. Directories that do not exist are left out.
  for (const std::string& d : {gccInclude, multiarch, std::string("/usr/include")})
    if (std::filesystem::is_directory(d)) includes += " -I" + d;
  // The engine's own predefined macros, given to gcc as well.
  const std::string predefined =
      " -Dmc68000=1 -Dm68k=1 -DZarvo=1 -Dunix=1 -D__MACH__=1 -D__BIG_ENDIAN__=1"
      " '-D__ARCHITECTURE__=\"m68k\"'";
  // Plain C headers directly in /usr/include/linux. gpio.h pastes numbers
  // with "##" (an identifier here, a constant for gcc). Left out: headers
  // using variadic macros (__VA_ARGS__ is not supported), e.g. ip.h,
  // ipv6.h and every header that includes linux/stddef.h's __struct_group.
  const char* headers[] = {"bpf.h",
                           "kvm.h",
                           "nl80211.h",
                           "rtnetlink.h",
                           "perf_event.h",
                           "tcp.h",
                           "cdrom.h",
                           "in.h",
                           "io_uring.h",
                           "sysctl.h",
                           "if_link.h",
                           "fs.h",
                           "map_to_14segment.h",
                           "input-event-codes.h",
                           "errno.h",
                           "ioctl.h",
                           "types.h",
                           "capability.h",
                           "gpio.h"};
  const std::string kcpp = std::string(BW_BIN_DIR) + "/kcpp";
  const std::string tmp =
      (std::filesystem::temp_directory_path() / ("kcpp-gcc-" + std::to_string(::getpid()) + ".c")).string();
  int compared = 0;
  for (const char* h : headers) {
    const std::string path = std::string("/usr/include/linux/") + h;
    if (!std::filesystem::exists(path)) continue;
    int kstatus = 0;
    // The order of the redirections matters: standard error is first sent to the pipe, then
    // standard output is dropped, so just the diagnostics are captured.
    const std::string ours = run(kcpp + " --tokens" + includes + " " + path + " 2>&1 >/dev/null", &kstatus);
    EXPECT_EQ(ours, "") << h << ": kcpp reported problems";
    // A second run with the streams the other way round, so that no diagnostic can get mixed into
    // the listing.
    const Seq mine = fromTokensListing(run(kcpp + " --tokens" + includes + " " + path + " 2>/dev/null"));
    int gstatus = 0;
    // -undef removes gcc's own system macros and -nostdinc its default directories, leaving the
    // macros and paths given here. -xc makes gcc treat the .h file as C source.
    run("gcc -E -P -undef -nostdinc -std=gnu89" + predefined + includes + " -xc " + path + " -o " + tmp +
            " 2>/dev/null",
        &gstatus);
    ASSERT_EQ(gstatus, 0) << h << ": gcc failed";
    std::ifstream in(tmp);
    std::stringstream text;
    text << in.rdbuf();
    const Seq theirs = lexText(text.str());
    // i stops at the first mismatch or at the end of the shorter sequence. It equals the longer
    // length only if all tokens agree and both lengths are the same: 10 tokens against 12 stop at
    // 10 and fail.
    size_t i = 0;
    for (; i < mine.size() && i < theirs.size(); ++i)
      if (!sameToken(mine[i], theirs[i])) break;
    EXPECT_EQ(i, std::max(mine.size(), theirs.size()))
        << h << ": first difference at token " << i << ": ours "
        << (i < mine.size() ? mine[i].first + " '" + mine[i].second + "'" : "end") << ", gcc's "
        << (i < theirs.size() ? theirs[i].first + " '" + theirs[i].second + "'" : "end");
    ++compared;
  }
  std::filesystem::remove(tmp);
  // Absent headers are passed over one by one, so without this check a machine with none of them
  // would pass with nothing compared.
  EXPECT_GT(compared, 0);
}
