// Waiting for a sound to play to its end.
#pragma once

#include <chrono>

#include "Eventually.h"
#include "Sound.h"

// Only a hang ends the wait: a loaded machine can take its time.
constexpr std::chrono::milliseconds kSoundHangGuard = std::chrono::minutes(1);

inline bool WaitUntilStopped(Sound* s)
{
    return WaitFor([s] { return !s->isplaying(); }, kSoundHangGuard);
}
