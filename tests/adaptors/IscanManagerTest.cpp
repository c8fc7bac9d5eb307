// The iscan adaptor among the manager's built-ins.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ComApartment.h"
#include "DaqAdaptorManager.h"
#include "daq_error.h"

namespace {

// The manager's adaptors expect COM on the calling thread, as MATLAB has it.
const auto* const kCom = ::testing::AddGlobalTestEnvironment(new ComApartment);

bool Lists(DaqAdaptorManager& manager, int filter, const char* name)
{
    std::vector<CStringEx> names;
    manager.GetInstalledAdaptors(names, filter);
    return std::find(names.begin(), names.end(), CStringEx(name)) != names.end();
}

TEST(IscanInTheManager, IsABuiltInVirtualDeviceAdaptor)
{
    DaqAdaptorManager manager;
    EXPECT_TRUE(Lists(manager, 0, "iscan"));
    EXPECT_TRUE(Lists(manager, 2, "iscan"));
    EXPECT_FALSE(Lists(manager, 1, "iscan"));

    ASSERT_TRUE(manager.CreateAITask("iscan", "0", 3));
    AITask* task = manager.GetAITask("iscan", "0", 3);
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(task->peek("SampleRate").scalar(), 1000);
    manager.DeleteAITask("iscan", "0", 3);
    // The task number is gone; the adaptor stays.
    EXPECT_THROW(manager.GetAITask("iscan", "0", 3), daq_error);
}

} // namespace
