#pragma once

#include <windows.h>
#include <mmreg.h>
#include <audioclient.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CStringEx.h"
#include "DriverInfo.h"

class Wasapi_AITask;

// One format a capture endpoint offers: the exclusive-mode grid's entries
// carry the device's minimum period, the shared mix format its default one.
struct WasapiFormat
{
    WAVEFORMATEXTENSIBLE format = {}; // a plain WAVEFORMATEX fills the first 18 bytes
    REFERENCE_TIME period = 0;
    bool exclusive = false;
};

// A capture endpoint as the wasapi adaptor lists it, with the tasks made on
// it.
struct WasapiDevice
{
    WasapiDevice();
    ~WasapiDevice();
    WasapiDevice(WasapiDevice&&) noexcept;
    WasapiDevice& operator=(WasapiDevice&&) noexcept;

    CStringEx ID;
    CStringEx DeviceName;
    std::wstring endpointId;
    int dataFlow = 0;
    std::vector<WasapiFormat> formats;
    DriverInfo driver;
    std::map<uint64_t, std::unique_ptr<Wasapi_AITask>> tasks;
};

// "%d Ch, %s, %d Hz, %d ms%s": channels, "Float" or the bits, the rate, the
// period and ", Shared" for the mix format.
std::string WasapiFormatText(const WasapiFormat& format);
// The format carries 32-bit floats.
bool IsFloatFormat(const WAVEFORMATEXTENSIBLE& format);
