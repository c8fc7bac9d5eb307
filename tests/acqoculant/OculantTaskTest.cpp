// The "oculant" adaptor and its tasks through the manager. Each layout is a
// folder (its name holds blanks) with acqcore, acqoculant and a GZX_Relay of
// its own, so the relay's shared section is the layout's alone; the tests
// run there as a child process. gzx_peer plays OculantClient: started by
// the plug-in, it marks a client as attached after a delay and records its
// command line.

#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <tlhelp32.h>

#include "ComApartment.h"
#include "DaqAdaptorManager.h"
#include "FakeGzx2Server.h"
#include "GZX_Records.h"
#include "PluginLayout.h"
#include "ManagerChecks.h"
#include "daq_error.h"

namespace {

// Gtest takes ownership of the environment and sets it up before any test runs. The pointer is
// kept only so that the call runs during static initialization.
const auto* const kCom = ::testing::AddGlobalTestEnvironment(new ComApartment);

// Built copies the built relay and gzx_peer as the client. OtherVersion copies the relay from
// gzx_relay_other and no client. WithTheClient copies the built relay and the real
// OculantClient_64.exe.
enum class Relay { Built, OtherVersion, WithTheClient };

std::unique_ptr<PluginLayout> OculantLayout(const std::wstring& name, Relay relay)
{
    auto layout = std::make_unique<PluginLayout>(name);
    layout->addFileAs(L"acqoculant\\acqoculant_x64.dll", L"acqoculant_");
    const std::wstring bin = PluginLayout::BuildFolder();
    const std::wstring relayFile = relay == Relay::OtherVersion ? bin + L"\\gzx_relay_other\\GZX_Relay_64.dll"
                                                                : bin + L"\\GZX_Relay_64.dll";
    // Overwrites an existing file (FALSE for fail-if-exists) and throws on failure, so a missing
    // build output ends the layout test instead of leaving a layout without its relay.
    auto copy = [&](const std::wstring& from, const std::wstring& to) {
        if (!CopyFileW(from.c_str(), (layout->folder() + L"\\" + to).c_str(), FALSE))
            throw std::runtime_error("cannot copy into an Oculant layout");
    };
    copy(relayFile, L"GZX_Relay_64.dll");
    if (relay == Relay::WithTheClient)
        copy(bin + L"\\OculantClient_64.exe", L"OculantClient_64.exe");
    if (relay == Relay::Built) {
        // The client beside the plug-in, and another copy the tests name in
        // oculant.xml.
        copy(bin + L"\\gzx_peer.exe", L"OculantClient_64.exe");
        copy(bin + L"\\gzx_peer.exe", L"gzx_peer.exe");
    }
    return layout;
}

// The path is cut at the last backslash, so in a layout's child process this gives the layout's
// folder. GetModuleFileNameW returns at most MAX_PATH characters.
std::wstring ExeFolder()
{
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring p(path, n);
    return p.substr(0, p.rfind(L'\\'));
}

// The first call, with a null buffer, returns the byte count; the second fills a string of exactly
// that size. Paths are compared in UTF-8 with the line the client records.
std::string Utf8(const std::wstring& wide)
{
    int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), &s[0], n, nullptr, nullptr);
    return s;
}

// Polls up to 2000 times at 10 ms, about 20 seconds. It then checks once more, so a condition that
// turned true during the last sleep still counts.
template <typename Done>
bool Eventually(Done done)
{
    for (int i = 0; i < 2000; ++i) {
        if (done())
            return true;
        Sleep(10);
    }
    return done();
}

