#pragma once

#include "TrackerAdaptor.h"
#include "WinsockSession.h"

// A tracker adaptor whose tasks talk to the tracker over the network
// (iscan, myeye, tomrs, gzx2). It holds a Winsock reference for its
// lifetime and is usable when Winsock started.
class ACQCORE_API NetworkTrackerAdaptor : public TrackerAdaptor
{
public:
    ~NetworkTrackerAdaptor() override;

protected:
    NetworkTrackerAdaptor(const char* adaptorId, const char* adaptorName, const char* adaptorVendor,
                          const char* adaptorDescription, const char* adaptorVersion, const char* deviceName);

private:
    WinsockSession winsock_;
};
