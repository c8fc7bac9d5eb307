// Prints figures for the grab of the pointing-device and port tasks; it
// asserts nothing.
//
// For a mouse task (device "0", the system cursor), a network joystick task
// ("A", fed over UDP on loopback once a millisecond) and a parallel-port
// task (five input lines through the stand-in port driver), each started at
// 1 kHz on the software clock:
//   - the time of one grab (a forced grab from this thread, about every
//     millisecond, with the clock's own grabs left out, which locks, reads
//     the device once and stores the due samples): median and 99th
//     percentile (goal: under 1 ms);
//   - for the mouse and the joystick, the clock's share of milliseconds
//     grabbed: the distinct reading times among the stored samples over the
//     samples stored in a run without forced grabs (goal: at least 99 %).
//
// And for a serial task on COM5, whose far end COM6 sends blocks of bytes
// (the comports relay must be running: testing/comports/pty_pair.py start),
// the throughput of the gateway's serial job 4 (a read byte by byte up to a
// line feed) on blocks already waiting in the port's queue, as a ratio to
// job 2 (the count of bytes waiting, then one read of them) on blocks of
// the same size, and against the 11.5 kB/s of a 115200-baud line.
//
// Usage: ports_benchmark.exe [seconds per figure, default 3] [serial block bytes, default 2000]

#include <winsock2.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <objbase.h>

#include "../Figures.h"
#include "ComPeer.h"
#include "DaqJoystick.h"
#include "DaqMouse.h"
#include "DaqSerialPort.h"
#include "FakeWmi.h"
#include "IscanSender.h"
#include "PP_DIOTask.h"
#include "TextPeers.h"

namespace {

void PrintGrabs(const char* what, std::vector<double> seconds)
{
    if (seconds.empty()) {
        printf("  %-28s no grab\n", what);
        return;
    }
    printf("  %-28s grab median %7.1f us, 99th percentile %7.1f us (%zu grabs)\n", what,
           Percentile(seconds, 0.5) * 1e6, Percentile(seconds, 0.99) * 1e6, seconds.size());
}

// While the clock grabs every millisecond, most forced grabs would find
// nothing due and time only the early return: for the grab-time figure a
// started task leaves the clock, so each forced grab reads the device and
// stores the milliseconds since the previous one.
struct ClockSeat : SoftwareTimer
{
    static void leave(SoftwareTimer& task) { stopSoftwareTimer(&task); }
};

std::vector<double> TimeGrabs(SoftwareTimer& task, double runSeconds)
{
    ClockSeat::leave(task);
    std::vector<double> grabs;
    const double end = Seconds() + runSeconds;
    while (Seconds() < end) {
        double start = Seconds();
        task.grabSample(true);
        grabs.push_back(Seconds() - start);
        Sleep(1);
    }
    return grabs;
}

// The share of stored samples whose reading time (the high half of word
// 1) is distinct: each distinct time is one millisecond the clock grabbed.
void PrintClockShare(const char* what, AITask& task, double runSeconds)
{
    task.start();
    Sleep(static_cast<DWORD>(runSeconds * 1000));
    task.stop();
    std::vector<double> values(task.peekdata(nullptr, 0, nullptr));
    task.peekdata(values.data(), values.size(), nullptr);
    std::set<uint32_t> times;
    for (size_t i = 1; i < values.size(); i += 2) {
        uint64_t word;
        std::memcpy(&word, &values[i], sizeof word);
        times.insert(static_cast<uint32_t>(word >> 32));
    }
    const size_t samples = values.size() / 2;
    printf("  %-28s clock grabbed %5.1f %% of %zu ms\n", what, samples ? 100.0 * times.size() / samples : 0.0,
           samples);
}

void MeasureAITask(const char* what, AITask& task, double runSeconds)
{
    PrintClockShare(what, task, runSeconds);
    task.start();
    PrintGrabs(what, TimeGrabs(task, runSeconds));
    task.stop();
}

// Waits until the task has n bytes queued; false after a generous deadline.
bool WaitQueued(DIOTask& task, size_t n)
{
    for (int i = 0; i < 10000; ++i) {
        if (task.getvalue(nullptr, 0, nullptr) >= n)
            return true;
        Sleep(1);
    }
    return false;
}

struct ReadFigure
{
    double seconds = 0;
    size_t bytes = 0;
    double kBPerSecond() const { return seconds > 0 ? bytes / seconds / 1000.0 : 0.0; }
};

// Blocks of `block` bytes, each read once by job 2 and once by job 4 after
// it is all waiting in COM5's queue (a pty queues a few kB at most).
void MeasureSerial(double runSeconds, size_t block)
{
    FakeWmi wmi{{{L"Communications Port (COM5)", L"ACPI\\PNP0501\\5", L"", L""}}};
    DaqSerialPort serial;
    ComPeer peer;
    if (!serial.active() || !peer.open()) {
        printf("  serial: COM5/COM6 not linked (start testing/comports/pty_pair.py), no figure\n");
        return;
    }
    serial.CreateDIOTask("COM5", 1);
    DIOTask& task = *serial.GetDIOTask("COM5", 1);
    task.set("BaudRate", Property("BaudRate", 115200.0));
    task.start();

    const std::string bytes(block - 1, 'x');
    ReadFigure job2, job4;
    std::vector<unsigned char> line, buffer;
    const double end = Seconds() + runSeconds;
    while (Seconds() < end) {
        if (!peer.send(bytes + "y") || !WaitQueued(task, block))
            break;
        double start = Seconds();
        const size_t waiting = task.getvalue(nullptr, 0, nullptr);
        buffer.assign(waiting + 1, 0);
        job2.bytes += task.getvalue(buffer.data(), waiting, nullptr);
        job2.seconds += Seconds() - start;

        if (!peer.send(bytes + "\n") || !WaitQueued(task, block))
            break;
        unsigned char terminator = '\n';
        start = Seconds();
        job4.bytes += task.getvalue(&terminator, 1, &line) + 1;
        job4.seconds += Seconds() - start;
    }
    task.stop();
    printf("  %-28s job 2 %9.1f kB/s, job 4 %9.1f kB/s (%zu bytes each)\n", "serial (blocks waiting)",
           job2.kBPerSecond(), job4.kBPerSecond(), job4.bytes);
    printf("  %-28s job 4 / job 2 = %.4f; job 4 / 115200 baud (11.52 kB/s) = %.1f\n", "",
           job2.kBPerSecond() > 0 ? job4.kBPerSecond() / job2.kBPerSecond() : 0.0, job4.kBPerSecond() / 11.52);
}

} // namespace

