/*
 * Discovers, at construction, every device NI-DAQmx lists and fills one NIBoard per device name
 * with its channels, ports, lines, rates, ranges, gains and resolution. Info queries are answered
 * by formatting those stored values into Property lists. Driver text and arrays come through a
 * two-call size query. Analog resolution comes from a short-lived probe task on the first channel
 * the driver accepts. Tasks are made, found and deleted by task number in the board's own maps,
 * and a device name that was not discovered throws a daq_error.
 */
#include "AcqNI.h"

#include <cerrno>
#include <cstdlib>
#include <limits>
#include <stdexcept>

#include "NI_AITask.h"
#include "NI_AOTask.h"
#include "NI_DIOTask.h"
#include "daq_error.h"

namespace {

// The driver's size query: a null buffer returns the size needed (bytes for
// text, elements for arrays); only then is the buffer made and filled.
template <typename Query>
CStringEx QueryText(Query query)
{
    int32 size = query(nullptr, 0);
    // Zero or a negative driver status leaves the text empty without a second call.
    if (size <= 0)
        return CStringEx();
    // One zeroed byte past the reported size ends the text whether or not the size counts a
    // terminator.
    std::vector<char> text(static_cast<size_t>(size) + 1, '\0');
    query(text.data(), static_cast<uInt32>(size));
    return CStringEx(text.data());
}

template <typename Query>
std::vector<double> QueryArray(Query query)
{
    int32 size = query(nullptr, 0);
    // As for text, but the size counts elements and no terminator is added; zero or a negative
    // status gives an empty array.
    if (size <= 0)
        return {};
    std::vector<double> values(static_cast<size_t>(size), 0.0);
    query(values.data(), static_cast<uInt32>(size));
    return values;
}

std::vector<CStringEx> Names(const CStringEx& list)
{
    // Split gives a text without separator back whole, the empty one too.
    std::vector<CStringEx> names;
    // An empty driver list thus yields no names rather than one empty name.
    if (!list.empty())
        list.Split(", ", names, false);
    return names;
}

// Pairs (low, high) as the driver lists them, kept as a column-major matrix
// of one range per row in the driver's reverse order: every low from the
// last pair back, then every high.
std::vector<double> ReverseRanges(const std::vector<double>& pairs)
{
    std::vector<double> ranges;
    // Worked: pairs {-10, 10, -5, 5} give n = 2 and {-5, -10, 5, 10}, so index 0 and index size/2
    // hold the low and high of the last listed pair; an odd trailing value is dropped.
    size_t n = pairs.size() / 2;
    for (size_t i = n; i-- > 0;)
        ranges.push_back(pairs[2 * i]);
    for (size_t i = n; i-- > 0;)
        ranges.push_back(pairs[2 * i + 1]);
    return ranges;
}

std::vector<double> UsableGains(const std::vector<double>& gains)
{
    // Keeps gains above 0 and at most 100 in driver order; an empty result is later filled from a
    // probe channel by the analog readers.
    std::vector<double> kept;
    for (double g : gains) {
        if (g > 0 && g <= 100)
            kept.push_back(g);
    }
    return kept;
}

// The conversions of channel numbers, worded as scripts know them from the
// driver's platform (libstdc++ words its own exceptions otherwise).
int32_t ToInt32(const std::string& text)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    // Cleared first because strtoll sets errno only on overflow, and a stale ERANGE would
    // otherwise throw.
    errno = 0;
    // Base 10; leading whitespace is skipped and parsing stops at the first non-digit, so "3x"
    // gives 3, while text with no digits leaves end at begin.
    long long value = std::strtoll(begin, &end, 10);
    if (end == begin)
        throw std::invalid_argument("invalid stoi argument");
    // A value such as 3000000000 fits long long but not int32_t, so it throws here too.
    if (errno == ERANGE || value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
        throw std::out_of_range("stoi argument out of range");
    return static_cast<int32_t>(value);
}

double ToDouble(const std::string& text)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    // Cleared for the same reason as in ToInt32: only a failing conversion sets it.
    errno = 0;
    double value = std::strtod(begin, &end);
    if (end == begin)
        throw std::invalid_argument("invalid stod argument");
    // Overflowing text such as "1e999" sets ERANGE and throws.
    if (errno == ERANGE)
        throw std::out_of_range("stod argument out of range");
    return value;
}

