#pragma once

#include <portaudio.h>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "CStringEx.h"

class WS_AITask;
class WS_AOTask;

// One MME host API as PortAudio offers it: its default input and output
// devices, the standard rates each direction supports, the stream
// parameters the tasks open their streams with, and the tasks made on it.
struct WinsoundDevice
{
    WinsoundDevice();
    ~WinsoundDevice();
    WinsoundDevice(WinsoundDevice&&) noexcept;
    WinsoundDevice& operator=(WinsoundDevice&&) noexcept;

    CStringEx ID;
    CStringEx inputName;
    CStringEx outputName;
    int hostApi = 0;
    int defaultInput = -1;
    int defaultOutput = -1;
    int maxInputChannels = 0;
    int maxOutputChannels = 0;
    double lowInputLatency = 0;
    double lowOutputLatency = 0;
    double highInputLatency = 0;
    double highOutputLatency = 0;
    std::vector<double> inputRates;
    std::vector<double> outputRates;
    PaStreamParameters inputParameters = {};
    PaStreamParameters outputParameters = {};
    std::map<uint64_t, std::unique_ptr<WS_AITask>> aiTasks;
    std::map<uint64_t, std::unique_ptr<WS_AOTask>> aoTasks;
};

// The supported rate nearest to the one asked for; on equal distances the
// earlier (the lists ascend). An empty list gives the rate asked for.
double NearestRate(const std::vector<double>& rates, double asked);
