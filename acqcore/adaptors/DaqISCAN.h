#pragma once

#include "TrackerAdaptor.h"
#include "WinsockSession.h"

// The "iscan" adaptor: eye positions from an ISCAN tracker over UDP.
class ACQCORE_API DaqISCAN final : public TrackerAdaptor
{
public:
    DaqISCAN();
    ~DaqISCAN() override;

protected:
    std::unique_ptr<AITask> make_task(TrackerDevice& device, uint64_t taskNumber) override;

private:
    WinsockSession winsock_;
};
