// The engine's construction: the LED driver found beside the acquisition
// library, with the host's error mode left as it was.
#include <gtest/gtest.h>

#include <string>

#include "ScreenFixture.h"
#include "TempFolder.h"

#ifdef _WIN64
#define WORD_SUFFIX "x64"
#else
#define WORD_SUFFIX "x86"
#endif

TEST(Engine, LoadsTheLedDriverBesideTheAcquisitionLibraryAndKeepsTheErrorMode) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  TempFolder folder;
  const std::string acqcore = folder.path("acqcore_" WORD_SUFFIX ".dll");
  const std::string led = folder.path("BlackrockLEDDriver_" WORD_SUFFIX ".dll");
  ASSERT_TRUE(CopyFileA("pictor_empty_module.dll", acqcore.c_str(), FALSE));
  HMODULE module = LoadLibraryA(acqcore.c_str());
  ASSERT_NE(module, nullptr);
  const UINT hostMode = SEM_NOGPFAULTERRORBOX;
  SetErrorMode(hostMode);
  {
    pictor engine;  // no LED driver in the folder
    EXPECT_EQ(engine.ledlibrary(), nullptr);
    EXPECT_EQ(GetErrorMode(), hostMode);
  }
  ASSERT_TRUE(CopyFileA("pictor_empty_module.dll", led.c_str(), FALSE));
  {
    pictor engine;
    EXPECT_NE(engine.ledlibrary(), nullptr);
    EXPECT_EQ(GetErrorMode(), hostMode);
  }
  FreeLibrary(module);
  // The engine let go of the LED driver, so the folder can be emptied.
  EXPECT_TRUE(DeleteFileA(led.c_str()));
  DeleteFileA(acqcore.c_str());
  SetErrorMode(0);
  CoUninitialize();
}
