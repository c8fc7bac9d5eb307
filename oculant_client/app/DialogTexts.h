// The dialog's fixed texts, as users, scripts and acqoculant's users know them.
#pragma once

namespace olc::text {

// The %s receives the local IPv4 address, or kNoLocalAddress when none was found.
inline constexpr char kTitle[] = "OculantClient: %s";
inline constexpr char kNoLocalAddress[] = "no local address";
inline constexpr char kDefaultServer[] = "127.0.0.1";
inline constexpr char kDefaultPort[] = "5000";
// Takes the relay library's file path and its version.
inline constexpr char kDllStatus[] = "DLL: %s (%g)";
inline constexpr char kLockedOut[] = "Already attached directly to Oculant.";
inline constexpr char kConnecting[] = "Connecting ...";
inline constexpr char kFailedToConnect[] = "Failed to connect.";
inline constexpr char kAttached[] = "Client is attached to server.";
inline constexpr char kReattached[] = "Client is attached to server";
inline constexpr char kClosed[] = "Connection closed.";
// The %d is shown as attempt + 1, so the first retry reads 1.
inline constexpr char kReconnecting[] = "Oculant Server disconnected, attempting reconnect: %d";
inline constexpr char kAttachButton[] = "Attach Server";
inline constexpr char kDetachButton[] = "Detach";
// These three go to GZX_SendCommand with the local address as %s, which lands inside the
// double-quoted argument.
inline constexpr char kConnectedReport[] = "historyReport \"OculantClient at %s is connected.\" ";
inline constexpr char kDisconnectedReport[] = "historyReport \"OculantClient at %s has disconnected.\" ";
inline constexpr char kReconnectedReport[] = "historyReport \"OculantClient at %s is reconnected.\" ";
// Rate in items per second, shown with two decimals.
inline constexpr char kRate[] = "%0.2lf";
inline constexpr char kAboutVersion[] = "SDK Version: %g, Application build date: %s, %s";
// Must match gzx::text::kMessageName so that both processes register the same window message.
inline constexpr char kMessageName[] = "GZX_message";

}  // namespace olc::text
