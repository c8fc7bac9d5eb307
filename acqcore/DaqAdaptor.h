#pragma once

#include <cstdint>
#include <vector>

#include "AITask.h"
#include "AOTask.h"
#include "AcqcoreApi.h"
#include "CStringEx.h"
#include "DIOTask.h"
#include "Property.h"

// The driver of one family of devices. Each adaptor keeps its devices and,
// in each device record, the tasks created on it. An operation an adaptor
// does not override answers with one of three fixed messages.
class ACQCORE_API DaqAdaptor
{
public:
    DaqAdaptor();
    DaqAdaptor(const DaqAdaptor& other);
    DaqAdaptor& operator=(const DaqAdaptor& other);
    virtual ~DaqAdaptor();

    virtual const CStringEx& GetAdaptorName();
    virtual void GetBoardInfo(std::vector<Property>& boards, std::vector<Property>& adaptor);
    virtual void GetAIInfo(const CStringEx& device, uint64_t taskNumber, std::vector<Property>& info);
    virtual void GetAOInfo(const CStringEx& device, uint64_t taskNumber, std::vector<Property>& info);
    virtual void GetDIOInfo(const CStringEx& device, uint64_t taskNumber, std::vector<Property>& info);
    virtual bool CreateAITask(const CStringEx& device, uint64_t taskNumber);
    virtual bool CreateAOTask(const CStringEx& device, uint64_t taskNumber);
    virtual bool CreateDIOTask(const CStringEx& device, uint64_t taskNumber);
    virtual void DeleteAITask(const CStringEx& device, uint64_t taskNumber);
    virtual void DeleteAOTask(const CStringEx& device, uint64_t taskNumber);
    virtual void DeleteDIOTask(const CStringEx& device, uint64_t taskNumber);
    virtual AITask* GetAITask(const CStringEx& device, uint64_t taskNumber);
    virtual AOTask* GetAOTask(const CStringEx& device, uint64_t taskNumber);
    virtual DIOTask* GetDIOTask(const CStringEx& device, uint64_t taskNumber);

    bool active() const;
    bool virtualdevice() const;

protected:
    bool active_;          // initialised and usable ("IsOperational")
    bool virtualdevice_;   // serves devices that are not acquisition boards
    CStringEx id;          // "ID"
    CStringEx name;        // "AdaptorName", the registry key
    CStringEx vendor;      // "FullName"
    CStringEx description; // "VendorDriverDiscription"
    CStringEx version;     // "DriverVersion"
};

// What a plug-in exports: a new adaptor of its own, or null.
extern "C" {
typedef DaqAdaptor* (*CreateObjectFunction)();
}
