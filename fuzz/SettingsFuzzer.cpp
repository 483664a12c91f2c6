// SPDX-License-Identifier: MIT
// The diagnostic settings: any contents of "Debug.ini" read by a logger made
// the way the module logger is, then one logged line, one raw text and one
// wide line with any message. Whatever the settings, every output is whole:
// a decorated line ends in CR LF within 1024 bytes, raw text stays within
// its buffer, and the log file grows by exactly the text handed out.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/stat.h>

#include "Include/Services/Win/Logger.h"
#include "Include/Services/Win/ModuleLogger.h"
#include "Include/Services/Win/PlatformCore/PrintingPolicyCombo.h"
#include "Include/Services/Win/PreferencesStorage.h"
#include "fuzz/FuzzEnvironment.h"
#include "fuzz/FuzzInput.h"
#include "platform/PlatformTestHooks.h"

namespace {

std::string g_folder;  // the per-user folder's "Kestrune"
std::string g_output;  // what reached the debug output

void Collect(const char* text, void*) { g_output += text; }

std::string Read(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream contents;
  contents << file.rdbuf();
  return contents.str();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::string data = fuzz::ScratchFolder() + "/data";
  mkdir(data.c_str(), 0700);
  g_folder = data + "/Kestrune";
  mkdir(g_folder.c_str(), 0700);
  setenv("XDG_DATA_HOME", data.c_str(), 1);
  PlatformSetDebugOutputSink(Collect, nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzInput in(data, size);
  const size_t settingsLength = in.U16() % 2048u;
  std::string settings(settingsLength < in.Remaining() ? settingsLength : in.Remaining(), '\0');
  for (char& c : settings) c = static_cast<char>(in.U8());
  std::string message(in.Remaining() < 3000 ? in.Remaining() : 3000, '\0');
  for (char& c : message) c = static_cast<char>(in.U8());
  message = message.c_str();  // up to the first zero, as a C string

  std::ofstream(g_folder + "/Debug.ini", std::ios::binary | std::ios::trunc) << settings;
  std::ofstream(g_folder + "/Log.txt", std::ios::binary | std::ios::trunc);
  g_output.clear();
  Logger<PrintingPolicyCombo> logger("ImageProcessing", ModuleLoggerSettings);
  // The start-up notice names the settings file and ends the line.
  FUZZ_EXPECT(g_output.find("Module ImageProcessing") == 0);
  FUZZ_EXPECT(g_output.size() >= 2 && g_output.compare(g_output.size() - 2, 2, "\r\n") == 0);

  // The settings reader answers as the file says, never out of bounds.
  PreferencesStorage storage((g_folder + "\\Debug.ini").c_str());
  unsigned int value = 0x5EED;
  const std::string key = message.substr(0, 300);
  storage.GetInt(key.c_str(), key.c_str(), &value);
  storage.GetInt("Format", key.c_str(), &value);

  g_output.clear();
  logger.PrintLine("%s", message.c_str());
  const std::string line = g_output;
  if (!line.empty()) {
    FUZZ_EXPECT(line.size() < 1024);
    FUZZ_EXPECT(line.compare(line.size() - 2, 2, "\r\n") == 0);
  }
  g_output.clear();
  logger.PrintRaw("%s", message.c_str());
  FUZZ_EXPECT(g_output.size() < 1024);
  g_output.clear();
  const std::wstring wide(message.begin(), message.end());
  logger.PrintLineW(L"%ls", wide.c_str());
  FUZZ_EXPECT(g_output.size() < 1024);
  // The file received the same line as the console, when both are on.
  const std::string file = Read(g_folder + "/Log.txt");
  if (!line.empty() && !file.empty()) FUZZ_EXPECT(file.compare(0, line.size(), line) == 0);
  return 0;
}
