#pragma once
// The WASAPI sound's conversion from its own sample format to the device's:
// linear interpolation between neighbouring source frames at the ratio of
// the two rates, channel by channel, as a pure function over memory.
#include <windows.h>
#include <mmreg.h>

#include <cstddef>
#include <cstdint>

enum class SampleType { Float32, Int16, Int24, Int32 };

// What the conversion needs to know of a format.
struct SampleFormat {
  SampleType type = SampleType::Float32;
  unsigned channels = 0;
  unsigned blockAlign = 0;  // bytes per frame
  unsigned rate = 0;

  // The sample type of a format: 32-bit float, or 16, 24 or 32-bit integer
  // PCM, plain or extensible. Anything else throws "WasapiSound::resampling,
  // not supported format!", a rate of 0 "WasapiSound::resampling, sample rate
  // cannot be 0!".
  static SampleFormat Of(const WAVEFORMATEX& format);
  unsigned bytesPerSample() const;
};

// Converts frames of `source` (frames whole frames in format `from`) into
// `out` (room for `capacity` frames in format `to`), starting at the
// fractional source frame `position` and advancing it by `step` source
// frames per output frame; stops before an output frame would need the
// frame behind the last one. Channels that the source lacks are copies of
// the previous channel when a mono source meets a stereo stream, else 0.
// Integer outputs saturate; NaN becomes 0. Returns the frames written.
size_t Interpolate(const SampleFormat& from, const uint8_t* source, size_t frames, double& position, double step,
                   const SampleFormat& to, uint8_t* out, size_t capacity);

// How many output frames Interpolate can write from `frames` source frames
// at `position` (0 when none).
size_t InterpolatedFrames(size_t frames, double position, double step);
