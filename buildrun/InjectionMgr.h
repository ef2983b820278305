// Fix-and-go: methods of a running Objective-C program replaced without a
// restart. The methods around edited text are written out as a category of
// their class in an overlay source, compiled into a shared object and
// handed to the running program, whose injection library (inserted by the
// Launch panel, platform/injection) loads it; the category's methods then
// replace the class's.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "plinthar/HVGeometry.h"

struct DebuggerLaunch;
class CodeEditText;
class Editor;
class HVNotification;
class HVTextStorage;

// The edit mark: the attribute, with the value "YES", that every edited
// range of a file's text gets while the FixAndGo default is on. It lives in
// the text (so it follows later edits) and never reaches the file.
inline constexpr const char* BWtextEditedAttribute = "BWtextEditedAttribute";

// The method around a position of a source text.

struct InjectionMethod {
  std::string text;  // from its "-" or "+" to its closing brace
  long start = 0, length = 0;
  std::string selector, className;
  int startLine = 0;  // the line the method starts on, from 1
};

class InjectionMgr {
 public:
  // The files edited since their last update.
  static std::set<std::string>& editedFiles();
  static void markFileAsNotEdited(const std::string& file) { editedFiles().erase(file); }

  // From now on every processed edit of a file's text is marked, and every
  // build that ends, failed or succeeded, goes to buildEnded (once started,
  // for the life of the process; each edit and build asks FixAndGo).
  static void startMarkingEdits();
  // One processed edit: marked when the storage belongs to a file that is
  // neither loading nor reverting, characters changed and FixAndGo is on.
  // The edited range gets the mark (a deletion: the one character at its
  // place, when there is one) and the file joins editedFiles.
  static void textStorageEdited(HVTextStorage& storage);
  // The marked runs of a text, in order; the marks' removal.
  static std::vector<HVRange> editedRuns(HVTextStorage& storage);
  static void removeEditMarks(HVTextStorage& storage);

  // "__injection_connection_for_<last component of the program's path>".
  static std::string connectionNameForExecutable(const std::string& executablePath);
  // The variables a launched program needs to be updated: the service name,
  // the overlay directory, LD_PRELOAD with the library (appended to a value
  // already there). Each only when it can be had.
  static void addInjectionEnvironment(std::map<std::string, std::string>& env, const std::string& executablePath,
                                      const std::string& overlayDirectory, const std::string& libraryPath);

  // The same for a debugging run: the variables go into the launch's own
  // (an LD_PRELOAD it sets comes first), the overlay directory being the
  // project directory's, made when missing.
  static void addInjectionEnvironment(DebuggerLaunch& launch, const std::string& projectDirectory,
                                      const std::string& libraryPath);

  // The method around position p of text; "" when found, else the message.
  static std::string methodAtPosition(const std::string& text, long p, InjectionMethod* method);
  // Every "#import" and "#include" line of the text, newline included, in order.
  static std::string importLines(const std::string& text);
  // "_<class>_<selector, every ':' as '_'>_overlay.m".
  static std::string overlayFileName(const std::string& className, const std::string& selector);
  // "<class>_Injection_<n>", n counting up for the whole process from 1.
  static std::string categoryNameForClass(const std::string& className);
  // The shared object compiled from an overlay source:
  // "<source without its extension>_<n>.overlay" with n the number of the
  // last category made. A program loads a path only once, so every update
  // gets a file of its own.
  static std::string bundlePathForSource(const std::string& sourcePath);
  // The "-I", "-D" and "-F" options of a space-separated flag string.
  static std::vector<std::string> compilerOptionsFromString(const std::string& flags);

  // The overlay source for the method at the caret, or for every edited
  // range (whole file; a method with several edits is written once). ""
  // with `error` set when a method cannot be found (for the whole file
  // `errorRange` gets the edited range at fault); "" with no error when
  // there is nothing to write. `fileName` gets the overlay file's name.
  static std::string updateCodeForPosition(const std::string& text, long caret, const std::string& sourcePath,
                                           std::string* fileName, std::string* error);
  static std::string updateCodeForFile(const std::string& text, const std::vector<std::pair<long, long>>& editedRanges,
                                       const std::string& sourcePath, std::string* fileName, std::string* error,
                                       std::pair<long, long>* errorRange = nullptr);

  // <build directory, relative to the project's>/overlay_obj, made when
  // missing; "" with `error` when it cannot be had.
  static std::string overlayDirectory(const std::string& projectDirectory, const std::string& buildDirectory,
                                      std::string* error);
  // After a build: the overlay directory goes, but only one that
  // overlayDirectory made in this process (never a path a build names).
  static void removeOverlayDirectory(const std::string& directory);
  // A build-did-fail or build-did-succeed notification, its object the
  // root project: while FixAndGo is on, the overlay directories this
  // process made for that project go (removeOverlayDirectory).
  static void buildEnded(const HVNotification& notification);

  // Compiles the overlay source into a shared object with the compiler
  // driver (which sends its diagnostics to the build panel's MAKEPORT when
  // one is given) and keeps what it wrote on its error stream. True when
  // the compiler exits with 0.
  static bool compileFile(const std::string& source, const std::string& output, const std::vector<std::string>& options,
                          const std::string& compiler, const std::string& makePort, const std::string& directory,
                          std::string* diagnostics);
  // Asks the running program served under `target` to load the shared
  // object: "" when it did (or no program serves the name: *contacted is
  // then false), else the program's answer.
  static std::string loadIntoRunningProgram(const std::string& target, const std::string& bundle, bool* contacted);

  // What updating a running program needs beside the text: the project's
  // directory (the overlay directory is made in it), the program's path
  // (its service name), the compiler driver and its options.
  // With a build panel (makePort, its two calls) the compiler's messages
  // list there: cleared before the compile, the first selected half a
  // second after a failed one; without one they are shown in an alert.
  struct Target {
    std::string projectDirectory, program, compiler;
    std::vector<std::string> options;
    std::string makePort;
    std::function<void()> clearMessages, selectFirstMessage;
  };
  // The project window's Build panel takes the compiler's messages.
  static void listMessagesInBuildPanel(Editor* projectWindow, Target& target);
  // compileFile for the target: with a build panel its list is cleared
  // first and, after a failure, its first message opened half a second
  // later. True when the compiler exits with 0.
  static bool compileForTarget(const std::string& source, const std::string& output, const Target& target,
                               std::string* diagnostics);
  // The whole file of the view: every method holding a marked run goes,
  // once, into one overlay source, which is compiled and loaded into the
  // running program. Progress and "No changes were found in this file" go
  // to the view's message line, failures to alerts (a change outside a
  // method offers to select it). True when the program took the methods
  // (or none serves its name): the marks are then removed from the whole
  // text and the file is no longer edited; on any failure they stay.
  static bool updateMethodForFile(CodeEditText& view, const Target& target);
};
