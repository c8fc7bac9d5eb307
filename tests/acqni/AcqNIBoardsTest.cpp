// Board discovery and the information lists of the "nidaq" adaptor over the
// simulated driver's devices.

#include <windows.h>

#include <stdexcept>

#include "ComApartment.h"
#include "NiFixture.h"

namespace {

// Registers the ComApartment environment with gtest, as in the other suites.
const auto* const kCom = ::testing::AddGlobalTestEnvironment(new ComApartment);

using Lines = std::vector<std::string>;

Lines BoardInfo(DaqAdaptorManager& manager, bool adaptorList)
{
    // Both lists are seeded with a stale entry so the expected output, which lacks it, shows that
    // GetBoardInfo replaces the lists rather than appending to them.
    std::vector<Property> boards{Property(CStringEx("stale"), 1.0)};
    std::vector<Property> adaptor{Property(CStringEx("stale"), 1.0)};
    manager.GetBoardInfo("nidaq", boards, adaptor);
    return Describe(adaptorList ? adaptor : boards);
}

template <typename Call>
Lines Info(Call call)
{
    // Seeded with a stale entry for the same reason; the call must leave only its own entries.
    std::vector<Property> info{Property(CStringEx("stale"), 1.0)};
    call(info);
    return Describe(info);
}

} // namespace

TEST(NiLayouts, StandardBoards)
{
    // Runs InNiStandard in a child folder laid out with the standard simulated boards.
    NiLayout layout(L"ni-standard", NiBoards::Standard());
    EXPECT_EQ(layout.runSuite("InNiStandard"), 0);
}

TEST(InNiStandard, RegisteredWithTheBoardListsWhole)
{
    NI_CHILD_ONLY();
    DaqAdaptorManager manager;
    ASSERT_TRUE(Registered(manager, "nidaq")) << "acqni or the driver beside it did not load";
    // Board ids come in text order, so Dev10 comes before Dev2. ObjectConstructorName is read
    // column by column: one row per board, one column each for input, output and digital I/O. The
    // cell is empty where a board lacks that subsystem.
    EXPECT_EQ(BoardInfo(manager, false),
              (Lines{"AdaptorName 1 1x1: [nidaq]",
                     "BoardNames 2 1x3: [PCIe-6353] [USB-6008] [PCI-6509]",
                     "InstalledBoardIds 2 1x3: [Dev1] [Dev10] [Dev2]",
                     "ObjectConstructorName 2 3x3: [analoginput('nidaq','Dev1')] [analoginput('nidaq','Dev10')] [] "
                     "[analogoutput('nidaq','Dev1')] [analogoutput('nidaq','Dev10')] [] "
                     "[digitalio('nidaq','Dev1')] [] [digitalio('nidaq','Dev2')]"}));
    EXPECT_EQ(BoardInfo(manager, true),
              (Lines{"ID 1 1x1: [ni]", "FullName 1 1x1: [National Instruments]", "AdaptorVersion 1 1x1: []",
                     "DriverVersion 1 1x1: [NI-DAQmx 20.1]", "IsOperational 0 1x1: 1"}));
}

TEST(InNiStandard, AnalogInputLists)
{
    NI_CHILD_ONLY();
    DaqAdaptorManager manager;
    // Matrices print column by column: the 4x2 InputRanges lists the four lows, then the four
    // highs, giving rows ±0.2, ±1, ±5 and ±10. The 8 differential ids are half of the 16
    // single-ended channels.
    EXPECT_EQ(Info([&](std::vector<Property>& l) { manager.GetAIInfo("nidaq", "Dev1", 7, l); }),
              (Lines{"AdaptorName 1 1x1: [nidaq]",
                     "Bits 0 1x1: 16",
                     "Coupling 2 1x1: [DC]",
                     "DeviceName 1 1x1: [PCIe-6353]",
                     "DifferentialIDs 0 1x8: 0 1 2 3 4 5 6 7",
                     "Gains 0 1x6: 0.5 1 2 5 10 100",
                     "ID 1 1x1: [Dev1]",
                     "InputRanges 0 4x2: -0.2 -1 -5 -10 0.2 1 5 10",
                     "MaxSampleRate 0 1x1: 250000",
                     "MinSampleRate 0 1x1: 0.1",
                     "NativeDataType 1 1x1: [double]",
                     "Polarity 2 1x1: [Bipolar]",
                     "SampleType 1 1x1: [Scanning]",
                     "SingleEndedIDs 0 1x16: 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15",
                     "SubsystemType 1 1x1: [AnalogInput]",
                     "TotalChannels 0 1x1: 16",
                     "VendorDriverDiscription 1 1x1: [National Instruments NIDAQmx driver]",
                     "VendorDriverVersion 1 1x1: [20.1]"}));
    // Single-ended only, 4 channels, couplings AC and DC together, no
    // gains listed (the probed channel's gain), no hardware timing.
    EXPECT_EQ(Info([&](std::vector<Property>& l) { manager.GetAIInfo("nidaq", "Dev10", 0, l); }),
              (Lines{"AdaptorName 1 1x1: [nidaq]",
                     "Bits 0 1x1: 12",
                     "Coupling 2 1x1: []",
                     "DeviceName 1 1x1: [USB-6008]",
                     "DifferentialIDs 0 1x0:",
                     "Gains 0 1x1: 1",
                     "ID 1 1x1: [Dev10]",
                     "InputRanges 0 2x2: -1 -10 1 10",
                     "MaxSampleRate 0 1x1: 0",
                     "MinSampleRate 0 1x1: 0",
                     "NativeDataType 1 1x1: [double]",
                     "Polarity 2 1x1: [Bipolar]",
                     "SampleType 1 1x1: [SimultaneousSample]",
                     "SingleEndedIDs 0 1x4: 0 1 2 3",
                     "SubsystemType 1 1x1: [AnalogInput]",
                     "TotalChannels 0 1x1: 4",
                     "VendorDriverDiscription 1 1x1: [National Instruments NIDAQmx driver]",
                     "VendorDriverVersion 1 1x1: [20.1]"}));
}

