// The "parallel" adaptor on ports a fake WMI lists, driven through the
// stand-in port driver's simulated I/O space.

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ComApartment.h"
#include "DaqAdaptorManager.h"
#include "DaqParallel.h"
#include "FakeWmi.h"
#include "PortSimulation.h"
#include "WmiPorts.h"
#include "Eventually.h"

namespace {

const auto* const kCom = ::testing::AddGlobalTestEnvironment(new ComApartment);

const char* const SetupMessage =
    "Unable to open the Inpout32 driver. Please go to the acqcore directory, run portsetup64.exe and restart MATLAB.";

using Writes = std::vector<std::pair<uint16_t, uint8_t>>;

Writes TakeWrites()
{
    Writes log;
    uint16_t port;
    uint8_t value;
    for (size_t i = 0; PortSimWriteAt(i, &port, &value); ++i)
        log.emplace_back(port, value);
    return log;
}

// The registry entry a port driver leaves for a port WMI gives no range.
class RegistryPort
{
public:
    RegistryPort(const std::wstring& deviceId, DWORD start, DWORD end)
        : path_(L"SYSTEM\\CurrentControlSet\\Enum\\" + deviceId + L"\\Device Parameters"), root_(deviceId)
    {
        HKEY key;
        created_ = RegCreateKeyExW(HKEY_LOCAL_MACHINE, path_.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                                   nullptr) == ERROR_SUCCESS;
        if (!created_)
            return;
        RegSetValueExW(key, L"Start Address", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&start), sizeof start);
        RegSetValueExW(key, L"End Address", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&end), sizeof end);
        RegCloseKey(key);
    }
    ~RegistryPort()
    {
        const std::wstring top = L"SYSTEM\\CurrentControlSet\\Enum\\" + root_.substr(0, root_.find(L'\\'));
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, top.c_str());
    }
    bool created() const { return created_; }

private:
    std::wstring path_;
    std::wstring root_;
    bool created_ = false;
};

TEST(ParallelInTheManager, WithoutComTheAdaptorIsNotMade)
{
    // A thread of its own, on which nothing has entered COM. First in the
    // program: once any thread of the process has an MTA (a manager's sound
    // and WMI users make one), a thread without COM joins it implicitly. The
    // adaptor is asked alone: in a whole manager the sound adaptors before it
    // have entered COM already.
    std::string error;
    std::thread([&] { error = ErrorOf([] { DaqParallel adaptor; }); }).join();
    EXPECT_EQ(error, "DaqParallel, CoCreateInstance() failed!");
}

std::vector<FakeWmiEntity> Ports()
{
    return {
        {L"Printer Port (LPT1)", L"ACPI\\PNP0401\\4&1'A", L"888", L"890"},
        {L"ECP Printer Port (LPT2)", L"STIMGATETEST\\LPT2\\0", L"", L""},
        {L"Printer Port (LPT3)", L"ACPI\\PNP0401\\3", L"", L""},          // no range anywhere
        {L"Broken Port (LPT4", L"ACPI\\PNP0401\\5", L"888", L"890"},      // no ")"
        {L"Large Port (LPT5)", L"ACPI\\PNP0401\\6", L"70000", L"70002"},  // no 16-bit range
        {L"Communications Port (COM1)", L"ACPI\\PNP0501\\1", L"1016", L"1023"},
    };
}

class ParallelFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(wmi.registered());
        ASSERT_TRUE(registry.created());
        PortSimReset();
        PortSimSetOpen(1);
        adaptor = std::make_unique<DaqParallel>();
        ASSERT_TRUE(adaptor->active());
    }
    void TearDown() override
    {
        adaptor.reset();
        PortSimSetOpen(-1);
    }

    DIOTask& Task(uint64_t number, const std::vector<int>& lines)
    {
        adaptor->CreateDIOTask("LPT1", number);
        DIOTask& task = *adaptor->GetDIOTask("LPT1", number);
        for (int line : lines)
            task.addline(0, line, DigitalLines::Output);
        return task;
    }

    FakeWmi wmi{Ports()};
    RegistryPort registry{L"STIMGATETEST\\LPT2\\0", 0x278, 0x27A};
    std::unique_ptr<DaqParallel> adaptor;
};

