// Figures for the sound tasks: the trigger engine's throughput on 15 ms
// blocks at 192 kHz x 8 channels, storing alone and with a Software scan,
// each as a ratio to memcpy of the same bytes in the same run; and the
// latency from a packet falling due on a paced fake endpoint to getdata
// returning it. Not a test: run by hand under Wine, e.g.
//   DISPLAY=:NN scripts/wine-run x64 out/<build>/bin/sound_benchmark.exe [blocks] [packets]
#include <objbase.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "../Figures.h"
#include "DaqWasapi.h"
#include "FakeAudioEndpoint.h"
#include "SoundHarness.h"

namespace {

constexpr int kChannels = 8;
constexpr double kRate = 192000;
constexpr size_t kBlockFrames = size_t(kRate * 0.015);

// Seconds to copy `blocks` blocks into 100 ms buffers as the engine stores
// them: fresh, zeroed blocks (fresh) or one buffer used over and over.
double MemcpySeconds(const std::vector<float>& block, size_t blocks, bool fresh) {
  const size_t size = size_t(kRate * 0.1) * kChannels;
  std::vector<std::unique_ptr<float[]>> kept;
  std::unique_ptr<float[]> target(new float[size]());
  size_t at = 0;
  double sum = 0;
  const double begin = Seconds();
  for (size_t b = 0; b < blocks; ++b) {
    size_t left = block.size(), from = 0;
    while (left) {
      const size_t n = std::min(left, size - at);
      std::memcpy(target.get() + at, block.data() + from, n * sizeof(float));
      at += n;
      from += n;
      left -= n;
      if (at == size) {
        sum += target[size / 2];
        if (fresh) {
          kept.push_back(std::move(target));
          target.reset(new float[size]());
          if (kept.size() > 6) kept.erase(kept.begin());  // freed as the engine's reads free them
        }
        at = 0;
      }
    }
  }
  const double s = Seconds() - begin;
  std::printf("  (checksum %g)\n", sum);
  return s;
}

double EngineSeconds(bool software, const std::vector<float>& block, size_t blocks) {
  soundharness::InputDevice task(kChannels, kRate);
  for (int c = 1; c <= kChannels; ++c) task.addchannel(c, -1, 1);
  task.set("SamplesPerTrigger", Property("SamplesPerTrigger", INFINITY));
  if (software) {
    task.set("TriggerType", Property("TriggerType", "Software"));
    task.set("TriggerChannel", Property("TriggerChannel", 1.0));
    task.set("TriggerConditionValue", Property("TriggerConditionValue", 2.0));  // never crossed
  }
  task.start();
  double spent = 0;
  for (size_t b = 0; b < blocks; ++b) {
    const double begin = Seconds();
    task.deliver(block);
    spent += Seconds() - begin;
    if (b % 64 == 63) task.flushdata(AIBlob<float>::AllSegments);  // keep memory flat
  }
  task.stop();
  return spent;
}

void Throughput(size_t blocks) {
  std::vector<float> block(kBlockFrames * kChannels);
  for (size_t i = 0; i < block.size(); ++i) block[i] = float(i % 1000) / 1000.0f;
  const double hot = MemcpySeconds(block, blocks, false);
  const double copy = MemcpySeconds(block, blocks, true);
  const double store = EngineSeconds(false, block, blocks);
  const double scan = EngineSeconds(true, block, blocks);
  const double mb = double(blocks) * double(block.size() * sizeof(float)) / 1e6;
  std::printf("engine throughput, %zu blocks of %zu frames x %d channels (%.0f MB):\n", blocks, kBlockFrames,
              kChannels, mb);
  std::printf("  memcpy, one buffer reused     %8.1f MB/s\n", mb / hot);
  std::printf("  memcpy, fresh 100 ms blocks   %8.1f MB/s (the baseline below)\n", mb / copy);
  std::printf("  store          %8.1f MB/s  %.2fx memcpy  %.3f ms per 15 ms block\n", mb / store, copy / store,
              store * 1000 / double(blocks));
  std::printf("  store + scan   %8.1f MB/s  %.2fx memcpy  %.3f ms per 15 ms block\n", mb / scan, copy / scan,
              scan * 1000 / double(blocks));
}

// The packet's number in every sample, as a 16-bit value.
void Numbered(uint64_t first, UINT32 frames, const WAVEFORMATEX&, uint8_t* bytes) {
  const int16_t n = int16_t((first / frames) % 32768);
  for (UINT32 f = 0; f < frames; ++f) std::memcpy(bytes + 2 * f, &n, 2);
}

void Latency(size_t packets) {
  FakeEndpoint mic;
  mic.id = L"{0.0.1.00000000}.{bench-mic}";
  mic.name = L"Bench Mic";
  mic.flow = eCapture;
  mic.accepted = {{1, 1, 16, 48000}};
  mic.generator = Numbered;
  mic.generatedFrames = 480;  // one 10 ms period
  FakeAudioEndpoints fake({mic});
  auto adaptor = std::make_unique<DaqWasapi>();
  if (!adaptor->CreateAITask("0", 1)) return;
  AITask* task = adaptor->GetAITask("0", 1);
  task->addchannel(1, -1, 1);
  task->set("SamplesPerTrigger", Property("SamplesPerTrigger", INFINITY));
  task->start();
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  std::vector<double> latencies;
  std::vector<double> values(480 * 64);
  size_t nextPacket = 0;  // a packet split over two reads counts at the first
  while (latencies.size() < packets) {
    const size_t n = task->getdata(values.data(), values.size(), values.size(), nullptr, nullptr);
    if (n == 0) continue;
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    std::lock_guard<std::mutex> hold(mic.record->lock);
    for (size_t k = 0; k < n; k += 480) {
      const size_t packet = size_t(std::lround(values[k] * 32768));
      if (packet < nextPacket || packet >= mic.record->dueTimes.size()) continue;
      nextPacket = packet + 1;
      latencies.push_back(double(now.QuadPart - mic.record->dueTimes[packet]) * 1000 / double(frequency.QuadPart));
    }
  }
  task->stop();
  adaptor.reset();
  std::printf("capture to getdata on a paced fake endpoint (10 ms packets), %zu packets:\n", latencies.size());
  std::printf("  median %.3f ms  99th percentile %.3f ms  largest %.3f ms\n", Percentile(latencies, 0.5),
              Percentile(latencies, 0.99), Percentile(latencies, 1.0));
}

}  // namespace

int main(int argc, char** argv) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  Throughput(argc > 1 ? size_t(std::atoi(argv[1])) : 2000);
  Latency(argc > 2 ? size_t(std::atoi(argv[2])) : 500);
  CoUninitialize();
  return 0;
}
