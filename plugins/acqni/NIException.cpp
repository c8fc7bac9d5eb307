#include "NIException.h"

#include "daq_error.h"

NIException::NIException() : taskHandle(nullptr), configured(0) {}

NIException::~NIException()
{
    clearTask();
}

void NIException::clearTask()
{
    if (taskHandle)
        DAQmxClearTask(taskHandle);
    taskHandle = nullptr;
}

int32_t NIException::DAQmxErrChk(const char* place, int32_t error)
{
    if (error == 0)
        return 0;
    // The text first: clearing the task is a driver call of its own and may
    // leave an explanation of its own behind.
    char text[2048] = {};
    DAQmxGetExtendedErrorInfo(text, sizeof text);
    clearTask();
    configured = 0;
    throw daq_error("%s, %s", place, text);
}
