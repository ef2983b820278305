/* greeting(): the line HelloC prints. */
#ifndef GREET_H
#define GREET_H
const char *greeting(const char *who);
#endif
