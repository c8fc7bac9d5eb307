// Indices 6 and 7 on sounds (XAudio2 and WASAPI) and on LED objects, which
// the stand-in LED driver beside this program's acqcore makes: what reaches
// a sound is read back through index 7, what reaches an LED object is read
// from the driver's log.
#include "PropertySession.h"

#include "LedObject.h"
#include "Playable.h"
#include "TempFolder.h"
#include "WasapiSound.h"
#include "WavBuilder.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

using namespace mexhost;
using namespace propertytest;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

class SoundProperties : public PropertySession {
 protected:
  // Writes a 5-second, two-channel, 16-bit tone at 44100 Hz; the frequency, duration, Channel and
  // BitsPerSample checks below expect exactly these values.
  SoundProperties() {
    const WAVEFORMATEX f = WavBuilder::Pcm(2, 44100, 16);
    EXPECT_TRUE(WavBuilder().fmt(f, 16).data(WavBuilder::Tone(f, 5 * 44100)).write(wav));
  }
  // Creates an XAudio2 sound from the tone through the gateway and returns the id from its first
  // output.
  double xaudio2() { return scalar(ok(1, list(D(2), D(10), S(wav))).out(0)); }
  // Made once the WASAPI engine is chosen, as index 11 code 14 chooses it.
  double wasapi() {
    // Builds the engine before any choice is made, so select has an engine to act on.
    engine();
    AudioEngine()->select(2, 0, 0);
    return double(add(new WasapiSound(wav)));
  }

  // Declared before wav on purpose: members are built in declaration order, and wav's initializer
  // needs the folder to exist.
  TempFolder folder;
  const std::string wav = folder.path("tone.wav");
};

TEST_F(SoundProperties, BothKindsOfSoundTakeAndGiveTheirProperties) {
  // Each check runs on both ids, so the two kinds of sound must give the same answers.
  for (double id : {xaudio2(), wasapi()}) {
    EXPECT_EQ(set({id}, "looping", L(true)), "") << id;
    EXPECT_TRUE(truth(get(id, "looping"))) << id;
    EXPECT_EQ(set({id}, "collective", L(false)), "") << id;
    EXPECT_FALSE(truth(get(id, "collective"))) << id;
    // A false property still comes back as a value, not as null.
    EXPECT_NE(get(id, "collective"), nullptr);
    // "active" finds no graphic of that id and reaches the sound.
    EXPECT_EQ(set({id}, "active", L(true)), "") << id;
    EXPECT_TRUE(truth(get(id, "active"))) << id;
    // The sound reads ahead of where it was sought to, but not far.
    EXPECT_EQ(set({id}, "seek", Row({3.5})), "") << id;
    // Seeks to -1 and NaN give no error, and the read below must still lie between 3.5 and 5, so
    // neither may pull the position back below the earlier seek.
    EXPECT_EQ(set({id}, "seek", Row({-1})), "") << id;
    EXPECT_EQ(set({id}, "seek", Row({kNaN})), "") << id;
    const double at = values(get(id, "currentposition")).at(0);
    EXPECT_GE(at, 3.5) << id;
    EXPECT_LE(at, 5.0) << id;
    EXPECT_EQ(values(get(id, "frequency")), (std::vector<double>{44100})) << id;
    EXPECT_EQ(values(get(id, "duration")), (std::vector<double>{5})) << id;
    EXPECT_FALSE(truth(get(id, "isplaying"))) << id;
    Array info = get(id, "info");
    ASSERT_TRUE(info && mxIsStruct(info.get()));
    const char* fields[] = {"Active",     "Duration",  "CurrentPosition", "IsPlaying",    "Looping",
                            "Collective", "Frequency", "Channel",         "BitsPerSample"};
    // Exactly nine fields, in this order.
    ASSERT_EQ(mxGetNumberOfFields(info.get()), 9);
    for (int k = 0; k < 9; ++k) EXPECT_STREQ(mxGetFieldNameByNumber(info.get(), k), fields[k]);
    EXPECT_EQ(mexhost::doubles(mxGetField(info.get(), 0, "Channel")), (std::vector<double>{2}));
    EXPECT_EQ(mexhost::doubles(mxGetField(info.get(), 0, "BitsPerSample")), (std::vector<double>{16}));
    EXPECT_TRUE(mxIsLogicalScalarTrue(mxGetField(info.get(), 0, "Looping")));
    // Graphics' names are not a sound's.
    EXPECT_EQ(get(id, "origin"), nullptr);
    // Setting a graphics-only name on a sound is not an error; it is ignored.
    EXPECT_EQ(set({id}, "origin", Rows(1, 2, {1, 1})), "");
  }
  // Each property refuses an empty value with its own message.
  for (const auto& [name, message] : {std::pair<const char*, const char*>{"seek", "Seek cannot be empty."},
                                      {"looping", "Looping cannot be empty."},
                                      {"collective", "Collective cannot be empty."},
                                      {"active", "Active cannot be empty."}})
    EXPECT_EQ(set({1}, name, Empty()), message);
}

