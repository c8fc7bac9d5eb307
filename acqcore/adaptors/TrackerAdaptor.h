#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "DaqAdaptor.h"
#include "TrackerDevice.h"

// The adaptor of every eye tracker that delivers latest values: one device
// "0", analog-input tasks only, fixed information lists. Derived adaptors
// store their texts with initialise() and make their own task class.
class ACQCORE_API TrackerAdaptor : public DaqAdaptor
{
public:
    ~TrackerAdaptor() override;
    TrackerAdaptor(const TrackerAdaptor&) = delete;
    TrackerAdaptor& operator=(const TrackerAdaptor&) = delete;

    void GetBoardInfo(std::vector<Property>& boards, std::vector<Property>& adaptor) override;
    void GetAIInfo(const CStringEx& device, uint64_t taskNumber, std::vector<Property>& info) override;
    bool CreateAITask(const CStringEx& device, uint64_t taskNumber) override;
    void DeleteAITask(const CStringEx& device, uint64_t taskNumber) override;
    AITask* GetAITask(const CStringEx& device, uint64_t taskNumber) override;

protected:
    TrackerAdaptor();

    // Stores the adaptor's texts and its one device record under "0".
    void initialise(const char* adaptorId, const char* adaptorName, const char* adaptorVendor,
                    const char* adaptorDescription, const char* adaptorVersion, const char* deviceName);
    virtual std::unique_ptr<AITask> make_task(TrackerDevice& device, uint64_t taskNumber) = 0;
    // Deletes every task; a derived adaptor calls it before its own members
    // (a network session, say) go.
    void clear_devices();

    std::map<CStringEx, TrackerDevice> devices;
};
