// The WASAPI sound's resampler: how many times faster than real time it
// converts 44.1 kHz 16-bit stereo to the usual 48 kHz float stereo mix, in
// the 64 KB source blocks the resampling thread uses, next to a memcpy of
// the same output; and on the fake endpoint (a period per period of the
// performance counter), the time from play to the first buffer that
// carries the sound, in the stream's periods, in shared and exclusive
// mode. Prints figures; asserts nothing.
//   pictor_wasapi_benchmark [runs]
#include <objbase.h>
#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "../Figures.h"
#include "FakeAudioEndpoint.h"
#include "Interpolation.h"
#include "ObjectRef.h"
#include "Playable.h"
#include "WasapiSound.h"

namespace {

SampleFormat Format(SampleType type, unsigned channels, unsigned rate) {
  SampleFormat f;
  f.type = type;
  f.channels = channels;
  f.blockAlign = channels * f.bytesPerSample();
  f.rate = rate;
  return f;
}

// Converts the whole source as the resampling thread does: block by block,
// the last frame of each carried to the next. Returns the output bytes.
size_t Convert(const SampleFormat& from, const std::vector<uint8_t>& source, const SampleFormat& to,
               std::vector<uint8_t>& out) {
  const size_t blockFrames = WasapiSound::kSourceBytes / from.blockAlign;
  const size_t total = source.size() / from.blockAlign;
  const double step = double(from.rate) / to.rate;
  double position = 0.0;
  size_t written = 0;
  for (size_t first = 0; first + 1 < total; first += blockFrames - 1) {
    const size_t frames = std::min(blockFrames, total - first);
    const size_t count = InterpolatedFrames(frames, position, step);
    written += Interpolate(from, source.data() + first * from.blockAlign, frames, position, step, to,
                           out.data() + written * to.blockAlign, count);
    position -= double(frames - 1);
  }
  return written * to.blockAlign;
}

void ResamplerThroughput(int runs) {
  const SampleFormat from = Format(SampleType::Int16, 2, 44100);
  const SampleFormat to = Format(SampleType::Float32, 2, 48000);
  const double seconds = 10.0;
  std::vector<uint8_t> source(size_t(from.rate * seconds) * from.blockAlign);
  for (size_t i = 0; i < source.size() / 2; ++i) {
    const int16_t v = int16_t(16000 * std::sin(double(i) * 0.01));
    std::memcpy(&source[2 * i], &v, 2);
  }
  std::vector<uint8_t> out(size_t(to.rate * seconds + 16) * to.blockAlign), copy(out.size());
  std::vector<double> convert, memcopy;
  size_t bytes = 0;
  for (int r = 0; r < runs; ++r) {
    double t0 = Seconds();
    bytes = Convert(from, source, to, out);
    double t1 = Seconds();
    std::memcpy(copy.data(), out.data(), bytes);
    double t2 = Seconds();
    convert.push_back(seconds / (t1 - t0));
    memcopy.push_back(seconds / (t2 - t1));
  }
  std::printf("resampler, 44.1 kHz int16 stereo -> 48 kHz float stereo, %.0f s of sound, %d runs:\n", seconds, runs);
  std::printf("  times real time: median %.0f, 1st percentile %.0f, slowest %.0f\n", Percentile(convert, 0.5),
              Percentile(convert, 0.01), Percentile(convert, 0.0));
  std::printf("  memcpy of the same %zu output bytes: median %.0f times real time (%.1f x the resampler)\n", bytes,
              Percentile(memcopy, 0.5), Percentile(memcopy, 0.5) / Percentile(convert, 0.5));
}

double Counter() {
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return double(t.QuadPart);
}

// The delay from play to the first release that carries data, in periods.
void FirstBufferDelay(int engine, int runs) {
  FakeEndpoint idle, target;
  idle.id = L"idle";
  idle.name = L"Idle Speakers";
  target.id = L"target";
  target.name = L"Benchmark Speakers";
  target.bufferFrames = engine == 2 ? 1440 : 0;  // Wine's shared buffer; exclusive: 10 periods of 3 ms
  target.accepted = {{WAVE_FORMAT_PCM, 2, 16, 48000}};
  FakeAudioEndpoints fake({idle, target});
  EnsureAudioEngine();
  AudioEngine()->select(engine, 1, 0);
  const double period = engine == 2 ? double(target.defaultPeriod) * 1e-7 : 10 * double(target.minimumPeriod) * 1e-7;
  WAVEFORMATEX f = {WAVE_FORMAT_IEEE_FLOAT, 2, 48000, 48000 * 8, 8, 32, 0};
  std::vector<float> samples(48000 * 2);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = float(0.5 * std::sin(double(i / 2) * 0.05) + 0.01);
  std::vector<double> delays;
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  {
    ObjectRef<WasapiSound> sound(new WasapiSound(samples.data(), samples.size() * sizeof(float), f));
    for (int r = 0; r < runs; ++r) {
      sound->seek(0.0);
      Sleep(100);  // made well before it plays, as a script does
      {
        std::lock_guard<std::mutex> hold(target.record->lock);
        target.record->releases.clear();
      }
      const double start = Counter();
      sound->play();
      double first = -1;
      for (int waited = 0; first < 0 && waited < 60000; ++waited) {
        {
          std::lock_guard<std::mutex> hold(target.record->lock);
          for (const auto& release : target.record->releases)
            if (release.flags == 0) {
              first = double(release.counter);
              break;
            }
        }
        if (first < 0) Sleep(1);
      }
      sound->stop();
      if (first >= 0) delays.push_back((first - start) / double(frequency.QuadPart) / period);
    }
  }
  DeleteAudioEngine();
  if (delays.empty()) {
    std::printf("engine %d: no buffer carried the sound\n", engine);
    return;
  }
  std::printf("engine %d (%s, period %.0f ms): play to the first buffer with the sound, in periods: median %.2f, "
              "99th percentile %.2f, maximum %.2f (%zu runs)\n",
              engine, engine == 2 ? "shared" : "exclusive", period * 1000, Percentile(delays, 0.5),
              Percentile(delays, 0.99), Percentile(delays, 1.0), delays.size());
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  ResamplerThroughput(runs);
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  FirstBufferDelay(2, runs);
  FirstBufferDelay(3, runs);
  CoUninitialize();
  return 0;
}