using ParallelAdaptor = ParallelFixture;
using ParallelTask = ParallelFixture;

TEST_F(ParallelAdaptor, ListsThePortsWithAnAddressFromWmiOrTheRegistry)
{
    std::vector<Property> boards, info;
    adaptor->GetBoardInfo(boards, info);
    EXPECT_EQ(boards[2].strings, (std::vector<CStringEx>{"LPT1", "LPT2"}));
    EXPECT_EQ(boards[3].strings[4], "digitalio('parallel','LPT1')");
    EXPECT_EQ(boards[3].strings[5], "digitalio('parallel','LPT2')");
    EXPECT_EQ(boards[3].strings[0], "");
    EXPECT_EQ(info[0].text(), "InpOut32");

    adaptor->GetDIOInfo("LPT1", 0, info);
    std::vector<std::string> names;
    for (const Property& p : info)
        names.push_back(p.name.c_str());
    EXPECT_EQ(names, (std::vector<std::string>{"AdaptorName", "DeviceName", "ID", "Address", "Port", "SubsystemType",
                                               "TotalLines", "VendorDriverDiscription", "VendorDriverVersion"}));
    EXPECT_EQ(info[1].text(), "Printer Port (LPT1)");
    EXPECT_EQ(info[3].text(), "0x378 (888)");
    EXPECT_EQ(info[4].type, 3u);
    EXPECT_EQ(info[4].rows, 1u);
    EXPECT_EQ(info[4].cols, 2u);
    EXPECT_EQ(info[4].strings,
              (std::vector<CStringEx>{"ID:LineIDs:Direction:Config", "0:1:1:0", "0:1:12:0,1,2,3,4,5,6,7,8,9,10,11",
                                      "1:1:1:out", "1:1:1:port", "0:1:1:1", "0:1:5:0,1,2,3,4", "1:1:1:in",
                                      "1:1:1:port"}));
    EXPECT_EQ(info[6].scalar(), 17);
    EXPECT_EQ(info[7].text(), "InpOut32Drv Driver Interface DLL");
    EXPECT_EQ(info[8].text(), "v1.5.0.1 (13-Dec-2015)");
    adaptor->GetDIOInfo("LPT2", 0, info);
    EXPECT_EQ(info[3].text(), "0x278 (632)");
    EXPECT_EQ(ErrorOf([&] { adaptor->GetDIOInfo("LPT3", 0, info); }),
              "Failure to find the requested data acquisition device: LPT3");

    // The associator query quotes the device id.
    const auto queries = wmi.queries();
    EXPECT_NE(std::find(queries.begin(), queries.end(),
                        L"ASSOCIATORS OF {Win32_PnPEntity.DeviceID='ACPI\\\\PNP0401\\\\4&1\\'A'} WHERE ResultClass = "
                        L"Win32_PortResource"),
              queries.end());
    EXPECT_EQ(queries.front(), L"SELECT * FROM Win32_PnPEntity WHERE Name LIKE '%(LPT%'");
}

TEST(WmiPortTexts, IdsAddressesAndQuoting)
{
    EXPECT_EQ(PortIdOf("Printer Port (LPT1)", "LPT"), "LPT1");
    EXPECT_EQ(PortIdOf("A (B) (LPT12) x", "LPT"), "LPT12");
    EXPECT_EQ(PortIdOf("Printer Port (LPT1", "LPT"), "");
    EXPECT_EQ(PortIdOf("Communications Port (COM3)", "LPT"), "");
    for (auto c : std::vector<std::pair<std::wstring, uint16_t>>{
             {L"888", 888}, {L"65535", 65535}, {L"65536", 0}, {L"", 0}, {L"-1", 0}, {L"0x378", 0}, {L"12a", 0},
             {L"18446744073709551616", 0}}) {
        EXPECT_EQ(AddressOf(c.first), c.second);
    }
    EXPECT_EQ(WqlQuoted(L"A\\B'C"), L"A\\\\B\\'C");
}

