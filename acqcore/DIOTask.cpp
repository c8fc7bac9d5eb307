/*
 * Member-wise copying for digital tasks, and a grabSample that does nothing.
 */
#include "DIOTask.h"

DIOTask::DIOTask(uint64_t number) : taskNumber(number) {}
DIOTask::DIOTask(const DIOTask& other) = default;
DIOTask& DIOTask::operator=(const DIOTask& other) = default;

void DIOTask::grabSample(bool) {}
