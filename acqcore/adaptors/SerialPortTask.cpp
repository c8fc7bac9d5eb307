/*
 * Drives a COM port as a byte channel. Settings are checked in set() and kept in a DCB and a
 * COMMTIMEOUTS copy, and only start() pushes them to the port. start() opens the port by its ID
 * and owns the handle until stop, close_port or the destructor. The read and write calls use that
 * handle directly, and the buffered-sample interface returns nothing.
 */
#include "SerialPortTask.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Truncation.h"
#include "daq_error.h"

namespace {

// Pairs a setting's text with its Win32 constant for the lookups below.
struct Named
{
    const char* name;
    BYTE value;
};

const Named StopBitNames[] = {{"OneStopBit", ONESTOPBIT}, {"One5StopBits", ONE5STOPBITS}, {"TwoStopBits", TWOSTOPBITS}};
const Named ParityNames[] = {{"NoParity", NOPARITY},
                             {"OddParity", ODDPARITY},
                             {"EvenParity", EVENPARITY},
                             {"MarkParity", MARKPARITY},
                             {"SpaceParity", SPACEPARITY}};
// The only baud rates accepted; any other whole number is refused.
const DWORD BaudRates[] = {110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 57600, 115200, 128000, 256000};

// The constant of an exactly matching name; false for any other value,
// numbers included (they have no text).
template <size_t N>
bool Lookup(const Named (&names)[N], const Property& value, BYTE& out)
{
    // A property with no strings holds a number, and no number matches a name.
    if (value.strings.empty())
        return false;
    for (const Named& n : names) {
        if (value.text() == n.name) {
            out = n.value;
            return true;
        }
    }
    return false;
}

// A script's number as a whole count: negative, NaN and huge values are
// not counts.
bool WholeCount(double value, uint64_t max, uint64_t& out)
{
    // A NaN fails every comparison, so !(value >= 0) refuses it along with negatives. The cast
    // truncates, so 9600.5 becomes 9600.
    if (!(value >= 0) || std::trunc(value) > static_cast<double>(max))
        return false;
    out = static_cast<uint64_t>(value);
    return true;
}

} // namespace

SerialPortTask::SerialPortTask(SerialDevice& record, uint64_t number)
    : DIOTask(number), device(record), port(INVALID_HANDLE_VALUE)
{
    // The DCB starts zeroed, and the set() calls below fill in only the fields start() copies to
    // the port: 9600 baud, 8 bits, one stop bit, no parity, 1000 ms.
    std::memset(&settings, 0, sizeof settings);
    settings.DCBlength = sizeof settings;
    std::memset(&timeouts, 0, sizeof timeouts);
    set("BaudRate", Property("BaudRate", 9600.0));
    set("ByteSize", Property("ByteSize", 8.0));
    set("StopBits", Property("StopBits", "OneStopBit"));
    set("Parity", Property("Parity", "NoParity"));
    set("Timeout", Property("Timeout", 1000.0));
}

SerialPortTask::~SerialPortTask()
{
    close_port();
}

void SerialPortTask::set(const CStringEx& name, Property value)
{
    auto stored = properties.find(name);
    // An equal value is not checked again.
    if (stored != properties.end() && stored->second == value)
        return;
    if (name == "BaudRate") {
        uint64_t rate = 0;
        bool known = WholeCount(value.scalar(), 0xFFFFFFFFu, rate);
        known = known && std::find(std::begin(BaudRates), std::end(BaudRates), rate) != std::end(BaudRates);
        if (!known)
            throw daq_error("Unknown baud rate value!!!");
        settings.BaudRate = static_cast<DWORD>(rate);
    } else if (name == "ByteSize") {
        uint64_t size = 0;
        // Only whole sizes from 4 to 8 reach the DCB; 7 is applied, while 9 leaves the previous
        // size in place.
        if (WholeCount(value.scalar(), 0xFF, size) && size >= 4 && size <= 8)
            settings.ByteSize = static_cast<BYTE>(size);
    } else if (name == "StopBits") {
        if (!Lookup(StopBitNames, value, settings.StopBits))
            throw daq_error("Unknown stop bits value!!!");
    } else if (name == "Parity") {
        if (!Lookup(ParityNames, value, settings.Parity))
            throw daq_error("Unknown parity value!!!");
    } else if (name == "Timeout") {
        // A negative or NaN time would wrap to a wait of weeks.
        uint64_t ms = 0;
        if (!WholeCount(value.scalar(), 0xFFFFFFFEu, ms))
            throw daq_error("Unknown timeout value!!!");
        timeouts.ReadTotalTimeoutConstant = static_cast<DWORD>(ms);
    }
    // Every name is stored here, known to the port or not.
    Setable::set(name, std::move(value));
}

