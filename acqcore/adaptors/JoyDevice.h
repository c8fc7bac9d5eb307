#pragma once

#ifndef DIRECTINPUT_VERSION
#define DIRECTINPUT_VERSION 0x0800
#endif
#include <dinput.h>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "AITask.h"
#include "CStringEx.h"

// One device of the "joystick" adaptor: a game controller DirectInput
// listed ("0", "1", ...) or a network joystick fed over UDP ("A", "B") or
// TCP ("C", "D").
struct JoyDevice
{
    using TaskMap = std::map<uint64_t, std::unique_ptr<AITask>>;

    CStringEx DeviceName;
    CStringEx ID;
    double MaxSampleRate = 1000;
    double MinSampleRate = 1;
    IDirectInput8W* directinput = nullptr; // the adaptor's, borrowed; null on the network
    DIDEVICEINSTANCEW instance = {};
    std::vector<DIDEVICEOBJECTINSTANCEW> objects;
    bool preferred = false;
    uint64_t Buttons = 0;
    TaskMap tasks;
};
