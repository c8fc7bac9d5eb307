// The adaptor interface and the manager. Plug-in folder layouts are tested
// in child processes, each started from a folder of its own that holds a
// copy of acqcore and the plug-ins of the layout (see PluginLayout).

#include <winsock2.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ComApartment.h"
#include "DaqAdaptorManager.h"
#include "PluginLayout.h"
#include "RuntimeDlls.h"
#include "Timer.h"
#include "ValidateTracker.h"
#include "daq_error.h"

namespace {

// The manager's adaptors expect COM on the calling thread, as MATLAB has it.
const auto* const kCom = ::testing::AddGlobalTestEnvironment(new ComApartment);

// The fixed texts the base DaqAdaptor throws for board information, for subsystem information, and
// for task requests, in that order, as EveryRequest maps them.
const char kNoBoard[] = "There is no information provided for this board.";
const char kNoInfo[] = "There is no information provided for this subsystem.";
const char kNoSubsystem[] = "The Specified device ID does not support this subsystem.";

// Passes only when call throws daq_error with exactly text. If nothing is thrown, a failure is
// recorded and the test goes on. Any other exception type escapes and fails the test. The what
// argument only labels the message.
void ExpectDaqError(const std::function<void()>& call, const std::string& text, const char* what = "")
{
    try {
        call();
        ADD_FAILURE() << "no daq_error for " << what << " (expected \"" << text << "\")";
    } catch (const daq_error& e) {
        EXPECT_EQ(std::string(e.what()), text) << what;
    }
}

std::vector<std::string> Installed(DaqAdaptorManager& manager, int filter)
{
    // A stale entry is placed first so that tests comparing whole lists would see it if
    // GetInstalledAdaptors appended to the vector instead of replacing its contents.
    std::vector<CStringEx> names{CStringEx("stale entry")};
    manager.GetInstalledAdaptors(names, filter);
    return std::vector<std::string>(names.begin(), names.end());
}

// The adaptors of the fake plug-ins among the installed ones: which
// built-in adaptors initialise depends on the machine.
std::vector<std::string> PluginAdaptors(DaqAdaptorManager& manager, int filter)
{
    std::vector<std::string> picked;
    for (const std::string& n : Installed(manager, filter)) {
        if (n == "nidaq" || n == "oculant" || n == "eyelink" || n == "bare")
            picked.push_back(n);
    }
    return picked;
}

// Every request of an adaptor that overrides nothing, with its fixed text.
struct Request {
    const char* what;
    std::function<void(DaqAdaptor&)> call;
    const char* text;
};

std::vector<Request> EveryRequest()
{
    // a, b and dev are captured by value, so each lambda keeps its own copies after this function
    // returns. The Get*Info lambdas are mutable because those calls fill non-const vectors.
    std::vector<Property> a, b;
    const CStringEx dev("Dev1");
    return {
        {"GetBoardInfo", [=](DaqAdaptor& d) mutable { d.GetBoardInfo(a, b); }, kNoBoard},
        {"GetAIInfo", [=](DaqAdaptor& d) mutable { d.GetAIInfo(dev, 1, a); }, kNoInfo},
        {"GetAOInfo", [=](DaqAdaptor& d) mutable { d.GetAOInfo(dev, 1, a); }, kNoInfo},
        {"GetDIOInfo", [=](DaqAdaptor& d) mutable { d.GetDIOInfo(dev, 1, a); }, kNoInfo},
        {"CreateAITask", [=](DaqAdaptor& d) { d.CreateAITask(dev, 1); }, kNoSubsystem},
        {"CreateAOTask", [=](DaqAdaptor& d) { d.CreateAOTask(dev, 1); }, kNoSubsystem},
        {"CreateDIOTask", [=](DaqAdaptor& d) { d.CreateDIOTask(dev, 1); }, kNoSubsystem},
        {"DeleteAITask", [=](DaqAdaptor& d) { d.DeleteAITask(dev, 1); }, kNoSubsystem},
        {"DeleteAOTask", [=](DaqAdaptor& d) { d.DeleteAOTask(dev, 1); }, kNoSubsystem},
        {"DeleteDIOTask", [=](DaqAdaptor& d) { d.DeleteDIOTask(dev, 1); }, kNoSubsystem},
        {"GetAITask", [=](DaqAdaptor& d) { d.GetAITask(dev, 1); }, kNoSubsystem},
        {"GetAOTask", [=](DaqAdaptor& d) { d.GetAOTask(dev, 1); }, kNoSubsystem},
        {"GetDIOTask", [=](DaqAdaptor& d) { d.GetDIOTask(dev, 1); }, kNoSubsystem},
    };
}

// Sets the base class fields name, active_ and virtualdevice_ directly. It counts its own
// destruction, so a test can tell when the manager deletes an adaptor it was given.
class TestAdaptor : public DaqAdaptor
{
public:
    TestAdaptor(const char* adaptorName, bool isActive, bool isVirtual, int* deaths = nullptr) : deaths_(deaths)
    {
        name = adaptorName;
        active_ = isActive;
        virtualdevice_ = isVirtual;
    }
    ~TestAdaptor() override
    {
        if (deaths_)
            ++*deaths_;
    }

private:
    // May be null; otherwise it points to a counter owned by the test, which must outlive the
    // adaptor.
    int* deaths_;
};

// Makes the protected AddAdaptor and ValidateAdaptor public so tests can register and look up
// adaptors by hand.
class TestManager : public DaqAdaptorManager
{
public:
    using DaqAdaptorManager::AddAdaptor;
    using DaqAdaptorManager::ValidateAdaptor;
};

TEST(DaqAdaptor, DefaultsAnswerWithTheFixedTexts)
{
    TestAdaptor adaptor("plain", false, false);
    DaqAdaptor bare;
    EXPECT_FALSE(bare.active());
    EXPECT_FALSE(bare.virtualdevice());
    EXPECT_TRUE(bare.GetAdaptorName().empty());
    EXPECT_EQ(adaptor.GetAdaptorName(), "plain");
    // Every request falls through to the base defaults, each with the text given in its Request.
    for (const Request& r : EveryRequest())
        ExpectDaqError([&] { r.call(adaptor); }, r.text, r.what);
}

TEST(DaqAdaptor, ValidateTrackerFindsExactIds)
{
    // ValidateTracker looks up the exact key and returns a reference to the stored value. The
    // lookup is case-sensitive ("tracker" is not found). A missing key, even an empty one, throws
    // with the key appended to the message.
    std::map<CStringEx, int> devices{{CStringEx("0"), 10}, {CStringEx("Tracker"), 20}};
    EXPECT_EQ(ValidateTracker(devices, "Tracker"), 20);
    ValidateTracker(devices, "0") = 11; // the record itself, not a copy
    EXPECT_EQ(devices[CStringEx("0")], 11);
    ExpectDaqError([&] { ValidateTracker(devices, "tracker"); },
                   "Failure to find the requested data acquisition device: tracker");
    ExpectDaqError([&] { ValidateTracker(devices, ""); }, "Failure to find the requested data acquisition device: ");
}

TEST(DaqAdaptorManager, RegistersActiveAdaptorsOnce)
{
    // Ownership passes to the manager: it deletes an adaptor it rejects at once, and deletes the
    // ones it keeps when it is destroyed.
    int deaths = 0;
    {
        TestManager manager;
        // A null pointer must be accepted without a crash.
        manager.AddAdaptor(nullptr);
        manager.AddAdaptor(new TestAdaptor("zz_board", true, false, &deaths));
        manager.AddAdaptor(new TestAdaptor("zz_asleep", false, false, &deaths));
        EXPECT_EQ(deaths, 1); // not active: deleted at once
        // The first adaptor with a name stays: the lookup below finds the non-virtual one.
        manager.AddAdaptor(new TestAdaptor("zz_board", true, true, &deaths));
        EXPECT_EQ(deaths, 2); // name taken: deleted
        manager.AddAdaptor(new TestAdaptor("zz_virtual", true, true, &deaths));
        // Names that differ only in case are different adaptors, and lookup is case-sensitive.
        manager.AddAdaptor(new TestAdaptor("zz_Board", true, true, &deaths));

        EXPECT_FALSE(manager.ValidateAdaptor("zz_board")->virtualdevice());
        ExpectDaqError([&] { manager.ValidateAdaptor("zz_asleep"); },
                       "Failure to find the requested data acquisition adaptor: zz_asleep");
        ExpectDaqError([&] { manager.ValidateAdaptor("ZZ_BOARD"); },
                       "Failure to find the requested data acquisition adaptor: ZZ_BOARD");

        // Whatever else is installed here, ours appear in name order and by
        // filter.
        auto ours = [&](int filter) {
            std::vector<std::string> picked;
            for (const std::string& n : Installed(manager, filter))
                if (n.compare(0, 3, "zz_") == 0)
                    picked.push_back(n);
            return picked;
        };
        // Names come back sorted by byte value, so "zz_Board" comes before "zz_board". Filter 1
        // gives non-virtual adaptors, filter 2 gives virtual ones. Filter 7 (and -3 in
        // FiltersAndNames) gives the full list, as 0 does.
        EXPECT_EQ(ours(0), (std::vector<std::string>{"zz_Board", "zz_board", "zz_virtual"}));
        EXPECT_EQ(ours(1), (std::vector<std::string>{"zz_board"}));
        EXPECT_EQ(ours(2), (std::vector<std::string>{"zz_Board", "zz_virtual"}));
        EXPECT_EQ(ours(7), ours(0));
        EXPECT_EQ(deaths, 2);
    }
    // The three kept adaptors are deleted with the manager: 2 + 3 = 5.
    EXPECT_EQ(deaths, 5);
}

TEST(DaqAdaptorManager, RoutesByAdaptorName)
{
    // Each manager call looks up the named adaptor and passes the request on. Here the calls reach
    // the base defaults, and an unknown name throws the "adaptor not found" text.
    TestManager manager;
    manager.AddAdaptor(new TestAdaptor("zz_route", true, true));
    std::vector<Property> a, b;
    ExpectDaqError([&] { manager.GetBoardInfo("zz_route", a, b); }, kNoBoard);
    ExpectDaqError([&] { manager.GetDIOInfo("zz_route", "x", 3, a); }, kNoInfo);
    ExpectDaqError([&] { manager.CreateAOTask("zz_route", "x", 3); }, kNoSubsystem);
    ExpectDaqError([&] { manager.GetAITask("zz_missing", "x", 3); },
                   "Failure to find the requested data acquisition adaptor: zz_missing");
}

TEST(DaqAdaptorManager, LeavesErrorModeAndWinsockAsTheyWere)
{
    // The mode set before construction must be seen both while the manager lives and after it is
    // gone.
    const UINT before = SetErrorMode(SEM_NOOPENFILEERRORBOX);
    {
        DaqAdaptorManager manager;
        EXPECT_EQ(GetErrorMode(), static_cast<UINT>(SEM_NOOPENFILEERRORBOX));
    }
    EXPECT_EQ(GetErrorMode(), static_cast<UINT>(SEM_NOOPENFILEERRORBOX));
    SetErrorMode(before);
    // Every start-up was balanced by a clean-up.
    EXPECT_EQ(WSACleanup(), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
}

// ---- Plug-in folder layouts, each run in a child process ----

#define CHILD_ONLY()                                      \
    if (!PluginLayout::InChild())                         \
    GTEST_SKIP() << "runs in its plug-in folder layout"

// The parent test builds a folder layout and runs the named suite there. It passes when runSuite
// returns 0. The InLayout* tests skip in the parent process through CHILD_ONLY.
TEST(PluginLayouts, NoPlugins)
{
    PluginLayout layout(L"none");
    EXPECT_EQ(layout.runSuite("InLayoutNone"), 0);
}

TEST(InLayoutNone, NothingRegisteredNoError)
{
    CHILD_ONLY();
    DaqAdaptorManager manager;
    for (int filter : {0, 1, 2})
        EXPECT_TRUE(PluginAdaptors(manager, filter).empty()) << filter;
    ExpectDaqError([&] { manager.CreateAITask("nidaq", "Dev1", 1); },
                   "Failure to find the requested data acquisition adaptor: nidaq");
}

TEST(PluginLayouts, PluginsThatGiveNoAdaptor)
{
    PluginLayout layout(L"absent");
    // Three ways a plug-in can give no adaptor: an inactive one, a null one, or a file that is not
    // a loadable library. Each must be skipped without an error.
    layout.addFakePlugin(L"acqni_", {L"mode=inactive"});
    layout.addFakePlugin(L"acqoculant_", {L"name=oculant", L"mode=null"});
    layout.addBytesAs("MZ this is no library", L"acqeyelink_");
    EXPECT_EQ(layout.runSuite("InLayoutAbsent"), 0);

    // A library without CreateObject.
    PluginLayout noExport(L"noexport");
    noExport.addFileAs(runtime_dlls::kThreads, L"acqni_");
    EXPECT_EQ(noExport.runSuite("InLayoutAbsent"), 0);
}

TEST(InLayoutAbsent, SilentlyAbsent)
{
    CHILD_ONLY();
    // The caller's mode must be back in place after construction, even with broken plug-ins in the
    // folder.
    const UINT sentinel = SEM_NOALIGNMENTFAULTEXCEPT;
    const UINT before = SetErrorMode(sentinel);
    DaqAdaptorManager manager;
    EXPECT_EQ(GetErrorMode(), sentinel);
    SetErrorMode(before);
    EXPECT_TRUE(PluginAdaptors(manager, 0).empty());
    ExpectDaqError([&] { manager.GetAITask("nidaq", "Dev1", 1); },
                   "Failure to find the requested data acquisition adaptor: nidaq");
    ExpectDaqError([&] { manager.GetAITask("oculant", "Dev1", 1); },
                   "Failure to find the requested data acquisition adaptor: oculant");
}

TEST(PluginLayouts, ThrowingPlugin)
{
    PluginLayout layout(L"throwing");
    layout.addFakePlugin(L"acqni_", {});
    // acqni gives a working adaptor, then acqoculant throws while the manager is being built.
    layout.addFakePlugin(L"acqoculant_", {L"name=oculant", L"mode=throw",
                                          L"message=Oculant, GZX_Relay version mismatch (2 != 3)"});
    EXPECT_EQ(layout.runSuite("InLayoutThrowing"), 0);
}

TEST(InLayoutThrowing, NothingLeaksAndTheMessageGoesOn)
{
    CHILD_ONLY();
    // Hold acqni ourselves so its counter stays readable after the manager
    // has let go of it.
    const std::wstring acqni = PluginLayout::BuildFolder() + L"\\acqni_" + PluginLayout::PlatformWord() + L".dll";
    // LOAD_WITH_ALTERED_SEARCH_PATH makes the loader search this DLL's own folder for its
    // dependencies. Our own reference keeps the module mapped, so alive() can still be called
    // after the manager frees it.
    HMODULE held = LoadLibraryExW(acqni.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    ASSERT_NE(held, nullptr);
    auto alive = reinterpret_cast<int (*)()>(GetProcAddress(held, "FakeAdaptorsAlive"));
    ASSERT_NE(alive, nullptr);

    const UINT sentinel = SEM_NOOPENFILEERRORBOX;
    const UINT before = SetErrorMode(sentinel);
    // Two attempts show that a failed construction leaves nothing behind that would change the
    // next one.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Each attempt fails the same way; the gateway retries on its next call.
        ExpectDaqError([] { DaqAdaptorManager manager; }, "Oculant, GZX_Relay version mismatch (2 != 3)");
        EXPECT_EQ(alive(), 0) << "the nidaq adaptor made before the throw was not deleted";
        EXPECT_EQ(GetErrorMode(), sentinel);
        EXPECT_EQ(WSACleanup(), SOCKET_ERROR) << "Winsock left started";
        EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
    }
    SetErrorMode(before);

    FreeLibrary(held);
    // Once our reference is released the module is gone, so every load the manager made was
    // matched by a free.
    EXPECT_EQ(GetModuleHandleW(acqni.c_str()), nullptr) << "the manager kept a reference to acqni";
}

// acqni and acqeyelink are unloaded with a manager that fails; the text of
// their failure must outlive them.
TEST(PluginLayouts, PluginsThatThrowTheirOwnExceptions)
{
    PluginLayout own(L"throwingown");
    // In throwown mode acqeyelink throws an exception type of its own. The manager must still
    // raise a daq_error with the same text.
    own.addFakePlugin(L"acqni_", {L"mode=inactive"});
    own.addFakePlugin(L"acqeyelink_", {L"name=eyelink", L"mode=throwown", L"message=EyeLink, eyelink_core failed (-1)"});
    EXPECT_EQ(own.runSuite("InLayoutThrowingOwn"), 0);

    PluginLayout warning(L"warning");
    // A warning from a plug-in must reach the caller as daq_warning, not turn into daq_error.
    warning.addFakePlugin(L"acqni_", {L"mode=warn", L"message=NI-DAQmx, no boards"});
    EXPECT_EQ(warning.runSuite("InLayoutWarning"), 0);
}

TEST(InLayoutThrowingOwn, TheTextOutlivesTheUnloadedPlugin)
{
    CHILD_ONLY();
    const std::wstring eyelink = PluginLayout::BuildFolder() + L"\\acqeyelink_" + PluginLayout::PlatformWord() + L".dll";
    // The message is checked after acqeyelink has been unloaded, so the text must have been copied
    // out of the plug-in before the unload.
    ExpectDaqError([] { DaqAdaptorManager manager; }, "EyeLink, eyelink_core failed (-1)");
    EXPECT_EQ(GetModuleHandleW(eyelink.c_str()), nullptr) << "acqeyelink stayed loaded";
}

TEST(InLayoutWarning, AWarningStaysAWarning)
{
    CHILD_ONLY();
    // Only daq_warning is caught; a daq_error would escape and fail the test.
    try {
        DaqAdaptorManager manager;
        ADD_FAILURE() << "no exception";
    } catch (const daq_warning& w) {
        EXPECT_STREQ(w.what(), "NI-DAQmx, no boards");
    }
}

// Builds the options for a fake plug-in that gives an active adaptor with the given name and
// virtual flag ("0" or "1").
std::vector<std::wstring> Present(const wchar_t* name, const wchar_t* isVirtual)
{
    return {std::wstring(L"name=") + name, std::wstring(L"virtual=") + isVirtual};
}

TEST(PluginLayouts, AllThreePlugins)
{
    PluginLayout layout(L"present");
    layout.addFakePlugin(L"acqni_", Present(L"nidaq", L"0"));
    layout.addFakePlugin(L"acqoculant_", Present(L"oculant", L"1"));
    layout.addFakePlugin(L"acqeyelink_", Present(L"eyelink", L"1"));
    EXPECT_EQ(layout.runSuite("InLayoutPresent"), 0);
}

TEST(InLayoutPresent, FiltersAndNames)
{
    CHILD_ONLY();
    DaqAdaptorManager manager;
    using Names = std::vector<std::string>;
    // acqni is set to non-virtual and the other two to virtual, so filter 1 gives only nidaq and
    // filter 2 gives the rest.
    EXPECT_EQ(PluginAdaptors(manager, 0), (Names{"eyelink", "nidaq", "oculant"}));
    EXPECT_EQ(PluginAdaptors(manager, -3), (Names{"eyelink", "nidaq", "oculant"}));
    EXPECT_EQ(PluginAdaptors(manager, 1), (Names{"nidaq"}));
    EXPECT_EQ(PluginAdaptors(manager, 2), (Names{"eyelink", "oculant"}));
    // Whatever else is installed: all = boards + virtual devices, in order.
    Names all = Installed(manager, 0);
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
    Names boardAdaptors = Installed(manager, 1);
    Names virtualAdaptors = Installed(manager, 2);
    Names merged;
    std::merge(boardAdaptors.begin(), boardAdaptors.end(), virtualAdaptors.begin(), virtualAdaptors.end(),
               std::back_inserter(merged));
    EXPECT_EQ(merged, all);
    // Adaptor names are matched case-sensitively, so "NIDAQ" is not found.
    ExpectDaqError([&] { manager.CreateDIOTask("NIDAQ", "Dev1", 1); },
                   "Failure to find the requested data acquisition adaptor: NIDAQ");

    std::vector<Property> boards, adaptor;
    manager.GetBoardInfo("nidaq", boards, adaptor);
    ASSERT_FALSE(adaptor.empty());
    // The first adaptor property returned by GetBoardInfo is AdaptorName, holding the adaptor's
    // own name.
    EXPECT_EQ(adaptor[0].name, "AdaptorName");
    EXPECT_EQ(adaptor[0].text(), "nidaq");
    std::vector<Property> info;
    manager.GetAIInfo("eyelink", "Dev2", 1, info);
    EXPECT_FALSE(info.empty());
    // Dev2 is known to the eyelink fake but Dev3 is not, and the lookup failure names the device.
    ExpectDaqError([&] { manager.GetAIInfo("eyelink", "Dev3", 1, info); },
                   "Failure to find the requested data acquisition device: Dev3");
}

TEST(InLayoutPresent, RecreatedManagersBalanceTheirPlugins)
{
    CHILD_ONLY();
    const std::wstring folder = PluginLayout::BuildFolder() + L"\\";
    const std::wstring word = PluginLayout::PlatformWord();
    // Three managers are built and destroyed in turn, and each must find all three fake adaptors
    // again.
    for (int k = 0; k < 3; ++k) {
        DaqAdaptorManager manager;
        EXPECT_EQ(PluginAdaptors(manager, 0).size(), 3u);
    }
    // acqni and acqeyelink must be unloaded once the last manager is gone.
    EXPECT_EQ(GetModuleHandleW((folder + L"acqni_" + word + L".dll").c_str()), nullptr);
    EXPECT_EQ(GetModuleHandleW((folder + L"acqeyelink_" + word + L".dll").c_str()), nullptr);
    // acqoculant stays for the life of the process, with no adaptor left.
    HMODULE oculant = GetModuleHandleW((folder + L"acqoculant_" + word + L".dll").c_str());
    ASSERT_NE(oculant, nullptr);
    auto alive = reinterpret_cast<int (*)()>(GetProcAddress(oculant, "FakeAdaptorsAlive"));
    ASSERT_NE(alive, nullptr);
    // acqoculant stays loaded, but every adaptor it made must have been deleted.
    EXPECT_EQ(alive(), 0);
}

TEST(InLayoutPresent, ScriptedInputThroughTheManager)
{
    CHILD_ONLY();
    DaqAdaptorManager manager;
    // Creation returns true for a new id and false for an id already in use. GetAITask gives null
    // for an id that was never created.
    ASSERT_TRUE(manager.CreateAITask("nidaq", "Dev1", 7));
    EXPECT_FALSE(manager.CreateAITask("nidaq", "Dev1", 7)); // taken
    AITask* task = manager.GetAITask("nidaq", "Dev1", 7);
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(manager.GetAITask("nidaq", "Dev1", 8), nullptr);

    task->addchannel(0, -10.f, 10.f);
    task->addchannel(1, -10.f, 10.f);
    task->set("SampleRate", Property(CStringEx("SampleRate"), 500.0));
    task->start();
    // Six values over two channels make 3 samples. The trigger then falls at sample 3. The
    // close/open pair starts a second range, and four more values add 2 samples, making 5 in
    // total.
    task->set("FakeData", Property(std::vector<double>{1, 2, 3, 4, 5, 6}));
    task->trigger(0);
    task->set("FakeClose", Property(1.0));
    task->set("FakeOpen", Property(1.0));
    task->set("FakeData", Property(std::vector<double>{7, 8, 9, 10}));
    EXPECT_EQ(task->samplesAvailable(), 5u);

    // The gateway's two calls: the size, then the copy.
    GetDataInfo sizeInfo;
    // A null buffer of size 0 asks only for the size. 5 samples plus one NaN break between the two
    // ranges make 6 × 2 channels = 12 values.
    const size_t size = task->getdata(nullptr, 0, 10, &sizeInfo, nullptr);
    ASSERT_EQ(size, 12u);
    std::vector<double> out(size);
    GetDataInfo info;
    ASSERT_EQ(task->getdata(out.data(), out.size(), 10, &info, nullptr), 12u);
    EXPECT_EQ(out[5], 6.0);
    EXPECT_TRUE(std::isnan(out[6]) && std::isnan(out[7]));
    EXPECT_EQ(out[11], 10.0);
    EXPECT_EQ(info.rate, 500.0);
    // Each range is a [start, end) pair of sample indices: samples 0–2, then 3–4.
    const std::vector<std::pair<uint64_t, uint64_t>> ranges{{0, 3}, {3, 5}};
    EXPECT_EQ(info.ranges, ranges);
    EXPECT_EQ(info.trigger, 3u);

    Events events;
    task->eventreader(events);
    ASSERT_EQ(events.events.size(), 2u);
    EXPECT_EQ(events.events[0].name, "Start");
    EXPECT_EQ(events.events[1].name, "Trigger");

    manager.DeleteAITask("nidaq", "Dev1", 7);
    EXPECT_EQ(manager.GetAITask("nidaq", "Dev1", 7), nullptr);
}

TEST(InLayoutPresent, OutputWritesAreRecorded)
{
    CHILD_ONLY();
    DaqAdaptorManager manager;
    ASSERT_TRUE(manager.CreateDIOTask("oculant", "Dev2", 1));
    DIOTask* dio = manager.GetDIOTask("oculant", "Dev2", 1);
    ASSERT_NE(dio, nullptr);
    unsigned char code[] = {1, 0, 1, 1};
    unsigned char strobe[] = {1};
    EXPECT_EQ(dio->putvalue(code, 4, nullptr), 4u);
    Sleep(5);
    EXPECT_EQ(dio->putvalue(strobe, 1, nullptr), 1u);
    unsigned char back[2] = {9, 9};
    dio->getvalue(back, 2, nullptr);
    EXPECT_EQ(back[0], 1);
    EXPECT_EQ(back[1], 0);

    // FakeLog holds one row per write, stored column by column: index = column × rows + row.
    // Column 0 is the time in seconds, column 1 the kind of write, and later columns hold the
    // values, padded with NaN.
    Property log = dio->peek("FakeLog");
    ASSERT_EQ(log.rows, 2u);
    ASSERT_EQ(log.cols, 6u);
    const double firstTime = log.numbers[0];
    const double secondTime = log.numbers[1];
    // Sleep(5) between the writes must show as at least 0.004 seconds between their times.
    EXPECT_GE(secondTime - firstTime, 0.004);
    EXPECT_EQ(log.numbers[2], 6.0);         // kind of row 1: a putvalue
    EXPECT_EQ(log.numbers[2 * 2 + 0], 1.0); // row 1 values: 1 0 1 1
    EXPECT_EQ(log.numbers[3 * 2 + 0], 0.0);
    EXPECT_EQ(log.numbers[2 * 2 + 1], 1.0); // row 2: 1, then padding
    EXPECT_TRUE(std::isnan(log.numbers[3 * 2 + 1]));

    ASSERT_TRUE(manager.CreateAOTask("nidaq", "Dev1", 2));
    AOTask* ao = manager.GetAOTask("nidaq", "Dev1", 2);
    double wave[] = {0.5, -0.5, 0.25};
    // putdata queues the 3 values, and trigger outputs them all. The task's log then holds two
    // rows.
    EXPECT_EQ(ao->putdata(wave, 3), 3u);
    EXPECT_EQ(ao->samplesAvailable(), 3u);
    ao->trigger();
    EXPECT_EQ(ao->samplesOutput(), 3u);
    EXPECT_EQ(ao->get("FakeLog", false).rows, 2u);
}

TEST(InLayoutPresent, SoftwareClockedTaskKeepsUp)
{
    CHILD_ONLY();
    DaqAdaptorManager manager;
    ASSERT_TRUE(manager.CreateAITask("nidaq", "Dev1", 3));
    AITask* task = manager.GetAITask("nidaq", "Dev1", 3);
    // In FakeClocked mode the task adds one sample per elapsed millisecond, each sample's value
    // being its sample number.
    task->set("FakeClocked", Property(1.0));
    Timer elapsed;
    task->start();
    Sleep(300);
    // A query grabs first: one sample per elapsed millisecond, and sample 0.
    const size_t acquired = task->samplesAcquired();
    // The timer starts before start(), so ms is at least the clock's running time. The count must
    // lie between 300 and ms + 1, where the +1 is sample 0.
    const uint64_t ms = elapsed.elapsed64();
    EXPECT_GE(acquired, 300u);
    EXPECT_LE(acquired, ms + 1);
    std::vector<double> newest(3);
    ASSERT_EQ(task->peekdata(newest.data(), 3, nullptr), 3u);
    // The three newest samples have consecutive sample numbers, so the last minus the first is 2.
    EXPECT_EQ(newest[2] - newest[0], 2.0); // consecutive sample numbers
    // Deleting the manager deletes the running task, which leaves the clock.
}

TEST(PluginLayouts, BareAdaptorThroughTheManager)
{
    PluginLayout layout(L"bare");
    // In bare mode the plug-in gives an adaptor that overrides nothing, so every request must come
    // back with the base default texts.
    layout.addFakePlugin(L"acqni_", {L"name=bare", L"mode=bare"});
    EXPECT_EQ(layout.runSuite("InLayoutBare"), 0);
}

TEST(InLayoutBare, DefaultTextsReachTheCaller)
{
    CHILD_ONLY();
    DaqAdaptorManager manager;
    std::vector<Property> a, b;
    ExpectDaqError([&] { manager.GetBoardInfo("bare", a, b); }, kNoBoard);
    ExpectDaqError([&] { manager.GetAOInfo("bare", "0", 1, a); }, kNoInfo);
    ExpectDaqError([&] { manager.CreateDIOTask("bare", "0", 1); }, kNoSubsystem);
    ExpectDaqError([&] { manager.DeleteAITask("bare", "0", 1); }, kNoSubsystem);
    ExpectDaqError([&] { manager.GetAOTask("bare", "0", 1); }, kNoSubsystem);
}

TEST(PluginLayouts, LongNonAsciiFolder)
{
    // No program starts from a folder past MAX_PATH, so a host in a short
    // folder loads the plug-in from the long one, and acqcore with it; the
    // manager made there must find its plug-ins beside that acqcore, not in
    // a folder a cut path would name. acqoculant imports a library that
    // only sits beside it (not beside the host), which the loader finds
    // only when it searches the plug-in's folder.
    PluginLayout deep(L"deep", true);
    // The folder path must be longer than MAX_PATH (260) for the test to mean anything.
    ASSERT_GT(deep.folder().size(), 260u);
    deep.addFakePlugin(L"acqni_", {});
    deep.addFakePlugin(L"acqoculant_", {L"name=oculant", L"virtual=1"}, true);
    PluginLayout host(L"deephost");
    host.addProgram(L"acqcore_unload_probe.exe");
    // The probe is given the deep folder and the adaptor names nidaq and oculant, and must exit
    // with 0.
    EXPECT_EQ(host.run(L"acqcore_unload_probe.exe", L"list \"" + deep.folder() + L"\" nidaq,oculant"), 0);
}

TEST(PluginLayouts, AcqcoreUnloadsAfterTheClockStops)
{
    // A host that does not link acqcore: acqcore comes and goes with the
    // plug-in, while the clock's thread may still be on its last pass.
    PluginLayout layout(L"unload");
    layout.addFakePlugin(L"acqni_", {});
    layout.addProgram(L"acqcore_unload_probe.exe");
    // The probe is run twice, once with 1 and once with 0, and must exit with 0 both times.
    EXPECT_EQ(layout.run(L"acqcore_unload_probe.exe", L"1"), 0);
    EXPECT_EQ(layout.run(L"acqcore_unload_probe.exe", L"0"), 0);
}

} // namespace
