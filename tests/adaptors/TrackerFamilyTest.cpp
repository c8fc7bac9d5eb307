// The shared tracker task on probes of its own: a task whose connection is a
// callback, and a network task whose receive has no timeout.

#include <winsock2.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <vector>
#include <thread>

#include "CriticalSection.h"
#include "NetworkTrackerTask.h"
#include "TrackerTask.h"
#include "daq_error.h"

namespace {

// A tracker task whose attach only reports that it was called.
class ProbeTask : public TrackerTask
{
public:
    explicit ProbeTask(TrackerDevice& device) : TrackerTask(device, 1) {}
    ~ProbeTask() override { shutdown(); }

    CriticalSection& taskLock() { return lock; }
    std::function<void()> onAttach;

protected:
    void attach_to_server() override
    {
        if (onAttach)
            onAttach();
    }
    void detach_from_server() override {}
    bool reattach_due() override { return false; }
    void set_source(const Property& value) override { set_code_source(value, 0); }
};

TEST(TrackerTask, StartSetsRunningUnderTheTaskLock)
{
    TrackerDevice device;
    ProbeTask task(device);
    HANDLE attached = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(attached, nullptr);
    task.onAttach = [&] { SetEvent(attached); };

    // The clock and the feeders read the flag under the lock, so while the
    // host holds it a start cannot have set it.
    task.taskLock().lock();
    std::thread starter([&] { task.start(); });
    const bool reached = WaitForSingleObject(attached, 60000) == WAIT_OBJECT_0;
    Sleep(20); // room for a start that would write the flag unlocked
    const bool runningWhileLocked = task.running();
    task.taskLock().unlock();
    starter.join();
    CloseHandle(attached);
    ASSERT_TRUE(reached);
    EXPECT_FALSE(runningWhileLocked) << "start set the running flag without the task lock";
    EXPECT_TRUE(task.running());
    task.stop();
    EXPECT_FALSE(task.running());
}

TEST(TrackerTask, AFailedAttachLeavesTheTaskStopped)
{
    TrackerDevice device;
    ProbeTask task(device);
    task.onAttach = [] { throw daq_error("Probe::attach failed"); };
    EXPECT_THROW(task.start(), daq_error);
    EXPECT_FALSE(task.running());
    EXPECT_EQ(task.samplesAcquired(), 0u);
}

// A tracker that is polled: the grab and getsample take its values
// through the hook, and Source rows name eyes.
class PolledTask : public TrackerTask
{
public:
    explicit PolledTask(TrackerDevice& device) : TrackerTask(device, 1) {}
    ~PolledTask() override { shutdown(); }

    int eyeOf(size_t channel) const { return eye_of(channel); }
    int typeOf(size_t channel) const { return ids[channel]; }
    std::atomic<int> polls{0};
    std::atomic<float> reading{0.0f};

protected:
    void attach_to_server() override {}
    void detach_from_server() override {}
    bool reattach_due() override { return false; }
    void set_source(const Property& value) override { set_eye_source(value, 1); }
    void poll_latest() override
    {
        ++polls;
        for (size_t i = 0; i < nchan(); ++i)
            store_latest(i, reading.load());
    }
};

// Rows [eye, type, a, b], column after column.
Property EyeSource(const std::vector<std::vector<double>>& rows)
{
    std::vector<double> numbers;
    for (size_t c = 0; c < 4; ++c)
        for (const auto& row : rows)
            numbers.push_back(row[c]);
    return Property("Source", numbers, rows.size(), 4);
}

TEST(TrackerTask, APolledTrackerIsReadByTheClockAndByGetsample)
{
    TrackerDevice device;
    PolledTask task(device);
    task.set("Source", EyeSource({{0, 2, 1, 2}}));
    task.reading = 5.0f;
    double value = 0;
    ASSERT_EQ(task.getsample(&value, 1, nullptr), 1u);
    EXPECT_EQ(value, (5.0 - 1) * 2) << "getsample polls before it copies";
    const int beforeStart = task.polls;

    task.reading = 11.0f;
    task.start();
    for (int i = 0; i < 6000 && task.samplesAcquired() < 20; ++i)
        Sleep(5);
    task.stop();
    ASSERT_GE(task.samplesAcquired(), 20u);
    // The clock's grabs polled; every stored sample carries a polled value.
    EXPECT_GT(task.polls, beforeStart);
    const size_t n = static_cast<size_t>(task.samplesAcquired());
    std::vector<double> samples(n);
    ASSERT_EQ(task.getdata(samples.data(), n, n, nullptr, nullptr), n);
    for (double s : samples)
        EXPECT_EQ(s, (11.0 - 1) * 2);

    // Stopped: no grab is due any more, but getsample still asks.
    const int stopped = task.polls;
    task.getsample(&value, 1, nullptr);
    EXPECT_EQ(task.polls, stopped + 1);
}

TEST(TrackerTask, EyesStayInStepWithTheChannels)
{
    TrackerDevice device;
    PolledTask task(device);
    // Eyes are clamped to 0..1 (NaN names none: 0); type 1 rows are unused.
    task.set("Source", EyeSource({{5, 2, 0, 1}, {0, 1, 0, 1}, {-3, 10, 0, 1}, {std::nan(""), 4, 0, 1}}));
    ASSERT_EQ(task.nchan(), 3u);
    const int expectedEyes[] = {1, 0, 0};
    const int expectedTypes[] = {2, 10, 4};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(task.eyeOf(i), expectedEyes[i]) << i;
        EXPECT_EQ(task.typeOf(i), expectedTypes[i]) << i;
    }

