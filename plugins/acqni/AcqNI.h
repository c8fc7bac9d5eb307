/*
 * Declares the nidaq adaptor, which answers the host's board, AI, AO and DIO info queries and
 * creates, finds and deletes tasks by device and task number. Discovery runs once in the
 * constructor through Init, and every call naming a device goes through ValidateBoard first.
 */
#pragma once

#include <map>

#include "DaqAdaptor.h"
#include "NIBoard.h"
#include "NIException.h"

// The adaptor "nidaq": every National Instruments device the NI-DAQmx
// driver lists, discovered once when the adaptor is made.
class AcqNI : public DaqAdaptor, public NIException
{
public:
    AcqNI();
    ~AcqNI() override;

    void GetBoardInfo(std::vector<Property>& boards, std::vector<Property>& adaptor) override;
    void GetAIInfo(const CStringEx& device, uint64_t taskNumber, std::vector<Property>& info) override;
    void GetAOInfo(const CStringEx& device, uint64_t taskNumber, std::vector<Property>& info) override;
    void GetDIOInfo(const CStringEx& device, uint64_t taskNumber, std::vector<Property>& info) override;
    bool CreateAITask(const CStringEx& device, uint64_t taskNumber) override;
    bool CreateAOTask(const CStringEx& device, uint64_t taskNumber) override;
    bool CreateDIOTask(const CStringEx& device, uint64_t taskNumber) override;
    void DeleteAITask(const CStringEx& device, uint64_t taskNumber) override;
    void DeleteAOTask(const CStringEx& device, uint64_t taskNumber) override;
    void DeleteDIOTask(const CStringEx& device, uint64_t taskNumber) override;
    AITask* GetAITask(const CStringEx& device, uint64_t taskNumber) override;
    AOTask* GetAOTask(const CStringEx& device, uint64_t taskNumber) override;
    DIOTask* GetDIOTask(const CStringEx& device, uint64_t taskNumber) override;

protected:
    // Fills the identity fields and boards; true when any device was found.
    bool Init();
    // Throws daq_error for a device name that was not discovered.
    NIBoard& ValidateBoard(const CStringEx& id);

private:
    void ReadDigital(NIBoard& board);
    void ReadAnalogInput(NIBoard& board);
    void ReadAnalogOutput(NIBoard& board);

    // Keyed by the driver's device name; NIBoard cannot be copied, so entries are built in place.
    std::map<CStringEx, NIBoard> boards;
};
