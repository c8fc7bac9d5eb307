/*
 * Refusal texts kept as constexpr char arrays; those with %d slots are format strings taking two
 * ints in the order written.
 */
#pragma once

// Messages the sound and NI tasks share for calls they refuse.
constexpr char kInvalidSubscript[] = "invalid vector<T> subscript";
constexpr char kNoChannels[] = "At least one channel must be added before starting.";
// The requested id comes first, then the channel count: 5 and 4 read "channels 1 to 4".
constexpr char kChannelOutOfRange[] = "Invalid channel ID: %d. The device has channels 1 to %d.";
constexpr char kTriggerNotRunning[] = "OBJ must be running before TRIGGER is issued.";
constexpr char kNoSample[] = "GETSAMPLE timed out: the device delivered no sample within one second.";
constexpr char kDelayNotFinite[] = "TriggerDelay: Property value must be a finite number.";
constexpr char kPartialFrames[] =
    "Waveforms must hold whole frames: %d values do not divide into frames of %d channels.";