TEST(InNiStandard, AnalogOutputLists)
{
    NI_CHILD_ONLY();
    DaqAdaptorManager manager;
    EXPECT_EQ(Info([&](std::vector<Property>& l) { manager.GetAOInfo("nidaq", "Dev1", 0, l); }),
              (Lines{"AdaptorName 1 1x1: [nidaq]",
                     "Bits 0 1x1: 16",
                     "ChannelIDs 0 1x2: 0 1",
                     "Coupling 2 1x1: [DC]",
                     "DeviceName 1 1x1: [PCIe-6353]",
                     "ID 1 1x1: [Dev1]",
                     "MaxSampleRate 0 1x1: 900000",
                     "MinSampleRate 0 1x1: 0.1",
                     "NativeDataType 1 1x1: [double]",
                     "OutputRanges 0 2x2: -5 -10 5 10",
                     "Polarity 2 1x1: [Bipolar]",
                     "SampleType 1 1x1: [SimultaneousSample]",
                     "SubsystemType 1 1x1: [AnalogOutput]",
                     "TotalChannels 0 1x1: 2",
                     "VendorDriverDiscription 1 1x1: [National Instruments NIDAQmx driver]",
                     "VendorDriverVersion 1 1x1: [20.1]"}));
    // Dev10's output list has 16 entries like Dev1's; only its range (0 to 5) and its unipolar
    // polarity differ.
    Lines dev10 = Info([&](std::vector<Property>& l) { manager.GetAOInfo("nidaq", "Dev10", 0, l); });
    ASSERT_EQ(dev10.size(), 16u);
    EXPECT_EQ(dev10[9], "OutputRanges 0 1x2: 0 5");
    EXPECT_EQ(dev10[10], "Polarity 2 1x1: [Unipolar]");
}

TEST(InNiStandard, DigitalLists)
{
    NI_CHILD_ONLY();
    DaqAdaptorManager manager;
    // Listed by the driver port10 first and line 10 before line 2.
    EXPECT_EQ(Info([&](std::vector<Property>& l) { manager.GetDIOInfo("nidaq", "Dev2", 0, l); }),
              (Lines{"AdaptorName 1 1x1: [nidaq]",
                     "DeviceName 1 1x1: [PCI-6509]",
                     "ID 1 1x1: [Dev2]",
                     "Port 3 1x3: [ID:LineIDs:Direction:Config] [0:1:1:0] [0:1:2:,2,10] [1:1:1:in] [1:1:1:port] "
                     "[0:1:1:1] [0:1:2:,2,10] [1:1:1:in] [1:1:1:port] "
                     "[0:1:1:10] [0:1:2:,2,10] [1:1:1:in/out] [1:1:1:port]",
                     "SubsystemType 1 1x1: [DigitalIO]",
                     "TotalLines 0 1x1: 6",
                     "VendorDriverDiscription 1 1x1: [National Instruments NIDAQmx driver]",
                     "VendorDriverVersion 1 1x1: [20.1]"}));
    Lines dev1 = Info([&](std::vector<Property>& l) { manager.GetDIOInfo("nidaq", "Dev1", 0, l); });
    ASSERT_EQ(dev1.size(), 8u);
    EXPECT_EQ(dev1[3], "Port 3 1x3: [ID:LineIDs:Direction:Config] [0:1:1:0] [0:1:8:,0,1,2,3,4,5,6,7] [1:1:1:in/out] "
                       "[1:1:1:port] [0:1:1:1] [0:1:8:,0,1,2,3,4,5,6,7] [1:1:1:in] [1:1:1:port] "
                       "[0:1:1:2] [0:1:3:,0,1,2] [1:1:1:out] [1:1:1:port]");
    // Dev1's ports hold 8, 8 and 3 lines, so TotalLines is 19.
    EXPECT_EQ(dev1[5], "TotalLines 0 1x1: 19");
}

