// SPDX-License-Identifier: MIT
// RunScanproc on Windows: the program is started with CreateProcess and its
// three standard streams on pipes; a thread feeds standard input and another
// drains standard error while standard output is read, so that no pipe fills
// up and stalls the program.
#include <windows.h>

#include <algorithm>
#include <thread>

#include "tests/scanproc/ScanprocRunner.h"

namespace scanproctest {
namespace {

// One argument as the C run-time library of the child splits its command
// line: quoted when it holds blanks or quotes, with the backslashes before a
// quote (and before the closing quote) doubled.
std::string Quoted(const std::string& argument) {
  if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos) return argument;
  std::string quoted = "\"";
  size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(2 * backslashes, '\\');
  return quoted + "\"";
}

void Drain(HANDLE pipe, std::string* target) {
  char buffer[65536];
  DWORD got = 0;
  while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) target->append(buffer, got);
}

void Feed(HANDLE pipe, const std::string& input) {
  size_t written = 0;
  while (written < input.size()) {
    DWORD wrote = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(input.size() - written, 1u << 20));
    if (!WriteFile(pipe, input.data() + written, chunk, &wrote, nullptr) || wrote == 0) break;
    written += wrote;
  }
  CloseHandle(pipe);
}

// A pipe whose `child` end the program inherits and whose other end stays here.
bool MakePipe(HANDLE* read, HANDLE* write, bool childReads) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  if (!CreatePipe(read, write, &inherit, 0)) return false;
  return SetHandleInformation(childReads ? *write : *read, HANDLE_FLAG_INHERIT, 0) != 0;
}

}  // namespace

Result RunScanproc(const std::vector<std::string>& arguments, const std::string& input) {
  Result result;
  HANDLE inRead, inWrite, outRead, outWrite, errRead, errWrite;
  if (!MakePipe(&inRead, &inWrite, true) || !MakePipe(&outRead, &outWrite, false) ||
      !MakePipe(&errRead, &errWrite, false)) {
    return result;
  }
  std::string commandLine = Quoted(SCANPROC_PATH);
  for (const std::string& argument : arguments) commandLine += " " + Quoted(argument);
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = inRead;
  startup.hStdOutput = outWrite;
  startup.hStdError = errWrite;
  PROCESS_INFORMATION process = {};
  const bool started = CreateProcessA(SCANPROC_PATH, &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr,
                                      nullptr, &startup, &process) != 0;
  // Only the child holds its ends now, so that each pipe ends with it.
  CloseHandle(inRead);
  CloseHandle(outWrite);
  CloseHandle(errWrite);
  if (!started) {
    for (HANDLE handle : {inWrite, outRead, errRead}) CloseHandle(handle);
    return result;
  }
  std::thread feeder(Feed, inWrite, std::cref(input));
  std::thread errors(Drain, errRead, &result.err);
  Drain(outRead, &result.out);
  errors.join();
  feeder.join();
  CloseHandle(outRead);
  CloseHandle(errRead);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 0;
  if (GetExitCodeProcess(process.hProcess, &status)) result.status = static_cast<int>(status);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  return result;
}

}  // namespace scanproctest
