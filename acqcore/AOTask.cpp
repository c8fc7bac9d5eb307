/*
 * Stores the task number; copying and assignment copy every member.
 */
#include "AOTask.h"

AOTask::AOTask(uint64_t number) : taskNumber(number) {}
AOTask::AOTask(const AOTask& other) = default;
AOTask& AOTask::operator=(const AOTask& other) = default;