const char* CouplingText(int32_t couplings)
{
    // Only a single coupling bit has a name; a mask with several bits, such as 3 for AC and DC, or
    // with none gives empty text.
    switch (couplings) {
    case 1: return "AC";
    case 2: return "DC";
    case 4: return "Ground";
    case 8: return "HFReject";
    case 16: return "LFReject";
    case 32: return "NoiseReject";
    default: return "";
    }
}

const char* PolarityText(const std::vector<double>& ranges)
{
    // No ranges count as unipolar.
    if (ranges.empty())
        return "Unipolar";
    // Multiplies the low at index 0 by the high at size/2, the last listed pair: -5 and 5 give
    // -25, so Bipolar; 0 and 10 give 0, so Unipolar.
    return ranges.front() * ranges[ranges.size() / 2] < 0 ? "Bipolar" : "Unipolar";
}

bool Contains(const std::vector<CStringEx>& list, const char* text)
{
    for (const CStringEx& item : list) {
        if (item == text)
            return true;
    }
    return false;
}

Property Text(const char* name, const CStringEx& value)
{
    return Property(CStringEx(name), value);
}

Property Number(const char* name, double value)
{
    return Property(CStringEx(name), value);
}

Property Row(const char* name, const std::vector<double>& values)
{
    // A 1 by n row; an empty vector gives a 1 by 0 row.
    return Property(CStringEx(name), values, 1, values.size());
}

Property OneTextCell(const char* name, const char* text)
{
    // A 1 by 1 cell holding one text, rather than a plain text property.
    return Property(CStringEx(name), std::vector<CStringEx>{CStringEx(text)}, 1, 1);
}

} // namespace

AcqNI::AcqNI()
{
    // Init's result becomes active_, true only if at least one device was found; anything Init
    // throws leaves the constructor, so no adaptor is made.
    active_ = Init();
}

AcqNI::~AcqNI()
{
    // Every board's tasks are destroyed before any board goes, so each task, built on a reference
    // to its board, ends while all boards still exist.
    for (auto& entry : boards) {
        entry.second.aiTasks.clear();
        entry.second.aoTasks.clear();
        entry.second.dioTasks.clear();
    }
    boards.clear();
}

namespace {

// A task number the device already holds keeps its task; the new one goes.
template <typename Task, typename Map>
bool CreateTask(Map& tasks, bool hasChannels, NIBoard& board, uint64_t taskNumber)
{
    // A device with no channels or lines of that kind gets no task, and the caller sees false.
    if (!hasChannels)
        return false;
    // The task is built before the number is checked, so a duplicate number still runs a task
    // constructor and destructor and still returns true.
    auto task = std::make_unique<Task>(board, taskNumber);
    tasks.try_emplace(taskNumber, std::move(task));
    return true;
}

template <typename Map>
auto FindTask(Map& tasks, const CStringEx& device, uint64_t taskNumber, const char* kind)
    -> decltype(tasks.begin()->second.get())
{
    // The returned pointer stays owned by the board's map and is valid only until the matching
    // Delete call or the adaptor's destruction.
    auto it = tasks.find(taskNumber);
    if (it == tasks.end())
        throw daq_error("Failure to find the requested %s task: %s Task%d", kind, device.c_str(),
                        static_cast<int>(taskNumber));
    return it->second.get();
}

} // namespace

bool AcqNI::CreateAITask(const CStringEx& device, uint64_t taskNumber)
{
    // An unknown device name throws from ValidateBoard before any task is made.
    NIBoard& board = ValidateBoard(device);
    return CreateTask<NI_AITask>(board.aiTasks, !board.AIChannels.empty(), board, taskNumber);
}

bool AcqNI::CreateAOTask(const CStringEx& device, uint64_t taskNumber)
{
    NIBoard& board = ValidateBoard(device);
    return CreateTask<NI_AOTask>(board.aoTasks, !board.AOChannels.empty(), board, taskNumber);
}

