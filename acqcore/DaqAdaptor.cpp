/*
 * Gives each adaptor operation a default: the getters return the stored name and flags, and every
 * info query, create, delete and task lookup throws a daq_error with one of three fixed texts, so
 * a derived adaptor overrides only what its devices support.
 */
#include "DaqAdaptor.h"

#include "daq_error.h"

namespace {

// Used only by GetBoardInfo.
const char kNoBoardInfo[] = "There is no information provided for this board.";
// Used by the three per-subsystem info queries.
const char kNoSubsystemInfo[] = "There is no information provided for this subsystem.";
// Used by every create, delete and task lookup.
const char kNoSubsystem[] = "The Specified device ID does not support this subsystem.";

} // namespace

// Starts inactive; the manager deletes any adaptor whose active flag is still false once it has
// been built.
DaqAdaptor::DaqAdaptor() : active_(false), virtualdevice_(false) {}
DaqAdaptor::DaqAdaptor(const DaqAdaptor& other) = default;
DaqAdaptor& DaqAdaptor::operator=(const DaqAdaptor& other) = default;
DaqAdaptor::~DaqAdaptor() = default;

// The manager copies this name into its map key, so two adaptors with one name cannot both
// register.
const CStringEx& DaqAdaptor::GetAdaptorName()
{
    return name;
}

void DaqAdaptor::GetBoardInfo(std::vector<Property>&, std::vector<Property>&)
{
    throw daq_error(std::string(kNoBoardInfo));
}

void DaqAdaptor::GetAIInfo(const CStringEx&, uint64_t, std::vector<Property>&)
{
    throw daq_error(std::string(kNoSubsystemInfo));
}

void DaqAdaptor::GetAOInfo(const CStringEx&, uint64_t, std::vector<Property>&)
{
    throw daq_error(std::string(kNoSubsystemInfo));
}

void DaqAdaptor::GetDIOInfo(const CStringEx&, uint64_t, std::vector<Property>&)
{
    throw daq_error(std::string(kNoSubsystemInfo));
}

bool DaqAdaptor::CreateAITask(const CStringEx&, uint64_t)
{
    throw daq_error(std::string(kNoSubsystem));
}

bool DaqAdaptor::CreateAOTask(const CStringEx&, uint64_t)
{
    throw daq_error(std::string(kNoSubsystem));
}

bool DaqAdaptor::CreateDIOTask(const CStringEx&, uint64_t)
{
    throw daq_error(std::string(kNoSubsystem));
}

void DaqAdaptor::DeleteAITask(const CStringEx&, uint64_t)
{
    throw daq_error(std::string(kNoSubsystem));
}

void DaqAdaptor::DeleteAOTask(const CStringEx&, uint64_t)
{
    throw daq_error(std::string(kNoSubsystem));
}

void DaqAdaptor::DeleteDIOTask(const CStringEx&, uint64_t)
{
    throw daq_error(std::string(kNoSubsystem));
}

// Throws rather than returning null.
AITask* DaqAdaptor::GetAITask(const CStringEx&, uint64_t)
{
    throw daq_error(std::string(kNoSubsystem));
}

AOTask* DaqAdaptor::GetAOTask(const CStringEx&, uint64_t)
{
    throw daq_error(std::string(kNoSubsystem));
}

DIOTask* DaqAdaptor::GetDIOTask(const CStringEx&, uint64_t)
{
    throw daq_error(std::string(kNoSubsystem));
}

bool DaqAdaptor::active() const
{
    return active_;
}

bool DaqAdaptor::virtualdevice() const
{
    return virtualdevice_;
}
