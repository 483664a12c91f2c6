// SPDX-License-Identifier: MIT
// main() of every test executable: a temporary home whose settings switch the
// module logger on (debug console, no decorations), the debug output captured,
// a listener that fails a test which leaves log lines nobody expected, and the
// kernels' processor level capped where IMAGEPROCESSING_TEST_PROCESSOR_LEVEL
// names one ("plain", "avx2"), as on a processor that has no more.
#include <cstdlib>

#include <gtest/gtest.h>

#include <mutex>
#include <string>

#include "Include/Services/Win/ModuleLogger.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestHost.h"

namespace testsupport {
namespace {

std::mutex g_captureMutex;
std::string g_captured;
bool g_printerWriting = false;

void KeepDebugOutput(const char* text, void*) {
  std::lock_guard<std::mutex> lock(g_captureMutex);
  if (!g_printerWriting) g_captured += text;
}

// GoogleTest's printer also sends each assertion's report to the debug output
// on Windows; the two listeners around it keep those reports out of the
// library's log.
class PrinterWriting : public testing::EmptyTestEventListener {
 public:
  explicit PrinterWriting(bool writing) : writing_(writing) {}

 private:
  void OnTestPartResult(const testing::TestPartResult&) override {
    std::lock_guard<std::mutex> lock(g_captureMutex);
    g_printerWriting = writing_;
  }
  bool writing_;
};

class UnexpectedLogListener : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo&) override { TakeDebugOutput(); }
  void OnTestEnd(const testing::TestInfo&) override {
    const std::string left = TakeDebugOutput();
    if (!left.empty()) ADD_FAILURE() << "log output that the test did not expect:\n" << left;
  }
};

}  // namespace

std::string TakeDebugOutput() {
  std::lock_guard<std::mutex> lock(g_captureMutex);
  std::string taken;
  taken.swap(g_captured);
  return taken;
}

std::vector<std::string> TakeLogLines() {
  const std::string output = TakeDebugOutput();
  std::vector<std::string> lines;
  size_t begin = 0;
  while (begin < output.size()) {
    const size_t end = output.find("\r\n", begin);
    if (end == std::string::npos) {
      lines.push_back(output.substr(begin));
      break;
    }
    lines.push_back(output.substr(begin, end - begin));
    begin = end + 2;
  }
  return lines;
}

}  // namespace testsupport

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  const char* level = getenv("IMAGEPROCESSING_TEST_PROCESSOR_LEVEL");
  if (level != nullptr) testsupport::CapProcessorLevel(level);
  testsupport::TempFolder home;
  testsupport::PrepareLoggerSettings(home);
  testsupport::CaptureDebugOutput(testsupport::KeepDebugOutput, nullptr);
  ModuleLogger();  // reads the settings now; its start-up notice is not a test's
  testsupport::TakeDebugOutput();
  testing::TestEventListeners& listeners = testing::UnitTest::GetInstance()->listeners();
  testing::TestEventListener* printer = listeners.Release(listeners.default_result_printer());
  listeners.Append(new testsupport::PrinterWriting(true));
  if (printer != nullptr) listeners.Append(printer);
  listeners.Append(new testsupport::PrinterWriting(false));
  listeners.Append(new testsupport::UnexpectedLogListener);
  const int result = RUN_ALL_TESTS();
  // What the process writes while it ends no longer reaches the capture,
  // whose buffers end with it.
  testsupport::CaptureDebugOutput(nullptr, nullptr);
  return result;
}
