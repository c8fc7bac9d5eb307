#pragma once

#include <string>
#include <vector>

#include "CStringEx.h"

// How the fake plug-in behaves, read from the sidecar file beside it: the
// plug-in's own file name with ".ini" for ".dll" (acqni_x64.ini beside
// acqni_x64.dll), UTF-16 with a byte-order mark, "key=value" lines:
//   name=nidaq          the adaptor name (default: nidaq)
//   mode=active         active | inactive | throw | throwown | warn | null |
//                       bare
//                       (throw: CreateObject throws daq_error(message);
//                       throwown: an exception class of the plug-in's own
//                       carrying message; warn: daq_warning(message);
//                       null: CreateObject returns null; bare: an active
//                       adaptor that overrides nothing)
//   virtual=0           1: a virtual-device adaptor
//   message=...         the text thrown in the throwing modes
//   devices=Dev1,Dev2   the device ids
// No sidecar: an active, non-virtual "nidaq" with Dev1 and Dev2.
struct FakeConfig
{
    CStringEx name = "nidaq";
    CStringEx mode = "active";
    bool virtualdevice = false;
    CStringEx message = "FakeAdaptor, CreateObject failed";
    std::vector<CStringEx> devices{CStringEx("Dev1"), CStringEx("Dev2")};

    static FakeConfig Load();
};
