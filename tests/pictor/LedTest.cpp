// The LED module with the stand-in LED driver beside a copy of acqcore: the
// engine makes LED objects through the driver's entry, each call of the LED
// contract reaches the simulated device, and the engine lets go of its
// objects before it frees the driver. Each layout runs the "LedInChild"
// tests in a process of its own, and the parent reads the driver's log.
#include <gtest/gtest.h>
#include <objbase.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ChildRun.h"
#include "LedObject.h"
#include "PluginLayout.h"
#include "pictor.h"
#include "pictor_error.h"

namespace {

// The log sits in the layout's folder, where the parent reads it after the child ends.
std::wstring LogPath(const PluginLayout& layout) { return layout.folder() + L"\\led.log"; }

// The sidecar is a UTF-16 little-endian file, opened by its byte order mark, with a [led] section
// and one key=value per line.
void WriteSidecar(const PluginLayout& layout, const std::vector<std::wstring>& lines) {
  std::wstring text = L"[led]\r\n";
  for (const std::wstring& line : lines) text += line + L"\r\n";
  const std::wstring library = layout.pluginPath(L"BlackrockLEDDriver_");
  // Next to the library with .ini in place of its extension; a path without a dot keeps the whole
  // path and adds .ini.
  std::ofstream out(std::filesystem::path(library.substr(0, library.rfind(L'.')) + L".ini"), std::ios::binary);
  out.write("\xFF\xFE", 2);
  // Writes the wchar_t units as they are, which on Windows are the two-byte UTF-16 units the mark
  // announces.
  out.write(reinterpret_cast<const char*>(text.data()), std::streamsize(text.size() * sizeof(wchar_t)));
}

// A missing log gives an empty list rather than an error.
std::vector<std::string> ReadLog(const PluginLayout& layout) {
  std::ifstream in(std::filesystem::path(LogPath(layout)));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A layout with the stand-in LED driver and its sidecar.
struct LedLayout {
  // The driver is copied in under the platform's name, and its sidecar lists two arrays, makes B
  // fail to open, gives four temperatures and names the log.
  explicit LedLayout(const wchar_t* name) : layout(name) {
    layout.addFileAs(L"led\\BlackrockLEDDriver_" + PluginLayout::PlatformWord() + L".dll", L"BlackrockLEDDriver_");
    WriteSidecar(layout, {L"devices=LED Array A|LED Array B", L"openfailure=LED Array B",
                          L"temperatures=258,772,4660,65280", L"log=" + LogPath(layout)});
  }
  PluginLayout layout;
};

// One engine for the whole suite (making one is slow under emulation); each
// test deletes its LED object but the last, which the engine's end takes.
class InChild : public ::testing::Test {
protected:
  // Only the child makes the engine; in the parent the engine stays null and TearDownTestSuite has
  // nothing to free.
  static void SetUpTestSuite() {
    if (!PluginLayout::InChild()) return;
    // COM is started before the engine and ended only after the engine is deleted.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    engine = new pictor();
  }
  static void TearDownTestSuite() {
    if (!engine) return;
    // Deleting the engine destroys the LED object the last test left, before the driver is
    // unloaded, as the log's last two lines show.
    delete engine;
    engine = nullptr;
    CoUninitialize();
  }
  void SetUp() override {
    if (!PluginLayout::InChild()) GTEST_SKIP() << "runs in its layout's child only";
  }
  LedObject* CreateLed() {
    // The id is kept in the fixture so the test can delete the object; dynamic_cast gives null for
    // any sound that is not an LedObject.
    id = engine->CreateLED();
    return dynamic_cast<LedObject*>(engine->FindSound(id));
  }
  static pictor* engine;
  uint64_t id = 0;
};
pictor* InChild::engine = nullptr;

using LedInChild = InChild;

}  // namespace

TEST_F(LedInChild, TheEngineRegistersACollectiveKindTwoObject) {
  id = engine->CreateLED();
  // The suite's first object gets id 1; the log calls it led1.
  EXPECT_EQ(id, 1u);
  Sound* led = engine->FindSound(id);
  ASSERT_NE(led, nullptr);
  EXPECT_EQ(led->kind(), kLedSound);
  EXPECT_TRUE(led->iscollective());
  ASSERT_NE(dynamic_cast<LedObject*>(led), nullptr);
  std::vector<uint64_t> ids;
  std::vector<std::string> names;
  std::vector<bool> active;
  // Fills three parallel lists; the LED object is the only one listed.
  engine->ListObjects(ids, names, active);
  EXPECT_EQ(names, std::vector<std::string>{"LED"});
  engine->DeleteSound(id);
}

TEST_F(LedInChild, EachOperationReachesTheDevice) {
  LedObject* led = CreateLed();
  ASSERT_NE(led, nullptr);
  std::vector<LedDeviceRecord> devices;
  led->enumerate(devices);
  // One record for each name in the sidecar's devices line, in that order.
  ASSERT_EQ(devices.size(), 2u);
  EXPECT_EQ(devices[0].name, "LED Array A");
  EXPECT_EQ(devices[1].name, "LED Array B");
  // The name sits after the first 8 bytes of each record, as the gateway reads it.
  EXPECT_EQ(reinterpret_cast<const char*>(&devices[1].name) - reinterpret_cast<const char*>(&devices[1]), 8);
  EXPECT_FALSE(led->good());
  // Both a device the sidecar makes fail and an unknown name throw, and neither opens the object.
  EXPECT_THROW(led->open(CStringEx("LED Array B")), std::exception);
  EXPECT_THROW(led->open(CStringEx("No Such Array")), std::exception);
  EXPECT_FALSE(led->good());
  led->open(CStringEx("LED Array A"));
  EXPECT_TRUE(led->good());
  led->fill(0, 50);
  led->setsample(49, 63, 65535);
  led->setintensity(0, 32768);
  led->load();
  led->setperiod(20);
  uint16_t t[4] = {};
  // The four sidecar temperatures come back byte-swapped: 772 = 0x0304 reads 0x0403, 4660 = 0x1234
  // reads 0x3412, 65280 = 0xFF00 reads 0x00FF.
  led->temperature(t);
  EXPECT_EQ(t[0], 0x0201) << "258 in network byte order";
  EXPECT_EQ(t[1], 0x0403);
  EXPECT_EQ(t[2], 0x3412);
  EXPECT_EQ(t[3], 0x00FF);
  struct Duration {
    int ms;
    bool playable;
    int samples;
    uint16_t period;
  } durations[] = {{10, true, 10, 1}, {50, true, 50, 1}, {1000, true, 50, 20}, {1001, false, 0, 0}, {0, false, 0, 0}};
  for (const Duration& d : durations) {
    int samples = 0;
    uint16_t period = 0;
    EXPECT_EQ(led->checkduration(d.ms, &samples, &period), d.playable) << d.ms;
    // For a refused duration the outputs are not checked.
    if (!d.playable) continue;
    EXPECT_EQ(samples, d.samples) << d.ms;
    EXPECT_EQ(period, d.period) << d.ms;
  }
  led->clear();
  led->max_intensity = 0.5;
  // A fresh lookup sees the field set through the earlier pointer: both are the same object.
  EXPECT_EQ(dynamic_cast<LedObject*>(engine->FindSound(id))->max_intensity, 0.5);
  engine->DeleteSound(id);
}

TEST_F(LedInChild, ChannelsAndSamplesOutsideThePatternAreRefused) {
  LedObject* led = CreateLed();
  ASSERT_NE(led, nullptr);
  // The pattern has 50 samples (0 to 49) and 64 channels (0 to 63); setsample takes the sample
  // first and the channel second.
  EXPECT_THROW(led->setsample(0, 64, 1), std::out_of_range);
  EXPECT_THROW(led->setsample(50, 0, 1), std::out_of_range);
  EXPECT_THROW(led->setsample(-1, 0, 1), std::out_of_range);
  EXPECT_THROW(led->setintensity(-1, 1), std::out_of_range);
  EXPECT_THROW(led->fill(1, 51), std::out_of_range);
  engine->DeleteSound(id);
}

TEST_F(LedInChild, PlayAllStartsItAndStoppingInactiveSoundsLeavesIt) {
  LedObject* led = CreateLed();
  ASSERT_NE(led, nullptr);
  // The engine's play call with 0 starts the LED object; stopping below uses the same call with
  // false.
  engine->Play(0, true);
  EXPECT_TRUE(led->isplaying());
  led->activate(false);
  engine->StopInactiveSounds();
  // StopInactiveSounds leaves the deactivated LED object playing.
  EXPECT_TRUE(led->isplaying());
  engine->Play(0, false);
  // The object is not deleted here: the engine's end destroys it, logged as led4 destroyed before
  // unload.
  EXPECT_FALSE(led->isplaying());
}

TEST(Led, OperationsReachTheSimulatedDeviceAsLogged) {
  LedLayout led(L"led-operations");
  std::vector<wchar_t> self(32768);
  // The running test program's own path, of which only the file name is kept for the child.
  std::wstring program(self.data(), GetModuleFileNameW(nullptr, self.data(), DWORD(self.size())));
  program = program.substr(program.rfind(L'\\') + 1);
  // The child runs only the LedInChild tests inside the layout and must exit with 0.
  ASSERT_EQ(led.layout.run(program, childrun::child_arguments("LedInChild.*"), 240000), 0);
  const std::vector<std::string> log = ReadLog(led.layout);
  // One line per driver call in order, led1 to led4 for the four objects; each refused call logs
  // both the call and its refusal.
  const std::vector<std::string> expected = {
      "led1 destroyed",
      "led2 enumerate",
      "led2 good",
      "led2 open LED Array B",
      "led2 open No Such Array",
      "led2 good",
      "led2 open LED Array A",
      "led2 good",
      "led2 fill 0 50",
      "led2 setsample 49 63 65535",
      "led2 setintensity 0 32768",
      "led2 load 1",
      "led2 setperiod 20",
      "led2 temperature",
      "led2 checkduration 10",
      "led2 checkduration 50",
      "led2 checkduration 1000",
      "led2 checkduration 1001",
      "led2 checkduration 0",
      "led2 clear",
      "led2 destroyed",
      "led3 setsample 0 64 1",
      "led3 setsample refused channel 64",
      "led3 setsample 50 0 1",
      "led3 setsample refused sample 50",
      "led3 setsample -1 0 1",
      "led3 setsample refused sample -1",
      "led3 setintensity -1 1",
      "led3 setintensity refused channel -1",
      "led3 fill 1 51",
      "led3 fill refused 51 samples",
      "led3 destroyed",
      "led4 play",
      "led4 stop",
      // The engine's end: its objects go before the driver does.
      "led4 destroyed",
      "unload",
  };
  EXPECT_EQ(log, expected);
}
