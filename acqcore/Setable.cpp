/*
 * Keeps each property under its name: set replaces any entry already there, and get returns a
 * copy, or a default Property when the name is absent. peek, updated and exist read without
 * changing the table.
 */
#include "Setable.h"

Setable::Setable() = default;
Setable::Setable(const Setable& other) = default;
Setable& Setable::operator=(const Setable& other) = default;

void Setable::set(const CStringEx& name, Property p)
{
    // emplace leaves an existing key untouched, so the old entry goes first and set always
    // overwrites.
    properties.erase(name);
    properties.emplace(name, std::move(p));
}

Property Setable::get(const CStringEx& name, bool clear)
{
    auto it = properties.find(name);
    if (it == properties.end())
        return Property();
    // The flag is cleared on the stored entry before copying, so the returned copy also reads not
    // updated.
    if (clear)
        it->second.updated = false;
    return it->second;
}

// Through the table on purpose: a task that overrides get serves peek too.
Property Setable::peek(const CStringEx& name)
{
    return get(name, false);
}

bool Setable::updated(const CStringEx& name)
{
    auto it = properties.find(name);
    return it != properties.end() && it->second.updated;
}

bool Setable::exist(const CStringEx& name)
{
    return properties.count(name) != 0;
}
