// The client side of OculantClient's one TCP connection to the tracker's
// server: opening it, the receive thread that cuts packets out of the stream
// and hands each to the packet callback, reconnecting after the connection
// is lost, sending whole packets, and closing.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

// Posted to the notice window by the receive thread: WPARAM the reconnect
// attempt, LPARAM 1 when the connection was made again, else 0.
constexpr UINT WM_OLC_RECONNECT = WM_USER + 1;

constexpr unsigned kOlcLowestPort = 2048;
constexpr unsigned kOlcHighestPort = 65535;
constexpr int kOlcSocketBufferBytes = 0x80000;
constexpr int kOlcConnectWaitMs = 100;
constexpr int kOlcReceiveWaitMs = 50;
constexpr int kOlcSilentWaitsUntilLost = 100;
constexpr int kOlcReconnectPauseMs = 1000;
constexpr int kOlcSendWaitMs = 250;

// Called on the receive thread with each whole packet (header included).
using OlcPacketCallback = int (*)(const char* packet, int length);

struct OlcConnection {
  OlcConnection() = default;
  ~OlcConnection();
  OlcConnection(const OlcConnection&) = delete;
  OlcConnection& operator=(const OlcConnection&) = delete;

  std::atomic<int> connected{0};  // from a successful start until the receive thread ends
  std::atomic<int> running{0};    // from a successful start until a stop is asked
  SOCKET socket = 0;              // 0 when closed; replaced only under sendLock
  sockaddr_in server{};           // kept for reconnecting
  unsigned port = 0;
  std::atomic<HWND> noticeWindow{nullptr};  // receives WM_OLC_RECONNECT

  // One whole packet at a time goes out, and the socket is not closed or
  // replaced while one does: pongs from the receive thread and commands
  // from the dialog would otherwise interleave or hit a dead handle.
  std::mutex sendLock;

  // How often the receive thread has waited for data, and how many sockets
  // the connection has created; tests count with them instead of timing.
  std::atomic<uint64_t> receiveWaits{0};
  std::atomic<uint64_t> socketsCreated{0};

 private:
  friend struct OlcConnectionAccess;
  std::thread receiver_;
  std::mutex stopMutex_;
  std::condition_variable stopAsked_;
};

// The process's one connection.
OlcConnection& olc_connection();

// Opens the connection to `address` (dotted IPv4) and starts the receive
// thread: 0, or -1 after reporting why not.
int olc_client_start(OlcConnection* connection, const char* address, unsigned port);
// 0 when all bytes went out; -1 no connection; -2 not connected; -3 length
// 0 or above 0x80000; -4 not writable within 250 ms; -5 the peer took no
// byte; -6 250 ms passed with bytes left; else the socket error code. A
// failure after part of the bytes went out shuts the connection down (it
// is then reopened), so that no packet ever follows a cut one.
int olc_client_send(OlcConnection* connection, const char* bytes, int length);
// Asks the receive thread to close the socket and end; it does within one
// receive wait. Returns 0.
int olc_client_stop(OlcConnection* connection);

// Whether the connection's socket is open now (not while it reconnects).
bool olc_client_socket_open(OlcConnection* connection);

void olc_set_packet_callback(OlcPacketCallback callback);
OlcPacketCallback olc_packet_callback();

// Builds the header for `type` and sends header and payload as one packet
// on the process's connection: 0, or -1 after reporting why not.
int clientSend_Bytes(uint32_t type, const char* payload, int payloadBytes);
