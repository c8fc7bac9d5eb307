// A library that holds the stimulus library, as the gateway does, and so
// imports acqcore from its own folder: a host loads it from the folder under
// test and asks whether an engine made there loaded the LED driver.
#include <objbase.h>

#include <cstring>
#include <exception>

#include "pictor.h"
#include "pictor_error.h"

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

// 1: CreateLED refused with the text that asks for the driver; 0: it made
// an object or failed otherwise; -1: no engine.
extern "C" __declspec(dllexport) int PictorLedCreateRefused() {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  int result = -1;
  try {
    pictor engine;
    result = 0;
    try {
      engine.CreateLED();
    } catch (const pictor_error& e) {
      result = std::strcmp(e.what(),
                           "Cannot load the Blackrock LED module. Is the FTD2XX driver installed?") == 0;
    }
  } catch (const std::exception&) {
  }
  CoUninitialize();
  return result;
}