bool AcqNI::CreateDIOTask(const CStringEx& device, uint64_t taskNumber)
{
    NIBoard& board = ValidateBoard(device);
    return CreateTask<NI_DIOTask>(board.dioTasks, !board.Lines.empty(), board, taskNumber);
}

void AcqNI::DeleteAITask(const CStringEx& device, uint64_t taskNumber)
{
    // Erasing a number the board does not hold does nothing; erasing one destroys its task.
    ValidateBoard(device).aiTasks.erase(taskNumber);
}

void AcqNI::DeleteAOTask(const CStringEx& device, uint64_t taskNumber)
{
    ValidateBoard(device).aoTasks.erase(taskNumber);
}

void AcqNI::DeleteDIOTask(const CStringEx& device, uint64_t taskNumber)
{
    ValidateBoard(device).dioTasks.erase(taskNumber);
}

AITask* AcqNI::GetAITask(const CStringEx& device, uint64_t taskNumber)
{
    return FindTask(ValidateBoard(device).aiTasks, device, taskNumber, "AI");
}

AOTask* AcqNI::GetAOTask(const CStringEx& device, uint64_t taskNumber)
{
    return FindTask(ValidateBoard(device).aoTasks, device, taskNumber, "AO");
}

DIOTask* AcqNI::GetDIOTask(const CStringEx& device, uint64_t taskNumber)
{
    return FindTask(ValidateBoard(device).dioTasks, device, taskNumber, "DIO");
}

bool AcqNI::Init()
{
    // name is also the adaptor text put into every constructor string and info list.
    id = "ni";
    name = "nidaq";
    vendor = "National Instruments";
    description = "National Instruments NIDAQmx driver";
    // Both start at 0, so the version reads 0.0 when the driver writes neither.
    uInt32 major = 0;
    uInt32 minor = 0;
    DAQmxGetSysNIDAQMajorVersion(&major);
    DAQmxGetSysNIDAQMinorVersion(&minor);
    version.Format("%d.%d", static_cast<int>(major), static_cast<int>(minor));

    // Device names arrive as one text separated by comma and space.
    CStringEx devices = QueryText([](char* data, uInt32 size) { return DAQmxGetSysDevNames(data, size); });
    for (const CStringEx& device : Names(devices)) {
        // operator[] builds each NIBoard in place, as its deleted copy requires; a repeated device
        // name would reuse the same entry.
        NIBoard& board = boards[device];
        board.ID = device;
        const char* dev = device.c_str();
        board.DeviceName = QueryText([&](char* d, uInt32 s) { return DAQmxGetDevProductType(dev, d, s); });
        board.AIChannels = Names(QueryText([&](char* d, uInt32 s) { return DAQmxGetDevAIPhysicalChans(dev, d, s); }));
        board.AOChannels = Names(QueryText([&](char* d, uInt32 s) { return DAQmxGetDevAOPhysicalChans(dev, d, s); }));
        // Digital ports and lines are read for every device; the analog readers run only when
        // channels exist, since each probes a channel and throws on missing ranges.
        ReadDigital(board);
        if (!board.AIChannels.empty())
            ReadAnalogInput(board);
        if (!board.AOChannels.empty())
            ReadAnalogOutput(board);
        if (!board.Lines.empty()) {
            // Digital rates are fixed at 1 to 1000, not read from the driver.
            board.DIOMaxRate = 1000.0;
            board.DIOMinRate = 1.0;
        }
    }
    // An empty system gives an adaptor that reports itself not operational.
    return !boards.empty();
}

