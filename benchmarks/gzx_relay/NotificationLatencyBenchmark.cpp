// Cross-process notification latency and loss: gzx_peer.exe distributes
// GZX_MSG_EyeData notifications whose LPARAM is the low 32 bits of the
// precision counter (counters agree across processes); a callback here takes the delay of the two hops
// (writer -> buffering window -> callback window). Prints median, 99th
// percentile, maximum and loss at 1 kHz and 2 kHz, with and without this
// process's eye and binocular rings buffering.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "GZX_Relay.h"
#include "PeerProcess.h"

namespace {

std::vector<double> g_delays;
std::atomic<int> g_received{0};
double g_ticksPerMicrosecond = 10.0;

// The callback gets the stamp split into its two 16-bit halves.
int __cdecl OnNotification(int kind, int, int p1, int p2, void*) {
  if (kind != GZX_MSG_EyeData) return 0;
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  const uint32_t stamp = (static_cast<uint32_t>(p1) << 16) | (static_cast<uint32_t>(p2) & 0xFFFF);
  const uint32_t elapsed = static_cast<uint32_t>(now.QuadPart) - stamp;
  if (g_received < static_cast<int>(g_delays.capacity())) g_delays.push_back(elapsed / g_ticksPerMicrosecond);
  ++g_received;
  return 0;
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * (v.size() - 1) + 0.5))];
}

void Run(int rateHz, int count, bool buffering) {
  g_delays.clear();
  g_delays.reserve(count);
  g_received = 0;
  if (buffering) {
    GZX_InitializeSDK_Function(24, 696, 72, 60, 295.111f);
    GZX_SetRealtimeBufferSize(0x01 | 0x02 | 0x04, 1000);
    GZX_EnableRealtimeBuffering(1);
  }
  // With buffering on, each notification copies eye A's record, and those
  // whose stamp has bit 1 set also the binocular record (about half).
  const std::string args = "distribute 0x20000 0xFFFFFFFF " + std::to_string(count) + " " +
                           std::to_string(1000000 / rateHz);
  gzxtest::PeerProcess writer(args);
  const int failures = writer.Wait(count * 1000 / rateHz + 20000);
  const ULONGLONG end = GetTickCount64() + 2000;
  while (g_received < count && GetTickCount64() < end) Sleep(10);
  if (buffering) {
    GZX_EnableRealtimeBuffering(0);
    GZX_SetRealtimeBufferSize(0xFF, 0);
  }
  std::printf("%5d Hz %-13s n=%6d  median %7.1f us  p99 %7.1f us  max %8.1f us  lost %d  writer failures %d\n",
              rateHz, buffering ? "(buffering)" : "", count, Percentile(g_delays, 0.5), Percentile(g_delays, 0.99),
              Percentile(g_delays, 1.0), count - g_received.load(), failures);
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
  LARGE_INTEGER f;
  QueryPerformanceFrequency(&f);
  g_ticksPerMicrosecond = f.QuadPart / 1e6;
  if (GZX_InsertCallback(&OnNotification, nullptr) != 1) {
    std::printf("cannot register the callback\n");
    return 1;
  }
  std::printf("GZX_Relay cross-process notification, %d s per run\n", seconds);
  for (bool buffering : {false, true})
    for (int rate : {1000, 2000}) Run(rate, rate * seconds, buffering);
  GZX_RemoveCallback(&OnNotification);
  return 0;
}
