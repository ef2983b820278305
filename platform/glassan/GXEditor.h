// GXEditor: what the running design application offers its inspectors:
// the active document. The application (in the suite, the tests' host)
// sets it; inspectors only read it. Main thread only.
#pragma once

#include "glassan/GXDocument.h"

class GXEditor {
 public:
  static GXEditor& shared();
  GXDocument* activeDocument() const { return active_.get(); }
  void setActiveDocument(HVRef<GXDocument> document) { active_ = std::move(document); }

 private:
  HVRef<GXDocument> active_;
};

// The assertion of an inspector method: raises
// HVInternalInconsistencyException ("Invalid parameter not satisfying: ...")
// after logging the method, the object, the file and the line. Nothing the
// method would have done happens.
[[noreturn]] void GXAssertionFailed(const char* method, const HVObject* object, const char* file, int line,
                                    const char* condition);
inline constexpr const char* HVInternalInconsistencyException = "HVInternalInconsistencyException";
