// Process-wide editing settings read by the text views and the text storage:
// the tab width and the head indent of wrapped lines. Set by the central
// controller and the preferences at start-up, and by the Preferences panel.
// Main thread only.
#pragma once

extern int ZRTabWidth;             // tab width in characters (8 when unset or below 1)
extern bool globalWrapIndent;      // wrapped lines get a head indent
extern int globalWrapIndentWidth;  // that indent, in columns