// The relay that acqoculant loaded, reached through its exports: the test
// program itself does not import it (in the build folder it would hold that
// relay's shared section while the relay's own tests run).
struct RelayCalls
{
    // Only finds the relay that acqoculant already loaded into this process. It throws if the
    // relay is absent or any export is missing, so a test fails here instead of calling through a
    // null pointer.
    RelayCalls()
    {
        HMODULE relay = GetModuleHandleW(L"GZX_Relay_64.dll");
        if (!relay)
            throw std::runtime_error("GZX_Relay_64 is not loaded");
        auto find = [&](auto& f, const char* name) {
            // Each cast takes its type from the member it fills, so the pointer always has the
            // signature declared below.
            f = reinterpret_cast<std::remove_reference_t<decltype(f)>>(GetProcAddress(relay, name));
            if (!f)
                throw std::runtime_error(std::string("the relay lacks ") + name);
        };
        find(setStatus, "GZX_SetStatus_PRIVATE");
        find(getStatus, "GZX_GetStatus");
        find(setGazePoint, "GZX_SetGazePoint2");
        find(setGazeAngleCorrected, "GZX_SetGazeAngleCorrected2");
        find(setPupilAngle, "GZX_SetPupilAngle2");
        find(setDataQuality, "GZX_SetDataQuality2");
        find(distribute, "GZX_DistributeMessages");
        find(callbacks, "GZX_GetCallbackListLength");
    }

    // An eye-data notification, as OculantClient sends one per packet.
    void eyeData(int eye) const { distribute(WPARAM(0x02) << 16 | WPARAM(eye), 0); }

    // Status slot 10 is the one the tests use: 3 is what they wait for as an attached client, and
    // 0 is what they restore so that no client counts as attached.
    int (*setStatus)(unsigned, int);
    int (*getStatus)(unsigned);
    int (*setGazePoint)(int, GZX_RealPoint);
    int (*setGazeAngleCorrected)(int, GZX_RealPoint);
    int (*setPupilAngle)(int, double);
    int (*setDataQuality)(int, int);
    int (*distribute)(WPARAM, LPARAM);
    int (*callbacks)(void);
};

class InOculant : public ::testing::Test
{
protected:
    // Deleting oculant.xml and the client log keeps one test's leftovers from choosing the client
    // path or satisfying RecordedCommandLine in the next. The environment variables are set before
    // any client starts, so a started client inherits them; delay 0 makes gzx_peer attach at once.
    void SetUp() override
    {
        if (!PluginLayout::InChild())
            GTEST_SKIP() << "runs in its Oculant folder layout";
        // oculant.xml is read from the current folder: the layout's.
        SetCurrentDirectoryW(ExeFolder().c_str());
        DeleteFileW(L"oculant.xml");
        log = ExeFolder() + L"\\client.log";
        DeleteFileW(log.c_str());
        SetEnvironmentVariableW(L"GZX_PEER_CLIENT_LOG", log.c_str());
        SetEnvironmentVariableW(L"GZX_PEER_CLIENT_DELAY_MS", L"0");
        manager = std::make_unique<DaqAdaptorManager>();
        ASSERT_TRUE(Registered(*manager, "oculant")) << "acqoculant or the relay beside it did not load";
        // Created only after the manager, because the relay is loaded only once acqoculant is.
        relay = std::make_unique<RelayCalls>();
        relay->setStatus(10, 0);
    }

    void TearDown() override
    {
        // Resetting the manager first deletes its tasks while oculant.xml is still present.
        manager.reset();
        DeleteFileW(L"oculant.xml");
    }

    AITask& Task(uint64_t number)
    {
        // The returned reference stays valid until Delete or until the manager is reset.
        manager->CreateAITask("oculant", "0", number);
        return *manager->GetAITask("oculant", "0", number);
    }

    void Delete(uint64_t number) { manager->DeleteAITask("oculant", "0", number); }

    // Source, IP_address and Port: the last set attaches.
    static void Configure(AITask& task, std::vector<double> source, size_t rows)
    {
        // Source holds rows of four values stored column after column, with the row count in rows.
        // For example, {0, 2, 0, 1} with rows 1 is the single row eye 0, type 2, a 0, b 1.
        task.set("Source", Property(CStringEx("Source"), std::move(source), rows, 4));
        task.set("IP_address", Property(CStringEx("IP_address"), "127.0.0.1"));
        task.set("Port", Property(CStringEx("Port"), "5000"));
    }

