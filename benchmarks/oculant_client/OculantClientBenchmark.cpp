// OculantClient figures:
// 1. Eye records parsed per second, for a typical record of 30 fields, with
//    the cost of merely copying the same bytes as the baseline.
// 2. Server-to-callback latency across processes: the fake server in this
//    process streams eye records at 1 kHz per eye to OculantClient (its own
//    process), which relays them through GZX_Relay to a callback back in
//    this process. Each record carries its send time (the precision counter
//    agrees across processes) as its data time. Printed beside the same
//    figures for GZX_Relay's own two hops (gzx_peer distributing at the same
//    total rate), measured in the same run.
// Needs a display for OculantClient's window (run under Xvfb).
#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "DialogDriver.h"
#include "FakeGzx2Server.h"
#include "GZX2Packet.h"
#include "GZX_Relay.h"
#include "PeerProcess.h"

namespace {

double g_frequency = 1;

double Seconds() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return double(now.QuadPart) / g_frequency;
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * double(v.size() - 1) + 0.5))];
}

std::string TypicalRecord(double dataTime) {
  char head[96];
  std::snprintf(head, sizeof head, "3:%.7f;4:0.0010000;", dataTime);
  return std::string(head) +
         "1:0.125;2:0.93;5:1234.5678;6:0.001;7:0.25;8:0.01;9:12.5;10:0.512,0.487;11:0.51,0.49;"
         "12:-2.25,1.5;13:-2.2,1.45;14:4.2,3.9;15:5;16:120;17:0;18:1;19:0.1,-0.2;20:312.5,240.25;"
         "21:315.75,238.5;22:300,230,325,251;23:312,240;24:316,238;25:-3.5,2.25;26:0;31:4.05;34:249.98;";
}

void ParserThroughput(int iterations) {
  const std::string record = TypicalRecord(1.0);
  GZX_EyeDataRecord out{};
  GZX2_SetMessageSink(nullptr);
  double t0 = Seconds();
  int failures = 0;
  for (int i = 0; i < iterations; ++i)
    failures += EthernetEyeDataRecordRead(record.data(), static_cast<int>(record.size()), &out) != 0;
  const double parse = Seconds() - t0;
  std::vector<char> copy(record.size());
  volatile char sink = 0;
  t0 = Seconds();
  for (int i = 0; i < iterations; ++i) {
    std::memcpy(copy.data(), record.data(), record.size());
    sink = sink + copy[static_cast<size_t>(i) % copy.size()];
  }
  const double copying = Seconds() - t0;
  std::printf("eye records (30 fields, %zu bytes): %.0f records/s, %.2f us each, failures %d; "
              "copying the bytes: %.0f/s; parse/copy time ratio %.1f\n",
              record.size(), iterations / parse, parse / iterations * 1e6, failures, iterations / copying,
              parse / copying);
}

// ---- Server to callback

std::vector<double> g_delays;
std::atomic<int> g_received{0};
std::atomic<bool> g_relayOnly{false};

int __cdecl OnNotification(int kind, int sub, int p1, int p2, void*) {
  if (kind != GZX_MSG_EyeData) return 0;
  const double now = Seconds();
  double sent = 0;
  if (g_relayOnly) {
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    const uint32_t stamp = (static_cast<uint32_t>(p1) << 16) | (static_cast<uint32_t>(p2) & 0xFFFF);
    const uint32_t elapsed = static_cast<uint32_t>(c.QuadPart) - stamp;
    sent = now - double(elapsed) / g_frequency;
  } else {
    GZX_GetDataTime2(sub, &sent);
  }
  if (g_delays.size() < g_delays.capacity()) g_delays.push_back((now - sent) * 1e6);
  ++g_received;
  return 0;
}

struct Figures {
  double median, p99, max;
  int sent, lost;
};

void Print(const char* what, const Figures& f) {
  std::printf("%-34s median %7.1f us  p99 %7.1f us  max %8.1f us  sent %6d  lost %d\n", what, f.median, f.p99, f.max,
              f.sent, f.lost);
}

Figures Collect(int sent) {
  const ULONGLONG end = GetTickCount64() + 3000;
  while (g_received < sent && GetTickCount64() < end) Sleep(10);
  return Figures{Percentile(g_delays, 0.5), Percentile(g_delays, 0.99), Percentile(g_delays, 1.0), sent,
                 sent - g_received.load()};
}

void Reset(int expected) {
  g_delays.clear();
  g_delays.reserve(static_cast<size_t>(expected));
  g_received = 0;
}

Figures ThroughOculantClient(int seconds) {
  FakeGzx2Server server;
  olctest::DialogDriver client("-a127.0.0.1 -p" + std::to_string(server.port()) + " -c -m");
  const ULONGLONG ready = GetTickCount64() + 20000;
  while (GZX_GetStatus(GZX_STATUS_DistributorAttached) != 3 && GetTickCount64() < ready) Sleep(10);
  Sleep(500);  // its own history report and first pings settle
  const int count = seconds * 2000;  // 1 kHz per eye
  Reset(count);
  const double start = Seconds();
  for (int i = 0; i < count; ++i) {
    const double due = start + i * 0.0005;
    for (double t = Seconds(); t < due; t = Seconds())
      if (due - t > 0.002) Sleep(1);
    server.send(i % 2 ? EyeDataB_EtherPacket : EyeDataA_EtherPacket, TypicalRecord(Seconds()));
  }
  const Figures f = Collect(count);
  client.Press(1);
  client.WaitForExit();
  return f;
}

Figures RelayAlone(int seconds) {
  const int count = seconds * 2000;
  Reset(count);
  g_relayOnly = true;
  gzxtest::PeerProcess writer("distribute 0x20000 0xFFFFFFFF " + std::to_string(count) + " 500");
  writer.Wait(static_cast<DWORD>(seconds) * 1000 + 30000);
  const Figures f = Collect(count);
  g_relayOnly = false;
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  LARGE_INTEGER f;
  QueryPerformanceFrequency(&f);
  g_frequency = double(f.QuadPart);
  timeBeginPeriod(1);

  ParserThroughput(200000);

  if (GZX_InsertCallback(&OnNotification, nullptr) != 1) {
    std::printf("cannot register the callback\n");
    return 1;
  }
  std::printf("server -> OculantClient -> GZX_Relay -> callback, 1 kHz per eye, %d s per run\n", seconds);
  const Figures client = ThroughOculantClient(seconds);
  const Figures relay = RelayAlone(seconds);
  Print("through OculantClient:", client);
  Print("GZX_Relay alone (2 kHz):", relay);
  if (relay.p99 > 0)
    std::printf("ratio to GZX_Relay alone: median %.2f, p99 %.2f; p99 difference %.1f us\n",
                relay.median > 0 ? client.median / relay.median : 0.0, client.p99 / relay.p99, client.p99 - relay.p99);
  GZX_RemoveCallback(&OnNotification);
  timeEndPeriod(1);
  return 0;
}
