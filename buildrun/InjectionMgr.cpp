/*
 * Turns edited Objective-C source into a shared object and has the running program load it.
 * methodAtPosition cuts a method out of the text by looking for line starts and braces,
 * categoryPart wraps it in a freshly numbered category, and updateCodeForPosition or
 * updateCodeForFile puts the file's imports in front. compileFile then builds the source once the
 * caller has written it to disk, and loadIntoRunningProgram sends the result's path over a
 * connection. Process-wide state ties the steps together: the category counter, which
 * bundlePathForSource reads after the source is made, and the table of overlay directories that
 * buildEnded clears by project.
 */
#include "buildrun/InjectionMgr.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>

#include "buildrun/DebuggerGui.h"
#include "bwproject/BWProject.h"
#include "core/BWDefaults.h"
#include "plinthar/HVConnection.h"
#include "plinthar/HVDistantObject.h"
#include "plinthar/HVException.h"
#include "plinthar/HVFileHandle.h"
#include "plinthar/HVFileManager.h"
#include "plinthar/HVNotificationCenter.h"
#include "plinthar/HVPath.h"
#include "plinthar/HVPipe.h"
#include "plinthar/HVTask.h"

namespace {

bool isIdentifier(const std::string& s) {
  if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
  // Iterates as unsigned char because isalnum is undefined for negative values, which a plain char
  // can hold for non-ASCII bytes.
  for (unsigned char c : s)
    if (!std::isalnum(c) && c != '_') return false;
  return true;
}

// The closing brace of the one at `open`, past strings, character
// constants and comments; npos when there is none.
std::size_t matchingBrace(const std::string& t, std::size_t open) {
  // The scan starts on the opening brace itself, which takes depth to 1, so depth returns to 0
  // exactly at its partner.
  int depth = 0;
  for (std::size_t i = open; i < t.size(); ++i) {
    char c = t[i];
    if (c == '"' || c == '\'') {
      // A backslash skips the character after it, so an escaped quote does not end the literal. An
      // unclosed literal runs to the end of the text and gives npos.
      for (++i; i < t.size() && t[i] != c; ++i)
        if (t[i] == '\\') ++i;
    } else if (c == '/' && i + 1 < t.size() && t[i + 1] == '/') {
      i = t.find('\n', i);
      if (i == std::string::npos) return i;
    } else if (c == '/' && i + 1 < t.size() && t[i + 1] == '*') {
      i = t.find("*/", i + 2);
      if (i == std::string::npos) return i;
      // Moves onto the comment's closing slash, and the loop's own step goes past it; otherwise
      // that slash could pair with a following '/' or '*' and open another comment.
      ++i;
    } else if (c == '{') {
      ++depth;
    } else if (c == '}' && --depth == 0) {
      return i;
    }
  }
  return std::string::npos;
}

// The selector of a method header ("- (id)at:(int)i put:(id)o"): its
// keywords with their colons, or the plain name.
std::string selectorOf(const std::string& header) {
  // For "- (id)at:(int)i put:(id)o;" the loop below collects "at:", then "put:", and the ';' ends
  // it with "at:put:".
  std::size_t i = 0, n = header.size();
  auto skipSpace = [&] {
    while (i < n && std::isspace(static_cast<unsigned char>(header[i]))) ++i;
  };
  auto skipType = [&] {
    skipSpace();
    if (i < n && header[i] == '(') {
      // Counting depth skips a nested type such as "(void (*)(int))" as a whole.
      int depth = 0;
      for (; i < n; ++i) {
        if (header[i] == '(') ++depth;
        if (header[i] == ')' && --depth == 0) {
          ++i;
          break;
        }
      }
    }
  };
  auto word = [&] {
    skipSpace();
    std::size_t s = i;
    while (i < n && (std::isalnum(static_cast<unsigned char>(header[i])) || header[i] == '_')) ++i;
    return header.substr(s, i - s);
  };
  skipSpace();
  if (i < n && (header[i] == '-' || header[i] == '+')) ++i;
  skipType();
  std::string selector;
  for (;;) {
    std::string keyword = word();
    skipSpace();
    // No colon on the first pass means a method without arguments, whose name is the selector; on
    // a later pass the keywords have ended and the leftover word is dropped.
    if (i >= n || header[i] != ':') return selector.empty() ? keyword : selector;
    selector += keyword + ":";
    ++i;
    skipType();
    word();  // the argument's name
    skipSpace();
    if (i < n && (header[i] == ',' || header[i] == ';' || header[i] == '{')) return selector;
  }
}

int lineOfPosition(const std::string& t, std::size_t p) {
  int line = 1;
  for (std::size_t i = 0; i < p && i < t.size(); ++i) line += t[i] == '\n';
  return line;
}

// The line marker before the method's text makes compiler messages and debug information name the
// user's file and line instead of the overlay's. Each call takes a new category number, so two
// methods of one class land in two categories.
std::string categoryPart(const InjectionMethod& m, const std::string& sourcePath) {
  std::string category = InjectionMgr::categoryNameForClass(m.className);
  return "@interface " + m.className + "(" + category + ")\n@end\n@implementation " + m.className + "(" + category +
         ")\n#" + std::to_string(m.startLine) + " \"" + sourcePath + "\"\n" + m.text + "\n@end";
}

}  // namespace

