/*
 * Sets up a network tracker adaptor only when its Winsock session started, marking it active just
 * when devices exist, and clears those devices before the session ends.
 */
#include "NetworkTrackerAdaptor.h"

NetworkTrackerAdaptor::NetworkTrackerAdaptor(const char* adaptorId, const char* adaptorName, const char* adaptorVendor,
                                             const char* adaptorDescription, const char* adaptorVersion,
                                             const char* deviceName)
{
    // Without Winsock, initialise is skipped and active_ is false.
    if (winsock_.started())
        initialise(adaptorId, adaptorName, adaptorVendor, adaptorDescription, adaptorVersion, deviceName);
    active_ = winsock_.started() && !devices.empty();
    virtualdevice_ = true;
}

NetworkTrackerAdaptor::~NetworkTrackerAdaptor()
{
    // The tasks' sockets close before our Winsock reference goes.
    clear_devices();
}
