// SPDX-License-Identifier: MIT
#include "tests/scanproc/ScanprocRunner.h"

#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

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

std::string PnmBytes(const scanproc::Image& image) {
  const char magic = image.info.bpp == 1 ? '4' : image.info.bpp == 8 ? '5' : '6';
  std::string bytes = std::string("P") + magic + "\n" + std::to_string(image.info.width) + " " +
                      std::to_string(image.info.height) + "\n";
  if (image.info.bpp != 1) bytes += "255\n";
  bytes.append(reinterpret_cast<const char*>(image.pixels.data()), image.pixels.size());
  return bytes;
}

scanproc::Image BlankScan(uint32_t width, uint32_t height, uint32_t bpp, double dpi) {
  scanproc::Image image;
  scanproc::ImageInfo info;
  info.width = width;
  info.height = height;
  info.bpp = bpp;
  info.dpi = dpi;
  image.Allocate(info);
  return image;
}

scanproc::Image PatternImage(uint32_t width, uint32_t height, uint32_t bpp, double dpi) {
  scanproc::Image image = BlankScan(width, height, bpp, dpi);
  const scanproc::ImageInfo& info = image.info;
  for (size_t i = 0; i < image.pixels.size(); ++i) {
    image.pixels[i] = static_cast<uint8_t>((i * 37 + (i / 7) * 11) & 0xFF);
  }
  if (bpp == 1 && width % 8 != 0) {
    // Padding bits of each row are zero in a well-formed file.
    const uint8_t keep = static_cast<uint8_t>(0xFF << (8 - width % 8));
    for (uint32_t y = 0; y < height; ++y) image.Row(y)[info.RowBytes() - 1] &= keep;
  }
  return image;
}

}  // namespace scanproctest
