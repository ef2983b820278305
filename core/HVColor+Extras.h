// The two shared colours of result lists: error lines and other lines.
#pragma once

#include "dps/HVColor.h"

const HVColor& errorColor();
const HVColor& nonErrorColor();
