// Prints figures for the webcam task; it asserts nothing.
//
// Conversion: what the Sample Grabber's callback does to each delivered
// RGB24 frame (the layout's keep: a new buffer and the conversion to
// RGB565), at 640 x 480 and 1920 x 1080: median and 99th percentile per
// frame, as a ratio to a memcpy of the same delivered frame measured in the
// same run, and as a share of a 30 fps frame interval (goal: under 10 %).
// The conversion alone and a copy into a new buffer are shown beside it:
// first touches of new memory cost more than the conversion on some
// systems.
//
// Memory: a task capturing 640 x 480 RGB24 frames from a fake camera that
// nobody reads: the process's private bytes per frame kept, and what that
// is per second at 30 fps (every frame is kept until it is read).
//
// Usage: webcam_benchmark.exe [frames for the memory figure, default 300]

#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "DaqWebcam.h"
#include "FakeCamera.h"
#include "WebcamFrameLayout.h"

namespace {

constexpr double kFrameInterval30 = 1.0 / 30.0;

double Seconds()
{
    static const double frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return double(f.QuadPart);
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return double(now.QuadPart) / frequency;
}

struct Figures
{
    double median;
    double p99;
};

Figures Summarise(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    const size_t n = samples.size();
    return {samples[n / 2], samples[std::min(n - 1, n * 99 / 100)]};
}

void Conversion(int width, int height, int frames)
{
    WebcamFrameLayout layout{width, height, 24, WebcamFrameLayout::RGB24, false};
    const size_t delivered = size_t(layout.requiredBytes());
    std::vector<uint8_t> buffer(delivered), copy(delivered), pixels(size_t(layout.keptBytes(delivered)));
    std::mt19937 random(42);
    for (uint8_t& b : buffer)
        b = uint8_t(random());

    // Each frame: the callback's keep (a new buffer, converted into), the
    // conversion alone into a buffer already in use, a memcpy of the
    // delivered frame into a buffer already in use, and a memcpy into a new
    // buffer (what keeping an unconverted frame of that size costs).
    std::vector<double> keep, convert, memcopy, freshCopy;
    size_t checksum = 0;
    for (int i = 0; i < frames; ++i) {
        double start = Seconds();
        std::unique_ptr<uint8_t[]> kept = layout.keep(buffer.data(), buffer.size());
        keep.push_back(Seconds() - start);
        checksum += kept[size_t(i) % pixels.size()];
        kept.reset();

        start = Seconds();
        layout.convert(buffer.data(), pixels.data());
        convert.push_back(Seconds() - start);
        checksum += pixels[size_t(i) % pixels.size()];

        start = Seconds();
        std::memcpy(copy.data(), buffer.data(), delivered);
        memcopy.push_back(Seconds() - start);
        checksum += copy[size_t(i) % delivered];

        start = Seconds();
        std::unique_ptr<uint8_t[]> fresh(new uint8_t[delivered]);
        std::memcpy(fresh.get(), buffer.data(), delivered);
        freshCopy.push_back(Seconds() - start);
        checksum += fresh[size_t(i) % delivered];
    }
    const Figures k = Summarise(keep), c = Summarise(convert), m = Summarise(memcopy), f = Summarise(freshCopy);
    std::printf("RGB24 %d x %d to RGB565, %d frames (checksum %zu)\n", width, height, frames, checksum);
    std::printf("  callback's keep     median %7.3f ms  p99 %7.3f ms  = %5.1f x memcpy  %5.1f %% / %5.1f %% of a 30 fps interval\n",
                k.median * 1e3, k.p99 * 1e3, k.median / m.median, 100 * k.median / kFrameInterval30,
                100 * k.p99 / kFrameInterval30);
    std::printf("  conversion alone    median %7.3f ms  p99 %7.3f ms  = %5.1f x memcpy  %5.1f %% / %5.1f %% of a 30 fps interval\n",
                c.median * 1e3, c.p99 * 1e3, c.median / m.median, 100 * c.median / kFrameInterval30,
                100 * c.p99 / kFrameInterval30);
    std::printf("  memcpy of the frame median %7.3f ms  p99 %7.3f ms\n", m.median * 1e3, m.p99 * 1e3);
    std::printf("  new buffer + memcpy median %7.3f ms  p99 %7.3f ms  = %5.1f x memcpy (first touch of new memory)\n",
                f.median * 1e3, f.p99 * 1e3, f.median / m.median);
}

// The process's committed private memory (its commit charge).
size_t PrivateBytes()
{
    PROCESS_MEMORY_COUNTERS counters{};
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return counters.PagefileUsage;
}

void UnreadCapture(size_t frames)
{
    auto camera = std::make_shared<fakecamera::Camera>(L"Benchmark Camera");
    camera->formats = {fakecamera::Rgb24(640, 480)};
    camera->keepSent = false;
    fakecamera::Registration registration({camera});
    if (!registration.ok()) {
        std::printf("memory: no fake camera (%s)\n", registration.failure().c_str());
        return;
    }
    DaqWebcam adaptor;
    adaptor.CreateAITask("0", 1);
    AITask* task = adaptor.GetAITask("0", 1);
    task->start();
    camera->deliver(10); // the graph's own buffers settle first
    const size_t before = PrivateBytes();
    const uint64_t keptBefore = task->samplesAcquired();
    const double start = Seconds();
    camera->deliver(frames);
    const double elapsed = Seconds() - start;
    const size_t after = PrivateBytes();
    const uint64_t kept = task->samplesAcquired() - keptBefore;
    task->stop();
    const double perFrame = kept ? double(after - before) / double(kept) : 0;
    std::printf("unread capture, 640 x 480 RGB24: %llu frames kept, %.1f kB of private memory each "
                "(%.1f kB of pixels); at 30 fps %.1f MB/s, %.1f GB an hour; a 2 GB address space lasts %.0f s "
                "(fake camera delivered %.0f frames/s)\n",
                (unsigned long long)kept, perFrame / 1024, 640 * 480 * 2 / 1024.0, perFrame * 30 / 1e6,
                perFrame * 30 * 3600 / 1e9, perFrame > 0 ? 2e9 / (perFrame * 30) : 0, double(frames) / elapsed);
}

} // namespace

int main(int argc, char** argv)
{
    const size_t frames = argc > 1 ? size_t(std::strtoul(argv[1], nullptr, 10)) : 300;
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    Conversion(640, 480, 300);
    Conversion(1920, 1080, 100);
    UnreadCapture(frames);
    CoUninitialize();
    return 0;
}
