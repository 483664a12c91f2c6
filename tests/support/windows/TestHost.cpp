// SPDX-License-Identifier: MIT
// The test host on Windows. The per-user folder is the system's own (under
// Wine, one inside the build's prefix), so the logger's settings go there;
// every test process writes the same bytes and replaces the file in one move,
// so that a process starting meanwhile never reads half a file. The debug
// output is taken where OutputDebugStringA raises it: a vectored handler sees
// the debug-print exception before any debugger or the system's fallback and
// lets the call return.
#include "tests/support/TestHost.h"

#include <atomic>
#include <string>

#include "platform/Platform.h"
#include "tests/support/TempFolder.h"

namespace testsupport {
namespace {

std::atomic<DebugOutputSink> g_sink{nullptr};
void* g_sinkContext = nullptr;

LONG CALLBACK TakeDebugPrint(EXCEPTION_POINTERS* exception) {
  const EXCEPTION_RECORD* record = exception->ExceptionRecord;
  const DebugOutputSink sink = g_sink.load();
  if (record->ExceptionCode != DBG_PRINTEXCEPTION_C || record->NumberParameters < 2 || sink == nullptr) {
    return EXCEPTION_CONTINUE_SEARCH;
  }
  // Parameters: the length with its terminator, then the text.
  sink(reinterpret_cast<const char*>(record->ExceptionInformation[1]), g_sinkContext);
  return EXCEPTION_CONTINUE_EXECUTION;
}

}  // namespace

void PrepareLoggerSettings(const TempFolder&) {
  char folder[MAX_PATH];
  if (FAILED(SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, folder))) return;
  const std::string settings = std::string(folder) + "\\Kestrune";
  CreateDirectoryA(settings.c_str(), nullptr);
  const std::string part = settings + "\\Debug.ini." + std::to_string(GetCurrentProcessId());
  HANDLE file =
      CreateFileA(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  static const char kSettings[] = "[Modules]\r\nImageProcessing=1\r\n";
  DWORD written = 0;
  WriteFile(file, kSettings, sizeof kSettings - 1, &written, nullptr);
  CloseHandle(file);
  MoveFileExA(part.c_str(), (settings + "\\Debug.ini").c_str(), MOVEFILE_REPLACE_EXISTING);
}

void CaptureDebugOutput(DebugOutputSink sink, void* context) {
  g_sinkContext = context;
  g_sink.store(sink);
  static PVOID handler = AddVectoredExceptionHandler(1, TakeDebugPrint);
  (void)handler;
}

bool RunsUnderWine() { return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr; }

std::string SystemText(unsigned long code, const char* windowsText) {
  if (!RunsUnderWine()) return windowsText;
  char text[1024];
  const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                      code, 0, text, sizeof text, nullptr);
  return std::string(text, length);
}

// The Windows build has the plain kernels only.
void CapProcessorLevel(const std::string&) {}

}  // namespace testsupport