std::set<std::string>& InjectionMgr::editedFiles() {
  // Allocated and never freed, so the set can still be used while other statics are destroyed at
  // exit.
  static auto* files = new std::set<std::string>;
  return *files;
}

std::string InjectionMgr::connectionNameForExecutable(const std::string& executablePath) {
  std::string name = HVLastPathComponent(executablePath);
  return name.empty() ? "" : "__injection_connection_for_" + name;
}

void InjectionMgr::addInjectionEnvironment(std::map<std::string, std::string>& env, const std::string& executablePath,
                                           const std::string& overlayDirectory, const std::string& libraryPath) {
  std::string name = connectionNameForExecutable(executablePath);
  if (!name.empty()) env["__BWinjection_connection_name"] = name;
  if (!overlayDirectory.empty()) env["__BWinjection_directory"] = overlayDirectory;
  if (!libraryPath.empty() && HVFileManager::defaultManager().fileExistsAtPath(libraryPath)) {
    std::string& preload = env["LD_PRELOAD"];
    // The loader takes a colon-separated list, so a library already listed stays in front of ours.
    preload = preload.empty() ? libraryPath : preload + ":" + libraryPath;
  }
}

void InjectionMgr::addInjectionEnvironment(DebuggerLaunch& launch, const std::string& projectDirectory,
                                           const std::string& libraryPath) {
  std::map<std::string, std::string> env;
  for (const auto& [name, value] : launch.environment) env[name] = value;
  std::string error;
  // When the directory cannot be had the result is "", which merely leaves its variable out; the
  // message in error is dropped and the launch goes on.
  addInjectionEnvironment(env, launch.program, overlayDirectory(projectDirectory, "", &error), libraryPath);
  // Variables the launch already had keep their place and take the merged value. Erasing them from
  // env leaves just the new ones for the second loop to append.
  for (auto& [name, value] : launch.environment)
    if (auto it = env.find(name); it != env.end()) value = it->second, env.erase(it);
  for (auto& [name, value] : env) launch.environment.emplace_back(name, value);
}

