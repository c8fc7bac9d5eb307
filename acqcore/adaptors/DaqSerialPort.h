#pragma once

#include <map>

#include "DaqAdaptor.h"
#include "SerialDevice.h"

// The "serial" adaptor: the PC's COM ports, as WMI lists them, one
// byte-channel task per port. Without a port the adaptor is not active.
// Needs COM initialised on the calling thread.
class ACQCORE_API DaqSerialPort final : public DaqAdaptor
{
public:
    DaqSerialPort();
    ~DaqSerialPort() override;
    DaqSerialPort(const DaqSerialPort&) = delete;
    DaqSerialPort& operator=(const DaqSerialPort&) = delete;

    void GetBoardInfo(std::vector<Property>& boards, std::vector<Property>& adaptor) override;
    void GetDIOInfo(const CStringEx& device, uint64_t taskNumber, std::vector<Property>& info) override;
    bool CreateDIOTask(const CStringEx& device, uint64_t taskNumber) override;
    void DeleteDIOTask(const CStringEx& device, uint64_t taskNumber) override;
    DIOTask* GetDIOTask(const CStringEx& device, uint64_t taskNumber) override;

private:
    bool Init();
    SerialDevice& Find(const CStringEx& device);

    std::map<CStringEx, SerialDevice> devices;
};
