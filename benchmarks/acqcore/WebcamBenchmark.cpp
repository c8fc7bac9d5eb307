// Prints figures for the webcam task; it asserts nothing.
//
// Keeping a frame: what the Sample Grabber's callback does to each
// delivered RGB24 frame (the conversion to RGB565 into a buffer), at
// 640 x 480 and 1920 x 1080, while a reader takes the frames three at a
// time, so that the buffers of frames read hold the frames that follow:
// median and 99th percentile per frame, as a ratio to a memcpy of the same
// delivered frame measured in the same run (goal at 1920 x 1080: within 10
// times), and as a share of a 30 fps frame interval. Beside it, the same
// keep into a new buffer each frame, the conversion alone and a copy into a
// new buffer: first touches of new memory cost more than the conversion on
// some systems.
//
// Memory: a backlog of 1920 x 1080 frames read at once, as a script that
// paused reads it: what the process still holds of the backlog once the
// reader has its copy (the buffers kept spare for the frames that follow).
// A task capturing 640 x 480 RGB24 frames from a fake camera that
// nobody reads: the process's private bytes per frame kept, and what that
// is per second at 30 fps (every frame is kept until it is read); and the
// same capture read three frames at a time, whose memory should not grow.
//
// Usage: webcam_benchmark.exe [frames for the memory figures, default 300]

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
#include "WebcamFrameStore.h"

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

// Takes the frames kept so far, as the gateway's webcam frames job does:
// a count, then the frames into one buffer of slots.
void ReadAll(WebcamFrameStore& store, std::vector<uint8_t>& out, std::vector<double>& times, size_t slotBytes)
{
    const WebcamFrameStore::Output output{false, slotBytes};
    const size_t count = size_t(store.read(WebcamFrameStore::GetData, nullptr, 0, nullptr, output));
    if (!count)
        return;
    out.resize(count * slotBytes);
    times.resize(count);
    store.read(WebcamFrameStore::GetData, out.data(), count, times.data(), output);
}

void Print(const char* what, const Figures& f, const Figures& memcopy)
{
    std::printf("  %-22s median %7.3f ms  p99 %7.3f ms  = %5.1f x memcpy  %5.1f %% / %5.1f %% of a 30 fps interval\n",
                what, f.median * 1e3, f.p99 * 1e3, f.median / memcopy.median, 100 * f.median / kFrameInterval30,
                100 * f.p99 / kFrameInterval30);
}

void Conversion(int width, int height, int frames)
{
    WebcamFrameLayout layout{width, height, 24, WebcamFrameLayout::RGB24, false};
    const size_t delivered = size_t(layout.requiredBytes());
    const size_t keptBytes = size_t(layout.keptBytes(delivered));
    std::vector<uint8_t> buffer(delivered), copy(delivered), pixels(keptBytes), out;
    std::vector<double> times;
    std::mt19937 random(42);
    for (uint8_t& b : buffer)
        b = uint8_t(random());

    // Each frame: the callback's keep (with frames read three at a time),
    // the same keep into a new buffer, the conversion alone into a buffer
    // already in use, a memcpy of the delivered frame into a buffer already
    // in use, and a memcpy into a new buffer.
    WebcamFrameStore store;
    std::vector<double> keep, keepFresh, convert, memcopy, freshCopy;
    size_t checksum = 0;
    for (int i = 0; i < frames; ++i) {
        double start = Seconds();
        store.keep(layout, i, buffer.data(), buffer.size());
        keep.push_back(Seconds() - start);
        checksum += store.frames().back()->data[size_t(i) % keptBytes];
        if (i % 3 == 2) {
            ReadAll(store, out, times, keptBytes);
            checksum += out[size_t(i) % out.size()];
        }

        start = Seconds();
        std::unique_ptr<uint8_t[]> fresh(new uint8_t[keptBytes]);
        layout.keepInto(buffer.data(), buffer.size(), fresh.get());
        keepFresh.push_back(Seconds() - start);
        checksum += fresh[size_t(i) % keptBytes];
        fresh.reset();

        start = Seconds();
        layout.convert(buffer.data(), pixels.data());
        convert.push_back(Seconds() - start);
        checksum += pixels[size_t(i) % pixels.size()];

        start = Seconds();
        std::memcpy(copy.data(), buffer.data(), delivered);
        memcopy.push_back(Seconds() - start);
        checksum += copy[size_t(i) % delivered];

        start = Seconds();
        std::unique_ptr<uint8_t[]> freshCopyBuffer(new uint8_t[delivered]);
        std::memcpy(freshCopyBuffer.get(), buffer.data(), delivered);
        freshCopy.push_back(Seconds() - start);
        checksum += freshCopyBuffer[size_t(i) % delivered];
    }
    const Figures m = Summarise(memcopy), k = Summarise(keep);
    std::printf("RGB24 %d x %d to RGB565, %d frames (checksum %zu)\n", width, height, frames, checksum);
    Print("callback's keep", k, m);
    Print("keep, new buffer", Summarise(keepFresh), m);
    Print("conversion alone", Summarise(convert), m);
    std::printf("  %-22s median %7.3f ms  p99 %7.3f ms\n", "memcpy of the frame", m.median * 1e3, m.p99 * 1e3);
    Print("new buffer + memcpy", Summarise(freshCopy), m);
    std::printf("  the callback's keep takes %.1f x a memcpy of the frame (goal: within 10 x)\n", k.median / m.median);
}

