/*
 * Holds the start values in force until other code sets them.
 */
#include "core/BWGlobals.h"

int ZRTabWidth = 8;
bool globalWrapIndent = false;
int globalWrapIndentWidth = 0;
