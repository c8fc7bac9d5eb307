#include "OlcClient.h"

#include <ws2tcpip.h>

#include <chrono>
#include <cstring>
#include <system_error>
#include <vector>

#include "ClientFlags.h"
#include "ClientTexts.h"
#include "GZX2Framer.h"
#include "GZX2Packet.h"

namespace text = olc::text;

struct OlcConnectionAccess {
  static std::thread& Receiver(OlcConnection& c) { return c.receiver_; }
  static void AskStop(OlcConnection& c) {
    {
      std::lock_guard<std::mutex> lock(c.stopMutex_);
      c.running = 0;
    }
    c.stopAsked_.notify_all();
  }
  // Sleeps up to `ms`, or less when a stop is asked meanwhile; true while
  // the connection is still to run.
  static bool Pause(OlcConnection& c, int ms) {
    std::unique_lock<std::mutex> lock(c.stopMutex_);
    c.stopAsked_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return c.running == 0; });
    return c.running != 0;
  }
};

namespace {

std::atomic<OlcPacketCallback> g_callback{nullptr};

enum class StartKind { First, Reconnect };

// A first start reports every failure; the receive thread's reconnect
// attempts, which repeat every second while the server is down, only under
// the critical flag, so that no box per attempt stalls the reconnecting.
template <typename... Args>
void StartReport(StartKind kind, const char* format, Args... args) {
  if (kind == StartKind::First || olc_flags().critical) GZX2_Report(format, args...);
}

void CloseSocket(OlcConnection& c, bool report) {
  std::lock_guard<std::mutex> lock(c.sendLock);
  if (c.socket == 0) return;
  if (closesocket(c.socket) != 0 && report) GZX2_Report(text::kCloseFailed, WSAGetLastError());
  WSACleanup();
  c.socket = 0;
}

void PostNotice(OlcConnection& c, int attempt, int reconnected) {
  if (const HWND window = c.noticeWindow.load())
    PostMessageA(window, WM_OLC_RECONNECT, static_cast<WPARAM>(attempt), reconnected);
}

void Deliver(const char* packet, int length, void*) {
  if (const OlcPacketCallback callback = g_callback.load()) callback(packet, length);
}

void ReceiveLoop(OlcConnection& c);

// Waits for a non-blocking connect: 0 connected, else -1 after reporting.
int FinishConnect(SOCKET s, StartKind kind, const sockaddr_in& server, unsigned port) {
  fd_set writable, failed;
  FD_ZERO(&writable);
  FD_ZERO(&failed);
  FD_SET(s, &writable);
  FD_SET(s, &failed);
  timeval wait{0, kOlcConnectWaitMs * 1000};
  // A refused connect shows in the exception set, not as writable.
  const int ready = select(0, nullptr, &writable, &failed, &wait);
  if (ready < 0) {
    StartReport(kind, text::kConnectSelect, WSAGetLastError());
    return -1;
  }
  if (ready == 0) {
    if (kind == StartKind::First) {
      const auto* b = reinterpret_cast<const unsigned char*>(&server.sin_addr);
      GZX2_Report(text::kNotResponding, b[0], b[1], b[2], b[3], static_cast<int>(port));
    }
    return -1;
  }
  int error = 0;
  int length = sizeof error;
  getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length);
  if (error != 0 || FD_ISSET(s, &failed)) {
    StartReport(kind, text::kConnectFailed, error);
    return -1;
  }
  return 0;
}

