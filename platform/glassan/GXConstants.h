// Names the interface-design framework shares with its plug-ins: pasteboard
// types of palette associations, the project's file key of context-help
// files, and the file name that marks a help connector as a tool tip.
#pragma once

inline constexpr const char* GXViewPboardType = "GXViewPboardType";
inline constexpr const char* GXFormatterPboardType = "GXFormatterPboardType";
inline constexpr const char* GXProjectContextHelpFilesFileKey = "CONTEXT_HELP_FILES";
inline constexpr const char* HVToolTipHelpKey = "HVToolTipHelpKey";
