#pragma once

#include <cstdint>
#include <vector>

#include "AITask.h"
#include "CStringEx.h"
#include "Property.h"
#include "daq_error.h"

// What the adaptors that keep their devices as a std::map of records by
// device id answer alike. A record has a DeviceName, an ID and its tasks, a
// std::map from task number to an owned task.

// A task for a number that has none; a number in use keeps its task. The
// number is looked up before a task is made: making one may open the
// device, which the task already there holds.
template <typename Tasks, typename Make>
void CreateTaskOnce(Tasks& tasks, uint64_t number, Make&& make)
{
    if (tasks.count(number) == 0)
        tasks.emplace(number, make());
}

template <typename Tasks>
AITask* FindAITask(Tasks& tasks, const CStringEx& device, uint64_t number)
{
    auto task = tasks.find(number);
    if (task == tasks.end())
        throw daq_error("Failure to find the requested AI task: %s Task%d", device.c_str(), static_cast<int>(number));
    return task->second.get();
}

// The board list: "AdaptorName"; "BoardNames" and "InstalledBoardIds", 1 x n
// in the order of the device map; "ObjectConstructorName", n x 3 (one row
// per device, columns AI, AO, DIO, read column after column), of which only
// one column is filled: the function, then ('adaptor','id'). The trackers
// and pointing devices fill the analog-input column, the ports the
// digital-I/O one.
enum class BoardColumn : size_t { AnalogInput = 0, DigitalIO = 2 };

template <typename Devices>
void ListBoards(std::vector<Property>& boards, const CStringEx& adaptorName, const Devices& devices,
                const char* function, BoardColumn column = BoardColumn::AnalogInput)
{
    const size_t n = devices.size();
    std::vector<CStringEx> names, ids, constructors(3 * n);
    size_t row = static_cast<size_t>(column) * n;
    for (const auto& device : devices) {
        names.push_back(device.second.DeviceName);
        ids.push_back(device.second.ID);
        constructors[row++].Format("%s('%s','%s')", function, adaptorName.c_str(), device.second.ID.c_str());
    }
    boards.clear();
    boards.emplace_back("AdaptorName", adaptorName);
    boards.emplace_back("BoardNames", names, 1, n);
    boards.emplace_back("InstalledBoardIds", ids, 1, n);
    boards.emplace_back("ObjectConstructorName", constructors, n, 3);
}

// The adaptor list of those adaptors.
inline void ListAdaptor(std::vector<Property>& adaptor, const CStringEx& id, const CStringEx& vendor,
                        const CStringEx& version, bool active)
{
    adaptor.clear();
    adaptor.emplace_back("ID", id);
    adaptor.emplace_back("FullName", vendor);
    adaptor.emplace_back("AdaptorVersion", "1.0");
    adaptor.emplace_back("DriverVersion", version);
    adaptor.emplace_back("IsOperational", active ? 1.0 : 0.0);
}

// The information list of a pointing device (mouse, touch, joystick).
template <typename Record>
void ListPointingInfo(std::vector<Property>& info, const CStringEx& adaptorName, const Record& record,
                      const CStringEx& description, const CStringEx& version)
{
    info.clear();
    info.emplace_back("AdaptorName", adaptorName);
    info.emplace_back("DeviceName", record.DeviceName);
    info.emplace_back("ID", record.ID);
    info.emplace_back("MaxSampleRate", record.MaxSampleRate);
    info.emplace_back("MinSampleRate", record.MinSampleRate);
    info.emplace_back("NativeDataType", "uint32");
    info.emplace_back("SubsystemType", "Software");
    info.emplace_back("Buttons", static_cast<double>(record.Buttons));
    info.emplace_back("VendorDriverDiscription", description);
    info.emplace_back("VendorDriverVersion", version);
}