    // Configures the task, which starts the client. On a loaded machine the
    // client's process may take longer than the plug-in's one-second wait
    // to start, and the set fails; a script then starts the task once the
    // client is there, as here. Returns whether the set itself attached.
    bool ConfigureStartingTheClient(AITask& task)
    {
        // Any exception other than daq_error propagates. A daq_error with another message fails
        // only the EXPECT, and the wait for the client still runs.
        try {
            Configure(task, {0, 2, 0, 1}, 1);
            return true;
        } catch (const daq_error& e) {
            EXPECT_EQ(std::string(e.what()), "AcqOculant::Cannot connect to the Oculant server.");
        }
        // The start attaches the task once the relay reports the client (status 3); the stop
        // leaves it attached but not sampling.
        EXPECT_TRUE(Eventually([&] { return relay->getStatus(10) == 3; })) << "the client did not attach";
        task.start();
        task.stop();
        return false;
    }

    // The command line the client recorded (it writes it first thing).
    std::string RecordedCommandLine() const
    {
        // The file can exist before the line is written into it, so there are two waits. If the
        // line never appears, an empty string returns after the second wait and the caller's
        // comparison fails.
        EXPECT_TRUE(Eventually([&] { return GetFileAttributesW(log.c_str()) != INVALID_FILE_ATTRIBUTES; }));
        std::string line;
        Eventually([&] { return !(line = ClientCommandLine()).empty(); });
        return line;
    }

    static double Count(AITask& task) { return task.get("PacketCount", false).scalar(); }

    // Sends eye data until the task has counted one more notification.
    void Notify(AITask& task, int eye = 0)
    {
        // The count is read before sending, so an earlier notification cannot satisfy the wait.
        // The eye number goes into the low word of WPARAM.
        const double before = Count(task);
        relay->eyeData(eye);
        ASSERT_TRUE(Eventually([&] { return Count(task) > before; })) << "no eye-data notification arrived";
    }

    static std::vector<double> Latest(AITask& task)
    {
        // Sized to the channel count and shrunk to what getsample reports, so a task without
        // channels gives an empty vector.
        std::vector<double> values(task.nchan());
        values.resize(task.getsample(values.data(), values.size(), nullptr));
        return values;
    }

    std::string ClientCommandLine() const
    {
        // A missing log reads as an empty string.
        std::ifstream in(log.c_str());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Written to the current folder, which SetUp set to the layout's. The temporary stream closes
    // at the end of the statement, so the file is complete before the next call.
    void WriteConfig(const std::string& xml) const { std::ofstream(L"oculant.xml") << xml; }

    std::wstring log;
    std::unique_ptr<DaqAdaptorManager> manager;
    std::unique_ptr<RelayCalls> relay;
};

} // namespace

TEST(OculantLayouts, WithTheBuiltRelay)
{
    auto layout = OculantLayout(L"oculant with blanks", Relay::Built);
    // Runs the InOculant tests in a child process inside a folder whose name holds blanks;
    // runSuite must return 0.
    EXPECT_EQ(layout->runSuite("InOculant"), 0);
}

TEST(OculantLayouts, RelaysOfOtherVersions)
{
    auto layout = OculantLayout(L"oculant other relay", Relay::OtherVersion);
    // Same major version: the adaptor is there; another: it is not.
    SetEnvironmentVariableW(L"GZX_RELAY_TEST_VERSION", L"295.5");
    EXPECT_EQ(layout->runSuite("InOculantSameMajor"), 0);
    SetEnvironmentVariableW(L"GZX_RELAY_TEST_VERSION", L"296.0");
    EXPECT_EQ(layout->runSuite("InOculantOtherMajor"), 0);
    SetEnvironmentVariableW(L"GZX_RELAY_TEST_VERSION", nullptr);
}

TEST(InOculantSameMajor, AdaptorActive)
{
    if (!PluginLayout::InChild())
        GTEST_SKIP() << "runs in its Oculant folder layout";
    DaqAdaptorManager manager;
    ASSERT_TRUE(Registered(manager, "oculant"));
    std::vector<Property> boards, adaptor;
    manager.GetBoardInfo("oculant", boards, adaptor);
    ASSERT_EQ(adaptor.size(), 5u);
    // The relay's reported version appears as text with six decimals.
    EXPECT_EQ(adaptor[3].text(), "295.500000");
    EXPECT_EQ(adaptor[4].scalar(), 1.0);
}