// ---- LED objects ----

std::wstring LedFolder() { return program_folder(); }
// The ini below points the driver at this log, so the tests can read what it was sent.
std::wstring LogPath() { return LedFolder() + L"\\led.log"; }

// Each test writes the driver's ini and removes any old log before an LED object exists, so all
// line counts start from an empty log.
class LedProperties : public PropertySession {
 protected:
  LedProperties() {
    // Read by the driver when an engine loads it, after this.
    std::wstring text = L"[led]\r\ndevices=LED Array A|LED Array B\r\ntemperatures=258,772,4660,65280\r\nlog=" +
                        LogPath() + L"\r\n";
    std::ofstream ini(std::filesystem::path(LedFolder() + L"\\BlackrockLEDDriver_" + word() + L".ini"), std::ios::binary);
    // A byte-order mark goes ahead of the wide-character text, which is written raw.
    ini.write("\xFF\xFE", 2);
    ini.write(reinterpret_cast<const char*>(text.data()), std::streamsize(text.size() * sizeof(wchar_t)));
    ini.close();
    // An earlier test's log would shift every line count that seen relies on.
    DeleteFileW(LogPath().c_str());
  }
  // Picks the ini name that matches this build's pointer width.
  static std::wstring word() {
#ifdef _WIN64
    return L"x64";
#else
    return L"x86";
#endif
  }
  // A new LED object, opened.
  double led() {
    // The LED object is found as a sound by its id and opened on the first device the ini lists.
    const uint64_t id = engine().CreateLED();
    static_cast<LedObject*>(engine().FindSound(id))->open("LED Array A");
    return double(id);
  }
  // The log's lines that follow `after` lines, for the object with number n
  // (in the order made), without the object's prefix.
  std::vector<std::string> log(int n, size_t* seen = nullptr) {
    std::ifstream in{std::filesystem::path(LogPath())};
    std::vector<std::string> lines;
    const std::string prefix = "led" + std::to_string(n) + " ";
    size_t count = 0;
    // count covers every line of every object, so *seen becomes a position in the whole log. Only
    // lines past it that carry "led<n> " are kept.
    for (std::string line; std::getline(in, line); ++count)
      if (count >= (seen ? *seen : 0) && line.rfind(prefix, 0) == 0) lines.push_back(line.substr(prefix.size()));
    if (seen) *seen = count;
    return lines;
  }
  // The calls of one kind ("setsample", "fill", ...) the object got since
  // `seen`, which moves on.
  std::vector<std::string> calls(int n, const std::string& call, size_t& seen) {
    std::vector<std::string> out;
    for (const std::string& line : log(n, &seen))
      if (line.rfind(call + " ", 0) == 0 || line == call) out.push_back(line);
    return out;
  }
  static std::string sample(int s, int c, unsigned v) {
    return "setsample " + std::to_string(s) + " " + std::to_string(c) + " " + std::to_string(v);
  }
  // Lines of the log already read, across all objects. Each log call with &seen moves it to the
  // end.
  size_t seen = 0;
};

// Linear search for an exact line.
bool contains(const std::vector<std::string>& lines, const std::string& line) {
  for (const std::string& l : lines)
    if (l == line) return true;
  return false;
}

