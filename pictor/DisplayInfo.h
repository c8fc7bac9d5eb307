#pragma once
#include <windows.h>

#include <cstdint>
#include <string>

// One active display path as the display configuration reports it. The
// texts are UTF-8.
struct DisplayInfo {
  LUID targetAdapterId = {};
  uint32_t targetId = 0;
  uint32_t targetModeIndex = 0;
  uint32_t outputTechnology = 0;
  uint32_t rotation = 0;
  uint32_t scaling = 0;
  uint32_t refreshNumerator = 0;
  uint32_t refreshDenominator = 0;
  uint32_t scanLineOrdering = 0;
  bool targetAvailable = false;
  uint32_t statusFlags = 0;
  uint32_t sourceWidth = 0;
  uint32_t sourceHeight = 0;
  uint32_t sourcePixelFormat = 0;
  int32_t sourceX = 0;
  int32_t sourceY = 0;
  std::string monitorFriendlyName;
  std::string monitorDevicePath;
};