std::string InjectionMgr::methodAtPosition(const std::string& text, long p, InjectionMethod* method) {
  std::size_t pos = static_cast<std::size_t>(std::clamp<long>(p, 0, static_cast<long>(text.size())));
  // A method starts with '-' or '+' right after a newline. rfind also accepts a match beginning at
  // pos itself, so a caret at the end of the line above a method finds that method.
  std::size_t minus = text.rfind("\n-", pos), plus = text.rfind("\n+", pos);
  if (minus == std::string::npos && plus == std::string::npos) return "Change is not within a method.";
  std::size_t start =
      1 + (minus == std::string::npos ? plus : plus == std::string::npos ? minus : std::max(minus, plus));
  std::size_t open = text.find('{', start);
  std::size_t close = open == std::string::npos ? open : matchingBrace(text, open);
  if (close == std::string::npos) return "Unable to find method end";
  if (close + 1 < pos) return "Change is not within a method";
  // The nearest "@implementation" above the method names its class, so a file with several classes
  // works.
  std::size_t impl = text.rfind("\n@implementation", start);
  if (impl == std::string::npos) return "Unable to find method's class";
  std::size_t lineStart = impl + 1, lineEnd = text.find('\n', lineStart);
  std::string line = text.substr(lineStart, lineEnd == std::string::npos ? std::string::npos : lineEnd - lineStart);
  // 16 is the length of "@implementation" and one space; "@implementation Foo (Bar)" gives "Foo",
  // the cut falling at the next space, parenthesis or colon.
  std::string className = line.size() > 16 ? line.substr(16) : "";
  className = className.substr(0, className.find_first_of(" (:"));
  // The name goes into a file name and the overlay source: an identifier only.
  if (!isIdentifier(className)) return "Unable to find method's class";
  method->text = text.substr(start, close + 1 - start);
  method->start = static_cast<long>(start);
  method->length = static_cast<long>(close + 1 - start);
  method->selector = selectorOf(text.substr(start, open - start) + ";");
  method->className = className;
  method->startLine = lineOfPosition(text, start);
  // The method is already filled in here, while the earlier failures leave it untouched; callers
  // have to go by the returned message.
  if (method->selector.empty()) return "Change is not within a method.";
  return "";
}

std::string InjectionMgr::importLines(const std::string& text) {
  std::string lines;
  // "#include" too: the methods need what the file's headers declare, and
  // a function without its declaration does not compile.
  auto next = [&](std::size_t from) { return std::min(text.find("#import", from), text.find("#include", from)); };
  // npos is the largest size_t, so the min in next picks whichever directive comes first and gives
  // npos when neither is left.
  for (std::size_t at = next(0); at != std::string::npos; at = next(at)) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) break;
    lines += text.substr(at, end + 1 - at);
    at = end + 1;
  }
  return lines;
}

std::string InjectionMgr::overlayFileName(const std::string& className, const std::string& selector) {
  std::string sel = selector;
  for (char& c : sel)
    if (c == ':') c = '_';
  return "_" + className + "_" + sel + "_overlay.m";
}

namespace {
int& categoryCounter() {
  // Shared by categoryNameForClass, which advances it, and bundlePathForSource, which just reads
  // it.
  static int counter = 0;
  return counter;
}
// Every overlay directory this process made, with the project directory it
// was made for.
std::map<std::string, std::string>& madeOverlayDirectories() {
  static auto* dirs = new std::map<std::string, std::string>;
  return *dirs;
}
}  // namespace

std::string InjectionMgr::categoryNameForClass(const std::string& className) {
  return className + "_Injection_" + std::to_string(++categoryCounter());
}

std::string InjectionMgr::bundlePathForSource(const std::string& sourcePath) {
  // Call this after the overlay source is made: a source of three methods that took numbers 4 to 6
  // gives a bundle ending in "_6.overlay". Called earlier, it would repeat the number of the
  // previous update.
  return HVPathByDeletingExtension(sourcePath) + "_" + std::to_string(categoryCounter()) + ".overlay";
}

