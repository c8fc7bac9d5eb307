/*
 * Stores the task number and any lent buffer; the base grabSample ignores its flag and does
 * nothing.
 */
#include "AITask.h"

AITask::AITask(uint64_t number) : taskNumber(number), extbuf(nullptr), extbufSize(0) {}
AITask::AITask(const AITask& other) = default;
AITask& AITask::operator=(const AITask& other) = default;

void AITask::set_extbuf(double* buffer, size_t count)
{
    extbuf = buffer;
    extbufSize = count;
}

void AITask::grabSample(bool) {}
