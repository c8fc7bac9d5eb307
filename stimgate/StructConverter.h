// Turns what the acquisition side hands back into MATLAB values: a list of
// Property values into a structure (with the text encodings that adaptors
// use for structure arrays and lists), and an event log into the event
// structure array.
#pragma once

#include "Event.h"
#include "MxArray.h"
#include "Property.h"

#include <vector>

namespace stimgate {

// An empty list gives a 0 x 0 double matrix; otherwise a 1 x 1 structure
// with one field per property, in list order.
MxArray properties_to_struct(const std::vector<Property>& list);

// One property's value by kind (0 numbers, 1 text, 2 texts, 3 structure
// array, 4 lists); another kind gives no array (null).
MxArray property_value(const Property& p);

// The 1 x n event structure array (fields Type and Data).
MxArray events_to_struct(const Events& log);

}  // namespace stimgate
