// SPDX-License-Identifier: MIT
// The run-time bindings: their debug-output messages, the shared colour
// system with its counter, the GDI and Little CMS tables, and the path of
// files beside the library.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Include/ProductFolderHelpers/SoftwareComponentPath.h"
#include "colour_management/GraphicsDeviceInterface.h"
#include "colour_management/LCMSystem.h"
#include "colour_management/MSCMSystem.h"
#include "colour_management/RuntimeLibrary.h"
#include "frame/ModuleEntry.h"
#include "platform/PlatformTestHooks.h"
#include "tests/colour_management/ProfileFixtures.h"
#include "tests/support/AssertionReports.h"
#include "tests/support/LogCapture.h"

namespace {

using testsupport::ScopedColourModules;
using testsupport::TakeDebugOutput;
using testsupport::TakeLogLines;
typedef std::vector<std::string> Lines;

TEST(RuntimeLibrary, ReportsMissingFilesAndFunctionsOnTheDebugOutput) {
  RuntimeLibrary library;
  EXPECT_FALSE(library.Load("nowhere.dll"));
  EXPECT_EQ(TakeDebugOutput(), "Library nowhere.dll not found!\n");
  EXPECT_FALSE(library.Load(nullptr));
  EXPECT_EQ(TakeDebugOutput(), "Library  not found!\n");

  ASSERT_TRUE(library.Load("mscms.dll"));
  EXPECT_TRUE(library.IsLoaded());
  PFN_DeleteColorTransform present = nullptr;
  EXPECT_TRUE(library.Resolve("DeleteColorTransform", &present));
  EXPECT_NE(present, nullptr);
  // Any address but null; through the generic function type, which converts
  // to every other without a warning.
  FARPROC missing = reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&TakeDebugOutput));
  EXPECT_FALSE(library.Resolve("NoSuchFunction", &missing));
  EXPECT_EQ(missing, nullptr);  // stored even when null
  EXPECT_EQ(TakeDebugOutput(), "Function NoSuchFunction not resolved due to <127>!\n");

  EXPECT_TRUE(library.Load("GDI32.dll"));
  EXPECT_EQ(TakeDebugOutput(), "Attempt to load already loaded library\n");
  library.Free();
  EXPECT_FALSE(library.IsLoaded());
  library.Free();  // nothing held: nothing to say
}

TEST(CMSCMSystem, SharedInstanceCountsAcquiresAndLivesUntilTheLastRelease) {
  ASSERT_EQ(CMSCMSystem::instance(), nullptr);
  CMSCMSystem::create();
  CMSCMSystem* first = CMSCMSystem::instance();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->isLoaded());
  CMSCMSystem::create();
  EXPECT_EQ(CMSCMSystem::instance(), first);
  CMSCMSystem::release();
  EXPECT_EQ(CMSCMSystem::instance(), first);
  CMSCMSystem::release();
  EXPECT_EQ(CMSCMSystem::instance(), nullptr);
  EXPECT_EQ(TakeLogLines(),
            (Lines{"CMSCMSystem::create: create instance #1!", "CMSCMSystem::create: create instance #2!",
                   "CMSCMSystem::release: instance #2!", "CMSCMSystem::release: instance #1!"}));
}

TEST(CMSCMSystem, WithoutTheModuleEveryAcquireEndsWithoutInstance) {
  TESTSUPPORT_REQUIRE_STAND_IN("swaps the colour modules for a test variant");
  ScopedColourModules modules("empty");
  for (int attempt = 0; attempt < 2; ++attempt) {
    CMSCMSystem::create();
    EXPECT_EQ(CMSCMSystem::instance(), nullptr);
    EXPECT_EQ(TakeLogLines(),
              (Lines{"Library mscms.dll not found!\nCMSCMSystem: library not loaded!",
                     "CMSCMSystem::create: create instance #1!", "CMSCMSystem::release: instance #1!"}));
  }
}

TEST(CMSCMSystem, AMissingFunctionLeavesTheTableUnloaded) {
  TESTSUPPORT_REQUIRE_STAND_IN("swaps the colour modules for a test variant");
  ScopedColourModules modules("mscms-missing-function");
  CMSCMSystem system;
  EXPECT_FALSE(system.isLoaded());
  EXPECT_NE(system.pfnTranslateBitmapBits, nullptr);
  EXPECT_EQ(system.pfnDeleteColorTransform, nullptr);
  EXPECT_EQ(TakeDebugOutput(), "Function DeleteColorTransform not resolved due to <127>!\n");
  CMSCMSystem::create();
  EXPECT_EQ(CMSCMSystem::instance(), nullptr);
  EXPECT_EQ(TakeLogLines(),
            (Lines{"Function DeleteColorTransform not resolved due to <127>!\nCMSCMSystem::create: "
                   "create instance #1!",
                   "CMSCMSystem::release: instance #1!"}));
}

