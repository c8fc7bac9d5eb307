#pragma once

#include <windows.h>

#include <map>

#include "DaqAdaptor.h"
#include "JoyDevice.h"
#include "WinsockSession.h"

struct DIJOYCONFIG;

// The "joystick" adaptor: the game controllers DirectInput lists when the
// adaptor is made ("0", "1", ...), then four network joysticks that another
// program feeds with text, "A" and "B" over UDP, "C" and "D" over TCP.
class ACQCORE_API DaqJoystick final : public DaqAdaptor
{
public:
    DaqJoystick();
    ~DaqJoystick() override;
    DaqJoystick(const DaqJoystick&) = delete;
    DaqJoystick& operator=(const DaqJoystick&) = delete;

    void GetBoardInfo(std::vector<Property>& boards, std::vector<Property>& adaptor) override;
    void GetAIInfo(const CStringEx& device, uint64_t taskNumber, std::vector<Property>& info) override;
    bool CreateAITask(const CStringEx& device, uint64_t taskNumber) override;
    void DeleteAITask(const CStringEx& device, uint64_t taskNumber) override;
    AITask* GetAITask(const CStringEx& device, uint64_t taskNumber) override;

private:
    bool Init();
    bool CreateDirectInput();
    static BOOL CALLBACK EnumJoystick(const DIDEVICEINSTANCEW* instance, void* self);
    void AddJoystick(const DIDEVICEINSTANCEW& instance);
    void AddNetworkJoystick(const char* id, const char* name);

    WinsockSession winsock_;
    // DirectInput is loaded when the adaptor is made, so that a machine (or
    // a test) without it still gets the network joysticks' library.
    HMODULE library = nullptr;
    std::map<CStringEx, JoyDevice> devices;
    IDirectInput8W* directinput = nullptr;
    // Valid only while Init runs.
    DIJOYCONFIG* preferredConfig = nullptr;
    bool preferredKnown = false;
};
