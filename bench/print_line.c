/* The floor of a batch run: a statically linked C program that starts, writes one line
   to its standard output with one system call and ends (bench/batch_run.sh). */
#include <unistd.h>

int main(void) {
  static const char line[] = "micropinch floor\n";
  return write(1, line, sizeof line - 1) == (ssize_t)(sizeof line - 1) ? 0 : 1;
}
