// Names of the exceptions that source-control adaptors raise to the
// controller, which reports them, and the keys of an operation's options.
#pragma once

inline constexpr const char* SCMCommandErrorException = "SCMCommandErrorException";
inline constexpr const char* SCMInvalidOperationException = "SCMInvalidOperationException";

inline constexpr const char* SCMOptionComment = "SCMOptionComment";
inline constexpr const char* SCMOptionTag = "SCMOptionTag";