TEST(InNiStandard, UnknownDevicesAndTheProbeTasksAreGone)
{
    NI_CHILD_ONLY();
    DaqAdaptorManager manager;
    std::vector<Property> info;
    // Device names match case-sensitively: dev1 is not found although Dev1 exists.
    ExpectDaqError([&] { manager.GetAIInfo("nidaq", "Dev3", 0, info); },
                   "Failure to find the requested data acquisition device: Dev3");
    ExpectDaqError([&] { manager.GetDIOInfo("nidaq", "dev1", 0, info); },
                   "Failure to find the requested data acquisition device: dev1");
    // Built after the manager has probed, so its view of the driver shows what the probe left
    // behind.
    NiSim sim;
    ASSERT_TRUE(sim.loaded());
    EXPECT_EQ(sim.tasks(), 0u) << "a probe task was left behind";
    // A cleared handle is never handed to the driver again.
    EXPECT_EQ(sim.log().find("<invalid>"), std::string::npos) << sim.log();
    // One probe task per analog subsystem: Dev1 and Dev10, input and output.
    EXPECT_EQ(sim.count("DAQmxCreateTask"), 4u);
}

TEST(InNiStandard, AProbeThatNoChannelPassesStopsTheManager)
{
    NI_CHILD_ONLY();
    // The driver is loaded before NiSim so the queued failures apply to the manager's probe. The
    // extra reference keeps it loaded past the manager and is released at the end.
    HMODULE driver = LoadLibraryW(L"nicaiu.dll");
    ASSERT_NE(driver, nullptr);
    NiSim sim;
    for (int i = 0; i < 16; ++i)
        sim.fail("DAQmxCreateAIVoltageChan", -200077, "Requested value is not a supported value for this property.");
    // With sixteen failures queued, the constructor throws with the driver's text after
    // AcqNI::Init and the failing call's name, and no probe task is left.
    ExpectDaqError([] { DaqAdaptorManager manager; },
                   "AcqNI::Init::DAQmxCreateAIVoltageChan, Requested value is not a supported value for this property.");
    EXPECT_EQ(sim.tasks(), 0u);
    FreeLibrary(driver);
}

TEST(NiLayouts, OddBoards)
{
    // Dev3: 8 channels, both kinds of input; Dev8: one channel, both kinds;
    // Dev9 and Dev11: channel names that are not numbers.
    std::string sidecar = "version=20.1\n"
                          "device=Dev3\nDev3.ai=8\nDev3.ai_ranges=-10,10\nDev3.ai_termcfg=7\n"
                          "device=Dev8\nDev8.ai=1\nDev8.ai_ranges=-10,10\nDev8.ai_termcfg=5\n"
                          "device=Dev9\nDev9.ai_names=Dev9/aiX\nDev9.ai_ranges=-10,10\nDev9.ai_termcfg=1\n"
                          "Dev9.ao_names=Dev9/aoY\nDev9.ao_ranges=-10,10\n"
                          "device=Dev11\nDev11.ai_names=Dev11/ai99999999999\nDev11.ai_ranges=-10,10\nDev11.ai_termcfg=1\n"
                          "Dev11.ao_names=Dev11/ao1e999\nDev11.ao_ranges=-10,10\n";
    NiLayout layout(L"ni-odd", sidecar);
    EXPECT_EQ(layout.runSuite("InNiOdd"), 0);
}