void SerialPortTask::start()
{
    // A second start without a stop closes the old handle, then opens and configures the port
    // anew.
    close_port();
    CStringEx path;
    // The device-namespace prefix lets names such as COM10 and above open.
    path.Format("\\\\.\\%s", device.ID.c_str());
    // Share mode 0 opens the port exclusively, so a port held elsewhere fails here.
    HANDLE opened = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (opened == INVALID_HANDLE_VALUE)
        throw daq_error("SerialPort, CreateFile(), Failed to open the port, %s. (Code: %d)", device.ID.c_str(),
                        static_cast<int>(GetLastError()));
    port = opened;
    DCB state;
    std::memset(&state, 0, sizeof state);
    state.DCBlength = sizeof state;
    // A port whose state cannot be read or set would run with settings
    // nobody chose: it is closed again.
    if (!GetCommState(port, &state)) {
        const DWORD code = GetLastError();
        close_port();
        throw daq_error("SerialPort, GetCommState(), Code: %d", static_cast<int>(code));
    }
    // Only these four fields replace the port's current state; the rest of the DCB keeps the
    // driver's values.
    state.BaudRate = settings.BaudRate;
    state.ByteSize = settings.ByteSize;
    state.StopBits = settings.StopBits;
    state.Parity = settings.Parity;
    if (!SetCommState(port, &state)) {
        const DWORD code = GetLastError();
        close_port();
        throw daq_error("SerialPort, SetCommState(), Code: %d", static_cast<int>(code));
    }
    COMMTIMEOUTS applied;
    std::memset(&applied, 0, sizeof applied);
    GetCommTimeouts(port, &applied);
    // Interval 0 turns off the limit between bytes. A read then ends when n bytes arrive or when
    // the total limit passes (the constant plus any multiplier the port already had).
    applied.ReadIntervalTimeout = 0;
    applied.ReadTotalTimeoutConstant = timeouts.ReadTotalTimeoutConstant;
    SetCommTimeouts(port, &applied);
    // Drops bytes queued before this start.
    PurgeComm(port, PURGE_TXCLEAR | PURGE_RXCLEAR);
}

void SerialPortTask::stop()
{
    close_port();
}

void SerialPortTask::close_port()
{
    if (port != INVALID_HANDLE_VALUE)
        CloseHandle(port);
    // The handle is invalid afterwards, so running() is false and a repeated call does nothing.
    port = INVALID_HANDLE_VALUE;
}

bool SerialPortTask::running() const
{
    return port != INVALID_HANDLE_VALUE;
}

size_t SerialPortTask::putvalue(unsigned char* bytes, size_t n, void*)
{
    DWORD written = 0;
    // WriteFile takes a DWORD count, so a larger request writes at most 0xFFFFFFFF bytes.
    if (n > 0xFFFFFFFFu)
        n = 0xFFFFFFFFu;
    if (!WriteFile(port, bytes, static_cast<DWORD>(n), &written, nullptr)) {
        DWORD errors = 0;
        // A port with a pending communications error refuses further I/O until the error is
        // cleared.
        ClearCommError(port, &errors, nullptr);
        return 0;
    }
    return written;
}

size_t SerialPortTask::getvalue(unsigned char* bytes, size_t n, void* reserved)
{
    auto* line = static_cast<std::vector<unsigned char>*>(reserved);
    if (!bytes && n == 0 && !line)
        return waiting();
    // In line mode n is ignored and bytes only supplies the terminator.
    if (line)
        return read_line(*line, bytes);
    DWORD read = 0;
    if (n > 0xFFFFFFFFu)
        n = 0xFFFFFFFFu;
    // A failed read reports what it read before failing, as a timed-out one does.
    ReadFile(port, bytes, static_cast<DWORD>(n), &read, nullptr);
    return read;
}

size_t SerialPortTask::waiting()
{
    DWORD errors = 0;
    COMSTAT status;
    std::memset(&status, 0, sizeof status);
    if (!ClearCommError(port, &errors, &status))
        return 0;
    // The bytes waiting in the driver's input queue.
    return status.cbInQue;
}

size_t SerialPortTask::read_line(std::vector<unsigned char>& line, const unsigned char* terminator)
{
    line.clear();
    while (line.size() < MaxLineBytes) {
        unsigned char byte = 0;
        DWORD read = 0;
        // A timed-out ReadFile succeeds with read 0, which ends the line like a failure.
        if (!ReadFile(port, &byte, 1, &read, nullptr) || read != 1)
            break;
        // The terminator is not stored, and only bytes[0] counts as one.
        if (terminator && byte == terminator[0])
            break;
        line.push_back(byte);
    }
    return line.size();
}

// The port is never sampled on a clock, so the buffered-data calls have nothing to flush, trigger
// or return.
void SerialPortTask::flushdata(size_t) {}
void SerialPortTask::trigger(size_t) {}
size_t SerialPortTask::getdata(double*, size_t, size_t, GetDataInfo*, void*) { return 0; }
size_t SerialPortTask::peekdata(double*, size_t, void*) { return 0; }
uint64_t SerialPortTask::samplesAcquired() { return 0; }
uint64_t SerialPortTask::samplesAvailable() { return 0; }
uint64_t SerialPortTask::flushmarker() { return 0; }
uint64_t SerialPortTask::frontmarker() { return 0; }
uint64_t SerialPortTask::backmarker() { return 0; }
uint64_t SerialPortTask::peekfront(double*, size_t, void*) { return 0; }
size_t SerialPortTask::getback(double*, size_t, void*) { return 0; }
void SerialPortTask::grabSample(bool) {}
