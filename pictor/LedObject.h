#pragma once
// The LED object as the engine and the gateway meet it: it comes from the
// LED driver library (its entry "CreateObject" returns a new one) and is
// held in the engine's sounds map, so it has the layout of a Sound (kind 2,
// collective) followed by the LED operations below, in this order, and the
// preset intensity limit. The driver library and the stimulus side are
// built from this one header with one compiler, so the vtable and the
// fields agree; nothing may be inserted or reordered.
#include <cstdint>
#include <vector>

#include "CStringEx.h"
#include "Sound.h"

// One LED device the driver finds: the device name after the first 8 bytes.
struct LedDeviceRecord {
  uint64_t location = 0;  // the driver's own handle on the device
  CStringEx name;
};

class LedObject : public Sound {
public:
  LedObject() : Sound(kLedSound) {}

  // The devices the driver can open.
  virtual void enumerate(std::vector<LedDeviceRecord>& devices) = 0;
  // Opens a device by name; throws when it cannot.
  virtual void open(const CStringEx& name) = 0;
  // True while a device is open and answers.
  virtual bool good() = 0;
  // Kept free: the driver's own use, never called by the system.
  virtual void reserved() {}
  // One sample of the pattern: sample 0..49, channel 0..63.
  virtual void setsample(int sample, int channel, uint16_t intensity) = 0;
  // The first `samples` samples of every channel get the intensity.
  virtual void fill(uint16_t intensity, int samples) = 0;
  // A steady intensity on one channel, 0..63.
  virtual void setintensity(int channel, uint16_t intensity) = 0;
  virtual void clear() = 0;
  // Sends the pattern written with setsample and fill to the device.
  virtual void load() = 0;
  virtual void setperiod(uint16_t period) = 0;
  // Four temperatures, each 16-bit in network byte order.
  virtual void temperature(uint16_t values[4]) = 0;
  // Whether the device can play a pattern lasting `milliseconds`, and with
  // how many samples at which period.
  virtual bool checkduration(int milliseconds, int* samples, uint16_t* period) = 0;

  double max_intensity = 1.0;

  static constexpr int kChannels = 64;
  static constexpr int kMaxSamples = 50;
};