TEST(InNiOdd, ChannelIdsByBank)
{
    NI_CHILD_ONLY();
    DaqAdaptorManager manager;
    ASSERT_TRUE(Registered(manager, "nidaq"));
    struct Case {
        const char* device;
        const char* differential;
        const char* singleEnded;
    } cases[] = {
        {"Dev3", "DifferentialIDs 0 1x4: 0 1 2 3", "SingleEndedIDs 0 1x8: 0 1 2 3 4 5 6 7"},
        // One channel gives a bank of none: taken as one, channel 0 listed.
        {"Dev8", "DifferentialIDs 0 1x1: 0", "SingleEndedIDs 0 1x1: 0"},
    };
    for (const Case& c : cases) {
        Lines info = Info([&](std::vector<Property>& l) { manager.GetAIInfo("nidaq", c.device, 0, l); });
        // Each list has the same 18 entries as Dev1's, with DifferentialIDs and SingleEndedIDs at
        // the positions shown there. Dev3's 8 channels give 4 differential ids.
        ASSERT_EQ(info.size(), 18u) << c.device;
        EXPECT_EQ(info[4], c.differential) << c.device;
        EXPECT_EQ(info[13], c.singleEnded) << c.device;
    }
}

TEST(InNiOdd, ChannelNamesThatAreNotNumbers)
{
    NI_CHILD_ONLY();
    DaqAdaptorManager manager;
    std::vector<Property> info;
    struct Case {
        const char* device;
        bool output;
        const char* text;
    } cases[] = {
        {"Dev9", false, "invalid stoi argument"},
        {"Dev11", false, "stoi argument out of range"},
        {"Dev9", true, "invalid stod argument"},
        {"Dev11", true, "stod argument out of range"},
    };
    // Input channel names are parsed as integers and output names as doubles. The standard
    // library's std::invalid_argument or std::out_of_range, both std::logic_error, reaches the
    // caller with its message unchanged. ai99999999999 exceeds int, and ao1e999 exceeds double.
    for (const Case& c : cases) {
        try {
            if (c.output)
                manager.GetAOInfo("nidaq", c.device, 0, info);
            else
                manager.GetAIInfo("nidaq", c.device, 0, info);
            // Reached only when the call returned instead of throwing.
            ADD_FAILURE() << "no exception for " << c.device;
        } catch (const std::logic_error& e) {
            EXPECT_EQ(std::string(e.what()), c.text) << c.device;
        }
    }
}

TEST(NiLayouts, NoDevice)
{
    // The sidecar names a version and no device.
    NiLayout layout(L"ni-nodevice", "version=20.1\n");
    EXPECT_EQ(layout.runSuite("InNiNoDevice"), 0);
}

TEST(InNiNoDevice, Unregistered)
{
    NI_CHILD_ONLY();
    DaqAdaptorManager manager;
    EXPECT_FALSE(Registered(manager, "nidaq"));
    // The driver did load, so the missing registration comes from finding no devices.
    EXPECT_NE(GetModuleHandleW(L"nicaiu.dll"), nullptr) << "the driver did not load, so nothing was tested";
}

TEST(NiLayouts, SetsThatAreNotDetected)
{
    struct Case {
        const wchar_t* folder;
        std::string sidecar;
    } cases[] = {
        {L"ni-noairanges", NiBoards::One("Dev5", "ai=2\nai_termcfg=7")},
        {L"ni-notermcfg", NiBoards::One("Dev5", "ai=2\nai_ranges=-10,10")},
        {L"ni-noaoranges", NiBoards::One("Dev5", "ao=1")},
    };
    for (const Case& c : cases) {
        NiLayout layout(c.folder, c.sidecar);
        EXPECT_EQ(layout.runSuite("InNiNotDetected"), 0);
    }
}

TEST(InNiNotDetected, TheManagerFailsWithTheExactText)
{
    NI_CHILD_ONLY();
    // Which set this folder holds, from its sidecar.
    std::string sidecar;
    // Reads up to 511 bytes of the nicaiu.sim sidecar to learn which case this folder holds.
    if (FILE* file = _wfopen((PluginLayout::BuildFolder() + L"\\nicaiu.sim").c_str(), L"rb")) {
        char text[512] = {};
        sidecar.assign(text, fread(text, 1, sizeof text - 1, file));
        fclose(file);
    }
    ASSERT_FALSE(sidecar.empty());
    // ai_ranges present means the terminal configurations are missing. Otherwise ai= present means
    // the AI ranges are missing. Otherwise only ao was given and its ranges are missing. For
    // example, ai=2 with ai_termcfg=7 has no ai_ranges and does have ai=, so the AI ranges text is
    // expected.
    const char* expected = sidecar.find("ai_ranges") != std::string::npos
                               ? "AcqNI::Init, Terminal configurations available for Dev5 are not detected."
                           : sidecar.find("ai=") != std::string::npos
                               ? "AcqNI::Init, AI voltage ranges available for Dev5 are not detected."
                               : "AcqNI::Init, AO voltage ranges available for Dev5 are not detected.";
    ExpectDaqError([] { DaqAdaptorManager manager; }, expected);
}
