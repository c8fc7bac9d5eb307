// The client core's fixed texts, as people and scripts know them (spacing
// and misspellings included).
#pragma once

namespace olc::text {

// Transport
inline constexpr char kPortTooLow[] = "Error: olc_client_start: The Port Number (%u) cannot be less than 2048.\n";
// Each text is a printf-style format for GZX2_Report, so every caller must pass arguments of the
// kinds its conversions name, in order; this one takes the port as unsigned.
inline constexpr char kPortTooHigh[] = "Error: olc_client_start: The Port Number (%u) cannot be greater than 65535.\n";
inline constexpr char kWsaStartup[] = "Error: olc_client_start: WSAStartup failed with error code (%d).\n";
// Takes the buffer size asked for and the error code, both as int; kSendBuffer takes the same
// pair.
inline constexpr char kReceiveBuffer[] =
    "Error: olc_client_start: setsockopt(SOL_SOCKET, SO_RCVBUF, %d) failed with error code (%d).\n";
inline constexpr char kSendBuffer[] =
    "Error: olc_client_start: setsockopt(SOL_SOCKET, SO_SNDBUF, %d) failed with error code (%d).\n";
inline constexpr char kConnectFailed[] = "Error: olc_client_start: connect() failed with error code (%d).\n";
inline constexpr char kConnectSelect[] = "Error: olc_client_start: connect(): select() failed with error code (%d).\n";
// Takes five ints: four address parts, each printed in decimal and joined by dots, then the port.
inline constexpr char kNotResponding[] =
    "Error: Oculant Server not responding at IP Address: \"%d.%d.%d.%d\", Port: %d\n";
inline constexpr char kThreadFailed[] = "Error: olc_client_start: Failed to create client thread.\n";
inline constexpr char kCloseFailed[] = "Error: olc_client_start: close() failed with error code (%d).\n";
inline constexpr char kPeerShutdown[] =
    "Error: olc_client_ex: recv failed, the peer has performed an orderly shutdown.\n";
inline constexpr char kServerReset[] = "Warning: Oculant Server shutdown unexpectedly.  Ending socket thread.\n";
inline constexpr char kReceiveFailed[] = "Error: olc_client_ex: recv failed with error code (%d).\n";
inline constexpr char kSendNotConnected[] = "Error: clientSend_Bytes: Socket Not Connected.\n";
inline constexpr char kSendHeaderFailed[] = "Error: clientSend_Bytes: EthernetHeaderWrite Failed.\n";
// Two ints: the total the packet would need, then the largest the send buffer allows.
inline constexpr char kSendTooLong[] = "Error: clientSend_Bytes: outPacketTotal (%d) > MAX_BUFFER_BYTES (%d)\n";
// Header bytes, packet bytes and their total as ints, then the packet itself as a null-terminated
// string in quotes.
inline constexpr char kSendShow[] =
    "\nHeader Bytes = %d, Packet Bytes = %d, Total Packet Size = %d\n\"%s\"\n\n";
inline constexpr char kSendTimeout[] = "Error: clientSend_Bytes: olc_client_send Timeout trying to send bytes.\n";
inline constexpr char kSendFailed[] = "Error: clientSend_Bytes: olc_client_send Failed with error: %d\n";

// Relay
inline constexpr char kShortPacket[] =
    "Error: client_ParsePacket: inBufferBytes (%d) < ETHERNET_PACKET_HEADER_SYNCH_SIZE (%d).\n";
// Each %c prints one received byte as a character, so a bad tag shows as the bytes that arrived.
inline constexpr char kBadTag[] =
    "Error: client_ParsePacket: Invalid Header: inBuffer[0] = (%c), inBuffer[1] = (%c), inBuffer[2] = (%c).\n";
inline constexpr char kBadTagVersion[] = "Error: client_ParsePacket: Invalid Header: inBuffer[3] = (%c).\n";
inline constexpr char kHeaderReadFailed[] = "Error: client_ParsePacketGZX2: EthernetHeaderRead Failed.\n";
// The packet type goes in as an int; client_ParsePacketGZX2 casts it before the call.
inline constexpr char kUnknownType[] = "Error: client_ParsePacketGZX2: Unknown Packet Type %d\n";
inline constexpr char kPing[] = "CLIENT Received a PING, returning a PONG, bytes = %d\n";
inline constexpr char kPongSize[] = "Error: client_ParsePong: PONG_EtherPacket size error (%d bytes)\n";
// Takes a double in milliseconds, printed by %g.
inline constexpr char kPingPong[] = "PingPong: %g milliseconds round trip.\n";
inline constexpr char kStatusChangeFailed[] = "Error: client_ParseStatusChange: EthernetStatusChangeRead Failed.\n";
// Shown under the status flag when a status change names the attached item, which the client keeps
// to itself.
inline constexpr char kStatusChangeIgnored[] =
    "\nStatusChange_EtherPacket: Status Item = GZX_STATUS_DistributorAttached, IGNORING REQUEST\n\n";
inline constexpr char kStatusChangeShow[] = "\nStatusChange_EtherPacket: Status Item = %d, Status Value = %d.\n\n";
inline constexpr char kNegotiationFailed[] =
    "Error: client_ParseNegotiationResponse: EthernetNegotiationResponseRead Failed.\n";
// Version and revision are doubles, and %lf prints a double in printf.
inline constexpr char kServerInfo[] = "Server Info: version: %lf, revision: %lf \n";
inline constexpr char kVersionMismatch[] = "WARNING: Client & server dll version mismatch! %lf != %lf\n";
inline constexpr char kRevisionMismatch[] = "NOTICE: Non-critical client & server dll revision mismatch! %lf != %lf\n";
inline constexpr char kServerShutdown[] = "Server Shutting Down.\n";
inline constexpr char kMessageFailed[] = "Error: client_ParseMessage: EthernetMessageRead Failed.\n";
inline constexpr char kStatusArrayFailed[] = "Error: client_ParseStatusArray: EthernetStatusArrayRead Failed.\n";
inline constexpr char kStatusArrayTitle[] = "\nstatusRecord_EtherPacket:\n";
// Index as int, value as unsigned; client_ParseStatusArray casts each item to unsigned to match.
inline constexpr char kStatusArrayItem[] = "status[%d] = %u\n";
inline constexpr char kCalibrationFailed[] = "Error: client_ParseCalLocations: EthernetCalibrationArrayRead Failed.\n";
inline constexpr char kCalibrationTitle[] = "\ncalLocationArray_EtherPacket:\n";
// Two doubles to three decimals, x then y.
inline constexpr char kCalibrationPoint[] = "calPt[%d] = (%0.3f, %0.3f)\n";
inline constexpr char kEyeDataFailed[] = "Error: client_ParseEyeData: EthernetEyeDataRecordRead Failed.\n";
inline constexpr char kDibFailed[] = "Error: client_ParseDIB: EthernetDIBRead Failed.\n";
// Takes the image source index that fell outside 0 to 3.
inline constexpr char kDibSource[] = "Error: client_ParseDIB: Invalid eye type %d.\n";
inline constexpr char kDibDepth[] = "Error: client_ParseDIB: Invalid bit depth %d.\n";
// Reported both when the expansion buffer cannot be had and when drawing fails.
inline constexpr char kDibDraw[] = "Error: client_ParseDIB: StretchDIBits Failed.\n";
inline constexpr char kJpg[] = "Error: client_ParseJPG not implemented.\n";
inline constexpr char kNegotiationWrite[] =
    "Error: clientSend_NegotiationSolicitation: EthernetNegotiationResponseWrite failed\n";
// client_HandleCommand takes sizeof minus one as the prefix length and reads the flag name after
// the first colon, so this text must keep exactly one colon, at its end.
inline constexpr char kClientCommand[] = "client:";

// The error box
inline constexpr char kBoxCaption[] = "Oculant SDK";

}  // namespace olc::text
