/*
 * One process-wide set of flags, built on the first call.
 */
#include "ClientFlags.h"

ClientFlags& olc_flags() {
  static ClientFlags flags;
  return flags;
}
