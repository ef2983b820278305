// Decides whether a precompiled-header image still describes what its
// header would produce now: the same header files with the same identities
// and dates, and no macro whose definition differs. The checker command
// uses the header part alone (checker mode); every reason for refusing an
// image is reported as a warning of the engine.
#pragma once

#include "kestrun/Cpp.h"
#include "kestrun/Precomp.h"

#include <ctime>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace kestrun {

class PrecompCheck {
 public:
  // diag receives the debug detail of date differences.
  PrecompCheck(Cpp& engine, std::ostream* diag);

  void setDebug(bool f) { debug_ = f; }
  void setNoPrecompWarnings(bool f) { noWarnings_ = f; }
  void setVerbosePrecompWarnings(bool f) { verbose_ = f; }

  // The full check of an image for a header whose file has the given
  // modification time.
  bool checkPrecomp(Precomp& image, time_t headerModtime);
  // The checker command's question: the file maps, holds an image for
  // the local architecture, and its headers are unchanged.
  bool isPrecompStillCurrent(const std::string& path);
  // Why the last image was refused (every reason, also those not shown).
  const std::vector<std::string>& reasons() const { return reasons_; }

  void check_headers(Precomp& image, int& counter, bool checkerMode);
  void check_ifdefsNotTaken(Precomp& image, int& counter);
  void check_defined(Precomp& image, int& counter);
  void check_undefined(Precomp& image, int& counter);
  void check_time(Precomp& image, const HDef* h, uint32_t modtime, int& counter);
  bool check_macros(Macro& current, const PDef* record, Precomp& image, int& counter);
  bool check_macros(const PDef* record, Precomp& image, const PDef* other, Precomp& otherImage, int& counter);
  bool macroBodiesAreIdentical(Macro& current, const PDef* record, Precomp& image);
  static bool macroBodiesAreIdentical(const PDef* a, Precomp& ia, const PDef* b, Precomp& ib);

  void reject_precomp(Precomp& image, int& counter, const std::string& reason);
  void reject_precomp_continuation(int& counter, const std::string& line);
  bool precompWasBuiltRelativeToTheCWD(Precomp& image);

  // Images used so far in this run, the latest last.
  void notePrecompUsed(std::shared_ptr<Precomp> image) { used_.push_back(std::move(image)); }

  // Where an include of the header would find it now ("" when nowhere).
  std::string findHeader(Precomp& image, const HDef* h, bool relativeToCWD);

 private:
  const char* chosenPath(Precomp& image, const HDef* h, bool relativeToCWD);
  const Header* knownHeader(const std::string& path) const;
  std::string macroPlace(Macro& m);

  Cpp& engine_;
  std::ostream* diag_;
  bool debug_ = false, noWarnings_ = false, verbose_ = false;
  std::vector<std::string> reasons_;
  std::vector<std::shared_ptr<Precomp>> used_;
};

}  // namespace kestrun
