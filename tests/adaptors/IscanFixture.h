#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "DaqISCAN.h"
#include "IscanSender.h"

// An "iscan" adaptor with one task, and the small helpers its tests share.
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

    static std::string ErrorOf(const std::function<void()>& action)
    {
        try {
            action();
        } catch (const std::exception& e) {
            return e.what();
        }
        return "";
    }

    // Polls until the condition holds or timeoutMs pass; loopback datagrams
    // normally arrive within a few ms, but a loaded machine may take longer.
    static bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMs = 5000)
    {
        DWORD begin = GetTickCount();
        while (!condition()) {
            if (GetTickCount() - begin > timeoutMs)
                return false;
            Sleep(2);
        }
        return true;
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

    // Sends a datagram whose channel 0 value is the marker and waits until
    // the task shows it: everything sent before it has been taken or
    // dropped by then (loopback keeps the order).
    ::testing::AssertionResult Reached(IscanSender& sender, uint32_t sequence, int32_t marker)
    {
        sender.send(sequence, {marker});
        if (WaitUntil([&] {
                auto v = Latest();
                return !v.empty() && v[0] == marker / 10.0;
            }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "marker " << marker << " never arrived";
    }

    DaqISCAN adaptor;
    AITask* task = nullptr;
};
