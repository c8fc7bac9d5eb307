#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "CStringEx.h"

// Orders digital port and line names as a person reads them: by length
// first, so Dev1/port2 comes before Dev1/port10 and line 2 before line 10,
// and byte by byte only between names of equal length.
struct LengthFirstLess
{
    bool operator()(const CStringEx& a, const CStringEx& b) const
    {
        if (a.size() != b.size())
            return a.size() < b.size();
        return static_cast<const std::string&>(a) < static_cast<const std::string&>(b);
    }
};

class NI_AITask;
class NI_AOTask;
class NI_DIOTask;

// What the driver reports about one device: its channels, lines, rates and
// ranges, as discovered once when the adaptor is made; and the tasks made on
// it, which the adaptor deletes.
struct NIBoard
{
    NIBoard();
    ~NIBoard();
    NIBoard(const NIBoard&) = delete;
    NIBoard& operator=(const NIBoard&) = delete;

    CStringEx DeviceName; // the product type
    CStringEx ID;         // the driver's device name, e.g. Dev1
    std::vector<CStringEx> AIChannels;
    std::vector<CStringEx> AITerminalConfigs;
    std::vector<CStringEx> AOChannels;
    std::map<CStringEx, int32_t, LengthFirstLess> Ports; // direction bits: 1 in, 2 out
    std::map<CStringEx, int32_t, LengthFirstLess> Lines;
    uint32_t AISimultaneous = 0;
    int32_t AICouplings = 0;
    double AIMaxRate = 0;
    double AIMinRate = 0;
    double AIResolution = 0;
    std::vector<double> AIGains;
    std::vector<double> AIRanges; // every low from the last pair back, then every high
    double AOMaxRate = 0;
    double AOMinRate = 0;
    double AOResolution = 0;
    std::vector<double> AOGains;
    std::vector<double> AORanges;
    double DIOMaxRate = 0;
    double DIOMinRate = 0;
    // The tasks made on the device, by task number.
    std::map<uint64_t, std::unique_ptr<NI_AITask>> aiTasks;
    std::map<uint64_t, std::unique_ptr<NI_AOTask>> aoTasks;
    std::map<uint64_t, std::unique_ptr<NI_DIOTask>> dioTasks;
};