void AcqNI::ReadDigital(NIBoard& board)
{
    const char* dev = board.ID.c_str();
    // Input lists set bit 1; output lists OR in bit 2 through operator[], which starts a missing
    // name at 0, so a port in both lists ends as 3 and one only in the output list as 2.
    for (const CStringEx& port : Names(QueryText([&](char* d, uInt32 s) { return DAQmxGetDevDIPorts(dev, d, s); })))
        board.Ports[port] = 1;
    for (const CStringEx& line : Names(QueryText([&](char* d, uInt32 s) { return DAQmxGetDevDILines(dev, d, s); })))
        board.Lines[line] = 1;
    for (const CStringEx& port : Names(QueryText([&](char* d, uInt32 s) { return DAQmxGetDevDOPorts(dev, d, s); })))
        board.Ports[port] |= 2;
    for (const CStringEx& line : Names(QueryText([&](char* d, uInt32 s) { return DAQmxGetDevDOLines(dev, d, s); })))
        board.Lines[line] |= 2;
}

void AcqNI::ReadAnalogInput(NIBoard& board)
{
    const char* dev = board.ID.c_str();
    bool32 simultaneous = 0;
    // Flags, couplings and rates are read without checking the driver status; fields the driver
    // does not write keep their defaults of 0.
    DAQmxGetDevAISimultaneousSamplingSupported(dev, &simultaneous);
    board.AISimultaneous = simultaneous;
    int32 couplings = 0;
    DAQmxGetDevAICouplings(dev, &couplings);
    board.AICouplings = couplings;
    DAQmxGetDevAIMaxMultiChanRate(dev, &board.AIMaxRate);
    DAQmxGetDevAIMinRate(dev, &board.AIMinRate);
    board.AIRanges = ReverseRanges(QueryArray([&](float64* d, uInt32 s) { return DAQmxGetDevAIVoltageRngs(dev, d, s); }));
    // With no ranges there is nothing to create a probe channel with, so discovery stops here with
    // a daq_error.
    if (board.AIRanges.empty())
        throw daq_error("AcqNI::Init, AI voltage ranges available for %s are not detected.", dev);
    board.AIGains = UsableGains(QueryArray([&](float64* d, uInt32 s) { return DAQmxGetDevAIGains(dev, d, s); }));

    // Resolution, gain and terminal configurations come from a channel the
    // driver accepts, in a task made only to ask.
    CStringEx probe = CStringEx("AnalogInputInfo") + board.ID;
    // The probe task name carries the device ID, so each device gets its own; taskHandle holds it
    // until clearTask.
    DAQmxErrChk("AcqNI::Init::DAQmxCreateAITask", DAQmxCreateTask(probe.c_str(), &taskHandle));
    int32 result = -1;
    CStringEx accepted;
    for (const CStringEx& channel : board.AIChannels) {
        // Each channel is tried with the last listed range pair until the driver accepts one;
        // result keeps the last status, or -1 if the loop never ran.
        result = DAQmxCreateAIVoltageChan(taskHandle, channel.c_str(), "", DAQmx_Val_Cfg_Default, board.AIRanges[0],
                                          board.AIRanges[board.AIRanges.size() / 2], DAQmx_Val_Volts, nullptr);
        if (result != 0)
            continue;
        DAQmxGetAIResolution(taskHandle, channel.c_str(), &board.AIResolution);
        // Only when no usable gain was listed does the accepted channel's gain stand in, with 1.0
        // for a non-positive value.
        if (board.AIGains.empty()) {
            float64 gain = 0;
            DAQmxGetAIGain(taskHandle, channel.c_str(), &gain);
            board.AIGains.push_back(gain > 0 ? gain : 1.0);
        }
        accepted = channel;
        break;
    }
    // clearTask runs before the status is checked, so the probe task is cleared whatever
    // DAQmxErrChk then does.
    clearTask();
    DAQmxErrChk("AcqNI::Init::DAQmxCreateAIVoltageChan", result);

    int32 configs = 0;
    // Terminal configurations are asked of the accepted physical channel, not of the device.
    DAQmxErrChk("AcqNI::Init::DAQmxGetPhysicalChanAITermCfgs", DAQmxGetPhysicalChanAITermCfgs(accepted.c_str(), &configs));
    // Names are added in the fixed order NRSE, RSE, Differential; GetAIInfo looks them up by these
    // exact texts.
    if (configs & DAQmx_Val_Bit_TermCfg_NRSE)
        board.AITerminalConfigs.push_back("NonReferencedSingleEnded");
    if (configs & DAQmx_Val_Bit_TermCfg_RSE)
        board.AITerminalConfigs.push_back("SingleEnded");
    if (configs & DAQmx_Val_Bit_TermCfg_Diff)
        board.AITerminalConfigs.push_back("Differential");
    if (board.AITerminalConfigs.empty())
        throw daq_error("AcqNI::Init, Terminal configurations available for %s are not detected.", dev);
}