    // The gateway's three-value addchannel names no eye: eye 0, and one
    // more latest value.
    task.addchannel(20, 0.0f, 1.0f);
    task.addchannel(1, 21, 0.0f, 1.0f);
    ASSERT_EQ(task.nchan(), 5u);
    EXPECT_EQ(task.eyeOf(3), 0);
    EXPECT_EQ(task.eyeOf(4), 1);
    double values[8];
    EXPECT_EQ(task.getsample(values, 8, nullptr), 5u);

    task.clearchannels();
    EXPECT_EQ(task.nchan(), 0u);
    EXPECT_EQ(task.getsample(values, 8, nullptr), 0u);
    EXPECT_EQ(task.eyeOf(0), 0);
}

TEST(TrackerTask, AnEyeSourceAlwaysDiscardsTheLastRun)
{
    TrackerDevice device;
    PolledTask task(device);
    task.set("Source", EyeSource({{0, 2, 0, 1}}));
    task.start();
    for (int i = 0; i < 6000 && task.samplesAcquired() == 0; ++i)
        Sleep(5);
    task.stop();
    ASSERT_GT(task.samplesAcquired(), 0u);
    // All rows unused: no channel, and the stopped run's samples are gone.
    task.set("Source", EyeSource({{0, 1, 0, 1}}));
    EXPECT_EQ(task.nchan(), 0u);
    EXPECT_EQ(task.samplesAcquired(), 0u);
}

// A network task on a UDP socket of 127.0.0.1 whose receive waits without
// a time limit: only waking the receive ends its thread.
class BlockingTask : public NetworkTrackerTask
{
public:
    explicit BlockingTask(TrackerDevice& device) : NetworkTrackerTask(device, 1, "Probe") {}
    ~BlockingTask() override { shutdown(); }

    void attach() { attach_to_server(); }
    void detach() { detach_from_server(); }
    uint16_t port() const { return port_; }
    std::atomic<int> receives{0};

protected:
    uintptr_t open_socket() override
    {
        SOCKET s = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
        if (s == INVALID_SOCKET)
            throw daq_error("Probe::socket() failed");
        sockaddr_in local = {};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int length = sizeof local;
        if (bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
            getsockname(s, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
            closesocket(s);
            throw daq_error("Probe::bind() failed");
        }
        port_ = ntohs(local.sin_port);
        return static_cast<uintptr_t>(s);
    }
    void update_data() override
    {
        char byte;
        while (keep_running()) {
            receive(&byte, 1, INFINITE);
            ++receives;
        }
    }
    bool reattach_due() override { return false; }
    void set_source(const Property& value) override { set_code_source(value, 0); }

private:
    uint16_t port_ = 0;
};

// Sends one byte to a port of 127.0.0.1.
void Poke(uint16_t port)
{
    SOCKET s = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(port);
    sendto(s, "x", 1, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    closesocket(s);
}

TEST(NetworkTrackerTask, DetachWakesAWaitingReceive)
{
    WSADATA winsock;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &winsock), 0);
    TrackerDevice device;
    BlockingTask task(device);
    task.attach();
    ASSERT_TRUE(task.logging());
    Poke(task.port());
    for (int i = 0; i < 6000 && task.receives == 0; ++i)
        Sleep(10);
    ASSERT_GT(task.receives, 0) << "the receive thread never ran";

    // The thread now waits in a receive that no datagram will end.
    HANDLE detached = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread detacher([&] {
        task.detach();
        SetEvent(detached);
    });
    const bool woke = WaitForSingleObject(detached, 60000) == WAIT_OBJECT_0;
    if (!woke)
        Poke(task.port()); // lets the thread end so that the test can
    detacher.join();
    CloseHandle(detached);
    EXPECT_TRUE(woke) << "detach waited for a datagram";
    EXPECT_FALSE(task.logging());
    WSACleanup();
}

} // namespace
