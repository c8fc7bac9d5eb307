#pragma once

// Shared by the NI tests: every NI test runs in a child process started in
// a folder with acqni and the simulated driver (NiLayout).

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DaqAdaptorManager.h"
#include "NiLayout.h"
#include "ManagerChecks.h"
#include "daq_error.h"

#define NI_CHILD_ONLY()                                   \
    if (!PluginLayout::InChild())                         \
    GTEST_SKIP() << "runs in its NI folder layout"

// One manager with acqni and its simulated driver, in the NI folder layout;
// the driver's clock runs by hand unless asked otherwise.
class NiManagerTest : public ::testing::Test
{
protected:
    explicit NiManagerTest(bool manualClock = true) : manualClock_(manualClock) {}

    void SetUp() override
    {
        if (!PluginLayout::InChild())
            GTEST_SKIP() << "runs in its NI folder layout";
        manager = std::make_unique<DaqAdaptorManager>();
        ASSERT_TRUE(Registered(*manager, "nidaq"));
        sim = std::make_unique<NiSim>();
        if (manualClock_)
            sim->setManualClock(true);
    }
    void TearDown() override
    {
        // The driver goes with acqni: its hooks are gone with the manager.
        sim.reset();
        manager.reset();
    }

    std::unique_ptr<DaqAdaptorManager> manager;
    std::unique_ptr<NiSim> sim;

private:
    bool manualClock_;
};

// A property as comparable text: its name, kind, shape and values.
inline std::string Describe(const Property& p)
{
    std::string s = p.name + " " + std::to_string(p.type) + " " + std::to_string(p.rows) + "x" + std::to_string(p.cols) + ":";
    for (double v : p.numbers) {
        char text[64];
        snprintf(text, sizeof text, " %.10g", v);
        s += text;
    }
    for (const CStringEx& t : p.strings)
        s += " [" + t + "]";
    return s;
}

inline std::vector<std::string> Describe(const std::vector<Property>& list)
{
    std::vector<std::string> out;
    for (const Property& p : list)
        out.push_back(Describe(p));
    return out;
}
