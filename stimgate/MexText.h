// Texts across the MATLAB boundary. The system's strings are UTF-8 and
// MATLAB's char arrays hold UTF-16 code units. MATLAB's mxArrayToString and
// mxCreateString convert through the user's locale, which garbles or drops
// every character the locale's code page lacks, so texts are read with
// MATLAB's UTF-8 reader and char arrays are filled with UTF-16 directly.
#pragma once

#include "CStringEx.h"
#include "MxArray.h"

#include <string>

namespace stimgate {

// The text converter every handler uses: a char array gives its text in
// UTF-8; anything MATLAB cannot convert gives an empty text. Refuses
// nothing.
CStringEx text_of(const mxArray* array);

// A 1 x n char array holding a UTF-8 text (0 x 0 for an empty one, as
// MATLAB makes ''); bytes that are not UTF-8 become U+FFFD rather than
// failing, since the texts come from drivers and devices as well.
MxArray text_array(const std::string& utf8);

}  // namespace stimgate
