/*
 * Simulates an LED driver object. DllMain reads an INI file named after the loaded library once,
 * on process attach, into the shared g_sidecar; it holds the device list, a device whose open
 * fails, four temperatures and a log path. Each object takes the next number from a process-wide
 * counter. Every call is logged as one line through log, Text and AppendLine, and nothing is
 * written when no log path is set. The pattern, steady intensities and period are kept per object.
 * Channel and sample arguments are checked before being stored; a refused call logs its call line,
 * then a refusal line, then throws.
 */
#include "SimulatedLed.h"

#include <windows.h>

#include <atomic>
#include <cstdarg>
#include <cstdlib>
#include <cstdio>
#include <stdexcept>

namespace {

// What the sidecar says, read once when the library is loaded.
struct Sidecar {
  // Device names in the order they are listed. enumerate numbers them from 1 in this order, and
  // open accepts only these names.
  std::vector<std::string> devices;
  std::string openFailure;
  // Kept in host order; temperature byte-swaps each value on the way out. Entries the INI file
  // does not supply stay 0.
  uint16_t temperatures[4] = {};
  std::wstring log;
};

Sidecar g_sidecar;
std::atomic<int> g_objects{0};

std::string Narrow(const std::wstring& w) {
  if (w.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), nullptr, 0, nullptr, nullptr);
  std::string s(size_t(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), &s[0], n, nullptr, nullptr);
  return s;
}