void InjectionMgr::removeOverlayDirectory(const std::string& directory) {
  if (!madeOverlayDirectories().count(directory)) return;
  struct stat st;
  // lstat does not follow links, so a symbolic link now standing at this path is left alone. The
  // table entry goes either way.
  if (::lstat(directory.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) HVFileManager::defaultManager().removePath(directory);
  madeOverlayDirectories().erase(directory);
}

void InjectionMgr::buildEnded(const HVNotification& notification) {
  if (!isDefaultTrue("FixAndGo")) return;
  HVValue object = notification.object();
  auto* project = dynamic_cast<BWProject*>(object.isObject() ? object.object().get() : nullptr);
  if (!project) return;
  // The notification only says whose build ended: what goes is what this
  // process made for that project, never a path formed from the notification.
  std::string projectDirectory = HVStandardizingPath(project->rootProject()->projectDir());
  // The paths are copied out first because removeOverlayDirectory erases from the map, which would
  // invalidate the iterator of a loop running over it.
  std::vector<std::string> made;
  for (const auto& [directory, madeFor] : madeOverlayDirectories())
    if (madeFor == projectDirectory) made.push_back(directory);
  for (const std::string& directory : made) removeOverlayDirectory(directory);
}

std::vector<std::string> InjectionMgr::compilerOptionsFromString(const std::string& flags) {
  std::vector<std::string> options;
  std::size_t start = 0;
  // "-O2 -Iinc -DX=1" yields "-Iinc" and "-DX=1". Doubled or trailing spaces make empty pieces,
  // which match no prefix.
  while (start <= flags.size()) {
    std::size_t space = flags.find(' ', start);
    std::string piece = flags.substr(start, space == std::string::npos ? std::string::npos : space - start);
    if (piece.rfind("-I", 0) == 0 || piece.rfind("-D", 0) == 0 || piece.rfind("-F", 0) == 0) options.push_back(piece);
    if (space == std::string::npos) break;
    start = space + 1;
  }
  return options;
}

std::string InjectionMgr::updateCodeForPosition(const std::string& text, long caret, const std::string& sourcePath,
                                                std::string* fileName, std::string* error) {
  InjectionMethod m;
  *error = methodAtPosition(text, caret, &m);
  if (!error->empty()) return "";
  *fileName = overlayFileName(m.className, m.selector);
  return importLines(text) + "\n" + categoryPart(m, sourcePath);
}

std::string InjectionMgr::updateCodeForFile(const std::string& text, const std::vector<std::pair<long, long>>& edited,
                                            const std::string& sourcePath, std::string* fileName, std::string* error,
                                            std::pair<long, long>* errorRange) {
  error->clear();
  std::string source;
  // The end of the text already dealt with; the ranges must therefore come in ascending order, as
  // editedRuns delivers them. With a method at 100 of length 50, an edit at 120 sets walked to
  // 151, and a second edit covering 140 to 145 is skipped.
  long walked = -1;
  for (const auto& range : edited) {
    if (range.first + range.second <= walked) continue;
    InjectionMethod m;
    *error = methodAtPosition(text, std::max(range.first, walked), &m);
    // One range without a method gives up the whole update: the parts gathered so far are
    // discarded, though their category numbers stay used.
    if (!error->empty()) {
      if (errorRange) *errorRange = range;
      return "";
    }
    if (source.empty()) {
      // The imports go in once, and the first edited method names the overlay file for all of
      // them.
      source = importLines(text);
      *fileName = overlayFileName(m.className, m.selector);
    }
    source += categoryPart(m, sourcePath) + "\n\n";
    // A method with several edits is written once.
    walked = std::max(range.first + range.second, m.start + m.length + 1);
  }
  return source;
}

std::string InjectionMgr::overlayDirectory(const std::string& projectDirectory, const std::string& buildDirectory,
                                           std::string* error) {
  std::string build = buildDirectory.empty() ? "." : buildDirectory;
  if (!HVIsAbsolutePath(build)) build = HVPathByAppendingComponent(projectDirectory, build);
  std::string dir = HVStandardizingPath(HVPathByAppendingComponent(HVStandardizingPath(build), "overlay_obj"));
  // mkdir makes just the last component, so the build directory must exist. Only a directory
  // created here enters the table; one that was already there fails mkdir, still has to pass the
  // checks below, and is not removed after a build unless an earlier call recorded it.
  if (::mkdir(dir.c_str(), 0700) == 0) madeOverlayDirectories()[dir] = HVStandardizingPath(projectDirectory);
  struct stat st;
  // The running program loads only what this user alone may write here.
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 022)) {
    *error = "Unable to create output directory: " + dir;
    return "";
  }
  return dir;
}