TEST(ParallelWmiFailures, EachStepEndsTheAdaptorsCreation)
{
    const std::pair<FakeWmi::Step, const char*> cases[] = {
        {FakeWmi::Step::CreateInstance, "DaqParallel, CoCreateInstance() failed!"},
        {FakeWmi::Step::ConnectServer, "DaqParallel, ConnectServer() failed!"},
        {FakeWmi::Step::ProxyBlanket, "DaqParallel, CoSetProxyBlanket() failed!"},
        {FakeWmi::Step::PortQuery, "DaqParallel, ExecQuery() failed!"},
    };
    for (const auto& c : cases) {
        FakeWmi wmi(Ports());
        wmi.fail(c.first);
        EXPECT_EQ(ErrorOf([] { DaqParallel adaptor; }), c.second);
    }
    // A failing resource query only leaves the port without an address.
    FakeWmi wmi(Ports());
    wmi.fail(FakeWmi::Step::AssociatorQuery);
    DaqParallel adaptor;
    EXPECT_FALSE(adaptor.active());
}

TEST_F(ParallelTask, DriverNotOpenRefusesEveryCreation)
{
    PortSimSetOpen(0);
    const size_t before = PortSimOpenChecks();
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ(ErrorOf([&] { adaptor->CreateDIOTask("LPT1", 1); }), SetupMessage);
        EXPECT_EQ(ErrorOf([&] { adaptor->GetDIOTask("LPT1", 1); }), "Failure to find the requested DIO task: LPT1 Task1");
    }
    EXPECT_EQ(PortSimOpenChecks(), before + 2) << "the check runs at every creation";
    PortSimSetOpen(1);
    EXPECT_TRUE(adaptor->CreateDIOTask("LPT1", 1));
}

