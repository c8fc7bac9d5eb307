/*
 * Builds the fake adaptor from a FakeConfig and keeps one Device per configured id, holding AI, AO
 * and DIO tasks keyed by task number. Every call that takes a device goes through
 * ValidateTracker(devices_, device) and works on the Device it returns. Create refuses a duplicate
 * task number, Delete erases the task and so destroys it, and Get gives null for an unknown
 * number. alive counts adaptors of both classes here: each constructor raises it and each
 * destructor lowers it.
 */
#include "FakeAdaptor.h"

#include "ValidateTracker.h"

std::atomic<int> FakeAdaptor::alive{0};

namespace {

template <typename Map, typename Task>
bool Create(Map& tasks, uint64_t taskNumber)
{
    // A duplicate task number returns false and leaves the existing task in place.
    if (tasks.count(taskNumber))
        return false;
    tasks.emplace(taskNumber, std::unique_ptr<Task>(new Task(taskNumber)));
    return true;
}

template <typename Map>
auto Find(Map& tasks, uint64_t taskNumber) -> decltype(tasks.begin()->second.get())
{
    auto it = tasks.find(taskNumber);
    return it == tasks.end() ? nullptr : it->second.get();
}

// The same list serves all three subsystems; only SubsystemType differs.
void SubsystemInfo(const char* kind, std::vector<Property>& info)
{
    info.push_back(Property(CStringEx("SubsystemType"), CStringEx(kind)));
    info.push_back(Property(CStringEx("ChannelIDs"), std::vector<double>{0, 1, 2, 3}, 1, 4));
    info.push_back(Property(CStringEx("SampleRates"), std::vector<double>{1000, 10000}, 2, 1));
    info.push_back(Property(CStringEx("VendorDriverVersion"), CStringEx("1.0")));
    info.push_back(Property(CStringEx("Port"),
                            std::vector<CStringEx>{"ID:LineIDs:Direction", "0:1:1:0", "0:1:8:0,1,2,3,4,5,6,7",
                                                   "1:1:1:InOut"},
                            1, 1, Property::StructTexts));
    info.push_back(Property(CStringEx("InputRanges"), std::vector<CStringEx>{"-10:10", "-5:5"}, 2, 1,
                            Property::ListTexts));
}

} // namespace

FakeAdaptor::FakeAdaptor(const FakeConfig& config)
{
    ++alive;
    // Only the mode "active" makes IsOperational true.
    active_ = config.mode == "active";
    virtualdevice_ = config.virtualdevice;
    id = "Fake adaptor for tests";
    name = config.name;
    vendor = "Stimgate test fixtures";
    description = "Scripted analog input, recorded analog and digital output";
    version = "1.0";
    for (const CStringEx& device : config.devices)
        devices_[device];
}

// Tasks go first, each stopping itself (and leaving the clock) on the way.
FakeAdaptor::~FakeAdaptor()
{
    devices_.clear();
    --alive;
}

void FakeAdaptor::GetBoardInfo(std::vector<Property>& boards, std::vector<Property>& adaptor)
{
    std::vector<CStringEx> ids;
    for (const auto& entry : devices_)
        ids.push_back(entry.first);
    // One "FakeBoard" name per id, and both lists follow the map's sorted id order.
    boards.push_back(Property(CStringEx("BoardNames"), std::vector<CStringEx>(ids.size(), "FakeBoard"), ids.size(), 1));
    boards.push_back(Property(CStringEx("InstalledBoardIds"), ids, ids.size(), 1));
    adaptor.push_back(Property(CStringEx("AdaptorName"), name));
    adaptor.push_back(Property(CStringEx("FullName"), vendor));
    adaptor.push_back(Property(CStringEx("VendorDriverDiscription"), description));
    adaptor.push_back(Property(CStringEx("DriverVersion"), version));
    adaptor.push_back(Property(CStringEx("IsOperational"), active_));
    adaptor.push_back(Property(CStringEx("ID"), id));
}

void FakeAdaptor::GetAIInfo(const CStringEx& device, uint64_t, std::vector<Property>& info)
{
    ValidateTracker(devices_, device);
    SubsystemInfo("AnalogInput", info);
}

void FakeAdaptor::GetAOInfo(const CStringEx& device, uint64_t, std::vector<Property>& info)
{
    ValidateTracker(devices_, device);
    SubsystemInfo("AnalogOutput", info);
}

void FakeAdaptor::GetDIOInfo(const CStringEx& device, uint64_t, std::vector<Property>& info)
{
    ValidateTracker(devices_, device);
    SubsystemInfo("DigitalIO", info);
}

bool FakeAdaptor::CreateAITask(const CStringEx& device, uint64_t taskNumber)
{
    // The map and the concrete task type are named explicitly, so each map holds the fake class
    // that Get and Delete expect.
    return Create<decltype(Device::ai), FakeAITask>(ValidateTracker(devices_, device).ai, taskNumber);
}

bool FakeAdaptor::CreateAOTask(const CStringEx& device, uint64_t taskNumber)
{
    return Create<decltype(Device::ao), FakeAOTask>(ValidateTracker(devices_, device).ao, taskNumber);
}

bool FakeAdaptor::CreateDIOTask(const CStringEx& device, uint64_t taskNumber)
{
    return Create<decltype(Device::dio), FakeDIOTask>(ValidateTracker(devices_, device).dio, taskNumber);
}

void FakeAdaptor::DeleteAITask(const CStringEx& device, uint64_t taskNumber)
{
    // Erasing an unknown number does nothing. Erasing an AI task runs its destructor, which stops
    // it first.
    ValidateTracker(devices_, device).ai.erase(taskNumber);
}

void FakeAdaptor::DeleteAOTask(const CStringEx& device, uint64_t taskNumber)
{
    ValidateTracker(devices_, device).ao.erase(taskNumber);
}

void FakeAdaptor::DeleteDIOTask(const CStringEx& device, uint64_t taskNumber)
{
    ValidateTracker(devices_, device).dio.erase(taskNumber);
}

AITask* FakeAdaptor::GetAITask(const CStringEx& device, uint64_t taskNumber)
{
    return Find(ValidateTracker(devices_, device).ai, taskNumber);
}

AOTask* FakeAdaptor::GetAOTask(const CStringEx& device, uint64_t taskNumber)
{
    return Find(ValidateTracker(devices_, device).ao, taskNumber);
}

DIOTask* FakeAdaptor::GetDIOTask(const CStringEx& device, uint64_t taskNumber)
{
    return Find(ValidateTracker(devices_, device).dio, taskNumber);
}

// Sets only the activity flag, the virtual flag and the name, but still counts in
// FakeAdaptor::alive.
BareAdaptor::BareAdaptor(const FakeConfig& config)
{
    ++FakeAdaptor::alive;
    active_ = true;
    virtualdevice_ = config.virtualdevice;
    name = config.name;
}

BareAdaptor::~BareAdaptor()
{
    --FakeAdaptor::alive;
}
