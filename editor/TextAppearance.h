// Brings open text views along with a change of the text settings: colours,
// the plain font, the token colours of syntax colouring. The preferences
// decide what changed; this knows what a view and its storage need.
#pragma once

#include <functional>
#include <vector>

#include "core/Preferences.h"

class HVTextView;

// The colouring table takes the token colours of the preferences (colours
// only: colouring never changes the layout).
void updateSyntaxColors(Preferences& prefs);

// Applies a change to every view that does not hold rich text; a shared
// storage is re-coloured once, inside one edit so that it lays out once.
void applyTextAppearance(Preferences& prefs, BWAppearanceChange change, const std::vector<HVTextView*>& views);

// Makes the preferences push every change to the views the function lists,
// and gives them the indentation example's view and its indenting.
void installTextAppearance(Preferences& prefs, std::function<std::vector<HVTextView*>()> views);
