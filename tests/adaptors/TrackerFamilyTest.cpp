// The shared tracker task on probes of its own: a task whose connection is a
// callback, and a network task whose receive has no timeout.

#include <winsock2.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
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
