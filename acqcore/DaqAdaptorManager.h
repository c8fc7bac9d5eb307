#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "AcqcoreApi.h"
#include "DaqAdaptor.h"

// The registry of adaptors the gateway creates once: it starts Winsock,
// loads the plug-ins from acqcore's own folder, creates the built-in
// adaptors, keeps every one that initialised and routes each request by
// adaptor name. It owns the adaptors, so it cannot be copied.
class ACQCORE_API DaqAdaptorManager
{
public:
    DaqAdaptorManager();
    virtual ~DaqAdaptorManager();
    DaqAdaptorManager(const DaqAdaptorManager&) = delete;
    DaqAdaptorManager& operator=(const DaqAdaptorManager&) = delete;

    // filter 1: only adaptors of real boards; 2: only virtual-device
    // adaptors; anything else: all. In name order.
    void GetInstalledAdaptors(std::vector<CStringEx>& names, int filter);

    void GetBoardInfo(const CStringEx& adaptor, std::vector<Property>& boards, std::vector<Property>& adaptorInfo);
    void GetAIInfo(const CStringEx& adaptor, const CStringEx& device, uint64_t taskNumber, std::vector<Property>& info);
    void GetAOInfo(const CStringEx& adaptor, const CStringEx& device, uint64_t taskNumber, std::vector<Property>& info);
    void GetDIOInfo(const CStringEx& adaptor, const CStringEx& device, uint64_t taskNumber, std::vector<Property>& info);
    bool CreateAITask(const CStringEx& adaptor, const CStringEx& device, uint64_t taskNumber);
    bool CreateAOTask(const CStringEx& adaptor, const CStringEx& device, uint64_t taskNumber);
    bool CreateDIOTask(const CStringEx& adaptor, const CStringEx& device, uint64_t taskNumber);
    void DeleteAITask(const CStringEx& adaptor, const CStringEx& device, uint64_t taskNumber);
    void DeleteAOTask(const CStringEx& adaptor, const CStringEx& device, uint64_t taskNumber);
    void DeleteDIOTask(const CStringEx& adaptor, const CStringEx& device, uint64_t taskNumber);
    AITask* GetAITask(const CStringEx& adaptor, const CStringEx& device, uint64_t taskNumber);
    AOTask* GetAOTask(const CStringEx& adaptor, const CStringEx& device, uint64_t taskNumber);
    DIOTask* GetDIOTask(const CStringEx& adaptor, const CStringEx& device, uint64_t taskNumber);

protected:
    // Takes ownership: registers an active adaptor under a name not yet
    // taken, deletes any other. Null is ignored.
    void AddAdaptor(DaqAdaptor* adaptor);
    DaqAdaptor* ValidateAdaptor(const CStringEx& name);

private:
    void build();
    void loadPlugins(const std::wstring& folder);
    void teardown();

    int32_t comResult_;
    int32_t winsockResult_;
    std::map<CStringEx, DaqAdaptor*> adaptors_;
    HMODULE acqni_;
    HMODULE acqoculant_;
    HMODULE acqeyelink_;
};
