#pragma once

#include <atomic>
#include <map>
#include <memory>

#include "DaqAdaptor.h"
#include "FakeAITask.h"
#include "FakeAOTask.h"
#include "FakeConfig.h"
#include "FakeDIOTask.h"

// The adaptor of the fake plug-in: devices from the sidecar, each holding
// the tasks created on it by task number. Information lists show every
// Property type (0-4). Get*Task of a task number that does not exist gives
// null.
class FakeAdaptor : public DaqAdaptor
{
public:
    explicit FakeAdaptor(const FakeConfig& config);
    ~FakeAdaptor() override;

    void GetBoardInfo(std::vector<Property>& boards, std::vector<Property>& adaptor) override;
    void GetAIInfo(const CStringEx& device, uint64_t taskNumber, std::vector<Property>& info) override;
    void GetAOInfo(const CStringEx& device, uint64_t taskNumber, std::vector<Property>& info) override;
    void GetDIOInfo(const CStringEx& device, uint64_t taskNumber, std::vector<Property>& info) override;
    bool CreateAITask(const CStringEx& device, uint64_t taskNumber) override;
    bool CreateAOTask(const CStringEx& device, uint64_t taskNumber) override;
    bool CreateDIOTask(const CStringEx& device, uint64_t taskNumber) override;
    void DeleteAITask(const CStringEx& device, uint64_t taskNumber) override;
    void DeleteAOTask(const CStringEx& device, uint64_t taskNumber) override;
    void DeleteDIOTask(const CStringEx& device, uint64_t taskNumber) override;
    AITask* GetAITask(const CStringEx& device, uint64_t taskNumber) override;
    AOTask* GetAOTask(const CStringEx& device, uint64_t taskNumber) override;
    DIOTask* GetDIOTask(const CStringEx& device, uint64_t taskNumber) override;

    // Fake adaptors alive in this process (made and not yet deleted).
    static std::atomic<int> alive;

private:
    struct Device {
        std::map<uint64_t, std::unique_ptr<FakeAITask>> ai;
        std::map<uint64_t, std::unique_ptr<FakeAOTask>> ao;
        std::map<uint64_t, std::unique_ptr<FakeDIOTask>> dio;
    };
    std::map<CStringEx, Device> devices_;
};

// An adaptor that overrides nothing: every request gets the base's text.
class BareAdaptor : public DaqAdaptor
{
public:
    explicit BareAdaptor(const FakeConfig& config);
    ~BareAdaptor() override;
};
