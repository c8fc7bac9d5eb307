#pragma once

#include <portaudio.h>

#include "AcqcoreApi.h"

// The PortAudio error check shared by the winsound adaptor and its tasks,
// with the stream it guards: a failed call closes the stream, so the next
// start opens a fresh one, and the stream is closed at most once.
class ACQCORE_API WSException
{
public:
    WSException() = default;
    virtual ~WSException();
    WSException(const WSException&) = delete;
    WSException& operator=(const WSException&) = delete;

    // A code of 0 or more comes back unchanged; a negative one closes the
    // held stream and throws daq_error "place, PortAudio's text (code: n)".
    virtual int check(const char* place, int code);

    bool stream_open() const { return streamOpen != 0; }

protected:
    void close_stream();

    PaStream* stream = nullptr;
    int streamOpen = 0;
};
