/*
 * Turns negative PortAudio codes into daq_error, first closing the guarded stream so it is not
 * reused; the destructor closes it too.
 */
#include "WSException.h"

#include "daq_error.h"

WSException::~WSException()
{
    close_stream();
}

void WSException::close_stream()
{
    if (stream)
        Pa_CloseStream(stream);
    stream = nullptr;
    streamOpen = 0;
}

int WSException::check(const char* place, int code)
{
    if (code >= 0)
        return code;
    close_stream();
    const char* text = Pa_GetErrorText(code);
    throw daq_error("%s, %s (code: %d)", place, text ? text : "", code);
}
