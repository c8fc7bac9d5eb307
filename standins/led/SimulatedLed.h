#pragma once
// The LED driver library's object, simulated: one 64-channel device per
// object with a pattern of at most 50 samples, a period and four
// temperatures. What it finds and how it answers comes from a sidecar
// beside the library, BlackrockLEDDriver_<word>.ini, section [led]:
//   devices=<name>|<name>...   the devices enumerate lists and open accepts
//   openfailure=<name>         a listed device whose open fails
//   temperatures=<a>,<b>,<c>,<d>  what temperature gives (host order here)
//   log=<path>                 every call is appended to this file as a line
// The log has one line per call ("led<n> <call> <arguments>"), "led<n>
// destroyed" when an object goes, and "unload" when the library is freed.
//
// Durations: the device steps through its samples with a period of whole
// milliseconds (1..65535). A duration of d ms is playable for 1 <= d <=
// 50 x 65535: up to 50 ms it takes d samples at a period of 1 ms, beyond
// that 50 samples at a period of d / 50 ms, which must come out whole.
#include <array>
#include <string>

#include "LedObject.h"

class SimulatedLed : public LedObject {
public:
  SimulatedLed();
  ~SimulatedLed() override;

  void play() override;
  void stop() override;

  void enumerate(std::vector<LedDeviceRecord>& devices) override;
  void open(const CStringEx& name) override;
  bool good() override;
  void setsample(int sample, int channel, uint16_t intensity) override;
  void fill(uint16_t intensity, int samples) override;
  void setintensity(int channel, uint16_t intensity) override;
  void clear() override;
  void load() override;
  void setperiod(uint16_t period) override;
  void temperature(uint16_t values[4]) override;
  bool checkduration(int milliseconds, int* samples, uint16_t* period) override;

private:
  void log(const std::string& line) const;
  void checkchannel(int channel, const char* call) const;

  int number_;
  std::string opened_;
  std::array<std::array<uint16_t, kMaxSamples>, kChannels> pattern_ = {};
  std::array<uint16_t, kChannels> steady_ = {};
  uint16_t period_ = 1;
};
