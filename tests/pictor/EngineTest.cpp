// The engine's construction: the LED driver found beside the acquisition
// library, at any path length, with its own imports found beside it, and
// the host's error mode left as it was. Each layout runs in a host process
// that does not link acqcore, so acqcore comes from the layout's folder.
#include <gtest/gtest.h>

#include <string>

#include "PluginLayout.h"
#include "RuntimeDlls.h"

TEST(Engine, LoadsTheLedDriverBesideTheAcquisitionLibraryAndKeepsTheErrorMode) {
  struct Case {
    const wchar_t* name;
    bool deep;  // a folder past 260 characters, with non-ASCII names
    bool led;   // an LED driver there, whose import sits only beside it
    int exit;   // the host's: 0 loaded, 1 not loaded
  } cases[] = {
      {L"led", false, true, 0},
      {L"led-deep", true, true, 0},
      {L"no-led", false, false, 1},
  };
  for (const Case& c : cases) {
    PluginLayout layout(c.name, c.deep);
    layout.addProgram(L"pictor_led_probe.dll");
    if (c.led) layout.addFakePlugin(L"BlackrockLEDDriver_", {}, true);
    PluginLayout host(std::wstring(c.name) + L"-host");
    host.addProgram(L"pictor_led_host.exe");
    const std::wstring probe = layout.folder() + L"\\pictor_led_probe.dll";
    EXPECT_EQ(host.run(L"pictor_led_host.exe", L"\"" + probe + L"\""), c.exit)
        << std::string(c.name, c.name + wcslen(c.name));
  }
}

// A library under the driver's name that lacks the driver's entry loads,
// but gives no LED object: the script is told to install the driver.
TEST(Engine, AnLedDriverWithoutItsEntryGivesNoLedObject) {
  PluginLayout layout(L"led-without-entry");
  layout.addProgram(L"pictor_led_probe.dll");
  layout.addFileAs(runtime_dlls::kThreads, L"BlackrockLEDDriver_");
  PluginLayout host(L"led-without-entry-host");
  host.addProgram(L"pictor_led_host.exe");
  const std::wstring probe = layout.folder() + L"\\pictor_led_probe.dll";
  EXPECT_EQ(host.run(L"pictor_led_host.exe", L"\"" + probe + L"\" create"), 5);
}