int Start(OlcConnection& c, const sockaddr_in& server, unsigned port, StartKind kind) {
  if (port < kOlcLowestPort) {
    StartReport(kind, text::kPortTooLow, port);
    return -1;
  }
  WSADATA data;
  if (const int r = WSAStartup(MAKEWORD(2, 2), &data)) StartReport(kind, text::kWsaStartup, r);
  const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  auto fail = [&] {
    if (s != INVALID_SOCKET && closesocket(s) != 0) StartReport(kind, text::kCloseFailed, WSAGetLastError());
    WSACleanup();
    return -1;
  };
  if (s == INVALID_SOCKET) {
    StartReport(kind, text::kConnectFailed, WSAGetLastError());
    return fail();
  }
  ++c.socketsCreated;
  const int bufferBytes = kOlcSocketBufferBytes;
  const char* option = reinterpret_cast<const char*>(&bufferBytes);
  if (setsockopt(s, SOL_SOCKET, SO_RCVBUF, option, sizeof bufferBytes) != 0) {
    StartReport(kind, text::kReceiveBuffer, bufferBytes, WSAGetLastError());
    return fail();
  }
  if (setsockopt(s, SOL_SOCKET, SO_SNDBUF, option, sizeof bufferBytes) != 0) {
    StartReport(kind, text::kSendBuffer, bufferBytes, WSAGetLastError());
    return fail();
  }
  u_long nonBlocking = 1;
  ioctlsocket(s, FIONBIO, &nonBlocking);
  if (connect(s, reinterpret_cast<const sockaddr*>(&server), sizeof server) != 0) {
    const int error = WSAGetLastError();
    if (error != WSAEWOULDBLOCK) {
      StartReport(kind, text::kConnectFailed, error);
      return fail();
    }
    if (FinishConnect(s, kind, server, port) != 0) return fail();
  }
  {
    std::lock_guard<std::mutex> lock(c.sendLock);
    c.socket = s;
    c.server = server;
    c.port = port;
  }
  c.connected = 1;
  // Only a first start sets the running flag: a reconnect must not undo a
  // stop that was asked while it connected.
  if (kind == StartKind::First) c.running = 1;
  const BOOL noDelay = TRUE;
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay), sizeof noDelay);
  if (kind == StartKind::First) {
    try {
      OlcConnectionAccess::Receiver(c) = std::thread(ReceiveLoop, std::ref(c));
    } catch (const std::system_error&) {
      GZX2_Report("%s", text::kThreadFailed);
      c.connected = 0;
      c.running = 0;
      CloseSocket(c, true);
      return -1;
    }
  }
  return 0;
}

// One receive on a readable socket: false when the connection is lost.
bool Receive(OlcConnection& c, std::vector<char>& buffer, size_t& held) {
  const size_t room = buffer.size() - held;
  // Never receive into no room: on a live socket that reads as "would
  // block" and the stream would stall. The framer drops every header whose
  // packet could not fit, so a full buffer always yields bytes to drop; a
  // buffer still full counts as a lost connection.
  if (room == 0) return false;
  const int n = recv(c.socket, buffer.data() + held, static_cast<int>(room), 0);
  if (n > 0) {
    held += static_cast<size_t>(n);
    const size_t consumed = GZX2_CutPackets(buffer.data(), held, &Deliver, nullptr, olc_flags().critical != 0);
    held -= consumed;
    if (consumed && held) std::memmove(buffer.data(), buffer.data() + consumed, held);
    return true;
  }
  if (n == 0) {
    OLC_REPORT_IF(critical, "%s", text::kPeerShutdown);
    return false;
  }
  const int error = WSAGetLastError();
  if (error == WSAEWOULDBLOCK) return true;
  if (error == WSAECONNRESET)
    OLC_REPORT_IF(critical, "%s", text::kServerReset);
  else
    OLC_REPORT_IF(critical, text::kReceiveFailed, error);
  return false;
}

void ReceiveLoop(OlcConnection& c) {
  std::vector<char> buffer(kOlcSocketBufferBytes);
  size_t held = 0;
  int silentWaits = 0;
  int attempt = 0;
  while (c.running) {
    if (c.socket == 0) {
      if (!OlcConnectionAccess::Pause(c, kOlcReconnectPauseMs)) break;
      PostNotice(c, attempt, 0);
      if (Start(c, c.server, c.port, StartKind::Reconnect) == 0) {
        PostNotice(c, attempt, 1);
        held = 0;
        attempt = 0;
        // A new connection starts with no silence behind it; the old count
        // would close it at its first quiet wait.
        silentWaits = 0;
      } else {
        ++attempt;
      }
      continue;
    }
    fd_set readable, failed;
    FD_ZERO(&readable);
    FD_ZERO(&failed);
    FD_SET(c.socket, &readable);
    FD_SET(c.socket, &failed);
    timeval wait{0, kOlcReceiveWaitMs * 1000};
    ++c.receiveWaits;
    const int ready = select(0, &readable, nullptr, &failed, &wait);
    if (ready == 0) {
      if (++silentWaits >= kOlcSilentWaitsUntilLost) CloseSocket(c, olc_flags().critical != 0);
      continue;
    }
    if (ready < 0) {
      CloseSocket(c, olc_flags().critical != 0);
      continue;
    }
    if (FD_ISSET(c.socket, &failed)) continue;
    if (Receive(c, buffer, held))
      silentWaits = 0;
    else
      CloseSocket(c, olc_flags().critical != 0);
  }
  CloseSocket(c, olc_flags().critical != 0);
  c.connected = 0;
}

}  // namespace

OlcConnection::~OlcConnection() {
  OlcConnectionAccess::AskStop(*this);
  if (receiver_.joinable()) receiver_.join();
}

OlcConnection& olc_connection() {
  static OlcConnection connection;
  return connection;
}

