#include "LedProperties.h"

#include "MexArgs.h"
#include "pictor_error.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace stimgate {

namespace {

constexpr int kChannels = LedObject::kChannels;
constexpr int kSamples = LedObject::kMaxSamples;
constexpr int kLongestHalfPeriod = 65535;

[[noreturn]] void refuse_shape() {
  throw pictor_error(
      "The intensity should be a scalar, a vector of %d elements or a n-by-2 matrix ([ch1 intensity1; ch2 "
      "intensity2; ...]).",
      kChannels);
}

// An intensity as the device takes it, after the checks that keep it within
// what the script allowed. NaN fails the first check too: it has no level.
uint16_t level_of(const LedObject& led, double intensity) {
  if (!(intensity >= 0.0 && intensity <= 1.0)) throw pictor_error("The intensity should be a value between 0 and 1.");
  if (intensity > led.max_intensity)
    throw pictor_error("This intensity (%g) is higher than the preset limit (%g).", intensity, led.max_intensity);
  return uint16_t(intensity * 65535.0);
}

// Every intensity is checked before anything reaches the device.
std::vector<uint16_t> levels_of(const LedObject& led, const std::vector<double>& intensities) {
  std::vector<uint16_t> levels;
  levels.reserve(intensities.size());
  for (double x : intensities) levels.push_back(level_of(led, x));
  return levels;
}

// A channel given from 1, as the table's index: (channel - 1) wrapped into
// an unsigned byte, so that 0 and negative channels land beyond the 64
// channels and are ignored rather than indexing below the table.
int channel_index(double channel) {
  if (!std::isfinite(channel)) throw pictor_error("The channel should be a finite number.");
  return int(uint8_t(truncate_to_uint64(channel - 1.0)));
}

bool is_vector_of_channels(const LedMatrix& m) {
  return m.values.size() == size_t(kChannels) && (m.rows == 1 || m.columns == 1);
}

bool is_channel_rows(const LedMatrix& m) { return m.columns == 2; }

struct ChannelRow {
  int channel;
  uint16_t level;
};

// The [channel intensity] rows, intensities checked, channels beyond the
// 64 left out.
std::vector<ChannelRow> channel_rows(const LedObject& led, const LedMatrix& m) {
  std::vector<double> intensities;
  for (size_t r = 0; r < m.rows; ++r) intensities.push_back(m.at(r, 1));
  const std::vector<uint16_t> levels = levels_of(led, intensities);
  std::vector<ChannelRow> rows;
  for (size_t r = 0; r < m.rows; ++r) {
    const int channel = channel_index(m.at(r, 0));
    if (channel < kChannels) rows.push_back({channel, levels[r]});
  }
  return rows;
}

struct Timing {
  int samples = 0;
  uint16_t period = 0;
};

Timing checked_duration(LedObject& led, double milliseconds) {
  const int32_t d = truncate_to_int32(milliseconds);
  Timing t;
  if (!led.checkduration(d, &t.samples, &t.period))
    throw pictor_error("Requested duration (%d ms) is not compatible with LED driver.", d);
  // The pattern holds no more samples than this, whatever a driver says.
  t.samples = std::clamp(t.samples, 0, kSamples);
  return t;
}

// One channel's samples: the level for the first `lit`, 0 for the rest.
void write_channel(LedObject& led, int channel, uint16_t level, int lit) {
  for (int s = 0; s < kSamples; ++s) led.setsample(s, channel, s < lit ? level : 0);
}

void refuse_too_many_samples(size_t rows) {
  if (rows > size_t(kSamples)) throw pictor_error("The maximum number of samples is %d.", kSamples);
}

// r-by-64 samples, r of 2 or more: the samples are the rows, played at half
// the duration as period, with no check of the driver's.
uint16_t load_sample_rows(LedObject& led, const LedMatrix& m, double milliseconds) {
  refuse_too_many_samples(m.rows);
  const std::vector<uint16_t> levels = levels_of(led, m.values);
  const int32_t d = truncate_to_int32(milliseconds);
  const int32_t half = d / 2;
  if (half > kLongestHalfPeriod)
    throw pictor_error("Duration must be shorter than %d for this application.", 2 * kLongestHalfPeriod);
  // A period of less than one millisecond is none the device can play.
  if (half < 1) throw pictor_error("Requested duration (%d ms) is not compatible with LED driver.", d);
  for (int c = 0; c < kChannels; ++c)
    for (int s = 0; s < kSamples; ++s)
      led.setsample(s, c, size_t(s) < m.rows ? levels[size_t(s) + size_t(c) * m.rows] : 0);
  return uint16_t(half);
}

}  // namespace

void set_led_intensity(LedObject& led, const LedMatrix& value) {
  std::vector<uint16_t> table(kChannels, 0);
  if (value.values.size() == 1) {
    std::fill(table.begin(), table.end(), level_of(led, value.values[0]));
  } else if (is_vector_of_channels(value)) {
    table = levels_of(led, value.values);
  } else if (is_channel_rows(value)) {
    if (value.rows == 0) return;
    for (const ChannelRow& row : channel_rows(led, value)) table[size_t(row.channel)] = row.level;
  } else {
    refuse_shape();
  }
  for (int c = 0; c < kChannels; ++c) led.setintensity(c, table[size_t(c)]);
}

void load_led_pattern(LedObject& led, const LedMatrix& pattern, double milliseconds) {
  uint16_t period = 0;
  if (pattern.values.size() == 1) {
    const uint16_t level = level_of(led, pattern.values[0]);
    const Timing t = checked_duration(led, milliseconds);
    led.fill(level, t.samples);
    period = t.period;
  } else if (is_vector_of_channels(pattern)) {
    const std::vector<uint16_t> levels = levels_of(led, pattern.values);
    const Timing t = checked_duration(led, milliseconds);
    for (int c = 0; c < kChannels; ++c) write_channel(led, c, levels[size_t(c)], t.samples);
    period = t.period;
  } else if (pattern.columns == size_t(kChannels) && pattern.rows >= 2) {
    period = load_sample_rows(led, pattern, milliseconds);
  } else if (is_channel_rows(pattern)) {
    refuse_too_many_samples(pattern.rows);
    if (pattern.rows == 0) return;
    const std::vector<ChannelRow> rows = channel_rows(led, pattern);
    const Timing t = checked_duration(led, milliseconds);
    led.fill(0, kSamples);
    for (const ChannelRow& row : rows) write_channel(led, row.channel, row.level, t.samples);
    period = t.period;
  } else {
    refuse_shape();
  }
  led.load();
  led.setperiod(period);
}

}  // namespace stimgate