TEST(CGraphicsDeviceInterface, NeedsBothProfileQueries) {
  {
    CGraphicsDeviceInterface gdi;
    EXPECT_TRUE(gdi.isLoaded());
  }
  TESTSUPPORT_REQUIRE_STAND_IN("swaps the colour modules for a test variant");
  {
    ScopedColourModules modules("gdi-missing-function");
    CGraphicsDeviceInterface gdi;
    EXPECT_FALSE(gdi.isLoaded());
    EXPECT_NE(gdi.pfnGetICMProfileA, nullptr);
    EXPECT_EQ(TakeDebugOutput(), "Function GetICMProfileW not resolved due to <127>!\n");
  }
  {
    ScopedColourModules modules("gdi-missing");
    CGraphicsDeviceInterface gdi;
    EXPECT_FALSE(gdi.isLoaded());
    EXPECT_EQ(TakeLogLines(),
              (Lines{"Library GDI32.dll not found!\nCGraphicsDeviceInterface: library not loaded!"}));
  }
}

TEST(SoftwareComponentPath, ReplacesTheModulesFileName) {
  TESTSUPPORT_REQUIRE_STAND_IN("sets the file name of the library's own module");
  struct Case {
    const char* module;
    const char* file;
    const char* expected;
  };
  const Case cases[] = {
      {"C:\\A\\B\\lib.dll", "lcms.dll", "C:\\A\\B\\lcms.dll"},
      {"C:\\A\\B\\lib.dll", "", "C:\\A\\B\\"},
      {"/opt/scanner/lib/libImageProcessing.so", "lcms.dll", "/opt/scanner/lib/lcms.dll"},
      {"/opt/scanner/lib/libImageProcessing.so", "", "/opt/scanner/lib/"},
  };
  for (const Case& c : cases) {
    PlatformSetOwnModulePath(c.module);
    const char* path = SoftwareComponentPath(ComponentInstance(), c.file);
    ASSERT_NE(path, nullptr) << c.module;
    EXPECT_STREQ(path, c.expected) << c.module;
  }
  PlatformSetOwnModulePath(nullptr);
}

TEST(SoftwareComponentPath, RefusesNamesThatDoNotFitItsBuffer) {
  TESTSUPPORT_REQUIRE_STAND_IN("sets the file name of the library's own module");
  testsupport::ReportCollector collector;
  const std::string longFolder = "/" + std::string(2100, 'a') + "/lib.so";
  PlatformSetOwnModulePath(longFolder.c_str());
  EXPECT_EQ(SoftwareComponentPath(ComponentInstance(), "lcms.dll"), nullptr);
  PlatformSetOwnModulePath("/short/lib.so");
  const std::string longName(2100, 'n');
  EXPECT_EQ(SoftwareComponentPath(ComponentInstance(), longName.c_str()), nullptr);
  PlatformSetOwnModulePath(nullptr);
  const std::vector<std::string>& taken = collector.reports;
  ASSERT_EQ(taken.size(), 2u);
  EXPECT_NE(taken[0].find("Expression  ::GetModuleFileNameA( this_component_handle, component_name, "
                          "PATH_STRING_LENGTH_LIMIT )  failed!"),
            std::string::npos)
      << taken[0];
}

TEST(CLCMSystem, LoadsLcmsFromTheLibrarysOwnFolder) {
#ifndef _WIN32
  // On Windows the test program, which holds the library, lies there already.
  const std::string bin = PlatformModuleFolder();
  PlatformSetOwnModulePath((bin + "/libImageProcessing.so").c_str());
#endif
  {
    CLCMSystem lcms;
    EXPECT_TRUE(lcms.isLoaded());
  }
  TESTSUPPORT_REQUIRE_STAND_IN("sets the file name of the library's own module");
  const std::string variants = testsupport::TestModuleFolder("");
  PlatformSetOwnModulePath((variants + "lcms-missing-function/libImageProcessing.so").c_str());
  {
    CLCMSystem lcms;
    EXPECT_FALSE(lcms.isLoaded());
    EXPECT_NE(lcms.pfnDoTransform, nullptr);
    EXPECT_EQ(TakeDebugOutput(), "Function cmsErrorAction not resolved due to <127>!\n");
  }
  PlatformSetOwnModulePath((variants + "empty/libImageProcessing.so").c_str());
  {
    CLCMSystem lcms;
    EXPECT_FALSE(lcms.isLoaded());
    const std::string path = variants + "empty/lcms.dll";
    EXPECT_EQ(
        TakeDebugOutput(),
        "Library " + path + " not found!\nCLCMSystem::CLCMSystem: library not loaded <" + path + ">!\n\r\n");
  }
  PlatformSetOwnModulePath(nullptr);
}

}  // namespace
