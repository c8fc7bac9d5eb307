/*
 * Keeps a task's run and logging flags as plain booleans, both false at construction. start and
 * stop only set the running flag, and the StartableEx members are defaulted here as well.
 */
#include "Startable.h"
#include "StartableEx.h"

Startable::Startable() : running_(false), logging_(false) {}
Startable::Startable(const Startable& other) = default;
Startable& Startable::operator=(const Startable& other) = default;

void Startable::start()
{
    running_ = true;
}

void Startable::stop()
{
    running_ = false;
}

void Startable::running(bool value)
{
    running_ = value;
}

bool Startable::running() const
{
    return running_;
}

void Startable::logging(bool value)
{
    logging_ = value;
}

bool Startable::logging() const
{
    return logging_;
}

StartableEx::StartableEx() = default;
StartableEx::StartableEx(const StartableEx& other) = default;
StartableEx& StartableEx::operator=(const StartableEx& other) = default;
