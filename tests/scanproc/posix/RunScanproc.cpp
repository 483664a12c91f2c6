// SPDX-License-Identifier: MIT
// RunScanproc on POSIX systems: the program is forked and executed with its
// three standard streams on pipes, which one poll loop serves.
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/scanproc/ScanprocRunner.h"

namespace scanproctest {

Result RunScanproc(const std::vector<std::string>& arguments, const std::string& input) {
  int in[2], out[2], err[2];
  Result result;
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) return result;
  const pid_t child = fork();
  if (child == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    std::vector<char*> argv;
    std::string program = SCANPROC_PATH;
    argv.push_back(&program[0]);
    std::vector<std::string> copies(arguments);
    for (std::string& argument : copies) argv.push_back(&argument[0]);
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  signal(SIGPIPE, SIG_IGN);
  size_t written = 0;
  if (input.empty()) close(in[1]);
  bool inputOpen = !input.empty();
  bool outOpen = true, errOpen = true;
  while (outOpen || errOpen || inputOpen) {
    pollfd fds[3];
    int n = 0;
    if (outOpen) fds[n++] = {out[0], POLLIN, 0};
    if (errOpen) fds[n++] = {err[0], POLLIN, 0};
    if (inputOpen) fds[n++] = {in[1], POLLOUT, 0};
    if (poll(fds, static_cast<nfds_t>(n), -1) < 0) break;
    for (int i = 0; i < n; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == in[1]) {
        const ssize_t wrote = write(in[1], input.data() + written, input.size() - written);
        if (wrote > 0) written += static_cast<size_t>(wrote);
        if (wrote <= 0 || written == input.size()) {
          close(in[1]);
          inputOpen = false;
        }
        continue;
      }
      char buffer[65536];
      const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      std::string& target = fds[i].fd == out[0] ? result.out : result.err;
      if (got > 0) {
        target.append(buffer, static_cast<size_t>(got));
      } else if (fds[i].fd == out[0]) {
        outOpen = false;
      } else {
        errOpen = false;
      }
    }
  }
  close(out[0]);
  close(err[0]);
  int status = 0;
  waitpid(child, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

}  // namespace scanproctest