TEST(InOculantOtherMajor, AdaptorAbsent)
{
    if (!PluginLayout::InChild())
        GTEST_SKIP() << "runs in its Oculant folder layout";
    DaqAdaptorManager manager;
    EXPECT_FALSE(Registered(manager, "oculant"));
    // The plug-in DLL loaded, yet the adaptor is not registered: the other major version is
    // refused after loading.
    EXPECT_NE(GetModuleHandleW(L"acqoculant_x64.dll"), nullptr) << "the plug-in itself loaded";
}

TEST_F(InOculant, AdaptorAndDeviceTexts)
{
    std::vector<Property> boards, adaptor, info;
    manager->GetBoardInfo("oculant", boards, adaptor);
    ASSERT_EQ(adaptor.size(), 5u);
    EXPECT_EQ(adaptor[0].text(), "Oculant EyeTracker");
    EXPECT_EQ(adaptor[1].text(), "Tervane Research");
    EXPECT_EQ(adaptor[3].text(), "295.111000");
    ASSERT_EQ(boards.size(), 4u);
    EXPECT_EQ(boards[3].strings[0], "eyetracker('oculant','0')");
    manager->GetAIInfo("oculant", "0", 1, info);
    ASSERT_EQ(info.size(), 9u);
    EXPECT_EQ(info[7].text(), "Oculant SDK 295.111000");
}

TEST_F(InOculant, AttachedClientStartsNothing)
{
    // With status 3 already set, Configure attaches without starting a process; one callback is
    // then registered with the relay. The 500 ms sleep gives a wrongly started client time to
    // write its log.
    relay->setStatus(10, 3);
    AITask& task = Task(1);
    EXPECT_FALSE(task.logging());
    Configure(task, {0, 2, 0, 1}, 1);
    EXPECT_TRUE(task.logging());
    EXPECT_EQ(relay->callbacks(), 1);
    Sleep(500);
    EXPECT_EQ(GetFileAttributesW(log.c_str()), INVALID_FILE_ATTRIBUTES) << "a client was started";
}

TEST_F(InOculant, ChannelsFollowTheRelay)
{
    relay->setStatus(10, 3);
    AITask& task = Task(1);
    // Rows [eye type a b]: eye 5 is eye 1; type 30 names nothing; type 1 is
    // a row not in use.
    Configure(task,
              {5, 0, -1, 1, 1, 0, 0,   //
               2, 10, 7, 18, 24, 30, 1, //
               0, 1, 0, 0, 0, 0, 0,     //
               1, 2, 1, 1, 1, 1, 1},
              7);
    // Six channels: the type-1 row makes none. Channel 1 (eye 5, type 2) takes eye 1's x, 11.5.
    // Channel 2 (eye 0, type 10, a 1, b 2) gives (2.5 - 1) x 2 = 3. Channel 3 (eye -1, type 7)
    // takes the corrected angle set for eye 0, -3. Channels 4 and 5 take eye 1's pupil angle and
    // data quality. Type 30 gives 0.
    ASSERT_EQ(task.nchan(), 6u);
    relay->setGazePoint(0, GZX_RealPoint{1.5f, 2.5f});
    relay->setGazePoint(1, GZX_RealPoint{11.5f, 12.5f});
    relay->setGazeAngleCorrected(0, GZX_RealPoint{-3, 4});
    relay->setPupilAngle(1, 0.25);
    relay->setDataQuality(1, 7);
    Notify(task);
    EXPECT_EQ(Latest(task), (std::vector<double>{11.5, (2.5 - 1) * 2, -3, 0.25, 7, 0}));
}