int main(int argc, char** argv)
{
    const double runSeconds = argc > 1 ? std::atof(argv[1]) : 3.0;
    printf("pointing-device and port tasks at 1 kHz, %.1f s per figure\n", runSeconds);

    DaqMouse mouse;
    mouse.CreateAITask("0", 1);
    MeasureAITask("mouse", *mouse.GetAITask("0", 1), runSeconds);

    DaqJoystick joystick;
    joystick.CreateAITask("A", 1);
    AITask& udp = *joystick.GetAITask("A", 1);
    const uint16_t port = IscanSender::FreePort();
    udp.set("Port", Property("Port", CStringEx(std::to_string(port))));
    UdpTextSender sender(port);
    std::atomic<bool> feeding{true};
    std::thread feeder([&] {
        for (int i = 0; feeding; ++i) {
            sender.send(std::to_string(i % 1000) + "," + std::to_string(-i % 1000) + ",1,0");
            Sleep(1);
        }
    });
    MeasureAITask("UDP joystick", udp, runSeconds);
    feeding = false;
    feeder.join();
    printf("  %-28s %.0f texts received\n", "UDP joystick", udp.get("PacketCount", false).scalar());

    ParallelDevice lpt;
    lpt.DeviceName = "Printer Port (LPT1)";
    lpt.ID = "LPT1";
    lpt.StartAddress = 0x378;
    lpt.EndAddress = 0x37A;
    PP_DIOTask parallel(lpt, 1);
    for (int line = 0; line < 5; ++line)
        parallel.addline(0, line, DigitalLines::Input);
    parallel.start();
    PrintGrabs("parallel (5 input lines)", TimeGrabs(parallel, runSeconds));
    parallel.stop();

    // The serial adaptor lists its ports through WMI, which needs COM.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    MeasureSerial(runSeconds, argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 2000);
    CoUninitialize();
    return 0;
}