void AcqNI::ReadAnalogOutput(NIBoard& board)
{
    const char* dev = board.ID.c_str();
    DAQmxGetDevAOMaxRate(dev, &board.AOMaxRate);
    DAQmxGetDevAOMinRate(dev, &board.AOMinRate);
    // As for input: reversed range pairs, required to be non-empty, then usable gains.
    board.AORanges = ReverseRanges(QueryArray([&](float64* d, uInt32 s) { return DAQmxGetDevAOVoltageRngs(dev, d, s); }));
    if (board.AORanges.empty())
        throw daq_error("AcqNI::Init, AO voltage ranges available for %s are not detected.", dev);
    board.AOGains = UsableGains(QueryArray([&](float64* d, uInt32 s) { return DAQmxGetDevAOGains(dev, d, s); }));

    CStringEx probe = CStringEx("AnalogOutputInfo") + board.ID;
    DAQmxErrChk("AcqNI::Init::DAQmxCreateAOTask", DAQmxCreateTask(probe.c_str(), &taskHandle));
    int32 result = -1;
    // Only resolution and a fallback gain come from this probe; output has no terminal
    // configurations to read.
    for (const CStringEx& channel : board.AOChannels) {
        result = DAQmxCreateAOVoltageChan(taskHandle, channel.c_str(), "", board.AORanges[0],
                                          board.AORanges[board.AORanges.size() / 2], DAQmx_Val_Volts, nullptr);
        if (result != 0)
            continue;
        DAQmxGetAOResolution(taskHandle, channel.c_str(), &board.AOResolution);
        if (board.AOGains.empty()) {
            float64 gain = 0;
            DAQmxGetAOGain(taskHandle, channel.c_str(), &gain);
            board.AOGains.push_back(gain > 0 ? gain : 1.0);
        }
        break;
    }
    clearTask();
    DAQmxErrChk("AcqNI::Init::DAQmxCreateAOVoltageChan", result);
}

NIBoard& AcqNI::ValidateBoard(const CStringEx& id)
{
    auto it = boards.find(id);
    if (it == boards.end())
        throw daq_error("Failure to find the requested data acquisition device: %s", id.c_str());
    return it->second;
}

void AcqNI::GetBoardInfo(std::vector<Property>& boardList, std::vector<Property>& adaptor)
{
    // Both outputs are cleared first, so they hold only this call's properties.
    boardList.clear();
    adaptor.clear();
    std::vector<CStringEx> names;
    std::vector<CStringEx> ids;
    std::vector<CStringEx> inputs;
    std::vector<CStringEx> outputs;
    std::vector<CStringEx> digital;
    for (const auto& entry : boards) {
        const NIBoard& board = entry.second;
        names.push_back(board.DeviceName);
        ids.push_back(board.ID);
        CStringEx call;
        // For adaptor name nidaq and device Dev1 this gives ('nidaq','Dev1'), so the input
        // constructor reads analoginput('nidaq','Dev1'); a subsystem the board lacks gets an empty
        // text in its place.
        call.Format("('%s','%s')", name.c_str(), board.ID.c_str());
        inputs.push_back(board.AIChannels.empty() ? CStringEx() : CStringEx("analoginput") + call);
        outputs.push_back(board.AOChannels.empty() ? CStringEx() : CStringEx("analogoutput") + call);
        digital.push_back(board.Lines.empty() ? CStringEx() : CStringEx("digitalio") + call);
    }
    size_t n = boards.size();
    // All input constructors come first, then all outputs, then all digital ones; read
    // column-major as n rows by 3 columns, row i holds board i's three constructors, in map order
    // of device name.
    std::vector<CStringEx> constructors = inputs;
    constructors.insert(constructors.end(), outputs.begin(), outputs.end());
    constructors.insert(constructors.end(), digital.begin(), digital.end());
    boardList.push_back(Text("AdaptorName", name));
    boardList.push_back(Property(CStringEx("BoardNames"), names, 1, n));
    boardList.push_back(Property(CStringEx("InstalledBoardIds"), ids, 1, n));
    boardList.push_back(Property(CStringEx("ObjectConstructorName"), constructors, n, 3));

    adaptor.push_back(Text("ID", id));
    adaptor.push_back(Text("FullName", vendor));
    adaptor.push_back(Text("AdaptorVersion", CStringEx()));
    adaptor.push_back(Text("DriverVersion", CStringEx("NI-DAQmx ") + version));
    // Init's result, false when no device was found.
    adaptor.push_back(Property(CStringEx("IsOperational"), active_));
}

