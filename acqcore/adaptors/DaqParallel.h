#pragma once

#include <map>

#include "DaqAdaptor.h"
#include "ParallelDevice.h"

// The "parallel" adaptor: the PC's parallel ports, as WMI lists them (the
// registry gives an address WMI lacks), driven through the InpOut32 port
// driver. Without a port the adaptor is not active. Needs COM initialised
// on the calling thread.
class ACQCORE_API DaqParallel final : public DaqAdaptor
{
public:
    DaqParallel();
    ~DaqParallel() override;
    DaqParallel(const DaqParallel&) = delete;
    DaqParallel& operator=(const DaqParallel&) = delete;

    void GetBoardInfo(std::vector<Property>& boards, std::vector<Property>& adaptor) override;
    void GetDIOInfo(const CStringEx& device, uint64_t taskNumber, std::vector<Property>& info) override;
    bool CreateDIOTask(const CStringEx& device, uint64_t taskNumber) override;
    void DeleteDIOTask(const CStringEx& device, uint64_t taskNumber) override;
    DIOTask* GetDIOTask(const CStringEx& device, uint64_t taskNumber) override;

    // The setup message when the driver does not open.
    static CStringEx DriverMissingText();

private:
    bool Init();

    std::map<CStringEx, ParallelDevice> devices;
};
