#include <winsock2.h>
#include <ws2tcpip.h>

#include "JoyTask.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "TcpClient.h"
#include "Truncation.h"
#include "daq_error.h"

namespace {

JoyTask::Mode ModeOf(const CStringEx& id)
{
    if (id == "A" || id == "B")
        return JoyTask::Udp;
    if (id == "C" || id == "D")
        return JoyTask::Tcp;
    return JoyTask::DirectInput;
}

// A whole decimal number of a network text, within [lo, hi].
bool ParseField(const CStringEx& field, long long lo, long long hi, long long& value)
{
    const char* begin = field.c_str();
    char* end = nullptr;
    errno = 0;
    long long parsed = std::strtoll(begin, &end, 10);
    if (end == begin || errno == ERANGE || parsed < lo || parsed > hi)
        return false;
    // Only white space (a sender's line end, say) may follow.
    while (*end == ' ' || *end == '\t' || *end == '\r' || *end == '\n')
        ++end;
    if (*end != '\0')
        return false;
    value = parsed;
    return true;
}

uint64_t Pack(uint32_t low, uint32_t high)
{
    return low | static_cast<uint64_t>(high) << 32;
}

// The longest network text: one datagram, or one reply to "ok".
constexpr int MaxText = 512;

} // namespace

void JoyTask::ReleaseDevice::operator()(IDirectInputDevice8W* device) const
{
    device->Unacquire();
    device->Release();
}

JoyTask::JoyTask(JoyDevice& record, uint64_t number)
    : PointingTask(number, record.MinSampleRate, record.MaxSampleRate), device(record), mode(ModeOf(record.ID)),
      receiver_("JoyTask")
{
    if (mode == DirectInput)
        open_input_device();
    set_words(2);
    sample.assign(2, 0);
    set("NumInput", Property("NumInput", 2.0));
}

JoyTask::~JoyTask()
{
    stop();
    detach();
}

void JoyTask::open_input_device()
{
    IDirectInputDevice8W* created = nullptr;
    HRESULT hr = device.directinput ? device.directinput->CreateDevice(device.instance.guidInstance, &created, nullptr)
                                    : E_POINTER;
    if (FAILED(hr) || !created)
        throw daq_error("JoyTask::CreateDevice() failed, Code 0x%x.", static_cast<unsigned>(hr));
    input.reset(created);
    hr = input->SetDataFormat(&c_dfDIJoystick2);
    if (FAILED(hr))
        throw daq_error("JoyTask::SetDataFormat() failed, Code 0x%x.", static_cast<unsigned>(hr));
    hr = input->SetCooperativeLevel(GetDesktopWindow(), DISCL_BACKGROUND | DISCL_NONEXCLUSIVE);
    if (FAILED(hr))
        throw daq_error("JoyTask::SetCooperativeLevel() failed, Code 0x%x.", static_cast<unsigned>(hr));
    // Every axis reports -10000 to 10000, whatever the controller's own
    // range; a controller that refuses keeps its own.
    for (const DIDEVICEOBJECTINSTANCEW& object : device.objects) {
        if ((object.dwType & DIDFT_AXIS) == 0)
            continue;
        DIPROPRANGE range = {};
        range.diph.dwSize = sizeof range;
        range.diph.dwHeaderSize = sizeof range.diph;
        range.diph.dwHow = DIPH_BYID;
        range.diph.dwObj = object.dwType;
        range.lMin = -10000;
        range.lMax = 10000;
        input->SetProperty(DIPROP_RANGE, &range.diph);
    }
}

void JoyTask::set(const CStringEx& name, Property value)
{
    auto stored = properties.find(name);
    if (stored != properties.end() && stored->second == value)
        return;
    PointingTask::set(name, std::move(value));
    if (reattach_due()) {
        detach();
        attach();
    }
}

bool JoyTask::reattach_due()
{
    switch (mode) {
    case Udp:
        return updated("Port");
    case Tcp:
        return updated("IP_address") && updated("Port");
    default:
        return false;
    }
}

void JoyTask::set_device_property(const CStringEx& name, Property& value)
{
    if (name != "NumInput")
        return;
    // A negative or NaN count asks for no button (it would wrap to many).
    const double asked = value.scalar();
    const uint64_t wanted = asked >= 0 ? acqcore_numbers::truncate_to_uint64(asked) : 0;
    buttons = std::min<uint64_t>({wanted, device.Buttons, 32});
    value = Property(name, static_cast<double>(buttons));
}

Property JoyTask::get(const CStringEx& name, bool clear)
{
    if (name == "PacketCount")
        return Property(name, static_cast<double>(PacketCount.load()));
    if (name == "Connected")
        return Property(name, receiver_.connected() ? 1.0 : 0.0);
    return PointingTask::get(name, clear);
}

void JoyTask::start()
{
    // Connected first: a failure leaves the task as it was, not running.
    attach();
    PointingTask::start();
}

void JoyTask::read_device(uint32_t now)
{
    // A network joystick's reading is the receive thread's.
    if (mode == DirectInput)
        read_joystick();
    sample[1] = Pack(static_cast<uint32_t>(sample[1]), now);
}

