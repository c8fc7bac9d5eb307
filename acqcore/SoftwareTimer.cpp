#include "SoftwareTimer.h"

SoftwareTimer::SoftwareTimer() = default;
SoftwareTimer::SoftwareTimer(const SoftwareTimer& other) = default;
SoftwareTimer& SoftwareTimer::operator=(const SoftwareTimer& other) = default;
