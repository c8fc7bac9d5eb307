// Prints figures for the network eye trackers; it asserts nothing.
//
// Each tracker is fed by its fake peer on loopback with a new value about
// once a millisecond (the value is the number of the send), while its task
// runs on the 1 ms clock:
//   - send-to-latest latency: from a send (or, for the polled TCP trackers,
//     from the moment the server's answer changes) to the moment getsample
//     first shows that value: median and 99th percentile, and both as a
//     ratio to iscan's in the same run (expected: myeye UDP near iscan;
//     gzx2 reads a packet as its last byte arrives, goal: a median within
//     1.5 times iscan's);
//   - for the polled TCP trackers (myeye TCP, tomrs), polls per second;
//   - process CPU while the peer streams and nothing reads (the receive
//     thread, the clock and the peer), in per cent of one processor;
//   - detach time from a peer that has fallen silent (deleting the task),
//     where the closing exchange may wait up to its bound.
//
// Usage: tracker_benchmark.exe [seconds per figure, default 3]

#include <winsock2.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../Figures.h"
#include "DaqGZX2.h"
#include "DaqISCAN.h"
#include "DaqMyEyeTracker.h"
#include "DaqTOMrs.h"
#include "FakeGzx2Server.h"
#include "IscanSender.h"
#include "TextPeers.h"
#include "TomrsServer.h"

namespace {

double ProcessCpuSeconds()
{
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    auto seconds = [](const FILETIME& t) {
        return double((uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime) * 1e-7;
    };
    return seconds(kernel) + seconds(user);
}

// Calls send(n) for n = 1, 2, ... about once a millisecond (Sleep(1) lasts
// a little longer under Wine) on a thread of
// its own, keeping the time of each send, until stopped.
class Feeder
{
public:
    explicit Feeder(std::function<void(uint32_t)> send) : send_(std::move(send)), times_(1 << 20, 0.0)
    {
        thread_ = std::thread([this] {
            double next = Seconds();
            for (uint32_t n = 1; running_ && n < times_.size(); ++n) {
                // Sleeps, so that the peer's own share of the CPU stays small;
                // a late send is made at once.
                while (Seconds() < next)
                    Sleep(1);
                times_[n] = Seconds();
                send_(n);
                next += 0.001;
            }
        });
    }
    ~Feeder() { stop(); }
    void stop()
    {
        running_ = false;
        if (thread_.joinable())
            thread_.join();
    }
    double sentAt(uint32_t n) const { return n < times_.size() ? times_[n] : 0.0; }

private:
    std::function<void(uint32_t)> send_;
    std::vector<double> times_;
    std::atomic<bool> running_{true};
    std::thread thread_;
};

struct Figures
{
    double median = 0, p99 = 0, pollRate = 0, cpu = 0, detach = 0;
    size_t seen = 0;
};

// Watches channel 0 of the task for runSeconds and measures how long each
// new value took from its send.
void MeasureLatency(AITask& task, const Feeder& feeder, double runSeconds, Figures& out)
{
    std::vector<double> latencies;
    double last = -1;
    const double end = Seconds() + runSeconds;
    while (Seconds() < end) {
        double value = 0;
        if (task.getsample(&value, 1, nullptr) == 1 && value != last && value >= 1) {
            const double sent = feeder.sentAt(static_cast<uint32_t>(value));
            if (sent > 0)
                latencies.push_back(Seconds() - sent);
            last = value;
        }
        SwitchToThread();
    }
    out.seen = latencies.size();
    if (!latencies.empty()) {
        out.median = Percentile(latencies, 0.5);
        out.p99 = Percentile(latencies, 0.99);
    }
}

void MeasureCpu(double runSeconds, Figures& out)
{
    const double wall0 = Seconds(), cpu0 = ProcessCpuSeconds();
    Sleep(static_cast<DWORD>(runSeconds * 1000));
    out.cpu = 100.0 * (ProcessCpuSeconds() - cpu0) / (Seconds() - wall0);
}

void MeasureDetach(DaqAdaptor& adaptor, Figures& out)
{
    const double t0 = Seconds();
    adaptor.DeleteAITask("0", 1);
    out.detach = Seconds() - t0;
}

Property Text(const char* name, const std::string& text)
{
    return Property(name, CStringEx(text));
}

// Runs one tracker: set-up (attaches the task), the feeder, the figures;
// silence() makes the peer fall silent before the detach.
Figures Run(DaqAdaptor& adaptor, const std::function<void(AITask&)>& setUp, std::function<void(uint32_t)> send,
            const std::function<void()>& silence, const std::function<double()>& polls, double seconds)
{
    Figures figures;
    adaptor.CreateAITask("0", 1);
    AITask& task = *adaptor.GetAITask("0", 1);
    setUp(task);
    task.start();
    {
        Feeder feeder(std::move(send));
        Sleep(200);
        const double polls0 = polls(), t0 = Seconds();
        MeasureLatency(task, feeder, seconds, figures);
        figures.pollRate = (polls() - polls0) / (Seconds() - t0);
        MeasureCpu(seconds, figures);
    }
    task.stop();
    silence();
    Sleep(100);
    MeasureDetach(adaptor, figures);
    return figures;
}

void Print(const char* name, const Figures& f, const Figures& iscan, bool polled)
{
    printf("  %-10s latency median %7.3f ms (x%5.2f iscan), 99th %7.3f ms (x%5.2f iscan), %6zu values; ", name,
           f.median * 1e3, iscan.median > 0 ? f.median / iscan.median : 0.0, f.p99 * 1e3,
           iscan.p99 > 0 ? f.p99 / iscan.p99 : 0.0, f.seen);
    if (polled)
        printf("polls %7.0f /s; ", f.pollRate);
    printf("CPU %5.1f %%; detach from silence %6.1f ms\n", f.cpu, f.detach * 1e3);
}

} // namespace

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? atof(argv[1]) : 3.0;
    WSADATA winsock;
    WSAStartup(MAKEWORD(2, 2), &winsock);
    auto none = [] { return 0.0; };
    printf("Network trackers fed about once a millisecond, %.1f s per figure\n", seconds);