void AcqNI::GetAIInfo(const CStringEx& device, uint64_t, std::vector<Property>& info)
{
    const NIBoard& board = ValidateBoard(device);
    info.clear();
    bool differential = Contains(board.AITerminalConfigs, "Differential");
    bool singleEnded = Contains(board.AITerminalConfigs, "NonReferencedSingleEnded") ||
                       Contains(board.AITerminalConfigs, "SingleEnded");
    // The bank splits channel numbers for DifferentialIDs, which lists only numbers whose bank
    // index is even. With 16 channels the default 8 lists 0 to 7; a single-ended board with 8
    // channels gets a bank of 4, listing 0 to 3.
    int32_t bank = 8;
    if (singleEnded && board.AIChannels.size() <= 8)
        bank = static_cast<int32_t>(board.AIChannels.size() / 2);
    // One channel gives a bank of none; a bank of one keeps the division
    // defined and lists that channel.
    bank = std::max<int32_t>(bank, 1);
    std::vector<double> singleIds;
    std::vector<double> differentialIds;
    for (const CStringEx& channel : board.AIChannels) {
        // The number is parsed from what RightOfLast gives; a name without digits there throws
        // invalid_argument from this info call.
        int32_t number = ToInt32(channel.RightOfLast("ai"));
        if (singleEnded)
            singleIds.push_back(number);
        if (differential && (number / bank) % 2 == 0)
            differentialIds.push_back(number);
    }
    info.push_back(Text("AdaptorName", name));
    info.push_back(Number("Bits", board.AIResolution));
    info.push_back(OneTextCell("Coupling", CouplingText(board.AICouplings)));
    info.push_back(Text("DeviceName", board.DeviceName));
    info.push_back(Row("DifferentialIDs", differentialIds));
    info.push_back(Row("Gains", board.AIGains));
    info.push_back(Text("ID", board.ID));
    // Column-major with size/2 rows and 2 columns, so the first column holds the lows and the
    // second the highs: {-5, -10, 5, 10} gives rows (-5, 5) and (-10, 10).
    info.push_back(Property(CStringEx("InputRanges"), board.AIRanges, board.AIRanges.size() / 2, 2));
    info.push_back(Number("MaxSampleRate", board.AIMaxRate));
    info.push_back(Number("MinSampleRate", board.AIMinRate));
    info.push_back(Text("NativeDataType", "double"));
    info.push_back(OneTextCell("Polarity", PolarityText(board.AIRanges)));
    // The stored flag must equal 1 exactly for SimultaneousSample.
    info.push_back(Text("SampleType", board.AISimultaneous == 1 ? "SimultaneousSample" : "Scanning"));
    info.push_back(Row("SingleEndedIDs", singleIds));
    info.push_back(Text("SubsystemType", "AnalogInput"));
    info.push_back(Number("TotalChannels", static_cast<double>(board.AIChannels.size())));
    info.push_back(Text("VendorDriverDiscription", description));
    info.push_back(Text("VendorDriverVersion", version));
}