bool InjectionMgr::compileFile(const std::string& source, const std::string& output,
                               const std::vector<std::string>& options, const std::string& compiler,
                               const std::string& makePort, const std::string& directory, std::string* diagnostics) {
  std::vector<std::string> args = {"-g", "-O", "-shared", "-fPIC", "-o", output, source};
  args.insert(args.end(), options.begin(), options.end());
  // A category refers to its class's marker symbol, which the program
  // defines but does not export: the shared object gets its own, so that it
  // loads into programs linked without exporting their symbols.
  std::ifstream in(source);
  // Several methods of one class give several "@implementation" lines; the set keeps its symbol
  // from being defined twice on the command line.
  std::set<std::string> classes;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("@implementation ", 0) != 0) continue;
    // For "@implementation Foo(Foo_Injection_1)" the parenthesis is at 19, so 19 - 16 = 3
    // characters are taken: "Foo".
    std::string name = line.substr(16, line.find('(') == std::string::npos ? std::string::npos : line.find('(') - 16);
    if (isIdentifier(name) && classes.insert(name).second) args.push_back("-Wl,--defsym,__objc_class_name_" + name + "=0");
  }
  HVDictionary env;
  if (const char* path = std::getenv("PATH")) env["PATH"] = HVValue(std::string(path));
  if (!makePort.empty()) env["MAKEPORT"] = HVValue(makePort);
  // Where this user's names live: the compiler finds the port there.
  if (const char* names = std::getenv("XDG_RUNTIME_DIR"); names && !makePort.empty())
    env["XDG_RUNTIME_DIR"] = HVValue(std::string(names));
  auto err = HVPipe::pipe();
  auto task = HVMake<HVTask>();
  task->setLaunchPath(compiler);
  task->setArguments(args);
  task->setEnvironment(env);
  if (!directory.empty()) task->setCurrentDirectoryPath(directory);
  task->setStandardError(err);
  try {
    task->launch();
  } catch (const HVException& e) {
    *diagnostics = e.reason();
    return false;
  }
  // Read to the end before waiting: a compiler with more messages than the pipe holds would block
  // on writing and never exit.
  HVData data = err->fileHandleForReading()->readDataToEndOfFile();
  diagnostics->assign(reinterpret_cast<const char*>(data.data()), data.size());
  task->waitUntilExit();
  // A compiler killed by a signal counts as failed too, whatever its status number. Diagnostics
  // are kept on success as well, so warnings reach the caller.
  return task->terminationReason() == HVTask::TerminationReason::Exit && task->terminationStatus() == 0;
}

std::string InjectionMgr::loadIntoRunningProgram(const std::string& target, const std::string& bundle, bool* contacted) {
  *contacted = false;
  HVRef<HVDistantObject> program = HVConnection::rootProxyForConnectionWithRegisteredName(target, {}, 2.0);
  if (!program) return "";
  *contacted = true;
  // A program stopped in the debugger cannot answer: say so after a while.
  program->connectionForProxy()->setReplyTimeout(10);
  try {
    // Only the path is sent, so the bundle must still be on disk when the program loads it. An
    // answer that is not a string counts as success.
    HVValue answer = program->perform(HVSelector("loadBundleFile:"), HVValue(bundle));
    return answer.isString() ? answer.stringValue() : "";
  } catch (const HVException& e) {
    // A failed call, such as a reply that times out, becomes the message; contacted stays true,
    // since the program was found.
    return e.reason();
  }
}
