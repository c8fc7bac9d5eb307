// Our simulated EyeLink tracker behind eyelink_core's calls: one
// connection per process, a recording whose samples are functions of their
// number, a log of commands and calls, the hook table, and failures and the
// eye available set by the tests' hooks.

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "EyeLinkCore.h"
#include "EyeLinkSimHooks.h"

namespace {

// Each of the library's own hook entries appends its 1-based index here, one per line. Because it
// lives outside Tracker, eyelink_sim_reset clears it separately.
std::string HookCalls; // guarded by Mutex()

// A function-local static is constructed on first use, so the lock exists before any exported
// call, whatever the order of static initialisation. One lock guards both HookCalls and the
// Tracker.
std::mutex& Mutex()
{
    static std::mutex mutex;
    return mutex;
}

// Each Index instantiates a distinct function with its own address, so every entry of the
// library's own table can be told apart, both by its pointer and by what it logs.
template <int Index>
void ELCALLTYPE OwnHook()
{
    std::lock_guard<std::mutex> guard(Mutex());
    HookCalls += std::to_string(Index) + "\n";
}

// The title entry has its own signature, so it cannot be an OwnHook instance; it logs 17, the
// index that eyelink_sim_call_hook gives the last entry.
void ELCALLTYPE OwnTitleHook(int16_t, char*)
{
    std::lock_guard<std::mutex> guard(Mutex());
    HookCalls += "17\n";
}

// The sequence 0 to EYELINK_HOOK_COUNT - 2 becomes OwnHook<1> onward as the entries array, with
// the title hook after it. For example, with a count of 17, entries 1 to 16 are OwnHook<1> to
// OwnHook<16>.
template <int... I>
HOOKFCNS MakeOwnHooks(std::integer_sequence<int, I...>)
{
    return HOOKFCNS{{&OwnHook<I + 1>...}, &OwnTitleHook};
}

const HOOKFCNS& OwnHooks()
{
    // The table is built once; each Tracker copies it as its default, so a reset puts the
    // library's own hooks back.
    static const HOOKFCNS hooks = MakeOwnHooks(std::make_integer_sequence<int, EYELINK_HOOK_COUNT - 1>());
    return hooks;
}

// pushed counts samples a test pushed in manual mode, lastRead is the newest sample copied into a
// caller's buffer, and failures maps a call's exact name to the result it is forced to return.
struct Tracker
{
    bool connected = false;
    bool recording = false;
    int16_t eye = BINOCULAR;
    bool manual = false;
    uint32_t pushed = 0;
    uint32_t lastRead = 0;
    LARGE_INTEGER recordingStart{};
    std::map<std::string, int16_t> failures;
    std::string commands;
    std::string calls;
    HOOKFCNS hooks = OwnHooks();
};

Tracker& State()
{
    static Tracker tracker;
    return tracker;
}

// The number of the newest sample of the recording (0: none yet).
uint32_t Newest(const Tracker& t)
{
    if (!t.recording)
        return 0;
    if (t.manual)
        return t.pushed;
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    // Gives whole milliseconds since start_recording plus one, so sample 1 exists at once. For
    // example, 2.5 ms in gives 1 + 2 = 3. The value is multiplied by 1000 before the division so
    // that sub-second precision is not lost.
    return 1 + static_cast<uint32_t>((now.QuadPart - t.recordingStart.QuadPart) * 1000 / frequency.QuadPart);
}

// Under the mutex: the result a test set for this call, if any.
bool Failure(const Tracker& t, const char* function, int16_t& result)
{
    // The lookup is by exact function name; the caller must already hold Mutex().
    auto f = t.failures.find(function);
    if (f == t.failures.end())
        return false;
    result = f->second;
    return true;
}

void LogCall(Tracker& t, const std::string& call)
{
    t.calls += call + "\n";
}

bool DottedQuad(const char* text)
{
    unsigned parts[4];
    char tail;
    if (!text || std::sscanf(text, "%u.%u.%u.%u%c", &parts[0], &parts[1], &parts[2], &parts[3], &tail) != 4)
        return false;
    for (unsigned p : parts)
        if (p > 255)
            return false;
    return true;
}

FSAMPLE MakeSample(uint32_t n)
{
    FSAMPLE s{};
    // The time equals the sample number, and both eyes are filled whatever eye is available, so a
    // test can tell from any field which sample it was given.
    s.time = n;
    s.type = 200;
    for (int eye = 0; eye < 2; ++eye) {
        s.px[eye] = EyeLinkSimValue(SimPx, eye, n);
        s.py[eye] = EyeLinkSimValue(SimPy, eye, n);
        s.hx[eye] = EyeLinkSimValue(SimHx, eye, n);
        s.hy[eye] = EyeLinkSimValue(SimHy, eye, n);
        s.gx[eye] = EyeLinkSimValue(SimGx, eye, n);
        s.gy[eye] = EyeLinkSimValue(SimGy, eye, n);
        s.pa[eye] = EyeLinkSimValue(SimPa, eye, n);
    }
    return s;
}

// Copies at most size - 1 bytes plus a terminator and returns the full length, so a caller can
// detect truncation and retry. For example, a 10-byte text with size 4 copies 3 bytes and returns
// 10. A null out or a size of 0 only reports the length.
size_t CopyText(const std::string& text, char* out, size_t size)
{
    if (out && size > 0) {
        size_t n = text.size() < size - 1 ? text.size() : size - 1;
        std::memcpy(out, text.data(), n);
        out[n] = '\0';
    }
    return text.size();
}

} // namespace