    DaqISCAN iscanAdaptor;
    const uint16_t iscanPort = IscanSender::FreePort();
    IscanSender iscanPeer(iscanPort);
    const Figures iscan = Run(
        iscanAdaptor,
        [&](AITask& t) {
            t.set("Source", Property(std::vector<double>{2, 0, 1}, 1, 3));
            t.set("Port", Property("Port", double(iscanPort)));
        },
        [&](uint32_t n) { iscanPeer.send(n, {int32_t(n) * 10}); }, [] {}, none, seconds);
    Print("iscan", iscan, iscan, false);

    DaqMyEyeTracker myeyeUdpAdaptor;
    const uint16_t myeyePort = IscanSender::FreePort();
    UdpTextSender myeyeUdpPeer(myeyePort);
    const Figures myeyeUdp = Run(
        myeyeUdpAdaptor,
        [&](AITask& t) {
            t.set("Protocol", Text("Protocol", "UDP"));
            t.set("Source", Property(std::vector<double>{0, 0}));
            t.set("Port", Text("Port", std::to_string(myeyePort)));
        },
        [&](uint32_t n) { myeyeUdpPeer.send(std::to_string(n) + ",0"); }, [] {}, none, seconds);
    Print("myeye UDP", myeyeUdp, iscan, false);

    DaqMyEyeTracker myeyeTcpAdaptor;
    TcpTextServer myeyeTcpPeer;
    myeyeTcpPeer.setReply("0,0");
    const Figures myeyeTcp = Run(
        myeyeTcpAdaptor,
        [&](AITask& t) {
            t.set("Protocol", Text("Protocol", "TCP"));
            t.set("Source", Property(std::vector<double>{0, 0}));
            t.set("IP_address", Text("IP_address", "127.0.0.1"));
            t.set("Port", Text("Port", std::to_string(myeyeTcpPeer.port())));
        },
        [&](uint32_t n) { myeyeTcpPeer.setReply(std::to_string(n) + ",0"); },
        [&] { myeyeTcpPeer.setSilent(true); }, [&] { return double(myeyeTcpPeer.requests()); }, seconds);
    Print("myeye TCP", myeyeTcp, iscan, true);

    DaqTOMrs tomrsAdaptor;
    TomrsServer tomrsPeer;
    tomrsPeer.setReply("select_profile", "<ok/>");
    tomrsPeer.setReply("start_recording", "<ok/>");
    tomrsPeer.setReply("measurement_result", "<r state=\"true\" value=\"0;0\"/>");
    const Figures tomrs = Run(
        tomrsAdaptor,
        [&](AITask& t) {
            t.set("IP_address", Text("IP_address", "127.0.0.1"));
            t.set("Port", Text("Port", std::to_string(tomrsPeer.port())));
            t.set("Source", Property(std::vector<double>{2, 0, 1}, 1, 3));
        },
        [&](uint32_t n) { tomrsPeer.setReply("measurement_result", "<r state=\"true\" value=\"0;" + std::to_string(n) + "\"/>"); },
        [&] { tomrsPeer.setReply("measurement_result", ""); },
        [&] { return double(tomrsPeer.commands().size()); }, seconds);
    Print("tomrs", tomrs, iscan, true);

    DaqGZX2 gzx2Adaptor;
    FakeGzx2Server gzx2Peer;
    const Figures gzx2 = Run(
        gzx2Adaptor,
        [&](AITask& t) {
            t.set("IP_address", Text("IP_address", "127.0.0.1"));
            t.set("Port", Text("Port", std::to_string(gzx2Peer.port())));
            t.set("Source", Property(std::vector<double>{0, 2, 0, 1}, 1, 4));
        },
        [&](uint32_t n) { gzx2Peer.send(230, "10:" + std::to_string(n) + ",0;"); },
        [&] { gzx2Peer.setKeepAlive(false); }, none, seconds);
    Print("gzx2", gzx2, iscan, false);
    printf("gzx2's median latency is %.2f x iscan's (goal: within 1.5 x)\n",
           iscan.median > 0 ? gzx2.median / iscan.median : 0.0);

    WSACleanup();
    return 0;
}
