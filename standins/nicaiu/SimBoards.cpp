/*
 * Turns the sidecar text into a SimConfig and answers lookups on it. ParseSidecar splits the text
 * into lines, drops '#' comments and surrounding whitespace, and handles the global keys and
 * "device=" lines itself. Every "Name.key=value" line goes to SetDeviceKey, which fills the
 * matching SimDevice through the list helpers. A property line only reaches devices whose
 * "device=" line came before it. ReadSidecar reads the whole file as bytes and parses it; a file
 * that cannot be opened yields a default SimConfig with no devices. The SimDevice and SimConfig
 * queries search these lists linearly by exact string.
 */
#include "SimBoards.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <sstream>

namespace {

// Strips spaces, tabs, CR and LF from both ends, so "  ai8\r" becomes "ai8"; an empty or
// all-whitespace string gives an empty string.
std::string Trim(const std::string& s)
{
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return std::string();
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// Pieces that are empty after trimming are dropped, so "a,,b ," gives {"a","b"} and an empty
// string gives an empty list.
std::vector<std::string> SplitList(const std::string& s, char sep)
{
    std::vector<std::string> out;
    std::stringstream in(s);
    std::string piece;
    while (std::getline(in, piece, sep)) {
        piece = Trim(piece);
        if (!piece.empty())
            out.push_back(piece);
    }
    return out;
}

// strtod is called without an end check, so a piece that is not a number becomes 0: "-10, x,5"
// gives {-10, 0, 5}.
std::vector<double> Numbers(const std::string& s)
{
    std::vector<double> out;
    for (const std::string& piece : SplitList(s, ','))
        out.push_back(std::strtod(piece.c_str(), nullptr));
    return out;
}

// The count goes through atoi, so a non-numeric or negative count gives no channels; ("Dev1",
// "ai", "3") gives Dev1/ai0, Dev1/ai1, Dev1/ai2.
std::vector<std::string> Channels(const std::string& device, const char* kind, const std::string& count)
{
    std::vector<std::string> out;
    int n = std::atoi(count.c_str());
    for (int i = 0; i < n; ++i)
        out.push_back(device + "/" + kind + std::to_string(i));
    return out;
}

// "port0/line0-7,port1/line2" with the device's name in front of each line.
std::vector<std::string> Lines(const std::string& device, const std::string& spec)
{
    std::vector<std::string> out;
    for (const std::string& item : SplitList(spec, ',')) {
        size_t at = item.find("/line");
        if (at == std::string::npos)
            continue;
        std::string port = item.substr(0, at);
        std::string range = item.substr(at + 5);
        size_t dash = range.find('-');
        int first = std::atoi(range.c_str());
        int last = dash == std::string::npos ? first : std::atoi(range.c_str() + dash + 1);
        for (int line = first; line <= last; ++line)
            out.push_back(device + "/" + port + "/line" + std::to_string(line));
    }
    return out;
}

// Each port is the text before the last "/line". A port is added only the first time it is seen,
// so listing order is kept and duplicates are dropped.
std::vector<std::string> PortsOf(const std::vector<std::string>& lines)
{
    std::vector<std::string> ports;
    for (const std::string& line : lines) {
        std::string port = line.substr(0, line.rfind("/line"));
        if (std::find(ports.begin(), ports.end(), port) == ports.end())
            ports.push_back(port);
    }
    return ports;
}

// Keys it does not know are ignored. "ai" and "ai_names" both replace the whole AI list, so
// whichever comes later wins; the same holds for "ao" and "ao_names". Channel and line names are
// built from d.name, which ParseSidecar sets when the device is added.
void SetDeviceKey(SimDevice& d, const std::string& key, const std::string& value)
{
    if (key == "product")
        d.product = value;
    else if (key == "ai")
        d.ai = Channels(d.name, "ai", value);
    else if (key == "ao")
        d.ao = Channels(d.name, "ao", value);
    else if (key == "ai_names")
        d.ai = SplitList(value, ',');
    else if (key == "ao_names")
        d.ao = SplitList(value, ',');
    else if (key == "ai_ranges")
        d.aiRanges = Numbers(value);
    else if (key == "ao_ranges")
        d.aoRanges = Numbers(value);
    else if (key == "ai_gains")
        d.aiGains = Numbers(value);
    else if (key == "ao_gains")
        d.aoGains = Numbers(value);
    else if (key == "ai_termcfg")
        d.aiTermCfgs = std::atoi(value.c_str());
    else if (key == "ai_coupling")
        d.aiCouplings = std::atoi(value.c_str());
    else if (key == "ai_simultaneous")
        d.aiSimultaneous = static_cast<uint32_t>(std::atoi(value.c_str()));
    else if (key == "ai_rate" || key == "ao_rate") {
        // resize pads a short list with 0 and drops extra values. "ai_rate=0.1" therefore gives a
        // minimum of 0.1 and a maximum of 0, which cfgSampClkTiming treats as "no hardware
        // timing".
        std::vector<double> r = Numbers(value);
        r.resize(2, 0.0);
        (key == "ai_rate" ? d.aiMinRate : d.aoMinRate) = r[0];
        (key == "ai_rate" ? d.aiMaxRate : d.aoMaxRate) = r[1];
    } else if (key == "ai_resolution")
        d.aiResolution = std::strtod(value.c_str(), nullptr);
    else if (key == "ao_resolution")
        d.aoResolution = std::strtod(value.c_str(), nullptr);
    else if (key == "di_lines")
        d.diLines = Lines(d.name, value);
    else if (key == "do_lines")
        d.doLines = Lines(d.name, value);
    else if (key == "loop_ao") {
        // loop_ao appends, so repeated lines add up. Entry k is paired with ao[k] by loopSource.
        for (const std::string& input : SplitList(value, ','))
            d.loopInputs.push_back(d.name + "/" + input);
    }
    else if (key == "loop_dio") {
        // A value without '>' leaves both loop ports unchanged.
        size_t gt = value.find('>');
        if (gt != std::string::npos) {
            d.loopFromPort = Trim(value.substr(0, gt));
            d.loopToPort = Trim(value.substr(gt + 1));
        }
    }
}

} // namespace

std::vector<std::string> SimDevice::diPorts() const
{
    return PortsOf(diLines);
}

std::vector<std::string> SimDevice::doPorts() const
{
    return PortsOf(doLines);
}

// Matches the full physical name exactly and gives -1 when it is absent. The result is the
// position in the list, which equals the channel number when the list came from "ai=N".
int SimDevice::aiIndex(const std::string& physical) const
{
    auto it = std::find(ai.begin(), ai.end(), physical);
    return it == ai.end() ? -1 : static_cast<int>(it - ai.begin());
}

int SimDevice::aoIndex(const std::string& physical) const
{
    auto it = std::find(ao.begin(), ao.end(), physical);
    return it == ao.end() ? -1 : static_cast<int>(it - ao.begin());
}

int SimDevice::loopSource(const std::string& input) const
{
    // Only the first min(loopInputs, ao) entries count, so an input listed beyond the last output
    // is never looped. When an input appears twice, the first match wins.
    for (size_t k = 0; k < loopInputs.size() && k < ao.size(); ++k) {
        if (loopInputs[k] == input)
            return static_cast<int>(k);
    }
    return -1;
}

bool SimDevice::hasDILine(const std::string& line) const
{
    return std::find(diLines.begin(), diLines.end(), line) != diLines.end();
}

bool SimDevice::hasDOLine(const std::string& line) const
{
    return std::find(doLines.begin(), doLines.end(), line) != doLines.end();
}

// Needs low strictly below high and both inside the lowest and highest numbers of the whole list,
// not inside one listed pair. With -10,10,-5,5 the pair (-10, 5) is accepted. An empty list
// rejects everything.
bool SimDevice::WithinRanges(const std::vector<double>& ranges, double low, double high)
{
    if (ranges.empty() || !(low < high))
        return false;
    auto [lo, hi] = std::minmax_element(ranges.begin(), ranges.end());
    return low >= *lo && high <= *hi;
}

const SimDevice* SimConfig::find(const std::string& name) const
{
    for (const SimDevice& d : devices) {
        if (d.name == name)
            return &d;
    }
    return nullptr;
}

// When there is no '/', the whole string is used as the device name.
const SimDevice* SimConfig::deviceOf(const std::string& physical) const
{
    return find(physical.substr(0, physical.find('/')));
}

SimConfig ParseSidecar(const std::string& text)
{
    SimConfig config;
    std::stringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // A '#' anywhere cuts the line, including one inside a value. Lines without '=' are
        // skipped.
        line = Trim(line.substr(0, line.find('#')));
        size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        std::string key = Trim(line.substr(0, eq));
        std::string value = Trim(line.substr(eq + 1));
        if (key == "version") {
            // atoi stops at the dot, so "20.1" gives major 20 and minor 1, and "20" gives minor 0.
            config.major = static_cast<uint32_t>(std::atoi(value.c_str()));
            size_t dot = value.find('.');
            config.minor = dot == std::string::npos ? 0 : static_cast<uint32_t>(std::atoi(value.c_str() + dot + 1));
        } else if (key == "clock") {
            config.manualClock = value == "manual";
        } else if (key == "device") {
            // Duplicate names are added again. Later property lines then apply to every device
            // with that name, while find returns only the first.
            config.devices.emplace_back();
            config.devices.back().name = value;
        } else {
            // The device name ends at the first dot in the key, so a device name containing a dot
            // never receives properties. Other keys without a dot are ignored.
            size_t dot = key.find('.');
            if (dot == std::string::npos)
                continue;
            for (SimDevice& d : config.devices) {
                if (d.name == key.substr(0, dot))
                    SetDeviceKey(d, key.substr(dot + 1), value);
            }
        }
    }
    return config;
}

SimConfig ReadSidecar(const std::wstring& path)
{
    // Opened in binary mode, so CRLF endings reach the parser intact; Trim removes the CR.
    FILE* file = _wfopen(path.c_str(), L"rb");
    if (!file)
        return SimConfig();
    std::string text;
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        text.append(chunk, n);
    std::fclose(file);
    return ParseSidecar(text);
}
