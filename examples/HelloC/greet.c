/*
 * Formats the greeting into one static buffer, so the returned pointer stays valid but the next
 * call overwrites its text; long names are cut to fit.
 */
#include "greet.h"

#include <stdio.h>

const char *greeting(const char *who) {
    static char line[256];
    snprintf(line, sizeof line, "Hello, %s!", who);
    return line;
}
