/* Fixture for launch tests: shows what it was started with, asks for a line
   and prints it back. stdout is not flushed by hand: on a terminal it is line
   buffered, so the prompt shows only when the program runs on one. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char** argv) {
  char buf[256];
  const char* v = getenv("ECHO_BACK_VALUE");
  printf("args=%d first=%s\n", argc - 1, argc > 1 ? argv[1] : "");
  printf("value=%s tty=%d\n", v ? v : "", isatty(0) && isatty(1));
  if (getcwd(buf, sizeof buf)) printf("cwd=%s\n", buf);
  printf("name?\n");
  if (!fgets(buf, sizeof buf, stdin)) return 2;
  buf[strcspn(buf, "\r\n")] = 0;
  printf("hello %s\n", buf);
  return 0;
}
