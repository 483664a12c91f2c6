// SPDX-License-Identifier: MIT
// The manual page and the README describe the options --help prints.
#include <fstream>

#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "tests/scanproc/ScanprocRunner.h"

namespace {

// Compares the documentation with the running program. The option names are cut out of the text
// that --help prints, and each one is then searched for in the manual page and in the README. Both
// files are read from the source tree through the IMAGEPROCESSING_SOURCE_DIR macro, and a file
// that cannot be opened reads as an empty string.
std::string ReadSource(const std::string& relative) {
  std::ifstream in(std::string(IMAGEPROCESSING_SOURCE_DIR) + "/" + relative);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Every "--word" of the text.
std::set<std::string> Options(const std::string& text) {
  std::set<std::string> options;
  for (size_t at = text.find("--"); at != std::string::npos; at = text.find("--", at + 2)) {
    size_t end = at + 2;
    while (end < text.size() && (isalnum(static_cast<unsigned char>(text[end])) || text[end] == '-')) ++end;
    // A "--" with no letter, digit or dash after it is no option; "--strip-rows N" gives
    // "--strip-rows".
    if (end > at + 2) options.insert(text.substr(at, end - at));
  }
  return options;
}

TEST(Documentation, ManualAndReadmeCoverEveryOption) {
  const auto help = scanproctest::RunScanproc({"--help"});
  ASSERT_EQ(help.status, 0);
  const std::set<std::string> options = Options(help.out);
  ASSERT_GE(options.size(), 8u);
  std::string manual = ReadSource("docs/scanproc.1");
  ASSERT_FALSE(manual.empty());
  // roff writes a minus as \-.
  for (size_t at = manual.find("\\-"); at != std::string::npos; at = manual.find("\\-", at))
    manual.erase(at, 1);
  const std::string readme = ReadSource("README.md");
  for (const std::string& option : options) {
    EXPECT_NE(manual.find(option), std::string::npos) << option << " is missing from docs/scanproc.1";
    EXPECT_NE(readme.find(option), std::string::npos) << option << " is missing from README.md";
  }
}

}  // namespace
