#pragma once

#include <map>

#include "AcqcoreApi.h"
#include "Property.h"

// A task's property table, keyed by case-sensitive name. Not thread-safe:
// a task that touches it from another thread does so under its own lock.
class ACQCORE_API Setable
{
public:
    Setable();
    Setable(const Setable& other);
    Setable& operator=(const Setable& other);

    virtual void set(const CStringEx& name, Property p);
    virtual Property get(const CStringEx& name, bool clear);
    virtual Property peek(const CStringEx& name);
    virtual bool updated(const CStringEx& name);
    virtual bool exist(const CStringEx& name);

protected:
    std::map<CStringEx, Property> properties;
};