std::wstring ReadKey(const std::wstring& file, const wchar_t* key) {
  wchar_t value[4096] = {};
  // A missing key or file gives the default "". A value longer than the buffer is cut to fit.
  GetPrivateProfileStringW(L"led", key, L"", value, 4096, file.c_str());
  return value;
}

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  // Empty text gives no parts rather than one empty part. A trailing separator gives an empty last
  // part, e.g. "a|" becomes {"a", ""}.
  while (start <= text.size() && !text.empty()) {
    size_t end = text.find(separator, start);
    if (end == std::string::npos) end = text.size();
    parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

void ReadSidecar(HMODULE self) {
  std::wstring path(32768, L'\0');
  path.resize(GetModuleFileNameW(self, &path[0], DWORD(path.size())));
  // Replaces whatever follows the last '.' of the library's own path with ".ini", so "x.dll"
  // becomes "x.ini".
  const std::wstring file = path.substr(0, path.rfind(L'.')) + L".ini";
  g_sidecar.devices = Split(Narrow(ReadKey(file, L"devices")), '|');
  g_sidecar.openFailure = Narrow(ReadKey(file, L"openfailure"));
  std::vector<std::string> t = Split(Narrow(ReadKey(file, L"temperatures")), ',');
  // Reads at most four comma-separated decimal values and ignores the rest. Text that strtoul
  // cannot parse becomes 0.
  for (size_t i = 0; i < t.size() && i < 4; ++i) g_sidecar.temperatures[i] = uint16_t(std::strtoul(t[i].c_str(), nullptr, 10));
  g_sidecar.log = ReadKey(file, L"log");
}

void AppendLine(const std::string& line) {
  if (g_sidecar.log.empty()) return;
  // The file is opened and closed for each line, with read and write sharing allowed. Lines from
  // all objects are appended in call order, and the file can be read while the library is loaded.
  HANDLE file = CreateFileW(g_sidecar.log.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  const std::string text = line + "\n";
  DWORD written = 0;
  WriteFile(file, text.data(), DWORD(text.size()), &written, nullptr);
  CloseHandle(file);
}

std::string Text(const char* format, ...) __attribute__((format(gnu_printf, 1, 2)));
std::string Text(const char* format, ...) {
  // Formatted text longer than 511 characters is cut to fit the buffer.
  char buffer[512];
  va_list args;
  va_start(args, format);
  vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

// Swaps the two bytes, e.g. 0x1234 becomes 0x3412.
uint16_t NetworkOrder(uint16_t v) { return uint16_t((v >> 8) | (v << 8)); }

}  // namespace

// The first object gets number 1, so the log reads "led1 play", "led2 open ..." and so on.
SimulatedLed::SimulatedLed() : number_(++g_objects) {}

SimulatedLed::~SimulatedLed() { log("destroyed"); }

void SimulatedLed::log(const std::string& line) const { AppendLine(Text("led%d %s", number_, line.c_str())); }

void SimulatedLed::checkchannel(int channel, const char* call) const {
  if (channel >= 0 && channel < kChannels) return;
  log(Text("%s refused channel %d", call, channel));
  throw std::out_of_range(Text("LED channel %d is outside 0..%d", channel, kChannels - 1));
}

void SimulatedLed::play() {
  log("play");
  playing_ = true;
}

void SimulatedLed::stop() {
  log("stop");
  playing_ = false;
}

void SimulatedLed::enumerate(std::vector<LedDeviceRecord>& devices) {
  log("enumerate");
  uint64_t location = 0;
  for (const std::string& name : g_sidecar.devices) {
    LedDeviceRecord record;
    record.location = ++location;
    record.name = name;
    devices.push_back(record);
  }
}

void SimulatedLed::open(const CStringEx& name) {
  log("open " + name);
  bool listed = false;
  for (const std::string& device : g_sidecar.devices) listed = listed || device == name;
  // A device that is listed and also named by openfailure still fails. Clearing opened_ makes
  // good() return false after any failed open, even if an earlier open succeeded.
  if (!listed || name == g_sidecar.openFailure) {
    opened_.clear();
    throw std::runtime_error("Cannot open the LED device " + name);
  }
  opened_ = name;
}

bool SimulatedLed::good() {
  log("good");
  return !opened_.empty();
}

void SimulatedLed::setsample(int sample, int channel, uint16_t intensity) {
  log(Text("setsample %d %d %u", sample, channel, unsigned(intensity)));
  // The channel is checked before the sample, so a call with both out of range reports only the
  // channel.
  checkchannel(channel, "setsample");
  if (sample < 0 || sample >= kMaxSamples) {
    log(Text("setsample refused sample %d", sample));
    throw std::out_of_range(Text("LED sample %d is outside 0..%d", sample, kMaxSamples - 1));
  }
  pattern_[size_t(channel)][size_t(sample)] = intensity;
}

void SimulatedLed::fill(uint16_t intensity, int samples) {
  log(Text("fill %u %d", unsigned(intensity), samples));
  // samples may equal kMaxSamples, which fills whole channels. A value of 0 changes nothing but is
  // still logged.
  if (samples < 0 || samples > kMaxSamples) {
    log(Text("fill refused %d samples", samples));
    throw std::out_of_range(Text("An LED pattern holds 0..%d samples, not %d", kMaxSamples, samples));
  }
  // Only the first `samples` entries of each channel change; later entries keep their values.
  for (auto& channel : pattern_)
    for (int s = 0; s < samples; ++s) channel[size_t(s)] = intensity;
}

void SimulatedLed::setintensity(int channel, uint16_t intensity) {
  log(Text("setintensity %d %u", channel, unsigned(intensity)));
  checkchannel(channel, "setintensity");
  steady_[size_t(channel)] = intensity;
}

void SimulatedLed::clear() {
  log("clear");
  pattern_ = {};
  steady_ = {};
}

void SimulatedLed::load() {
  // The pattern as the device gets it: every channel's samples in order.
  size_t lit = 0;
  for (const auto& channel : pattern_)
    for (uint16_t v : channel) lit += v != 0;
  log(Text("load %zu", lit));
}

void SimulatedLed::setperiod(uint16_t period) {
  log(Text("setperiod %u", unsigned(period)));
  period_ = period;
}

void SimulatedLed::temperature(uint16_t values[4]) {
  log("temperature");
  for (int i = 0; i < 4; ++i) values[i] = NetworkOrder(g_sidecar.temperatures[i]);
}

bool SimulatedLed::checkduration(int milliseconds, int* samples, uint16_t* period) {
  log(Text("checkduration %d", milliseconds));
  // The upper bound is the most samples at the longest period, kMaxSamples × 65535.
  if (milliseconds < 1 || milliseconds > kMaxSamples * 65535) return false;
  int s = milliseconds <= kMaxSamples ? milliseconds : kMaxSamples;
  // With kMaxSamples at 50: 30 ms gives 30 samples at period 1. 100 ms gives 50 samples at period
  // 2. 120 ms fails because 120 % 50 is 20.
  if (milliseconds % s != 0) return false;
  if (samples) *samples = s;
  if (period) *period = uint16_t(milliseconds / s);
  return true;
}

extern "C" __declspec(dllexport) Sound* CreateObject() { return new SimulatedLed(); }

extern "C" BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_ATTACH) {
    ReadSidecar(self);
  } else if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
    // Freed by its host (not the process ending): the engine's last step.
    AppendLine("unload");
  }
  return TRUE;
}
