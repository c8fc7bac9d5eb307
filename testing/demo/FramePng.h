// Writes a frame captured through index 1 code 204 (MATLAB's H-by-W-by-3
// uint8 array) as a PNG file with WIC's encoder.
#pragma once

#include "matrix.h"

#include <string>

// Throws std::runtime_error naming the WIC call that failed.
void WriteFramePng(const mxArray* frame, const std::wstring& path);
