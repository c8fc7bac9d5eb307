// COM initialised on a test program's main thread for all of its tests, as
// MATLAB has it on the thread that calls the gateway: the acquisition
// manager's adaptors expect their host to have done so. A test file adds it
// with
//   const auto* const kCom = ::testing::AddGlobalTestEnvironment(new ComApartment);
#pragma once

#include <objbase.h>

#include <gtest/gtest.h>

class ComApartment : public ::testing::Environment
{
public:
    void SetUp() override { initialised_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)); }
    void TearDown() override
    {
        if (initialised_)
            CoUninitialize();
        initialised_ = false;
    }

private:
    bool initialised_ = false;
};
