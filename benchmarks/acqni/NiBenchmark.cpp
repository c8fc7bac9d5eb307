// Figures for the NI analog-input data path on the simulated driver's real
// clock: 16 channels at 250 kS/s for 10 s (or the seconds given). Prints the
// time of each every-N callback (read into the buffer and trigger analysis),
// the samples lost, and the fetch throughput against memcpy in the same run.
// Run by hand under Wine:
//   DISPLAY=:NN scripts/wine-run x64 out/x64/bin/acqni_benchmark.exe [seconds]
// It copies itself beside acqni and the driver and runs there.

#include <windows.h>
#include <objbase.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "DaqAdaptorManager.h"
#include "Figures.h"
#include "NiLayout.h"

namespace {

const wchar_t kInLayout[] = L"--in-layout";

int Measure(double seconds)
{
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    int result = 1;
    {
        DaqAdaptorManager manager;
        NiSim sim;
        if (!sim.loaded() || !manager.CreateAITask("nidaq", "Dev1", 1)) {
            std::printf("the NI adaptor or its driver did not load\n");
            return 1;
        }
        AITask& task = *manager.GetAITask("nidaq", "Dev1", 1);
        const double rate = 250000;
        const int channels = 16;
        for (int c = 0; c < channels; ++c)
            task.addchannel(c, -10, 10);
        task.set("SampleRate", Property("SampleRate", rate));
        task.set("SamplesPerTrigger", Property("SamplesPerTrigger", HUGE_VAL));
        sim.clearLog();
        const double begin = Seconds();
        task.start();
        // The script reads every 100 ms, as a MATLAB loop would.
        std::vector<double> out;
        while (Seconds() - begin < seconds) {
            Sleep(100);
            size_t n = task.getdata(nullptr, 0, 0, nullptr, nullptr);
            out.resize(std::max<size_t>(n, 1));
            if (n)
                task.getdata(out.data(), n, n, nullptr, nullptr);
        }
        const double elapsed = Seconds() - begin;
        const bool stillRunning = task.running();
        const uint64_t acquired = task.samplesAcquired();
        task.stop();
        std::vector<double> callbacks = sim.callbackSeconds();
        const double periodMs = 1000.0 * 3750 / rate; // N = 3750 at 250 kHz
        std::printf("NI AI, %d channels at %.0f S/s for %.1f s\n", channels, rate, elapsed);
        if (!callbacks.empty()) {
            std::printf("callback per event: median %.3f ms, 99th percentile %.3f ms, max %.3f ms "
                        "(%zu events, period %.1f ms)\n",
                        1000 * Percentile(callbacks, 0.5), 1000 * Percentile(callbacks, 0.99),
                        1000 * Percentile(callbacks, 1.0), callbacks.size(), periodMs);
        }
        const double expected = rate * elapsed;
        std::printf("samples: %llu acquired of about %.0f due; task %s\n", (unsigned long long)acquired, expected,
                    stillRunning ? "still running (no overflow)" : "STOPPED (a read failed: samples lost)");

        // Fetch throughput: the driver's read straight into the buffer
        // against a plain copy of the same amount, in this run.
        const size_t values = size_t(3750) * channels;
        std::vector<double> from(values, 1.0), to(values);
        const double copyBegin = Seconds();
        int copies = 0;
        while (Seconds() - copyBegin < 0.5) {
            std::memcpy(to.data(), from.data(), values * sizeof(double));
            ++copies;
        }
        const double copyRate = copies * double(values) / (Seconds() - copyBegin);
        double fetchSeconds = 0;
        for (double s : callbacks)
            fetchSeconds += s;
        const double fetchRate = fetchSeconds > 0 ? double(acquired) * channels / fetchSeconds : 0;
        std::printf("fetch %.1f Mvalues/s, memcpy %.1f Mvalues/s, ratio %.2f\n", fetchRate / 1e6, copyRate / 1e6,
                    copyRate > 0 ? fetchRate / copyRate : 0.0);
        result = stillRunning ? 0 : 2;
    }
    CoUninitialize();
    return result;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    double seconds = argc > 1 && std::wstring(argv[1]) != kInLayout ? _wtof(argv[1]) : 10.0;
    for (int i = 1; i < argc; ++i) {
        if (std::wstring(argv[i]) == kInLayout)
            return Measure(argc > i + 1 ? _wtof(argv[i + 1]) : seconds);
    }
    NiLayout layout(L"ni-benchmark", NiBoards::Standard(false));
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring name = self;
    name = name.substr(name.rfind(L'\\') + 1);
    return layout.layout().run(name, std::wstring(kInLayout) + L" " + std::to_wstring(seconds),
                               static_cast<DWORD>(seconds * 1000) + 120000);
}
