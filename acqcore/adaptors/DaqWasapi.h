#pragma once

#include <map>

#include "DaqAdaptor.h"
#include "WasapiDevice.h"
#include "WasapiException.h"
#include "Wasapi_AITask.h"

// The "wasapi" adaptor: the PC's active sound-capture endpoints, each with
// the exclusive-mode formats it accepts and its shared mix format last. An
// endpoint that cannot be read, or offers no format, is left out; ids stay
// dense. The list is made once, when the adaptor is; COM must be
// initialised on the calling thread.
class ACQCORE_API DaqWasapi final : public DaqAdaptor, public WasapiException
{
public:
    DaqWasapi();
    ~DaqWasapi() override;
    DaqWasapi(const DaqWasapi&) = delete;
    DaqWasapi& operator=(const DaqWasapi&) = delete;

    void GetBoardInfo(std::vector<Property>& boards, std::vector<Property>& adaptor) override;
    void GetAIInfo(const CStringEx& device, uint64_t taskNumber, std::vector<Property>& info) override;
    bool CreateAITask(const CStringEx& device, uint64_t taskNumber) override;
    void DeleteAITask(const CStringEx& device, uint64_t taskNumber) override;
    AITask* GetAITask(const CStringEx& device, uint64_t taskNumber) override;

private:
    bool Init();

    std::map<CStringEx, WasapiDevice> devices;
};
