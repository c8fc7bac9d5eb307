#pragma once

#include <map>

#include "DaqAdaptor.h"
#include "MouseDevice.h"

// The "mouse" adaptor: device "0" samples the system cursor, its two
// buttons and keys a script chooses; device "1" samples the subject
// window's touch slots. Both are always there.
class ACQCORE_API DaqMouse final : public DaqAdaptor
{
public:
    DaqMouse();
    ~DaqMouse() override;
    DaqMouse(const DaqMouse&) = delete;
    DaqMouse& operator=(const DaqMouse&) = delete;

    void GetBoardInfo(std::vector<Property>& boards, std::vector<Property>& adaptor) override;
    void GetAIInfo(const CStringEx& device, uint64_t taskNumber, std::vector<Property>& info) override;
    bool CreateAITask(const CStringEx& device, uint64_t taskNumber) override;
    void DeleteAITask(const CStringEx& device, uint64_t taskNumber) override;
    AITask* GetAITask(const CStringEx& device, uint64_t taskNumber) override;

private:
    bool Init();

    std::map<CStringEx, MouseDevice> devices;
};