TEST_F(InOculant, OnlyEyeDataCount)
{
    relay->setStatus(10, 3);
    AITask& task = Task(1);
    Configure(task, {0, 2, 0, 1}, 1);
    // These two notification codes sit in the high word just as 0x02 does in eyeData, yet they
    // must not be counted.
    relay->distribute(WPARAM(0x15) << 16, 0); // a status change
    relay->distribute(WPARAM(0x19) << 16, 0); // an image
    Notify(task);
    // Gives the two other notifications time to be counted if they were going to be, so a count of
    // exactly 1 means only the eye data counted.
    Sleep(100);
    EXPECT_EQ(Count(task), 1.0);
}

TEST_F(InOculant, ChannelAddedThroughTheGatewaySamples)
{
    relay->setStatus(10, 3);
    AITask& task = Task(1);
    Configure(task, {0, 1, 0, 1}, 1); // no channel from Source
    // Gaze x of 42, set for eye 0, must reach this channel even though Source made no channels.
    task.addchannel(2, 0, 1);
    relay->setGazePoint(0, GZX_RealPoint{42, 0});
    Notify(task);
    EXPECT_EQ(Latest(task), std::vector<double>{42});
}

TEST_F(InOculant, TwoTasksBothReceiveAndOutliveEachOther)
{
    relay->setStatus(10, 3);
    AITask& one = Task(1);
    AITask& two = Task(2);
    // The two tasks read different eyes (0 and 1), so each one's value shows which notification it
    // took. The second task is waited on by its count, because one notification feeds both tasks.
    Configure(one, {0, 2, 0, 1}, 1);
    Configure(two, {1, 2, 0, 1}, 1);
    relay->setGazePoint(0, GZX_RealPoint{1, 0});
    relay->setGazePoint(1, GZX_RealPoint{2, 0});
    Notify(one);
    ASSERT_TRUE(Eventually([&] { return Count(two) >= 1; }));
    EXPECT_EQ(Latest(one), std::vector<double>{1});
    EXPECT_EQ(Latest(two), std::vector<double>{2});

    // Deleting one task leaves the other logging. Once both are deleted, the relay's callback list
    // is empty.
    Delete(1);
    EXPECT_TRUE(two.logging());
    relay->setGazePoint(1, GZX_RealPoint{3, 0});
    Notify(two);
    EXPECT_EQ(Latest(two), std::vector<double>{3});
    Delete(2);
    EXPECT_EQ(relay->callbacks(), 0);
}

TEST_F(InOculant, SamplingStoresTheLatestValues)
{
    relay->setStatus(10, 3);
    AITask& task = Task(1);
    Configure(task, {0, 2, 0, 1}, 1);
    relay->setGazePoint(0, GZX_RealPoint{5, 0});
    Notify(task);
    task.start();
    Sleep(100);
    relay->setGazePoint(0, GZX_RealPoint{6, 0});
    Notify(task);
    Sleep(100);
    task.stop();
    size_t count = static_cast<size_t>(task.samplesAvailable());
    ASSERT_GT(count, 0u);
    std::vector<double> values(count);
    ASSERT_EQ(task.getdata(values.data(), values.size(), count, nullptr, nullptr), count);
    // Sampling repeats the latest values between notifications, so every sample is 5 or 6,
    // starting at 5 and ending at 6.
    EXPECT_EQ(values.front(), 5);
    EXPECT_EQ(values.back(), 6);
    for (double v : values)
        ASSERT_TRUE(v == 5 || v == 6);
}

TEST_F(InOculant, ClientStartedFromTheConfiguredPathAttaches)
{
    // The path has blanks (the layout's folder): it reaches the client
    // quoted, as the program to run.
    const std::string client = Utf8(ExeFolder()) + "\\gzx_peer.exe";
    // gzx_peer.exe is the copy the Built layout places under that name, distinct from the
    // OculantClient_64.exe beside the plug-in.
    WriteConfig("<oculant><x64><Client>" + client + "</Client></x64></oculant>");
    // Attached 300 ms after it was started: within the plug-in's wait.
    SetEnvironmentVariableW(L"GZX_PEER_CLIENT_DELAY_MS", L"300");
    AITask& task = Task(1);
    ConfigureStartingTheClient(task);
    EXPECT_TRUE(task.logging());
    EXPECT_EQ(relay->getStatus(10), 3);
    // The program path comes first in quotes, then the address, the port, -c and -m.
    EXPECT_EQ(RecordedCommandLine(), "\"" + client + "\" -a127.0.0.1 -p5000 -c -m");
}