extern "C" {

int16_t ELCALLTYPE eyelink_is_connected(void)
{
    std::lock_guard<std::mutex> guard(Mutex());
    // Polls such as this one are not logged, so the calls log holds only calls that change or set
    // something.
    return State().connected ? 1 : 0;
}

int16_t ELCALLTYPE eyelink_newest_float_sample(void* buffer)
{
    std::lock_guard<std::mutex> guard(Mutex());
    Tracker& t = State();
    const uint32_t newest = Newest(t);
    // With no sample yet, or no recording, the answer is -1 and lastRead stays unchanged.
    if (newest == 0)
        return -1;
    if (!buffer)
        return newest > t.lastRead ? 1 : 0;
    FSAMPLE sample = MakeSample(newest);
    // Writes sizeof(FSAMPLE) bytes, so buffer must hold a full FSAMPLE. Reading the same newest
    // sample twice returns 1 both times.
    std::memcpy(buffer, &sample, sizeof sample);
    t.lastRead = newest;
    return 1;
}

int16_t ELCALLTYPE eyelink_eye_available(void)
{
    std::lock_guard<std::mutex> guard(Mutex());
    return State().eye;
}

int16_t ELCALLTYPE open_eyelink_connection(int16_t mode)
{
    std::lock_guard<std::mutex> guard(Mutex());
    Tracker& t = State();
    // The call is logged before the failure check, so a forced failure still appears in the calls
    // log. A forced failure also leaves connected unchanged.
    LogCall(t, "open_eyelink_connection " + std::to_string(mode));
    int16_t result = 0;
    if (Failure(t, "open_eyelink_connection", result))
        return result;
    t.connected = true;
    return 0;
}

void ELCALLTYPE close_eyelink_connection(void)
{
    std::lock_guard<std::mutex> guard(Mutex());
    Tracker& t = State();
    LogCall(t, "close_eyelink_connection");
    t.connected = false;
    // Closing the connection also ends any recording, so Newest answers 0 afterwards.
    t.recording = false;
}

int16_t __cdecl eyecmd_printf(const char* format, ...)
{
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    // The text is formatted before the lock is taken and is cut to 1023 characters. A forced
    // failure keeps it in the calls log but not in commands.
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    std::lock_guard<std::mutex> guard(Mutex());
    Tracker& t = State();
    LogCall(t, std::string("eyecmd_printf ") + text);
    int16_t result = 0;
    if (Failure(t, "eyecmd_printf", result))
        return result;
    t.commands += std::string(text) + "\n";
    return 0;
}

int16_t ELCALLTYPE start_recording(int16_t fileSamples, int16_t fileEvents, int16_t linkSamples, int16_t linkEvents)
{
    std::lock_guard<std::mutex> guard(Mutex());
    Tracker& t = State();
    LogCall(t, "start_recording " + std::to_string(fileSamples) + " " + std::to_string(fileEvents) + " " +
                   std::to_string(linkSamples) + " " + std::to_string(linkEvents));
    int16_t result = 0;
    // The forced-failure check comes before the connection check, so a test can force a result
    // even when no connection is open.
    if (Failure(t, "start_recording", result))
        return result;
    if (!t.connected)
        return -1;
    t.recording = true;
    // Resetting pushed and lastRead makes each recording number its samples from 1 again, in both
    // manual and clock modes.
    t.pushed = 0;
    t.lastRead = 0;
    QueryPerformanceCounter(&t.recordingStart);
    return 0;
}

void ELCALLTYPE stop_recording(void)
{
    std::lock_guard<std::mutex> guard(Mutex());
    Tracker& t = State();
    LogCall(t, "stop_recording");
    // pushed and lastRead are left as they were; Newest still answers 0 once recording is false.
    t.recording = false;
}

int16_t ELCALLTYPE set_eyelink_address(char* address)
{
    std::lock_guard<std::mutex> guard(Mutex());
    Tracker& t = State();
    LogCall(t, std::string("set_eyelink_address ") + (address ? address : "(null)"));
    int16_t result = 0;
    if (Failure(t, "set_eyelink_address", result))
        return result;
    // The address is only checked, not stored; a null address is logged as "(null)" and gives -1.
    return DottedQuad(address) ? 0 : -1;
}

int16_t ELCALLTYPE setup_graphic_hook_functions(HOOKFCNS* hooks)
{
    std::lock_guard<std::mutex> guard(Mutex());
    Tracker& t = State();
    LogCall(t, "setup_graphic_hook_functions");
    // The table is copied by value. A null pointer keeps the current table and still returns 0.
    if (hooks)
        t.hooks = *hooks;
    return 0;
}

HOOKFCNS* ELCALLTYPE get_all_hook_functions(void)
{
    std::lock_guard<std::mutex> guard(Mutex());
    // The pointer is into the single Tracker, so it stays valid, but a later reset or
    // setup_graphic_hook_functions changes what it points at.
    return &State().hooks;
}

// The tests' hooks.

__declspec(dllexport) void eyelink_sim_reset(void)
{
    std::lock_guard<std::mutex> guard(Mutex());
    // Assigning a fresh Tracker restores every default, including the library's own hook table.
    State() = Tracker{};
    HookCalls.clear();
}

__declspec(dllexport) void eyelink_sim_set_eye(int16_t eye)
{
    std::lock_guard<std::mutex> guard(Mutex());
    State().eye = eye;
}

__declspec(dllexport) void eyelink_sim_set_manual(int on)
{
    std::lock_guard<std::mutex> guard(Mutex());
    State().manual = on != 0;
}

__declspec(dllexport) uint32_t eyelink_sim_push_sample(void)
{
    std::lock_guard<std::mutex> guard(Mutex());
    // This only matters while recording in manual mode, because start_recording sets the count
    // back to 0.
    return ++State().pushed;
}

__declspec(dllexport) uint32_t eyelink_sim_last_read(void)
{
    std::lock_guard<std::mutex> guard(Mutex());
    return State().lastRead;
}

__declspec(dllexport) void eyelink_sim_fail(const char* function, int16_t result)
{
    std::lock_guard<std::mutex> guard(Mutex());
    // A result of 0 clears the entry instead of storing it, so the call's own behaviour returns
    // rather than a forced 0.
    if (result == 0)
        State().failures.erase(function);
    else
        State().failures[function] = result;
}

__declspec(dllexport) int eyelink_sim_connected(void)
{
    std::lock_guard<std::mutex> guard(Mutex());
    return State().connected ? 1 : 0;
}

__declspec(dllexport) int eyelink_sim_recording(void)
{
    std::lock_guard<std::mutex> guard(Mutex());
    return State().recording ? 1 : 0;
}

__declspec(dllexport) size_t eyelink_sim_commands(char* out, size_t size)
{
    std::lock_guard<std::mutex> guard(Mutex());
    return CopyText(State().commands, out, size);
}

__declspec(dllexport) size_t eyelink_sim_calls(char* out, size_t size)
{
    std::lock_guard<std::mutex> guard(Mutex());
    return CopyText(State().calls, out, size);
}

__declspec(dllexport) void* eyelink_sim_hook(int installed, int index)
{
    // The index is checked before the lock is taken. The last index is the title hook, and every
    // lower index maps to entries[index - 1].
    if (index < 1 || index > EYELINK_HOOK_COUNT)
        return nullptr;
    std::lock_guard<std::mutex> guard(Mutex());
    const HOOKFCNS& table = installed ? State().hooks : OwnHooks();
    if (index == EYELINK_HOOK_COUNT)
        return reinterpret_cast<void*>(table.image_title_hook);
    return reinterpret_cast<void*>(table.entries[index - 1]);
}

__declspec(dllexport) void eyelink_sim_call_hook(int index)
{
    if (index < 1 || index > EYELINK_HOOK_COUNT)
        return;
    // The table is copied under the lock and the entry is called after the lock is released. The
    // library's own hooks take the same non-recursive mutex, so calling them while it is held
    // would deadlock.
    HOOKFCNS table;
    {
        std::lock_guard<std::mutex> guard(Mutex());
        table = State().hooks;
    }
    // The title is a writable array because the title hook takes a char*.
    char title[] = "camera";
    if (index == EYELINK_HOOK_COUNT)
        table.image_title_hook(7, title);
    else
        table.entries[index - 1]();
}

__declspec(dllexport) size_t eyelink_sim_hook_calls(char* out, size_t size)
{
    std::lock_guard<std::mutex> guard(Mutex());
    return CopyText(HookCalls, out, size);
}

} // extern "C"
