#pragma once
#include <windows.h>
#include <audioclient.h>
#include <mmreg.h>

#include <map>
#include <string>
#include <vector>

#include "DriverInfo.h"

// The formats an endpoint accepts in exclusive mode, from the grid of
// channels 1, 2, 4, 6, 8, bits 16, 24, 32 and the six standard rates, in
// that loop order: plain PCM first, the extensible form as the retry. The
// stimulus library's playback devices and the acquisition library's capture
// devices list the same grid.
std::vector<WAVEFORMATEXTENSIBLE> ProbeExclusiveFormats(IAudioClient* client);

// The driver texts of the PC's sound devices, by device name, read from WMI
// and the registry; and the rule that finds an endpoint's device by its
// friendly name. The acquisition library's WASAPI adaptor reads the same
// map, so the failure is reported through a thrower of the caller's choice
// (a pictor_error here, a daq_error there). COM must be initialised.
class SoundDeviceDrivers {
public:
  using Thrower = void (*)(const char* text, long code);

  explicit SoundDeviceDrivers(Thrower fail);

  // The driver texts for an endpoint's friendly name; empty when unknown.
  DriverInfo lookup(const std::string& endpointName) const;

  // Keys tried for a name, in order (for tests).
  static std::string NameKey(const std::string& endpointName);
  static std::string FallbackKey(const std::string& key);

  const std::map<std::string, DriverInfo>& drivers() const { return drivers_; }

private:
  std::map<std::string, DriverInfo> drivers_;
};
