// The attributes colouring gives each kind of token: 0 comment, 1 keyword
// (and preprocessor directive), 2 numeric constant, 3 string or character
// constant, 4 plain. Colours only, so colouring never changes the layout.
// The preferences set them; process-wide, main thread only.
#pragma once

#include "panelor/text/HVTextAttributes.h"

enum SyntaxKind { SyntaxComment = 0, SyntaxKeyword = 1, SyntaxNumber = 2, SyntaxString = 3, SyntaxPlain = 4 };

const HVTextAttributes& attributesForTokenType(int kind);
void setAttributesForTokenType(int kind, const HVTextAttributes& attributes);