// The process's committed private memory (its commit charge).
size_t PrivateBytes()
{
    PROCESS_MEMORY_COUNTERS counters{};
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return counters.PagefileUsage;
}

void Backlog(int width, int height, size_t frames)
{
    WebcamFrameLayout layout{width, height, 24, WebcamFrameLayout::RGB24, false};
    const std::vector<uint8_t> buffer(size_t(layout.requiredBytes()), 0x5A);
    const size_t keptBytes = size_t(layout.keptBytes(buffer.size()));
    // The reader's copy is made before the figures start: it is the
    // script's, not the task's.
    std::vector<uint8_t> out(frames * keptBytes, 0);
    std::vector<double> times(frames);
    WebcamFrameStore store;
    const size_t before = PrivateBytes();
    for (size_t i = 0; i < frames; ++i)
        store.keep(layout, double(i), buffer.data(), buffer.size());
    const size_t unread = PrivateBytes();
    ReadAll(store, out, times, keptBytes);
    const size_t after = PrivateBytes();
    const double mb = 1024.0 * 1024.0;
    std::printf("backlog of %zu RGB24 %d x %d frames read at once (checksum %d): %.1f MB held while unread, "
                "%.1f MB still held after the read (%.1f frames' worth)\n",
                frames, width, height, int(out[out.size() / 2]), (double(unread) - double(before)) / mb,
                (double(after) - double(before)) / mb, (double(after) - double(before)) / double(keptBytes));
}

// A fake camera's 640 x 480 RGB24 frames captured by a task: private
// memory per frame kept, with nobody reading, or read three frames at a
// time.
void Capture(size_t frames, bool read)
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
    const size_t slot = 640 * 480 * 2;
    std::vector<uint8_t> out;
    std::vector<double> times;
    auto readAll = [&] {
        const size_t count = task->getdata(nullptr, 0, 0, nullptr, nullptr);
        out.resize(std::max<size_t>(out.size(), count * slot));
        times.resize(std::max(times.size(), count));
        if (count)
            task->getdata(reinterpret_cast<double*>(out.data()), count, 0, nullptr, times.data());
    };
    task->start();
    // The graph's own buffers, and the reader's, settle first.
    for (int i = 0; i < 10; ++i) {
        camera->deliver(3);
        if (read)
            readAll();
    }
    const size_t before = PrivateBytes();
    const uint64_t keptBefore = task->samplesAcquired();
    const double start = Seconds();
    for (size_t sent = 0; sent < frames; sent += 3) {
        camera->deliver(3);
        if (read)
            readAll();
    }
    const double elapsed = Seconds() - start;
    const size_t after = PrivateBytes();
    const uint64_t kept = task->samplesAcquired() - keptBefore;
    task->stop();
    const double perFrame = kept ? (double(after) - double(before)) / double(kept) : 0;
    if (read) {
        std::printf("capture read three frames at a time, 640 x 480 RGB24: %llu frames kept and read, %.1f kB of "
                    "private memory each; at 30 fps %.2f MB/s (fake camera delivered %.0f frames/s)\n",
                    (unsigned long long)kept, perFrame / 1024, perFrame * 30 / 1e6, double(kept) / elapsed);
        return;
    }
    std::printf("unread capture, 640 x 480 RGB24: %llu frames kept, %.1f kB of private memory each "
                "(%.1f kB of pixels); at 30 fps %.1f MB/s, %.1f GB an hour; a 2 GB address space lasts %.0f s "
                "(fake camera delivered %.0f frames/s)\n",
                (unsigned long long)kept, perFrame / 1024, 640 * 480 * 2 / 1024.0, perFrame * 30 / 1e6,
                perFrame * 30 * 3600 / 1e9, perFrame > 0 ? 2e9 / (perFrame * 30) : 0, double(kept) / elapsed);
}

} // namespace

int main(int argc, char** argv)
{
    const size_t frames = argc > 1 ? size_t(std::strtoul(argv[1], nullptr, 10)) : 300;
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    Conversion(640, 480, 300);
    Conversion(1920, 1080, 100);
    Backlog(1920, 1080, 60);
    Capture(frames, false);
    Capture(frames, true);
    CoUninitialize();
    return 0;
}
