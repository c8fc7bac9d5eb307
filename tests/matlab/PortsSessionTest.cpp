// Scripts on the real port adaptors through the gateway. A fake WMI lists
// LPT1 at 0x378 and COM5 to COM7. COM5 and COM6 are linked to each other
// (the comports fixture): the script drives COM5 with the serial-port jobs
// while the test plays the device on COM6. LPT1 is the stand-in port
// driver's simulated port, whose write log shows every register write.
#include "ComPeer.h"
#include "Eventually.h"
#include "FakeWmi.h"
#include "GatewaySession.h"
#include "PortSimulation.h"

#include <windows.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace mexhost;
using namespace gatewayfake;

namespace {

class PortsSession : public GatewaySession {
 protected:
  void SetUp() override {
    ASSERT_TRUE(wmi.registered());
    PortSimReset();
  }

  // The module made COM ready on this thread (GatewaySession's module is
  // loaded first), so the fake locator can be registered.
  FakeWmi wmi{{{L"Printer Port (LPT1)", L"ACPI\\PNP0401\\1", L"888", L"890"},
               {L"Communications Port (COM5)", L"ACPI\\PNP0501\\5", L"", L""},
               {L"Communications Port (COM6)", L"ACPI\\PNP0501\\6", L"", L""},
               {L"Communications Port (COM7)", L"ACPI\\PNP0501\\7", L"", L""}}};
};

// ---- serial-port jobs (index 29) on COM5 ----

class SerialSession : public PortsSession {
 protected:
  void SetUp() override {
    PortsSession::SetUp();
    ASSERT_TRUE(peer.open()) << "COM6 is not linked: the comports fixture did not run";
    ok(0, {D(21), D(1), S("serial"), S("COM5"), D(kDIO), U64(1)});
    ok(0, {D(25), S("serial"), S("COM5"), D(kDIO), U64(1), S("Timeout"), D(200)});
    ok(0, {D(24), D(1), S("serial"), S("COM5"), U64(1)});
  }
  CallResult job(double number) { return ok(1, {D(29), S("serial"), S("COM5"), U64(1), D(number)}); }
  CallResult job(double number, Array data) {
    return ok(1, {D(29), S("serial"), S("COM5"), U64(1), D(number), std::move(data)});
  }
  // Asks job 1 (a generous deadline) until n bytes are waiting.
  double waiting(double n) {
    double count = 0;
    for (int k = 0; k < 2000 && (count = scalar(job(1).out(0))) < n; ++k) Sleep(10);
    return count;
  }