TEST_F(LedProperties, IntensitiesReachEveryChannelAsSixteenBitValues) {
  const double id = led();
  // Skips the lines that opening the object wrote.
  log(1, &seen);
  struct Case {
    Array value;
    std::vector<std::string> expected;  // some of the 64 setintensity calls
  };
  std::vector<double> vector64(64);
  // Channel c gets c / 63, so channel 0 is 0, channel 21 is 1/3 (65535 / 3 = 21845) and channel 63
  // is 1.
  for (int c = 0; c < 64; ++c) vector64[size_t(c)] = c / 63.0;
  Case cases[] = {
      {D(0.5), {"setintensity 0 32767", "setintensity 63 32767"}},
      {Row(vector64), {"setintensity 0 0", "setintensity 21 21845", "setintensity 63 65535"}},
      // Channel 1 is index 0; 300 wraps to 43; 65, 0 and -5 fall beyond.
      {Rows(5, 2, {1, 300, 65, 0, -5, 0.5, 1, 0.2, 0.1, 0.1}),
       {"setintensity 0 32767", "setintensity 42 0", "setintensity 43 65535", "setintensity 63 0"}},
  };
  for (Case& c : cases) {
    EXPECT_EQ(set({id}, "intensity", std::move(c.value)), "");
    const std::vector<std::string> sent = calls(1, "setintensity", seen);
    // Whatever the shape, all 64 channels get a call; channels left out of an n-by-2 matrix get 0.
    EXPECT_EQ(sent.size(), 64u);
    for (const std::string& line : c.expected) EXPECT_TRUE(contains(sent, line)) << line;
  }
  // An empty n-by-2 matrix is accepted.
  EXPECT_EQ(set({id}, "intensity", Rows(0, 2, {})), "");
  const std::pair<Array, std::string> refused[] = {
      {D(1.5), "The intensity should be a value between 0 and 1."},
      {D(kNaN), "The intensity should be a value between 0 and 1."},
      {Rows(1, 2, {3, -0.1}), "The intensity should be a value between 0 and 1."},
      {Rows(1, 2, {kNaN, 0.5}), "The channel should be a finite number."},
      {Rows(2, 3, {0, 0, 0, 0, 0, 0}),
       "The intensity should be a scalar, a vector of 64 elements or a n-by-2 matrix ([ch1 intensity1; ch2 "
       "intensity2; ...])."},
  };
  for (const auto& [value, message] : refused) {
    // refused is const and set takes ownership, so each value is copied first.
    Array copy(mxDuplicateArray(value.get()));
    EXPECT_EQ(set({id}, "intensity", std::move(copy)), message);
  }
  EXPECT_EQ(set({id}, "max_intensity", D(0.4)), "");
  EXPECT_EQ(set({id}, "intensity", D(0.5)), "This intensity (0.5) is higher than the preset limit (0.4).");
  // The refused 0.5 over the 0.4 limit sent no calls at all.
  EXPECT_TRUE(calls(1, "setintensity", seen).empty()) << "nothing is sent after a refusal";
}

TEST_F(LedProperties, PatternsOfEveryShapeAreLoadedWithTheirPeriod) {
  const double id = led();
  log(1, &seen);
  // A scalar: the driver's samples for the duration, then load and period.
  EXPECT_EQ(set({id}, "loadfile", D(0.5), D(20)), "");
  // The scalar is 0.5 × 65535 = 32767.5, truncated to 32767.
  EXPECT_EQ(log(1, &seen), (std::vector<std::string>{"checkduration 20", "fill 32767 20", "load 1280", "setperiod 1"}));
  // 64 channels: each lit for the driver's 50 samples of 100 ms, period 2.
  std::vector<double> vector64(64, 0.0);
  vector64[5] = 1.0;
  EXPECT_EQ(set({id}, "loadfile", Rows(64, 1, vector64), D(10)), "");
  std::vector<std::string> lines = log(1, &seen);
  // At duration 10, samples 0 to 9 of channel 5 are lit, and samples 10 to 49 are zeroed.
  EXPECT_TRUE(contains(lines, sample(9, 5, 65535)));
  EXPECT_TRUE(contains(lines, sample(10, 5, 0))) << "zero beyond the samples the duration needs";
  EXPECT_TRUE(contains(lines, sample(49, 5, 0)));
  EXPECT_EQ(lines.back(), "setperiod 1");
  // Rows of samples: no duration check, the rows as samples, period d / 2.
  std::vector<double> rows(3 * 64, 0.0);
  // The matrix is column-major with 3 rows, so row 1 of column 7 is element 1 + 3 × 7. Its value
  // is 0.25 × 65535, truncated to 16383.
  rows[1 + 3 * 7] = 0.25;  // sample 1 of channel 7
  EXPECT_EQ(set({id}, "loadfile", Rows(3, 64, rows), D(40)), "");
  lines = log(1, &seen);
  EXPECT_FALSE(contains(lines, "checkduration 40"));
  EXPECT_TRUE(contains(lines, sample(1, 7, 16383)));
  EXPECT_TRUE(contains(lines, sample(3, 7, 0)));
  // Every sample of every channel is written: 64 × 50 lines, plus two more. The period is 40 / 2 =
  // 20.
  EXPECT_EQ(lines.size(), 64u * 50u + 2u);
  EXPECT_EQ(lines.back(), "setperiod 20");
  // [channel intensity] rows: cleared, then each channel for the samples.
  EXPECT_EQ(set({id}, "loadfile", Rows(2, 2, {2, 0, 0.5, 1}), D(30)), "");
  lines = log(1, &seen);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "checkduration 30");
  EXPECT_EQ(lines[1], "fill 0 50");
  EXPECT_TRUE(contains(lines, sample(29, 1, 32767)));
  EXPECT_TRUE(contains(lines, sample(30, 1, 0)));
  EXPECT_EQ(lines.size(), 2u + 50u + 2u) << "channel 0 (0 - 1 wrapped) is beyond the 64";
  EXPECT_EQ(set({id}, "loadfile", Rows(0, 2, {}), D(30)), "");
  // An empty pattern sends nothing.
  EXPECT_TRUE(log(1, &seen).empty());
}

