#pragma once

#include <map>

#include "DaqAdaptor.h"
#include "WebcamDevice.h"

// The "webcam" adaptor: the PC's video capture devices, as DirectShow's
// video-input category lists them, whose analog-input tasks deliver frames.
// Devices get the ids "0", "1", ... in the order DirectShow lists them; the
// list is made once, when the adaptor is. Without a device the adaptor is
// not active. Like every adaptor it needs COM initialised on the calling
// thread.
class ACQCORE_API DaqWebcam final : public DaqAdaptor
{
public:
    DaqWebcam();
    ~DaqWebcam() override;
    DaqWebcam(const DaqWebcam&) = delete;
    DaqWebcam& operator=(const DaqWebcam&) = delete;

    void GetBoardInfo(std::vector<Property>& boards, std::vector<Property>& adaptor) override;
    void GetAIInfo(const CStringEx& device, uint64_t taskNumber, std::vector<Property>& info) override;
    bool CreateAITask(const CStringEx& device, uint64_t taskNumber) override;
    void DeleteAITask(const CStringEx& device, uint64_t taskNumber) override;
    AITask* GetAITask(const CStringEx& device, uint64_t taskNumber) override;

private:
    bool Init();

    std::map<CStringEx, WebcamDevice> devices;
};
