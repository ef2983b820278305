// The class, category or protocol that encloses a place in a source, or
// its superclass, asked of the index server (FileEditor's
// getClassnameForPosition:doSuper: once the position is a line and column).
#pragma once

#include <string>

#include "plinthar/HVObject.h"

// source: the server's source of the file; line from 1, column from 1.
// "" when nothing encloses the place or the server cannot say.
std::string getClassnameForPosition(HVObject* source, int line, int column, bool doSuper);
