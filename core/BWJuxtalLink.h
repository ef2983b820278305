// BWJuxtalLink: Brimwork's requests to the comparison application Juxtal,
// through its comparison service: a file with its autosave copy, a
// document's unsaved text with its file, and two files for the
// source-control framework. When the service is not registered Juxtal is
// launched and asked again once a second, twelve times. A comparison whose
// second file is a copy made for it (the unsaved text, a repository
// revision) keeps the copy until Juxtal reports that the comparison ended,
// or its connection dies; merge results are written by the delegate Juxtal
// is given, on the local file system.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "plinthar/HVConnection.h"
#include "plinthar/HVNotification.h"
#include "plinthar/HVObject.h"

class BWJuxtalLink {
 public:
  static BWJuxtalLink& shared();
  BWJuxtalLink();
  ~BWJuxtalLink();

  // Compares the file (also the merge destination) with the other version
  // (shown as "autosave"). False, after the alert "Unable to communicate
  // with Juxtal.", when Juxtal cannot be reached.
  bool doJuxtalForFile(const std::string& path, const std::string& backup);
  // Compares the document's unsaved text with its file: writeText writes
  // the text to the path it is given (a private file made for this
  // comparison alone), answering false when it cannot ("Unable to compare
  // file." then).
  bool doJuxtalForEditBuffer(const std::string& documentPath, const std::function<bool(const std::string&)>& writeText);
  void deleteMergeTempFile(const std::string& path);
  // Shows two files; whenDone runs once the comparison ended (or at once
  // when it could not be shown). For the source-control framework.
  bool compareFiles(const std::string& fileA, const std::string& fileB, std::function<void()> whenDone);

  // How Juxtal is launched and how the link waits between attempts
  // (the workspace and the run loop unless replaced; tests).
  void setLauncher(std::function<bool()> launch) { launch_ = std::move(launch); }
  void setPause(std::function<void(double)> pause) { pause_ = std::move(pause); }
  std::size_t pendingComparisons() const { return pending_.size(); }

 private:
  struct Pending;
  bool send(const HVValue& fileSet, std::function<void()> whenDone);
  bool sendOnce(const HVValue& fileSet, const HVRef<HVObject>& delegate, HVRef<HVConnection>& connection);
  void ended(const Pending* which);
  void connectionDied(HVNotification* n);

  std::function<bool()> launch_;
  std::function<void(double)> pause_;
  std::vector<std::unique_ptr<Pending>> pending_;
  HVRef<HVObject> observer_;
};
