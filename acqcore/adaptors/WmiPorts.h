#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "AcqcoreApi.h"
#include "CStringEx.h"

// A port that WMI lists as a PnP entity whose name holds "(LPT" or "(COM",
// such as "Printer Port (LPT1)": ID is the name inside the parentheses.
struct WmiPort
{
    CStringEx Name;
    CStringEx ID;
    std::wstring DeviceID;
    // I/O address range, from the port's resources or the registry; 0 when
    // neither has it (or it was not asked for).
    uint16_t StartAddress = 0;
    uint16_t EndAddress = 0;
};

// The ports of one kind ("LPT" or "COM"), in WMI's order. With addresses,
// each port's I/O range is looked up too. Needs COM on the calling thread.
// A failure to reach WMI throws daq_error "<owner>, <step>() failed!" (the
// connection, the proxy security, the port query); a failing look-up of
// one port's addresses leaves them at 0.
ACQCORE_API std::vector<WmiPort> ListWmiPorts(const char* owner, const char* kind, bool addresses);

// The ID inside "(<kind>...)" of a port's name; empty when the name has
// none (no "(<kind>" or no ")" after it).
ACQCORE_API CStringEx PortIdOf(const CStringEx& name, const char* kind);

// A text quoted for a WQL string literal: backslashes and single quotes
// escaped.
ACQCORE_API std::wstring WqlQuoted(const std::wstring& text);

// A decimal text of WMI (its 64-bit numbers) as a 16-bit address; 0 when
// it is not a plain decimal number or does not fit.
ACQCORE_API uint16_t AddressOf(const std::wstring& decimal);
