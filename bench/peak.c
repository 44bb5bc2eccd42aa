/* SPDX-License-Identifier: MIT */
/* Runs a program on an input file and prints its peak resident size in KiB.
 * The kernel counts the forking process's size into the child's peak, so
 * this starter is itself a small static program. */
#include <fcntl.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char **argv) {
  if (argc != 3) {
    fputs("usage: peak INPUT PROGRAM\n", stderr);
    return 2;
  }
  pid_t child = fork();
  if (child == 0) {
    int in = open(argv[1], O_RDONLY), out = open("/dev/null", O_WRONLY);
    if (in < 0 || out < 0) _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    execl(argv[2], argv[2], (char *)NULL);
    _exit(127);
  }
  int status;
  struct rusage usage;
  if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    fprintf(stderr, "peak: %s failed on %s\n", argv[2], argv[1]);
    return 1;
  }
  printf("%ld\n", usage.ru_maxrss);
  return 0;
}
