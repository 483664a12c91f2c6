// SPDX-License-Identifier: MIT
// main() of a harness outside a fuzzing build: runs the harness once over
// every file named, or in the folders named, as libFuzzer would replay them,
// so that the corpus and every fixed finding run in the normal test suite.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include <dirent.h>

#include <fstream>
#include <iterator>
#include <string>

#include <sys/stat.h>

#include <vector>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

void Collect(const std::string& path, std::vector<std::string>* files) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return;
  if (!S_ISDIR(info.st_mode)) {
    files->push_back(path);
    return;
  }
  DIR* folder = opendir(path.c_str());
  if (folder == nullptr) return;
  while (const dirent* entry = readdir(folder)) {
    if (entry->d_name[0] != '.') Collect(path + "/" + entry->d_name, files);
  }
  closedir(folder);
}

}  // namespace

int main(int argc, char** argv) {
  LLVMFuzzerInitialize(&argc, &argv);
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) Collect(argv[i], &files);
  if (files.empty()) {
    fprintf(stderr, "%s: no inputs in the paths given\n", argv[0]);
    return 2;
  }
  for (const std::string& file : files) {
    std::ifstream stream(file, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(stream)),
                                     std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
  }
  printf("%zu inputs replayed\n", files.size());
  return 0;
}
