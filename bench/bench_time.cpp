// SPDX-License-Identifier: GPL-3.0-or-later
// tonoscribe-bench-time: runs a command and prints its wall time and peak resident memory, for
// machines without /usr/bin/time -v.
//
//   tonoscribe-bench-time COMMAND [ARGS...]
//
// Prints "wall_seconds=<s> max_rss_kib=<k> exit=<code>" on standard error after the command.
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "Usage: tonoscribe-bench-time COMMAND [ARGS...]\n");
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child < 0) {
    std::perror("ERROR: fork");
    return 1;
  }
  if (child == 0) {
    execvp(argv[1], argv + 1);
    std::perror("ERROR: exec");
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) < 0) {
    std::perror("ERROR: wait4");
    return 1;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::fprintf(stderr, "wall_seconds=%.4f max_rss_kib=%ld exit=%d\n", seconds, usage.ru_maxrss,
               code);
  return code;
}