void AcqNI::GetAOInfo(const CStringEx& device, uint64_t, std::vector<Property>& info)
{
    const NIBoard& board = ValidateBoard(device);
    info.clear();
    std::vector<double> channelIds;
    for (const CStringEx& channel : board.AOChannels)
        channelIds.push_back(ToDouble(channel.RightOfLast("ao")));
    info.push_back(Text("AdaptorName", name));
    info.push_back(Number("Bits", board.AOResolution));
    info.push_back(Row("ChannelIDs", channelIds));
    info.push_back(OneTextCell("Coupling", CouplingText(board.AICouplings)));
    info.push_back(Text("DeviceName", board.DeviceName));
    info.push_back(Text("ID", board.ID));
    info.push_back(Number("MaxSampleRate", board.AOMaxRate));
    info.push_back(Number("MinSampleRate", board.AOMinRate));
    info.push_back(Text("NativeDataType", "double"));
    info.push_back(Property(CStringEx("OutputRanges"), board.AORanges, board.AORanges.size() / 2, 2));
    info.push_back(OneTextCell("Polarity", PolarityText(board.AORanges)));
    info.push_back(Text("SampleType", "SimultaneousSample"));
    info.push_back(Text("SubsystemType", "AnalogOutput"));
    info.push_back(Number("TotalChannels", static_cast<double>(board.AOChannels.size())));
    info.push_back(Text("VendorDriverDiscription", description));
    info.push_back(Text("VendorDriverVersion", version));
}

void AcqNI::GetDIOInfo(const CStringEx& device, uint64_t, std::vector<Property>& info)
{
    const NIBoard& board = ValidateBoard(device);
    info.clear();
    // The first text heads the struct fields; each listed port then adds four field texts in the
    // order ID, LineIDs, Direction, Config.
    std::vector<CStringEx> port{"ID:LineIDs:Direction:Config"};
    size_t listed = 0;
    for (const auto& entry : board.Ports) {
        // The /line suffix keeps port1 from matching the lines of port10, since Dev1/port1/line is
        // no substring of Dev1/port10/line0.
        const CStringEx pattern = entry.first + "/line";
        CStringEx lineIds;
        size_t count = 0;
        // Lines come in LengthFirstLess order, so line2 precedes line10 in the list.
        for (const auto& line : board.Lines) {
            if (line.first.find(pattern) == std::string::npos)
                continue;
            CStringEx next;
            // Each match appends a comma and its suffix to the list so far, so the list starts
            // with a comma.
            next.Format("%s,%s", lineIds.c_str(), line.first.RightOfLast(pattern).c_str());
            lineIds = next;
            ++count;
        }
        // A port with no matching line is left out and not counted in listed.
        if (count == 0)
            continue;
        const int32_t direction = entry.second;
        // These are ReadDigital's bits: 1 gives in, 2 gives out and 3 gives in/out.
        const char* directionText = direction == 1 ? "in" : direction == 2 ? "out" : "in/out";
        CStringEx field;
        port.push_back(field.FormatEx("%d:%d:%d:%s", 0, 1, 1, entry.first.RightOfLast("port").c_str()));
        port.push_back(field.FormatEx("%d:%d:%d:%s", 0, 1, static_cast<int>(count), lineIds.c_str()));
        port.push_back(field.FormatEx("%d:%d:%d:%s", 1, 1, 1, directionText));
        port.push_back(field.FormatEx("%d:%d:%d:%s", 1, 1, 1, "port"));
        ++listed;
    }
    info.push_back(Text("AdaptorName", name));
    info.push_back(Text("DeviceName", board.DeviceName));
    info.push_back(Text("ID", board.ID));
    // listed, rather than the number of ports, sizes the struct, so it matches the ports actually
    // added.
    info.push_back(Property(CStringEx("Port"), port, 1, listed, Property::StructTexts));
    info.push_back(Text("SubsystemType", "DigitalIO"));
    // Counts every line of the device, including any that no port matched.
    info.push_back(Number("TotalLines", static_cast<double>(board.Lines.size())));
    info.push_back(Text("VendorDriverDiscription", description));
    info.push_back(Text("VendorDriverVersion", version));
}

extern "C" __declspec(dllexport) DaqAdaptor* CreateObject()
{
    return new AcqNI();
}
