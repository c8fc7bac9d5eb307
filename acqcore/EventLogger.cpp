#include "EventLogger.h"

#include <sys/timeb.h>

#include <cstring>

namespace {

// Whole-name, case-sensitive match: "Triggered" does not match "Trigger".
bool NameIs(const CStringEx& name, const char* text)
{
    return name.size() == strlen(text) && name.compare(0, name.size(), text) == 0;
}

// MATLAB's serial day number of 1 January 1970, so epoch time shifts onto that scale.
constexpr double kSerialDayOf1970 = 719529.0;
constexpr double kMillisecondsPerDay = 86400000.0;

} // namespace

EventLogger::EventLogger() : triggerSample(NoTrigger) {}
EventLogger::EventLogger(const EventLogger& other) = default;
EventLogger& EventLogger::operator=(const EventLogger& other) = default;

void EventLogger::eventmarker(CStringEx name, double time, uint64_t sample, int channel, int trigger)
{
    // Only the first Trigger sets it; later ones are logged but leave it unchanged.
    if (NameIs(name, "Trigger") && triggerSample == NoTrigger)
        triggerSample = sample;
    Event e;
    e.name = name;
    e.time = time;
    e.sample = sample;
    e.channel = channel;
    e.trigger = trigger;
    events.push_back(std::move(e));
}

void EventLogger::eventreader(Events& out, uint64_t from, uint64_t to)
{
    out.trigger = triggerSample;
    // Both ends inclusive: from 10 and to 20 take samples 10 through 20.
    auto inside = [&](uint64_t sample) { return from <= sample && sample <= to; };
    for (size_t i = 0; i < events.size(); ++i) {
        const Event& e = events[i];
        // A run's start stays visible when its first data are asked for.
        bool startBeforeWindow = NameIs(e.name, "Start") && i + 1 < events.size() && inside(events[i + 1].sample);
        if (inside(e.sample) || startBeforeWindow)
            out.events.push_back(e);
    }
}

void EventLogger::eventreader(Events& out)
{
    out.events = events;
    out.trigger = triggerSample;
}

double EventLogger::now()
{
    __timeb64 t;
    _ftime64(&t);
    // timezone is minutes west of UTC, so subtracting it gives local standard time; timezone -60
    // adds 3,600,000 ms.
    const double localMs = (static_cast<double>(t.time) - t.timezone * 60.0) * 1000.0 + t.millitm;
    return localMs / kMillisecondsPerDay + kSerialDayOf1970;
}
