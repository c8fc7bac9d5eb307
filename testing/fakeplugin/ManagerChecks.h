// Checks the plug-in tests make on a manager and on the errors it raises.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "DaqAdaptorManager.h"
#include "daq_error.h"

// The call raises a daq_error with exactly this text.
inline void ExpectDaqError(const std::function<void()>& call, const std::string& text)
{
    try {
        call();
        ADD_FAILURE() << "no daq_error (expected \"" << text << "\")";
    } catch (const daq_error& e) {
        EXPECT_EQ(std::string(e.what()), text);
    }
}

// The manager lists the adaptor among every installed one.
inline bool Registered(DaqAdaptorManager& manager, const char* name)
{
    std::vector<CStringEx> names;
    manager.GetInstalledAdaptors(names, 0);
    return std::find(names.begin(), names.end(), CStringEx(name)) != names.end();
}