  ComPeer peer;
};

// A job's text output as bytes: each character one byte.
std::string bytes_of(const mxArray* a) {
  std::string out;
  if (!a || !mxIsChar(a)) return "(not a text)";
  const mxChar* c = mxGetChars(a);
  for (size_t k = 0; k < mxGetNumberOfElements(a); ++k) out.push_back(char(c[k]));
  return out;
}

TEST_F(SerialSession, JobsCarryTheScriptsBytesBothWays) {
  // Job 0 writes the text's characters as bytes, those above 0x7F included.
  job(0, S("hello \xC3\xA9"));  // U+00E9
  EXPECT_EQ(peer.receive(7), "hello \xE9");

  // Job 4 reads up to the first character of its text; the rest stays.
  ASSERT_TRUE(peer.send("AB\nC"));
  ASSERT_EQ(waiting(4), 4);
  EXPECT_EQ(bytes_of(job(4, S("\nxyz")).out(0)), "AB");
  EXPECT_EQ(scalar(job(1).out(0)), 1);
  // Job 2 reads everything waiting.
  EXPECT_EQ(bytes_of(job(2).out(0)), "C");
  EXPECT_EQ(scalar(job(1).out(0)), 0);

  // Job 3 reads until the line is silent for the time-out, bytes above
  // 0x7F unchanged; with nothing coming it gives an empty text.
  ASSERT_TRUE(peer.send("\xE9\x80!"));
  ASSERT_EQ(waiting(3), 3);
  EXPECT_EQ(bytes_of(job(3).out(0)), "\xE9\x80!");
  CallResult silent = job(3);
  EXPECT_TRUE(mxIsChar(silent.out(0)) && mxIsEmpty(silent.out(0)));

  // Job 2's text ends at the first zero byte.
  ASSERT_TRUE(peer.send(std::string("ab\0cd", 5)));
  ASSERT_EQ(waiting(5), 5);
  EXPECT_EQ(bytes_of(job(2).out(0)), "ab");
  EXPECT_EQ(scalar(job(1).out(0)), 0) << "the bytes after the zero were read too";

  ok(0, {D(24), D(2), S("serial"), S("COM5"), U64(1)});
  EXPECT_FALSE(mxIsLogicalScalarTrue(ok(1, {D(24), D(4), S("serial"), S("COM5"), U64(1)}).out(0)));
  ok(0, {D(21), D(2), S("serial"), S("COM5"), D(kDIO), U64(1)});
}

TEST_F(SerialSession, RefusedJobsSayWhy) {
  struct Case {
    std::vector<Array> args;
    const char* error;
  };
  auto call = [](double job, Array data = nullptr, double task = 1) {
    std::vector<Array> a;
    a.push_back(D(29));
    a.push_back(S("serial"));
    a.push_back(S("COM5"));
    a.push_back(U64(uint64_t(task)));
    a.push_back(D(job));
    if (data) a.push_back(std::move(data));
    return a;
  };
  Case cases[] = {
      {call(5), "Unknown job ID for SerialPort!!!"},
      {call(4, S("")), "Input 5 must be a text of at least one character."},
      {call(0, D(65)), "Input 5 must be a text."},
      {call(1, nullptr, 9), "Failure to find the requested COM task: COM5 Task9"},
  };
  for (Case& c : cases) {
    std::vector<const mxArray*> raw;
    for (const Array& a : c.args) raw.push_back(a.get());
    CallResult r = module.call(1, raw);
    EXPECT_EQ(r.error_text(), c.error);
  }

  // A port the system lists but cannot open.
  ok(0, {D(21), D(1), S("serial"), S("COM7"), D(kDIO), U64(2)});
  EXPECT_EQ(fails(0, {D(24), D(1), S("serial"), S("COM7"), U64(2)}),
            "SerialPort, CreateFile(), Failed to open the port, COM7. (Code: 2)");
  EXPECT_EQ(fails(0, {D(21), D(1), S("serial"), S("COM5"), D(kDIO), U64(3)}), "COM5 is created already.");
}

// ---- event codes (index 42) on parallel-port tasks ----

using Writes = std::vector<std::pair<uint16_t, uint8_t>>;

Writes take_writes() {
  Writes log;
  uint16_t port;
  uint8_t value;
  for (size_t i = 0; PortSimWriteAt(i, &port, &value); ++i) log.emplace_back(port, value);
  return log;
}

// The code lines are LPT1's data lines 0-7, the strobe its line 8 (control
// bit 0, inverted by the port: a high strobe clears the bit). Each write of
// either task writes the data register, then the control register.
TEST_F(PortsSession, EventCodesReachTheParallelPortInStrobeOrder) {
  constexpr uint16_t kData = 0x378, kControl = 0x37A;
  struct Case {
    double mode;
    std::vector<double> codes;
    Writes expected;
  } cases[] = {
      {1, {9, std::nan(""), 4},
       {{kData, 0}, {kControl, 1}, {kData, 9}, {kControl, 1}, {kData, 9}, {kControl, 0},  // strobe low, 9, high
        {kData, 9}, {kControl, 1}, {kData, 4}, {kControl, 1}, {kData, 4}, {kControl, 0}}},
      {2, {3}, {{kData, 0}, {kControl, 0}, {kData, 3}, {kControl, 0}, {kData, 3}, {kControl, 1}}},
      {3, {5}, {{kData, 5}, {kControl, 0}, {kData, 0}, {kControl, 0}}},  // no strobe: the lines reset
  };
  uint64_t task = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    PortSimReset();  // registers and so the new tasks' shadows at 0
    const uint64_t codes = task++, strobe = task++;
    for (uint64_t t : {codes, strobe}) ok(0, {D(21), D(1), S("parallel"), S("LPT1"), D(kDIO), U64(t)});
    ok(0, {D(24), D(6), S("parallel"), S("LPT1"), U64(codes),
           Matrix(8, 3, {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 0, 0, 0, 0, 0, 0, 0, 0})});
    ok(0, {D(24), D(6), S("parallel"), S("LPT1"), U64(strobe), D({0, 8, 0})});
    ok(0, {D(40), D(1), S("parallel"), S("LPT1"), D(kDIO), U64(codes), S("BehavioralCodes")});
    ok(0, {D(40), D(1), S("parallel"), S("LPT1"), D(kDIO), U64(strobe), S("StrobeBit")});
    ok(0, {D(42), D(102), D(c.mode), D(125), D(125)});
    ok(0, {D(42), D(101), U64(0)});  // a new trial: empty code lists

    ok(0, {D(42), D(1), Matrix(1, c.codes.size(), c.codes)});
    EXPECT_EQ(take_writes(), c.expected);
    CallResult lists = ok(2, {D(42), D(2)});
    std::vector<double> recorded;
    for (double code : c.codes)
      if (!std::isnan(code)) recorded.push_back(code);
    EXPECT_EQ(doubles(lists.out(1)), recorded);
    EXPECT_EQ(mxGetNumberOfElements(lists.out(0)), recorded.size());
  }
}

