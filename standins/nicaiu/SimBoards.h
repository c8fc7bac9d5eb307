#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The simulated devices, read from the sidecar file "nicaiu.sim" beside the
// stand-in. Without a sidecar the system has no device, as on a PC with the
// driver but no board.
//
// The sidecar has one "key=value" per line; '#' starts a comment. Global
// keys: "version=20.1", "clock=manual" (the test advances time) or
// "clock=realtime". "device=Dev1" adds a device in listing order; its
// properties are "Dev1.<key>=<value>":
//   product=PCIe-6351           product type text
//   ai=16 / ao=2                channels Dev1/ai0..ai15, Dev1/ao0..ao1
//   ai_names=Dev1/aiX,...       channels with names of the sidecar's choice
//   ao_names=...
//   ai_ranges=-10,10,-5,5       (low, high) pairs as the driver lists them
//   ao_ranges=... ai_gains=... ao_gains=...
//   ai_termcfg=7                terminal configuration bits (1 RSE, 2 NRSE, 4 Diff)
//   ai_coupling=2 ai_simultaneous=0
//   ai_rate=0.1,250000 ao_rate=0.1,900000   minimum, maximum (0 max: no
//                                hardware timing)
//   ai_resolution=16 ao_resolution=16
//   di_lines=port0/line0-7,port1/line2,port1/line10
//   do_lines=port0/line0-7
//   loop_ao=ai8,ai9             ao0 drives ai8, ao1 drives ai9
//   loop_dio=port0>port1        the output state of port0/lineK is read on
//                                port1/lineK
struct SimDevice
{
    std::string name;
    std::string product;
    std::vector<std::string> ai;
    std::vector<std::string> ao;
    std::vector<std::string> diLines;
    std::vector<std::string> doLines;
    std::vector<double> aiRanges;
    std::vector<double> aoRanges;
    std::vector<double> aiGains;
    std::vector<double> aoGains;
    int32_t aiTermCfgs = 0;
    int32_t aiCouplings = 0;
    uint32_t aiSimultaneous = 0;
    double aiMinRate = 0;
    double aiMaxRate = 0;
    double aoMinRate = 0;
    double aoMaxRate = 0;
    double aiResolution = 16;
    double aoResolution = 16;
    std::vector<std::string> loopInputs; // the input each output drives, by output
    // The output that drives this input; -1 when none does.
    int loopSource(const std::string& input) const;
    std::string loopFromPort;
    std::string loopToPort;

    // Ports in the order their first line was listed.
    std::vector<std::string> diPorts() const;
    std::vector<std::string> doPorts() const;
    int aiIndex(const std::string& physical) const;
    int aoIndex(const std::string& physical) const;
    bool hasDILine(const std::string& line) const;
    bool hasDOLine(const std::string& line) const;
    // The lowest and highest voltages of a range list.
    static bool WithinRanges(const std::vector<double>& ranges, double low, double high);
};

struct SimConfig
{
    uint32_t major = 20;
    uint32_t minor = 1;
    bool manualClock = false;
    std::vector<SimDevice> devices;

    const SimDevice* find(const std::string& name) const;
    // The device named by the part of a physical name before the first '/'.
    const SimDevice* deviceOf(const std::string& physical) const;
};

SimConfig ReadSidecar(const std::wstring& path);
SimConfig ParseSidecar(const std::string& text);
