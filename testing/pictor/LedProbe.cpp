// A library that holds the stimulus library, as the gateway does, and so
// imports acqcore from its own folder: a host loads it from the folder under
// test and asks whether an engine made there loaded the LED driver.
#include <objbase.h>

#include <exception>

#include "pictor.h"

// 1: the engine loaded the LED driver; 0: it did not; -1: no engine.
extern "C" __declspec(dllexport) int PictorLedLibraryLoaded() {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  int result = -1;
  try {
    pictor engine;
    result = engine.ledlibrary() ? 1 : 0;
  } catch (const std::exception&) {
  }
  CoUninitialize();
  return result;
}
