// The vocabulary of indices 6 and 7 as one table of names per kind of
// object: a name the object's table lacks is ignored.
#pragma once

#include "MexArgs.h"
#include "MexOutputs.h"
#include "PropertyValues.h"

#include <cstddef>
#include <functional>
#include <map>
#include <string>

class Graphic;

namespace stimgate {

// One id's share of an index 6 call: the value and the second value as the
// id at that position of the list sees them.
struct Setting {
  const PropertyValue& value;
  const PropertyValue& second;
  size_t position;
};

// An index 7 call: its inputs (for the few names that take a third) and
// its outputs.
struct Reading {
  const Args& in;
  Outputs& out;
};

template <class Call, class T>
using PropertyTable = std::map<std::string, void (*)(const Call&, T&), std::less<>>;

// Runs the table's entry for the name on the object; false when the table
// has no such name.
template <class Call, class T>
bool apply(const PropertyTable<Call, T>& table, const std::string& name, const Call& call, T& object) {
  const auto entry = table.find(name);
  if (entry == table.end()) return false;
  entry->second(call, object);
  return true;
}

// The movie's names, kept with the gateway's movie class: false when the
// graphic is no movie of the gateway's or the name is none of its.
bool set_movie_property(const std::string& name, const Setting& setting, Graphic& graphic);
bool get_movie_property(const std::string& name, const Reading& reading, Graphic& graphic);

}  // namespace stimgate