TEST_F(LedProperties, PatternsTheDriverCannotPlayAreRefusedBeforeAnyIsSent) {
  const double id = led();
  log(1, &seen);
  const std::string shape =
      "The intensity should be a scalar, a vector of 64 elements or a n-by-2 matrix ([ch1 intensity1; ch2 "
      "intensity2; ...]).";
  struct Case {
    Array pattern;
    double duration;
    std::string message;
  };
  Case cases[] = {
      {D(0.5), 77, "Requested duration (77 ms) is not compatible with LED driver."},
      {D(0.5), kNaN, "Requested duration (-2147483648 ms) is not compatible with LED driver."},
      {Rows(2, 64, std::vector<double>(128, 0.1)), 131072, "Duration must be shorter than 131070 for this application."},
      {Rows(2, 64, std::vector<double>(128, 0.1)), 1, "Requested duration (1 ms) is not compatible with LED driver."},
      {Rows(51, 64, std::vector<double>(51 * 64, 0.1)), 100, "The maximum number of samples is 50."},
      {Rows(51, 2, std::vector<double>(102, 0.1)), 100, "The maximum number of samples is 50."},
      {Rows(2, 2, {1, 2, 0.5, 2}), 30, "The intensity should be a value between 0 and 1."},
      {Rows(2, 3, std::vector<double>(6, 0.1)), 30, shape},
      {Array(mxCreateDoubleMatrix(0, 0, mxREAL)), 30, shape},
  };
  for (Case& c : cases) {
    EXPECT_EQ(set({id}, "loadfile", std::move(c.pattern), D(c.duration)), c.message);
    // A refused pattern may log a duration check, but nothing else reaches the driver.
    for (const std::string& line : log(1, &seen)) EXPECT_EQ(line.rfind("checkduration", 0), 0u) << line;
  }
}

TEST_F(LedProperties, TheObjectReportsItsDeviceAndTakesItsCommands) {
  const double id = led();
  EXPECT_TRUE(truth(get(id, "good")));
  EXPECT_EQ(values(get(id, "temperature")), (std::vector<double>{258, 772, 4660, 65280}));
  Array names = get(id, "enumerate");
  ASSERT_TRUE(names && mxIsCell(names.get()));
  ASSERT_EQ(mxGetNumberOfElements(names.get()), 2u);
  EXPECT_EQ(mexhost::text(mxGetCell(names.get(), 0)), "LED Array A");
  EXPECT_EQ(mexhost::text(mxGetCell(names.get(), 1)), "LED Array B");
  EXPECT_FALSE(truth(get(id, "isplaying")));
  log(1, &seen);
  EXPECT_EQ(set({id}, "play"), "");
  EXPECT_TRUE(truth(get(id, "isplaying")));
  EXPECT_EQ(set({id}, "clear"), "");
  // 12.9 reaches the driver as 12.
  EXPECT_EQ(set({id}, "period", D(12.9)), "");
  EXPECT_EQ(set({id}, "active", L(true)), "");
  EXPECT_TRUE(truth(get(id, "active")));
  // Bad periods and a NaN limit are refused. The log check below shows they send nothing, and
  // neither does setting active.
  for (double bad : {70000.0, -1.0, kNaN}) EXPECT_FALSE(set({id}, "period", D(bad)).empty()) << bad;
  EXPECT_FALSE(set({id}, "max_intensity", D(kNaN)).empty());
  EXPECT_EQ(log(1, &seen), (std::vector<std::string>{"play", "clear", "setperiod 12"}));
  // A sound's names are not an LED object's, nor the other way round.
  EXPECT_EQ(get(id, "looping"), nullptr);
  // Setting a sound-only name on an LED object is no error; reading it gives null.
  EXPECT_EQ(set({id}, "looping", L(true)), "");
}

TEST_F(LedProperties, AnErrorEndsTheListAndTheIdsBeforeItKeepTheirValues) {
  // Made in this order, a, b and c log as led1, led2 and led3.
  const double a = led(), b = led(), c = led();
  EXPECT_EQ(set({b}, "max_intensity", D(0.2)), "");
  log(1, &seen);
  const size_t start = seen;
  // a takes the value, b refuses it over its 0.2 limit, and c is never reached.
  EXPECT_EQ(set({a, b, c}, "intensity", D(0.5)), "This intensity (0.5) is higher than the preset limit (0.2).");
  // Each read moves seen, so it goes back to start before each object's lines are read.
  seen = start;
  EXPECT_EQ(calls(1, "setintensity", seen).size(), 64u);
  for (int n : {2, 3}) {
    seen = start;
    EXPECT_TRUE(calls(n, "setintensity", seen).empty()) << n;
  }
}

}  // namespace
