// The eight shared control values: 0, 1, 6, 7 ints; 2 to 5 doubles.
#include "Relay.h"

using namespace gzx;

namespace {

// Rounds as value + 0.5 truncated; values beyond an int saturate.
int32_t RoundToInt(double value) { return SaturatedInt(value + 0.5); }

// The slot must be 2 to 5. The array is offset by two, so slot 2 maps to control2.
double* DoubleSlot(unsigned slot) {
  GZX_SharedSection& s = Shared();
  double* slots[] = {&s.control2, &s.control3, &s.control4, &s.control5};
  return slots[slot - 2];
}

int32_t* IntSlot(unsigned slot) {
  GZX_SharedSection& s = Shared();
  // Any slot other than 0, 1 or 6 yields control7, so callers pass only 0, 1, 6 or 7.
  return slot == 0 ? &s.control0 : slot == 1 ? &s.control1 : slot == 6 ? &s.control6 : &s.control7;
}

}  // namespace

extern "C" int GZX_SetControlValue(unsigned slot, double value) {
  if (slot > 7) return -1;
  if (slot >= 2 && slot <= 5)
    StoreShared(*DoubleSlot(slot), value);
  else
    *IntSlot(slot) = RoundToInt(value);
  return 0;
}

extern "C" int GZX_GetControlValue(unsigned slot, double* out) {
  if (!out) return -1;
  // Only slots 0 to 5 can be read back; 6 and 7 return -2.
  if (slot > 5) return -2;
  *out = slot >= 2 ? LoadShared(*DoubleSlot(slot)) : *IntSlot(slot);
  return 0;
}
