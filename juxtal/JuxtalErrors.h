// JuxtalErrors: the exceptions the comparison engine raises: internal
// inconsistencies of diff output, and the cancellation of a directory walk.
#pragma once

#include <string>

#include "plinthar/HVException.h"

namespace juxtal {

inline constexpr const char* kInternalInconsistencyException = "HVInternalInconsistencyException";
inline constexpr const char* kCancelInitialization = "CancelInitialization";

inline HVException internalInconsistency(const std::string& what) {
  return HVException(kInternalInconsistencyException, what);
}

}  // namespace juxtal
