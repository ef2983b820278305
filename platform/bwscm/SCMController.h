// SCMController: the framework's one controller (sharedInstance): the
// registered adaptor classes with one adaptor each, the status table, the
// link to the comparison application, and the guarded running of an
// operation on behalf of the editor's menus.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "bwscm/SCMAdaptor.h"
#include "bwscm/SCMStatusTable.h"
#include "plinthar/HVClass.h"

// Posted (no object) when the status table changed and was synced, so that
// views showing files' states can refresh.
inline constexpr const char* SCMStatusDidChangeNotification = "SCMStatusDidChangeNotification";

class SCMController {
 public:
  SCMController();
  static SCMController& sharedInstance();

  // Makes one adaptor of the class (a subclass of SCMAdaptor); a class
  // registered twice keeps its first adaptor. False for other classes.
  bool registerAdaptorClass(const HVClass& cls);
  const std::vector<HVRef<SCMAdaptor>>& adaptors() const { return adaptors_; }
  // The adaptor whose system manages the file's directory; null for none.
  SCMAdaptor* adaptorForFile(const std::string& path) const;
  SCMAdaptor* adaptorNamed(const std::string& name) const;

  SCMStatusTable& statusTable() { return table_; }

  // Shows two files in the comparison application: (fileA, fileB, whenDone)
  // -> shown. The application installs it; without one nothing is shown.
  using ComparisonOpener = std::function<bool(const std::string&, const std::string&, std::function<void()> whenDone)>;
  void setComparisonOpener(ComparisonOpener opener) { opener_ = std::move(opener); }
  const ComparisonOpener& comparisonOpener() const { return opener_; }

  // Runs the operation on the files with the adaptor of the first file.
  // An exception is reported through reporter (name, reason) and the answer
  // is false.
  using Reporter = std::function<void(const std::string& name, const std::string& reason)>;
  void setReporter(Reporter reporter) { reporter_ = std::move(reporter); }
  bool perform(SCMOperation op, const SCMFiles& files, const HVDictionary& options = {});
  // What the last perform reported ("" when it succeeded).
  const std::string& lastError() const { return lastError_; }

  // Tests start over.
  void resetForTesting();

 private:
  std::vector<HVRef<SCMAdaptor>> adaptors_;
  SCMStatusTable table_;
  ComparisonOpener opener_;
  Reporter reporter_;
  std::string lastError_;
};
