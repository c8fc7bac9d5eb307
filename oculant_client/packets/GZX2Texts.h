// The packet code's fixed texts. People and scripts match them as they are,
// misspellings and spacing included.
#pragma once

namespace gzx2::text {

// Writers
inline constexpr char kWriteByteBinary[] = "Error: WRITE_BYTE_BINARY: bytes to write (%d) > inBufferSize (%d).\n";
// Arguments: the bytes to write, then the buffer size.
inline constexpr char kFinishWrite[] = "Error: FINISH_WRITE: bytes to write (%d) > inBufferSize (%d).\n";
// Takes no arguments.
inline constexpr char kInitializeWrite[] = "Error: INITIALIZE_WRITE: Invalid outBytesWritten pointer.\n";

// Readers, common
inline constexpr char kOverConsumed[] =
    "Error: CHECK_READ_BUFFER_OVER_CONSUMED: iBytesRead (%d) > inBufferSize (%d).\n";
// The count of fields stored, then the count expected.
inline constexpr char kFieldCount[] = "Error: FINISH_READ: sscanf field count (%d) != expected field count (%d).\n";
// Two chars: the delimiter read, then the one expected.
inline constexpr char kDelimiter[] =
    "Error: FINISH_READ: sscanf delimeter (%c) != expected delimeter (%c).\n";
// One char: the delimiter that was searched for.
inline constexpr char kDelimiterLost[] = "Error: FINISH_READ: strchr returned NULL, search delimeter = (%c).\n";
// Two strings: the name of the failing routine, then the name of the pointer argument.
inline constexpr char kInvalidPointer[] = "Error: %s: Invalid Argument Pointer: %s.\n";
// The bytes read, then the payload size.
inline constexpr char kConsumedForLoop[] =
    "Error: CHECK_READ_BUFFER_CONSUMED_FOR_LOOP: iBytesRead (%d) != inBufferSize (%d).\n";
inline constexpr char kConsumed[] = "Error: CHECK_READ_BUFFER_CONSUMED: iBytesRead (%d) != inBufferSize (%d).\n";
// Three ints: the bytes read, the bytes still to read, and the payload size.
inline constexpr char kWillBeConsumed[] =
    "Error: CHECK_READ_BUFFER_WILL_BE_CONSUMED: (iBytesRead (%d) + _iBytesToRead (%d)) != inBufferSize (%d).\n";
// The size read from the payload, then the size expected.
inline constexpr char kArraySize[] = "Error: READ_ARRAY_SIZE: _iValue (%d) != _iExpectedSize (%d).\n";
// Takes no arguments; the ';' is part of the text.
inline constexpr char kReadUnknown[] = "Error: READ_UNKNOWN: strchr returned NULL, search delimeter = ';' .\n";

// Readers, per record
inline constexpr char kInvalidStatusItem[] = "Error: EthernetStatusChangeRead: Invalid Status Item (%d).\n";
// Each per-record text takes one int, the value that was refused.
inline constexpr char kNegotiationVariable[] = "Error: EthernetNegotiationResponseRead: Invalid Variable Type (%d).\n";
inline constexpr char kMessageVariable[] = "Error: EthernetMessageRead: Invalid Variable Type (%d).\n";
inline constexpr char kStatusArrayVariable[] = "Error: EthernetStatusArrayRead: Invalid Variable Type (%d).\n";
inline constexpr char kCalibrationVariable[] = "Error: EthernetCalibrationArrayRead: Invalid Variable Type (%d).\n";
inline constexpr char kEyeDataVariable[] = "Error: EthernetEyeDataRecordRead: Invalid Variable Type (%d).\n";
// The bit depth, width or height from the DIB header that was turned down.
inline constexpr char kDibBitDepth[] = "Error: EthernetDIBRead: Invalid BitDepth (%d).\n";
inline constexpr char kDibWidth[] = "Error: EthernetDIBRead: Invalid Width (%d).\n";
inline constexpr char kDibHeight[] = "Error: EthernetDIBRead: Invalid Height (%d).\n";
inline constexpr char kDibMonochrome[] = "Error: EthernetDIBRead: Invalid BitDepth for monochrome (%d).\n";

}  // namespace gzx2::text
