#pragma once

#include <vector>

#include "Property.h"

// The record of everything a fake output task was told to do, each entry
// stamped with the performance counter in seconds (counter / frequency),
// the clock a test reads on its side.
//
// Read it through the task's "FakeLog" property: a rows x cols numeric
// Property, one row per entry: time, kind, then the values (NaN-padded).
class FakeLog
{
public:
    enum Kind {
        Start = 1,
        Stop = 2,
        Trigger = 3,
        PutData = 4,
        PutSample = 5,
        PutValue = 6,
        StopWithValue = 7,
    };

    static double now();

    void record(Kind kind, std::vector<double> values = {});
    Property property() const;
    size_t size() const { return entries_.size(); }

private:
    struct Entry {
        double time;
        Kind kind;
        std::vector<double> values;
    };
    std::vector<Entry> entries_;
};