TEST_F(InOculant, WithoutAPathTheClientBesideThePluginStarts)
{
    struct Case
    {
        const char* xml; // nullptr: no oculant.xml
    };
    const Case cases[] = {
        {nullptr},
        // The first node is a declaration, not the settings: the default.
        {"<?xml version=\"1.0\"?><oculant><x64><Client>missing.exe</Client></x64></oculant>"},
        {"<oculant><x64><Client></Client></x64></oculant>"},
        {"<oculant><x86><Client>missing.exe</Client></x86></oculant>"},
        {"<oculant><x64><Client>missing.exe"}, // malformed
    };
    // Every case, including the malformed file and the empty Client, must fall back to this
    // command line.
    const std::string beside = "\"" + Utf8(ExeFolder()) + "\\OculantClient_64.exe\" -a127.0.0.1 -p5000 -c -m";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml ? c.xml : "no oculant.xml");
        // Each case starts with status 0 and no log, so each one starts its own client. Deleting
        // the task and oculant.xml at the end lets the next case start from nothing.
        relay->setStatus(10, 0);
        DeleteFileW(log.c_str());
        if (c.xml)
            WriteConfig(c.xml);
        AITask& task = Task(1);
        ConfigureStartingTheClient(task);
        EXPECT_EQ(RecordedCommandLine(), beside);
        Delete(1);
        DeleteFileW(L"oculant.xml");
    }
}

TEST_F(InOculant, NoClientFailsAfterItsWait)
{
    WriteConfig("<oculant><x64><Client>C:\\no such folder\\OculantClient_64.exe</Client></x64></oculant>");
    AITask& task = Task(1);
    task.set("Source", Property(CStringEx("Source"), std::vector<double>{0, 2, 0, 1}, 1, 4));
    task.set("IP_address", Property(CStringEx("IP_address"), "127.0.0.1"));
    // Port is never set here, so start itself tries to connect; it fails once the wait for the
    // client runs out, leaving the task neither running nor logging.
    ExpectDaqError([&] { task.start(); }, "AcqOculant::Cannot connect to the Oculant server.");
    EXPECT_FALSE(task.running());
    EXPECT_FALSE(task.logging());
}

TEST_F(InOculant, TextsThatWouldChangeTheCommandLineAreRefused)
{
    // Each pair puts a blank, a double quote, a tab or single quotes into one of the two texts;
    // the Port set must refuse every one of them.
    const char* const texts[][2] = {
        {"127.0.0.1 -h", "5000"}, {"127.0.0.1", "5000\" -h"}, {"127.0.0.1\t", "5000"}, {"'127.0.0.1'", "5000"}};
    for (const auto& t : texts) {
        SCOPED_TRACE(std::string(t[0]) + " / " + t[1]);
        AITask& task = Task(1);
        task.set("Source", Property(CStringEx("Source"), std::vector<double>{0, 2, 0, 1}, 1, 4));
        task.set("IP_address", Property(CStringEx("IP_address"), t[0]));
        ExpectDaqError([&] { task.set("Port", Property(CStringEx("Port"), t[1])); },
                       "AcqOculant::IP_address and Port must not hold blanks or quotes.");
        Delete(1);
    }
    // Gives a client that was wrongly started time to write its log.
    Sleep(500);
    EXPECT_EQ(GetFileAttributesW(log.c_str()), INVALID_FILE_ATTRIBUTES) << "a client was started";
}

TEST(OculantLayouts, WithTheRealClient)
{
    auto layout = OculantLayout(L"oculant real client", Relay::WithTheClient);
    EXPECT_EQ(layout->runSuite("InOculantWithClient"), 0);
}

