/*
 * Lists the PC's parallel ports from WMI as digital-I/O records keyed by port ID and reports each
 * one with a fixed two-port layout. A PP_DIOTask is created only after the port driver opens. Each
 * public call first resolves the record through ValidateTracker. The destructor clears each
 * record's tasks before it clears the records.
 */
#include "DaqParallel.h"

#include "DeviceRecords.h"
#include "PP_DIOTask.h"
#include "PortDriver.h"
#include "ValidateTracker.h"
#include "WmiPorts.h"
#include "daq_error.h"

namespace {

// The port driver's setup tool that ships beside acqcore; the message names
// the 64-bit one on both words, as users are told to look for it.
const char* const SetupTool = "portsetup64.exe";

// The two ports of a parallel device as a structure array: the output
// lines (data and control) and the input lines (status).
Property PortStruct()
{
    // The header names the four fields, and the eight texts after it hold four per port. Port 0
    // gets 12 line ids (0 to 11) with direction out, and port 1 gets 5 (0 to 4) with direction in.
    // That makes 17 lines, which matches TotalLines in GetDIOInfo.
    std::vector<CStringEx> texts = {
        "ID:LineIDs:Direction:Config",
        "0:1:1:0", "0:1:12:0,1,2,3,4,5,6,7,8,9,10,11", "1:1:1:out", "1:1:1:port",
        "0:1:1:1", "0:1:5:0,1,2,3,4", "1:1:1:in", "1:1:1:port",
    };
    // A 1 by 2 structure array, with one element per port.
    return Property("Port", texts, 1, 2, Property::StructTexts);
}

} // namespace

DaqParallel::DaqParallel()
{
    active_ = Init();
}

DaqParallel::~DaqParallel()
{
    for (auto& device : devices)
        device.second.tasks.clear();
    devices.clear();
}

CStringEx DaqParallel::DriverMissingText()
{
    CStringEx text;
    // The message names the setup tool that SetupTool holds, so that text is the only place to
    // change if the tool's file name changes.
    text.Format("Unable to open the Inpout32 driver. Please go to the acqcore directory, run %s and restart MATLAB.",
                SetupTool);
    return text;
}

bool DaqParallel::Init()
{
    id = "InpOut32";
    name = "parallel";
    vendor = "Highrez (Phil Gibbons)";
    description = "InpOut32Drv Driver Interface DLL";
    version = "v1.5.0.1 (13-Dec-2015)";

    for (const WmiPort& port : ListWmiPorts("DaqParallel", "LPT", true)) {
        if (port.StartAddress == 0 || devices.count(port.ID))
            continue; // no address to drive, or a name already listed
        // Because of the count check above, when WMI lists an ID twice the first port with an
        // address keeps it.
        ParallelDevice& device = devices[port.ID];
        device.DeviceName = port.Name;
        device.ID = port.ID;
        device.StartAddress = port.StartAddress;
        device.EndAddress = port.EndAddress;
    }
    // When no port has an address, the map is empty and the adaptor reports itself inactive.
    return !devices.empty();
}

void DaqParallel::GetBoardInfo(std::vector<Property>& boards, std::vector<Property>& adaptor)
{
    ListBoards(boards, name, devices, "digitalio", BoardColumn::DigitalIO);
    ListAdaptor(adaptor, id, vendor, version, active());
}

void DaqParallel::GetDIOInfo(const CStringEx& device, uint64_t, std::vector<Property>& info)
{
    ParallelDevice& record = ValidateTracker(devices, device);
    CStringEx address;
    // Shows the start address in hex and then in decimal; for example, 888 gives "0x378 (888)".
    address.Format("0x%X (%d)", record.StartAddress, record.StartAddress);
    info.clear();
    info.emplace_back("AdaptorName", name);
    info.emplace_back("DeviceName", record.DeviceName);
    info.emplace_back("ID", record.ID);
    info.emplace_back("Address", address);
    info.push_back(PortStruct());
    info.emplace_back("SubsystemType", "DigitalIO");
    // 12 output lines plus 5 input lines, as in PortStruct.
    info.emplace_back("TotalLines", 17.0);
    info.emplace_back("VendorDriverDiscription", description);
    info.emplace_back("VendorDriverVersion", version);
}

bool DaqParallel::CreateDIOTask(const CStringEx& device, uint64_t taskNumber)
{
    ParallelDevice& record = ValidateTracker(devices, device);
    // The driver is checked on every create. When it does not open, the throw comes before any
    // task is made, so the record is left unchanged.
    if (!PortDriverOpen())
        throw daq_error("%s", DriverMissingText().c_str());
    CreateTaskOnce(record.tasks, taskNumber, [&] { return std::make_unique<PP_DIOTask>(record, taskNumber); });
    return true;
}

void DaqParallel::DeleteDIOTask(const CStringEx& device, uint64_t taskNumber)
{
    ValidateTracker(devices, device).tasks.erase(taskNumber);
}

DIOTask* DaqParallel::GetDIOTask(const CStringEx& device, uint64_t taskNumber)
{
    ParallelDevice& record = ValidateTracker(devices, device);
    // Unlike the AI lookups in the other adaptors, a missing task raises daq_error here rather
    // than going through FindAITask.
    auto task = record.tasks.find(taskNumber);
    if (task == record.tasks.end())
        throw daq_error("Failure to find the requested DIO task: %s Task%d", device.c_str(),
                        static_cast<int>(taskNumber));
    // The pointer belongs to record.tasks and stays valid until DeleteDIOTask erases that number
    // or the adaptor is destroyed.
    return task->second.get();
}
