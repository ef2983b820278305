// Where Brimwork keeps a user's private working files: autosaved texts and
// untitled documents go in $XDG_STATE_HOME/Brimwork/autosave, else in
// ~/.local/state/Brimwork/autosave, made with mode 0700 and checked to be
// the user's own, never in a shared temporary directory.
#pragma once

#include <string>

// The directory, made when missing; "" (and the reason logged) when it
// cannot be made safe.
std::string BWAutosaveDirectory();