int olc_client_start(OlcConnection* connection, const char* address, unsigned port) {
  if (!connection) return -1;
  if (port < kOlcLowestPort) {
    GZX2_Report(text::kPortTooLow, port);
    return -1;
  }
  // A port number has 16 bits: a larger one would connect to another port
  // than every message names.
  if (port > kOlcHighestPort) {
    GZX2_Report(text::kPortTooHigh, port);
    return -1;
  }
  sockaddr_in server{};
  server.sin_family = AF_INET;
  server.sin_port = htons(static_cast<u_short>(port));
  if (!address || InetPtonA(AF_INET, address, &server.sin_addr) != 1) {
    GZX2_Report(text::kConnectFailed, WSAEADDRNOTAVAIL);
    return -1;
  }
  // The thread of an earlier connection has been asked to stop; it ends
  // within one wait.
  std::thread& previous = OlcConnectionAccess::Receiver(*connection);
  if (previous.joinable()) {
    OlcConnectionAccess::AskStop(*connection);
    previous.join();
  }
  return Start(*connection, server, port, StartKind::First);
}

int olc_client_stop(OlcConnection* connection) {
  if (connection) OlcConnectionAccess::AskStop(*connection);
  return 0;
}

int olc_client_send(OlcConnection* connection, const char* bytes, int length) {
  if (!connection) return -1;
  if (!connection->connected) return -2;
  if (length <= 0 || length > MAX_BUFFER_BYTES) return -3;
  std::lock_guard<std::mutex> lock(connection->sendLock);
  const SOCKET s = connection->socket;
  if (s == 0) return -2;
  const ULONGLONG start = GetTickCount64();
  int left = length;
  // A packet given up half-way must not be followed by another on this
  // connection: the server would read that one as the rest of this one. The
  // connection is shut down instead; the receive thread then closes it and
  // connects again, as after any lost connection.
  const auto fail = [&](int code) {
    if (left < length) shutdown(s, SD_BOTH);
    return code;
  };
  for (;;) {
    fd_set writable;
    FD_ZERO(&writable);
    FD_SET(s, &writable);
    timeval wait{0, kOlcSendWaitMs * 1000};
    const int ready = select(0, nullptr, &writable, nullptr, &wait);
    if (ready == 0) return fail(-4);
    if (ready < 0) return fail(WSAGetLastError());
    const int sent = send(s, bytes, left, 0);
    if (sent == left) return 0;
    if (sent == 0) return fail(-5);
    if (sent < 0) {
      const int error = WSAGetLastError();
      if (error != WSAEWOULDBLOCK) return fail(error);
    } else {
      bytes += sent;
      left -= sent;
    }
    if (GetTickCount64() - start >= static_cast<ULONGLONG>(kOlcSendWaitMs)) return fail(-6);
  }
}

bool olc_client_socket_open(OlcConnection* connection) {
  if (!connection) return false;
  std::lock_guard<std::mutex> lock(connection->sendLock);
  return connection->socket != 0;
}

void olc_set_packet_callback(OlcPacketCallback callback) { g_callback = callback; }
OlcPacketCallback olc_packet_callback() { return g_callback.load(); }

int clientSend_Bytes(uint32_t type, const char* payload, int payloadBytes) {
  OlcConnection& c = olc_connection();
  if (!c.connected) {
    GZX2_Report("%s", text::kSendNotConnected);
    return -1;
  }
  thread_local std::vector<char> packet(MAX_BUFFER_BYTES + 1);
  const EthernetHeader header{{'G', 'Z', 'X', '2'}, static_cast<uint32_t>(payloadBytes < 0 ? 0 : payloadBytes), type};
  int headerBytes = 0;
  if (EthernetHeaderWrite(packet.data(), static_cast<int>(packet.size()), &header, &headerBytes) != 0) {
    GZX2_Report("%s", text::kSendHeaderFailed);
    return -1;
  }
  const int64_t total = int64_t(headerBytes) + payloadBytes;
  if (payloadBytes < 0 || total > MAX_BUFFER_BYTES) {
    GZX2_Report(text::kSendTooLong, static_cast<int>(total), MAX_BUFFER_BYTES);
    return -1;
  }
  if (payloadBytes) std::memcpy(packet.data() + headerBytes, payload, static_cast<size_t>(payloadBytes));
  packet[static_cast<size_t>(total)] = '\0';
  OLC_REPORT_IF(senddata, text::kSendShow, headerBytes, payloadBytes, static_cast<int>(total), packet.data());
  const int result = olc_client_send(&c, packet.data(), static_cast<int>(total));
  if (result == -6) {
    GZX2_Report("%s", text::kSendTimeout);
    return -1;
  }
  if (result != 0) {
    GZX2_Report(text::kSendFailed, result);
    return -1;
  }
  return 0;
}