namespace {

// Ends the client that the plug-in started from this folder (the plug-in
// never ends it).
void EndClient(const std::wstring& path)
{
    // Only processes named OculantClient_64.exe whose full image path equals path, ignoring case,
    // are ended, so clients started from other folders keep running. Processes that cannot be
    // opened are skipped.
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        if (_wcsicmp(entry.szExeFile, L"OculantClient_64.exe") != 0)
            continue;
        HANDLE process = OpenProcess(PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE,
                                     entry.th32ProcessID);
        if (!process)
            continue;
        wchar_t image[MAX_PATH];
        DWORD size = MAX_PATH;
        if (QueryFullProcessImageNameW(process, 0, image, &size) && _wcsicmp(image, path.c_str()) == 0) {
            TerminateProcess(process, 0);
            // Waits up to 30 seconds, so the process is normally gone before the test returns.
            WaitForSingleObject(process, 30000);
        }
        CloseHandle(process);
    }
    CloseHandle(snapshot);
}

} // namespace

// The real OculantClient, started by the plug-in, relays the fake server's
// eye data into the task.
TEST(InOculantWithClient, DataFollowTheServer)
{
    if (!PluginLayout::InChild())
        GTEST_SKIP() << "runs in its Oculant folder layout";
    SetCurrentDirectoryW(ExeFolder().c_str());
    DeleteFileW(L"oculant.xml");
    // Started before the task, so its port is known when Port is set.
    FakeGzx2Server server;
    DaqAdaptorManager manager;
    ASSERT_TRUE(Registered(manager, "oculant"));
    RelayCalls relay;
    relay.setStatus(10, 0);
    manager.CreateAITask("oculant", "0", 1);
    AITask& task = *manager.GetAITask("oculant", "0", 1);
    task.set("SampleRate", Property(CStringEx("SampleRate"), 500.0));
    // Two rows, column after column: eye 0, type 2 and eye 0, type 10, both with a 0 and b 1. Each
    // value passes through unchanged, so the two channels show the two numbers of a payload.
    task.set("Source", Property(CStringEx("Source"), std::vector<double>{0, 0, 2, 10, 0, 0, 1, 1}, 2, 4));
    task.set("IP_address", Property(CStringEx("IP_address"), "127.0.0.1"));
    try {
        task.set("Port", Property(CStringEx("Port"), std::to_string(server.port()).c_str()));
    } catch (const daq_error&) {
        // A loaded machine may take longer than the plug-in's wait to start
        // the client; a script then starts the task again, as below.
    }
    ASSERT_TRUE(Eventually([&] { return relay.getStatus(10) == 3; })) << "the client did not attach";
    task.start(); // attached by now: listens

    // Sends the payload again on every poll until both channels show it, because the client may
    // not have connected to the server when the first send goes out.
    auto follows = [&](const char* payload, std::vector<double> expected) {
        return Eventually([&] {
            server.send(230, payload);
            std::vector<double> values(2);
            values.resize(task.getsample(values.data(), values.size(), nullptr));
            return values == expected;
        });
    };
    EXPECT_TRUE(follows("10:0.5,0.25;", {0.5, 0.25}));
    EXPECT_TRUE(follows("10:0.75,0.125;", {0.75, 0.125}));
    task.stop();
    EXPECT_GT(task.get("PacketCount", false).scalar(), 0);

    size_t count = static_cast<size_t>(task.samplesAvailable());
    ASSERT_GT(count, 0u);
    // Samples are stored as interleaved channel pairs, so the last pair holds the values of the
    // last payload that was followed.
    std::vector<double> values(2 * count);
    ASSERT_EQ(task.getdata(values.data(), values.size(), 2 * count, nullptr, nullptr), 2 * count);
    EXPECT_EQ(values[2 * count - 2], 0.75);
    EXPECT_EQ(values[2 * count - 1], 0.125);

    manager.DeleteAITask("oculant", "0", 1);
    // Ended only after the task is deleted; the status is then reset so that no client counts as
    // attached.
    EndClient(ExeFolder() + L"\\OculantClient_64.exe");
    relay.setStatus(10, 0);
}
