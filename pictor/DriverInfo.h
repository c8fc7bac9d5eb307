#pragma once
#include <string>

// A sound device's driver texts from the registry, UTF-8; all empty when
// nothing was found.
struct DriverInfo {
  std::string description;  // "DriverDesc"
  std::string version;      // "DriverVersion"
  std::string date;         // "DriverDate"
  std::string provider;     // "ProviderName"
};
