#pragma once

#include <map>

#include "DaqAdaptor.h"
#include "WSException.h"
#include "WS_AITask.h"
#include "WS_AOTask.h"
#include "WinsoundDevice.h"

// The "winsound" adaptor: the sound cards Windows' MME interface offers,
// through PortAudio, one device per MME host API with its default input
// and output. PortAudio is initialised by the adaptor and terminated after
// every task of every device is gone.
class ACQCORE_API DaqWinsound final : public DaqAdaptor, public WSException
{
public:
    DaqWinsound();
    ~DaqWinsound() override;
    DaqWinsound(const DaqWinsound&) = delete;
    DaqWinsound& operator=(const DaqWinsound&) = delete;

    void GetBoardInfo(std::vector<Property>& boards, std::vector<Property>& adaptor) override;
    void GetAIInfo(const CStringEx& device, uint64_t taskNumber, std::vector<Property>& info) override;
    void GetAOInfo(const CStringEx& device, uint64_t taskNumber, std::vector<Property>& info) override;
    bool CreateAITask(const CStringEx& device, uint64_t taskNumber) override;
    bool CreateAOTask(const CStringEx& device, uint64_t taskNumber) override;
    void DeleteAITask(const CStringEx& device, uint64_t taskNumber) override;
    void DeleteAOTask(const CStringEx& device, uint64_t taskNumber) override;
    AITask* GetAITask(const CStringEx& device, uint64_t taskNumber) override;
    AOTask* GetAOTask(const CStringEx& device, uint64_t taskNumber) override;

    // The standard rates probed, ascending.
    static const std::vector<double>& StandardRates();
    // The standard rates that the parameters (either may be null) support.
    static std::vector<double> ProbeRates(const PaStreamParameters* input, const PaStreamParameters* output);

private:
    bool Init();
    WinsoundDevice& device(const CStringEx& id);

    std::map<CStringEx, WinsoundDevice> devices;
    bool initialised_ = false;
};