TEST_F(ParallelTask, LinesWriteThroughThePortsShadows)
{
    PortSimSetByte(0x378, 0x00);
    PortSimSetByte(0x37A, 0x0A); // control bit 0 clear
    DIOTask& first = Task(1, {0, 1, 2, 3, 4, 5, 6, 7, 10});
    DIOTask& second = Task(2, {8, 12});
    PortSimReset();

    unsigned char ones[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    EXPECT_EQ(first.putvalue(ones, 9, nullptr), 9u);
    unsigned char zero[2] = {0, 1};
    EXPECT_EQ(second.putvalue(zero, 2, nullptr), 2u);
    // Line 8 is inverted on the wire: 0 sets control bit 0; line 12 does nothing.
    EXPECT_EQ(second.putvalue(nullptr, 0, nullptr), 0u) << "no value still writes both registers";
    const Writes expected = {{0x378, 0xFF}, {0x37A, 0x0E}, {0x378, 0xFF}, {0x37A, 0x0F},
                             {0x378, 0xFF}, {0x37A, 0x0F}};
    EXPECT_EQ(TakeWrites(), expected);

    // Inverted and plain control lines both ways, and more values than lines.
    DIOTask& control = Task(3, {8, 9, 10, 11});
    PortSimReset();
    unsigned char on[6] = {1, 1, 1, 1, 1, 1};
    EXPECT_EQ(control.putvalue(on, 6, nullptr), 4u);
    unsigned char off[4] = {0, 0, 0, 0};
    control.putvalue(off, 4, nullptr);
    const Writes controlWrites = {{0x378, 0xFF}, {0x37A, 0x04}, {0x378, 0xFF}, {0x37A, 0x0B}};
    EXPECT_EQ(TakeWrites(), controlWrites);
}

TEST_F(ParallelTask, ANewTaskTakesTheLevelsThePortHas)
{
    PortSimSetByte(0x378, 0xA5);
    PortSimSetByte(0x37A, 0x02);
    DIOTask& task = Task(1, {0});
    PortSimReset();
    unsigned char zero = 0;
    task.putvalue(&zero, 1, nullptr);
    EXPECT_EQ(TakeWrites(), (Writes{{0x378, 0xA4}, {0x37A, 0x02}}));
}

// The gateway writes event codes from MATLAB's thread while a reward worker
// switches its line of the same port: codes on data lines 0-6, the reward
// on line 7. In each round the reward thread switches its line a few times
// while this thread writes codes until the reward thread is done; then the
// port, and every later write through the shadows, must show both tasks'
// last values. A write that took the shared bytes before the other thread
// changed them and stored them after would leave a line at an old value.
TEST_F(ParallelTask, WritesFromTwoThreadsLeaveEachLineAtItsLastValue)
{
    DIOTask& codes = Task(1, {0, 1, 2, 3, 4, 5, 6});
    DIOTask& reward = Task(2, {7});
    PortSimSetWriteTime(5000); // so that writes overlap on an idle machine too
    constexpr int Rounds = 1000;
    constexpr int RewardWrites = 3;
    std::atomic<int> started{0};  // rounds the reward thread may run
    std::atomic<int> finished{0}; // rounds it has written
    auto rewardLast = [](int round) { return static_cast<unsigned char>(round & 1); };
    std::thread worker([&] {
        for (int round = 0; round < Rounds; ++round) {
            while (started.load() <= round)
                std::this_thread::yield();
            for (int k = RewardWrites - 1; k >= 0; --k) {
                unsigned char level = static_cast<unsigned char>((rewardLast(round) + k) & 1);
                reward.putvalue(&level, 1, nullptr);
            }
            finished = round + 1;
        }
    });
    int wrongPort = 0, wrongShadow = 0;
    for (int round = 0; round < Rounds; ++round) {
        started = round + 1;
        unsigned lastCode = 0;
        unsigned k = 0;
        do {
            lastCode = (round * 37u + k++) & 0x7F;
            unsigned char bits[7];
            for (int line = 0; line < 7; ++line)
                bits[line] = (lastCode >> line) & 1;
            codes.putvalue(bits, 7, nullptr);
        } while (finished.load() <= round);
        const uint8_t expected = static_cast<uint8_t>(lastCode | (rewardLast(round) << 7));
        if (PortSimGetByte(0x378) != expected)
            ++wrongPort;
        codes.putvalue(nullptr, 0, nullptr); // writes the shadows as they are
        if (PortSimGetByte(0x378) != expected)
            ++wrongShadow;
    }
    worker.join();
    PortSimSetWriteTime(0);
    EXPECT_EQ(wrongPort, 0) << "rounds of " << Rounds << " whose port kept an old line value";
    EXPECT_EQ(wrongShadow, 0) << "rounds of " << Rounds << " whose shadow kept an old line value";
}

TEST_F(ParallelTask, StatusLinesReadAsTheLineTableSays)
{
    DIOTask& task = Task(1, {0, 1, 2, 3, 4, 5, 11});
    const std::pair<uint8_t, std::vector<unsigned char>> cases[] = {
        {0x78, {1, 1, 1, 1, 1, 0, 0}},
        {0x80, {0, 0, 0, 0, 0, 0, 0}},
        {0x08, {1, 0, 0, 0, 1, 0, 0}},
        {0x50, {0, 1, 0, 1, 1, 0, 0}},
    };
    for (const auto& c : cases) {
        PortSimSetByte(0x379, c.first);
        std::vector<unsigned char> values(7, 0xEE);
        EXPECT_EQ(task.getvalue(values.data(), values.size(), nullptr), 7u);
        EXPECT_EQ(values, c.second) << int(c.first);
    }
    unsigned char two[2];
    EXPECT_EQ(task.getvalue(two, 2, nullptr), 2u);
}

TEST_F(ParallelTask, StartedTasksLogTheInputLinesAsOneWord)
{
    DIOTask& task = Task(1, {0, 1, 2});
    PortSimSetByte(0x379, 0x28); // lines 0 and 2 high
    task.start();
    Sleep(30);
    task.stop();
    const uint64_t acquired = task.samplesAcquired();
    ASSERT_GT(acquired, 0u);
    std::vector<double> values(task.peekdata(nullptr, 0, nullptr));
    ASSERT_EQ(values.size(), acquired);
    task.peekdata(values.data(), values.size(), nullptr);
    for (double v : values) {
        uint64_t word;
        std::memcpy(&word, &v, sizeof word);
        ASSERT_EQ(word, 5u);
    }
    EXPECT_EQ(ErrorOf([&] { task.set("SampleRate", Property("SampleRate", 3.0)); }),
              "The sample rate of this device has to be a divisor of 1000.");
}

TEST(ParallelInTheManager, WinesOwnWmiListsNoPort)
{
    DaqAdaptorManager manager;
    std::vector<CStringEx> names;
    manager.GetInstalledAdaptors(names, 0);
    EXPECT_EQ(std::find(names.begin(), names.end(), CStringEx("parallel")), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), CStringEx("mouse")), names.end());
}

} // namespace
