/*
 * Defines the one timer set shared by every task; start and stop add a task to the software clock
 * or take it off.
 */
#include "SoftwareTimer.h"

SoftwareTimer::SoftwareTimer() = default;
SoftwareTimer::SoftwareTimer(const SoftwareTimer& other) = default;
SoftwareTimer& SoftwareTimer::operator=(const SoftwareTimer& other) = default;

TimerSet SoftwareTimer::timerSet_;

void SoftwareTimer::startSoftwareTimer(SoftwareTimer* task)
{
    timerSet_.add(task);
}

void SoftwareTimer::stopSoftwareTimer(SoftwareTimer* task)
{
    timerSet_.remove(task);
}
