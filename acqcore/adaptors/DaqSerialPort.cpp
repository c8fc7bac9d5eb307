/*
 * Lists the PC's COM ports from WMI as serial device records keyed by port ID and allows each
 * record at most one SerialPortTask. Every public call resolves the record through Find, which
 * throws daq_error for an id not in the map, so a bad device name fails the same way everywhere.
 * The destructor clears the tasks before the records.
 */
#include "DaqSerialPort.h"

#include "DeviceRecords.h"
#include "SerialPortTask.h"
#include "WmiPorts.h"
#include "daq_error.h"

DaqSerialPort::DaqSerialPort()
{
    virtualdevice_ = true;
    active_ = Init();
}

DaqSerialPort::~DaqSerialPort()
{
    for (auto& device : devices)
        device.second.tasks.clear();
    devices.clear();
}

bool DaqSerialPort::Init()
{
    id = "SerialPort";
    name = "serial";
    vendor = "Ostrel Acqkit";
    description = "SerialPort read/write";
    version = "1.0";

    for (const WmiPort& port : ListWmiPorts("DaqSerialPort", "COM", false)) {
        // Keeps only IDs that begin with the exact letters "COM": "COM3" passes, while an ID
        // shorter than three characters never does. An ID already listed is skipped, so the first
        // entry wins.
        if (std::string(port.ID.c_str()).compare(0, 3, "COM") != 0 || devices.count(port.ID))
            continue;
        SerialDevice& device = devices[port.ID];
        device.DeviceName = port.Name;
        device.ID = port.ID;
    }
    // With no COM port the adaptor reports itself inactive.
    return !devices.empty();
}

SerialDevice& DaqSerialPort::Find(const CStringEx& device)
{
    auto it = devices.find(device);
    // This throws, with the requested id in the message, instead of inserting a record the way
    // operator[] would.
    if (it == devices.end())
        throw daq_error("Failure to find the requested COM device: %s", device.c_str());
    return it->second;
}

void DaqSerialPort::GetBoardInfo(std::vector<Property>& boards, std::vector<Property>& adaptor)
{
    ListBoards(boards, name, devices, "serialport", BoardColumn::DigitalIO);
    ListAdaptor(adaptor, id, vendor, version, active());
}

void DaqSerialPort::GetDIOInfo(const CStringEx& device, uint64_t, std::vector<Property>& info)
{
    SerialDevice& record = Find(device);
    info.clear();
    info.emplace_back("AdaptorName", name);
    info.emplace_back("DeviceName", record.DeviceName);
    info.emplace_back("ID", record.ID);
    info.emplace_back("SubsystemType", "SerialPort");
    info.emplace_back("VendorDriverDiscription", description);
    info.emplace_back("VendorDriverVersion", version);
}

bool DaqSerialPort::CreateDIOTask(const CStringEx& device, uint64_t taskNumber)
{
    SerialDevice& record = Find(device);
    // One task per port whatever its number: a second create throws even when it uses a different
    // task number.
    if (!record.tasks.empty())
        throw daq_error("%s is created already.", device.c_str());
    record.tasks.emplace(taskNumber, std::make_unique<SerialPortTask>(record, taskNumber));
    return true;
}

void DaqSerialPort::DeleteDIOTask(const CStringEx& device, uint64_t taskNumber)
{
    // Erasing a number that has no task does nothing, and a later CreateDIOTask on the port can
    // succeed again.
    Find(device).tasks.erase(taskNumber);
}

DIOTask* DaqSerialPort::GetDIOTask(const CStringEx& device, uint64_t taskNumber)
{
    SerialDevice& record = Find(device);
    auto task = record.tasks.find(taskNumber);
    if (task == record.tasks.end())
        throw daq_error("Failure to find the requested COM task: %s Task%d", device.c_str(),
                        static_cast<int>(taskNumber));
    // The pointer belongs to record.tasks and is valid until that task is erased.
    return task->second.get();
}