// Codes on LPT1's data lines 0-6 with the strobe on line 8, the reward on
// line 7 of the same port. While the reward is on, the port driver holds
// the data write of a code, and the reward's off edge comes due meanwhile
// on its worker. Whatever order the two writes then take, line 7 is
// switched on only by the reward's on edge, ends off, and ends off in what
// later writes of the port carry; the code lines end at the last code.
TEST_F(PortsSession, ARewardOnTheCodesPortEndsOffWhenItsOffEdgeMeetsACode) {
  constexpr uint16_t kData = 0x378;
  constexpr uint64_t kCodes = 1, kStrobe = 2, kReward = 3;
  for (uint64_t t : {kCodes, kStrobe, kReward}) ok(0, {D(21), D(1), S("parallel"), S("LPT1"), D(kDIO), U64(t)});
  ok(0, {D(24), D(6), S("parallel"), S("LPT1"), U64(kCodes),
         Matrix(7, 3, {0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 0, 0, 0, 0, 0, 0, 0})});
  ok(0, {D(24), D(6), S("parallel"), S("LPT1"), U64(kStrobe), D({0, 8, 0})});
  ok(0, {D(24), D(6), S("parallel"), S("LPT1"), U64(kReward), D({0, 7, 0})});
  ok(0, {D(40), D(1), S("parallel"), S("LPT1"), D(kDIO), U64(kCodes), S("BehavioralCodes")});
  ok(0, {D(40), D(1), S("parallel"), S("LPT1"), D(kDIO), U64(kStrobe), S("StrobeBit")});
  ok(0, {D(40), D(1), S("parallel"), S("LPT1"), D(kDIO), U64(kReward), S("Reward")});
  ok(0, {D(42), D(102), D(1), D(0), D(0)});  // strobed codes, no settle or hold
  ok(0, {D(42), D(1), D(0x11)});
  const size_t before = PortSimWriteCount();
  // The data register's writes since the reward started.
  auto data_writes = [before] {
    const Writes log = take_writes();
    std::vector<uint8_t> values;
    for (size_t i = before; i < log.size(); ++i)
      if (log[i].first == kData) values.push_back(log[i].second);
    return values;
  };
  auto line7_went = [&](bool on) {
    return [&, on] {
      for (uint8_t v : data_writes())
        if (bool(v & 0x80) == on) return true;
      return false;
    };
  };

  // One pulse of 500 ms, slept.
  ok(0, {D(43), D(1), D(1), D(500), D(std::nan("")), D(0), D(1), L(true), L(false)});
  ASSERT_TRUE(WaitFor(line7_went(true)));
  PortSimHoldWrite(kData, 0x55 | 0x80);  // code 0x55 with the reward's line as it is now
  std::atomic<bool> sent{false}, held{false};
  std::thread release([&] {
    // The off edge gets 2 s to pass the held write; a port that keeps its
    // writes whole makes it wait until the code's write is done.
    WaitFor([&] { return sent || (held = PortSimWaitHeld(0)); });
    if (held) WaitFor(line7_went(false), std::chrono::seconds(2));
    PortSimReleaseWrite();
  });
  ok(0, {D(42), D(1), D(0x55)});
  sent = true;
  release.join();
  EXPECT_TRUE(held) << "the pulse ended before the code was sent";
  ok(0, {D(40), D(2), D(3)});  // the worker has ended

  int switched_on = 0;
  bool on = false;
  for (uint8_t value : data_writes()) {
    if ((value & 0x80) && !on) ++switched_on;
    on = value & 0x80;
  }
  EXPECT_EQ(switched_on, 1) << "the reward's line was switched on again after its off edge";
  EXPECT_EQ(PortSimGetByte(kData), 0x55) << "the reward's line is on or the last code was lost";
  ok(0, {D(42), D(1), D(0)});  // writes the port as its shadows say
  EXPECT_EQ(PortSimGetByte(kData), 0);
}

}  // namespace
