#pragma once

#include "AcqcoreApi.h"

// Run state of a task. The flags are plain: the derived tasks keep them
// true to what their device is doing.
class ACQCORE_API Startable
{
public:
    Startable();
    Startable(const Startable& other);
    Startable& operator=(const Startable& other);

    virtual void start();
    virtual void stop();
    virtual void running(bool value);
    virtual bool running() const;
    virtual void logging(bool value);
    virtual bool logging() const;

protected:
    bool running_;
    bool logging_;
};