void JoyTask::read_joystick()
{
    if (FAILED(input->Poll()) && (FAILED(input->Acquire()) || FAILED(input->Poll())))
        return; // the last reading stands
    DIJOYSTATE2 state;
    if (FAILED(input->GetDeviceState(sizeof state, &state)))
        return;
    uint32_t mask = 0;
    for (uint64_t i = 0; i < buttons; ++i) {
        if (state.rgbButtons[i] & 0x80)
            mask |= 1u << i;
    }
    sample[0] = Pack(static_cast<uint32_t>(state.lX), static_cast<uint32_t>(state.lY));
    sample[1] = Pack(mask, static_cast<uint32_t>(sample[1] >> 32));
}

size_t JoyTask::read_sample(double* out, size_t outSize)
{
    if (outSize < 2)
        throw daq_error("JoyTask::getsample, The buffer size should be at least 2.");
    read_device(0);
    return copy_words(out, 2);
}

void JoyTask::apply_text(const std::string& text)
{
    std::vector<CStringEx> fields;
    CStringEx(text).Split(",", fields, true);
    const size_t count = std::min<size_t>(fields.size(), buttons + 2);
    std::unique_lock<CriticalSection> guard(lock, std::try_to_lock);
    if (!guard.owns_lock())
        return; // the host or the clock holds the reading: this text is dropped
    uint32_t x = static_cast<uint32_t>(sample[0]);
    uint32_t y = static_cast<uint32_t>(sample[0] >> 32);
    uint32_t mask = static_cast<uint32_t>(sample[1]);
    for (size_t f = 0; f < count; ++f) {
        long long value = 0;
        const bool coordinate = f < 2;
        if (!ParseField(fields[f], coordinate ? INT32_MIN : LLONG_MIN, coordinate ? INT32_MAX : LLONG_MAX, value))
            continue;
        if (f == 0)
            x = static_cast<uint32_t>(static_cast<int32_t>(value));
        else if (f == 1)
            y = static_cast<uint32_t>(static_cast<int32_t>(value));
        else if (f == 2)
            mask = value != 0 ? 1 : 0;
        else if (value != 0)
            mask |= 1u << (f - 2);
    }
    sample[0] = Pack(x, y);
    sample[1] = Pack(mask, static_cast<uint32_t>(sample[1] >> 32));
}

void JoyTask::attach()
{
    if (mode == DirectInput || receiver_.connected())
        return;
    uintptr_t s = mode == Udp ? open_udp() : open_tcp();
    PacketCount = 0;
    receiver_.start(s, [this] { receive_loop(); });
}

void JoyTask::detach()
{
    receiver_.stop();
}

uintptr_t JoyTask::open_udp()
{
    PendingSocket s(::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP));
    if (!s.valid())
        throw daq_error("JoyTask::socket() failed with error: %d", WSAGetLastError());
    const SOCKET raw = static_cast<SOCKET>(s.get());
    DWORD timeout = 1000;
    if (setsockopt(raw, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout) != 0)
        throw daq_error("JoyTask::setsockopt(SO_RCVTIMEO) failed with error: %d", WSAGetLastError());
    BOOL reuse = TRUE;
    if (setsockopt(raw, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&reuse), sizeof reuse) != 0)
        throw daq_error("JoyTask::setsockopt(SO_REUSEADDR) failed with error: %d", WSAGetLastError());

    // The port is a text of a decimal number; anything else (a number given
    // as a number, a negative or a number beyond 65535) would bind some
    // other port than the one meant.
    const CStringEx text = get("Port", true).text();
    long long port = 0;
    if (!ParseField(text, 0, 0xFFFF, port))
        throw daq_error("JoyTask::Port, \"%s\" is not a port number.", text.c_str());
    sockaddr_in local = {};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = htons(static_cast<u_short>(port));
    if (bind(raw, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0)
        throw daq_error("JoyTask::bind() failed with error: %d", WSAGetLastError());
    return s.release();
}

uintptr_t JoyTask::open_tcp()
{
    const CStringEx port = get("Port", true).text();
    const CStringEx host = get("IP_address", true).text();
    return ConnectTcp("JoyTask", host.c_str(), port.c_str(), "JoyTask");
}

void JoyTask::receive_loop()
{
    const SOCKET s = static_cast<SOCKET>(receiver_.socket());
    char bytes[MaxText];
    int got = 0;
    bool answered = true; // a TCP server is asked again once it has answered
    while (receiver_.keep_running()) {
        if (mode == Tcp && answered) {
            if (send(s, "ok", 2, 0) == SOCKET_ERROR && WSAGetLastError() != WSAEWOULDBLOCK)
                return; // the connection is gone
            answered = false;
        }
        WSASetLastError(0);
        // UDP: the socket's receive timeout. TCP: short slices, so that a
        // silent server is waited for without end but never holds a detach.
        got = receiver_.receive(bytes, sizeof bytes, mode == Udp ? 1000 : 100);
        if (got > 0) {
            ++PacketCount;
            answered = true;
            apply_text(std::string(bytes, static_cast<size_t>(got)));
        } else if (mode == Tcp && got == 0) {
            return; // the server closed the connection: nothing more comes
        } else if (mode == Tcp && WSAGetLastError() != 0 && WSAGetLastError() != WSAEWOULDBLOCK) {
            return; // a broken connection
        }
        SwitchToThread();
    }
    if (mode == Tcp && got > 0) {
        // An orderly close: the server's last words are read and dropped.
        shutdown(s, SD_SEND);
        while (recv(s, bytes, sizeof bytes, 0) > 0) {
        }
    }
}
