#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "DaqISCAN.h"
#include "Eventually.h"
#include "IscanSender.h"

// An "iscan" adaptor with one task, and the small helpers its tests share.
// Loopback datagrams normally arrive within a few ms; the waits only tell a
// hang from a loaded machine.
class IscanFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(adaptor.active());
        ASSERT_TRUE(adaptor.CreateAITask("0", 1));
        task = adaptor.GetAITask("0", 1);
    }

    // Rows [code, a, b], stored column after column as scripts pass them.
    static Property Source(const std::vector<std::array<double, 3>>& rows)
    {
        std::vector<double> values;
        for (size_t c = 0; c < 3; ++c)
            for (const auto& row : rows)
                values.push_back(row[c]);
        return Property(values, rows.size(), 3);
    }

    std::vector<double> Latest()
    {
        std::vector<double> values(16);
        values.resize(task->getsample(values.data(), values.size(), nullptr));
        return values;
    }

    double PacketCount() { return task->get("PacketCount", false).scalar(); }

    // Attaches the task to a fresh loopback port; returns the port.
    uint16_t Attach(const Property& source)
    {
        uint16_t port = IscanSender::FreePort();
        task->set("Source", source);
        task->set("Port", Property("Port", static_cast<double>(port)));
        EXPECT_TRUE(task->logging());
        return port;
    }

    // Sends the datagram until shown() holds. Every datagram counts, but
    // one whose values arrive while the host holds the task's lock (as
    // this fixture's getsample does while it polls) has its values
    // dropped; a real tracker streams on, so the test sends the datagram
    // again after a while (its number is equal, which passes). The
    // sender's sent() counts every datagram, those sent again included.
    ::testing::AssertionResult Shows(IscanSender& sender, uint32_t sequence, const std::vector<int32_t>& values,
                                     const std::function<bool()>& shown)
    {
        DWORD sentAt = GetTickCount();
        sender.send(sequence, values);
        const bool showed = WaitFor([&] {
            if (shown())
                return true;
            if (GetTickCount() - sentAt >= 100) {
                sender.send(sequence, values);
                sentAt = GetTickCount();
            }
            return false;
        });
        if (showed)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "datagram " << sequence << " never showed (PacketCount "
                                             << PacketCount() << ", datagrams sent " << sender.sent() << ")";
    }

    ::testing::AssertionResult Shows(IscanSender& sender, uint32_t sequence, const std::vector<int32_t>& values,
                                     const std::vector<double>& expected)
    {
        return Shows(sender, sequence, values, [&] { return Latest() == expected; });
    }

    // Sends a datagram whose channel 0 value is the marker until the task
    // shows it: everything sent before it has been taken or dropped by then
    // (loopback keeps the order).
    ::testing::AssertionResult Reached(IscanSender& sender, uint32_t sequence, int32_t marker)
    {
        return Shows(sender, sequence, {marker}, [&] {
            auto v = Latest();
            return !v.empty() && v[0] == marker / 10.0;
        });
    }

    // The task has counted every datagram the sender sent but the given
    // number of uncounted ones; a datagram sent again may still be on its
    // way, so the count is waited for.
    ::testing::AssertionResult CountedAllSent(IscanSender& sender, uint32_t uncounted = 0)
    {
        const double expected = double(sender.sent() - uncounted);
        if (WaitFor([&] { return PacketCount() == expected; }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "PacketCount " << PacketCount() << ", datagrams sent " << sender.sent()
                                             << " of which " << uncounted << " uncounted";
    }

    DaqISCAN adaptor;
    AITask* task = nullptr;
};
