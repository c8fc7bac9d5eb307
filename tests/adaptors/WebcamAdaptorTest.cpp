// The "webcam" adaptor on the PC's video-input category: empty, as on a PC
// without a camera, and with fake cameras listed there.

#include <gtest/gtest.h>

#include <dshow.h>
#include <wrl/client.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ComApartment.h"
#include "DaqAdaptorManager.h"
#include "DaqWebcam.h"
#include "FakeCamera.h"
#include "daq_error.h"

namespace {

// Registers ComApartment as a gtest global environment, which gtest owns and sets up before any
// test runs, so the COM calls below happen inside an initialised apartment; the pointer is kept
// only so the registration runs at static initialisation.
const auto* const kCom = ::testing::AddGlobalTestEnvironment(new ComApartment);

using Microsoft::WRL::ComPtr;

// Converts through CStringEx, the string type GetInstalledAdaptors returns names in, so names read
// from the enumerator compare directly with the adaptor's.
std::string Utf8(const std::wstring& text)
{
    return std::string(CStringEx(text.c_str()));
}

// The friendly names of the video-input category, in the order the system
// device enumerator lists them.
std::vector<std::string> ListedNames()
{
    std::vector<std::string> names;
    ComPtr<ICreateDevEnum> enumerator;
    ComPtr<IEnumMoniker> monikers;
    // A failed enumerator and an empty category (CreateClassEnumerator returns S_FALSE, not S_OK)
    // both give an empty list, so the two cases look the same to callers.
    if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&enumerator))) ||
        enumerator->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, &monikers, 0) != S_OK)
        return names;
    ComPtr<IMoniker> moniker;
    // ReleaseAndGetAddressOf drops the previous moniker before Next writes the new one, so each
    // pass releases its reference.
    while (monikers->Next(1, moniker.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
        ComPtr<IPropertyBag> bag;
        VARIANT value;
        // VariantInit sets VT_EMPTY so the VariantClear below is valid even when BindToStorage or
        // Read fails.
        VariantInit(&value);
        // A device without a string FriendlyName is skipped, so the list can be shorter than the
        // number of devices; an empty name is still a string and is listed.
        if (SUCCEEDED(moniker->BindToStorage(nullptr, nullptr, IID_PPV_ARGS(&bag))) &&
            SUCCEEDED(bag->Read(L"FriendlyName", &value, nullptr)) && value.vt == VT_BSTR)
            names.push_back(Utf8(value.bstrVal));
        VariantClear(&value);
    }
    return names;
}

// Passes filter straight to GetInstalledAdaptors; the tests show "webcam" under 2 but not under 1
// once a camera exists.
bool Lists(DaqAdaptorManager& manager, int filter, const char* name)
{
    std::vector<CStringEx> names;
    manager.GetInstalledAdaptors(names, filter);
    return std::find(names.begin(), names.end(), CStringEx(name)) != names.end();
}

// Returns the daq_error message, or "no daq_error" when the call returns normally; any other
// exception type propagates and fails the test.
std::string DaqErrorOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const daq_error& e) {
        return e.what();
    }
    return "no daq_error";
}

// Returns the first property with that name, or null, which callers assert on before
// dereferencing.
const Property* Find(const std::vector<Property>& list, const char* name)
{
    for (const Property& p : list)
        if (p.name == name)
            return &p;
    return nullptr;
}

std::vector<std::string> Texts(const Property& p)
{
    return std::vector<std::string>(p.strings.begin(), p.strings.end());
}

// Each fake camera offers a single 160 x 120 RGB565 format.
std::shared_ptr<fakecamera::Camera> SmallCamera(const wchar_t* name)
{
    auto camera = std::make_shared<fakecamera::Camera>(name);
    camera->formats = {fakecamera::Rgb565(160, 120)};
    return camera;
}

TEST(WebcamAdaptor, WithoutACameraTheManagerIsMadeWithoutIt)
{
    fakecamera::NoCameras none;
    // A precondition: on a machine that still lists a video device the test stops here instead of
    // reporting misleading failures.
    ASSERT_TRUE(ListedNames().empty()) << "a video-input device is listed on this machine";
    DaqWebcam adaptor;
    EXPECT_FALSE(adaptor.active());
    DaqAdaptorManager manager;
    EXPECT_FALSE(Lists(manager, 0, "webcam"));
    // An adaptor left out of the installed list cannot be asked for a task either; the call throws
    // this daq_error.
    EXPECT_EQ(DaqErrorOf([&] { manager.CreateAITask("webcam", "0", 1); }),
              "Failure to find the requested data acquisition adaptor: webcam");
}

TEST(WebcamAdaptor, DevicesTakeIdsInEnumerationOrderAndNamelessOnesNone)
{
    // The non-ASCII name checks that wide names survive conversion into board names.
    auto first = SmallCamera(L"Fake Camera \u00e9 one");
    // The nameless camera is enumerated but takes no id, so ids 0 and 1 go to the two named
    // cameras in enumerator order.
    auto nameless = SmallCamera(L"");
    auto second = SmallCamera(L"Fake Camera two");
    fakecamera::Registration cameras({first, nameless, second});
    ASSERT_TRUE(cameras.ok()) << cameras.failure();

    // Whatever order the enumerator keeps, ids follow it.
    const std::vector<std::string> all = ListedNames();
    ASSERT_EQ(all.size(), 3u);
    std::vector<std::string> listed;
    for (const std::string& n : all)
        if (!n.empty())
            listed.push_back(n);
    ASSERT_EQ(listed.size(), 2u);

    DaqAdaptorManager manager;
    EXPECT_TRUE(Lists(manager, 2, "webcam"));
    EXPECT_FALSE(Lists(manager, 1, "webcam"));

    std::vector<Property> boards, adaptor;
    manager.GetBoardInfo("webcam", boards, adaptor);
    // Only AdaptorName's position is fixed; the other three properties are found by name.
    ASSERT_EQ(boards.size(), 4u);
    EXPECT_EQ(boards[0].name, "AdaptorName");
    EXPECT_EQ(boards[0].text(), "webcam");
    const Property* names = Find(boards, "BoardNames");
    const Property* ids = Find(boards, "InstalledBoardIds");
    const Property* constructors = Find(boards, "ObjectConstructorName");
    ASSERT_TRUE(names && ids && constructors);
    EXPECT_EQ(names->type, 2u);
    EXPECT_EQ(names->rows, 1u);
    EXPECT_EQ(names->cols, 2u);
    EXPECT_EQ(Texts(*names), listed);
    EXPECT_EQ(ids->rows, 1u);
    EXPECT_EQ(Texts(*ids), (std::vector<std::string>{"0", "1"}));
    // Two rows of three cells: the two constructor strings, then four empty ones.
    EXPECT_EQ(constructors->rows, 2u);
    EXPECT_EQ(constructors->cols, 3u);
    EXPECT_EQ(Texts(*constructors),
              (std::vector<std::string>{"videocapture('webcam','0')", "videocapture('webcam','1')", "", "", "", ""}));

    std::vector<std::pair<std::string, std::string>> adaptorTexts;
    for (const Property& p : adaptor)
        adaptorTexts.emplace_back(p.name, p.type == 0 ? std::to_string(p.scalar()) : std::string(p.text()));
    EXPECT_EQ(adaptorTexts, (std::vector<std::pair<std::string, std::string>>{{"ID", "webcam"},
                                                                              {"FullName", "Windows"},
                                                                              {"AdaptorVersion", "1.0"},
                                                                              {"DriverVersion", "DirectShow"},
                                                                              {"IsOperational", "1.000000"}}));
}

TEST(WebcamAdaptor, SubsystemInformationNeedsTheDeviceNotTheTask)
{
    auto camera = SmallCamera(L"Fake Camera");
    fakecamera::Registration cameras({camera});
    ASSERT_TRUE(cameras.ok()) << cameras.failure();
    DaqWebcam adaptor;
    ASSERT_TRUE(adaptor.active());

    // The stale entry is absent from the expected list, so GetAIInfo replaces the vector's
    // contents; task 12345 does not exist, yet the device id alone fills it.
    std::vector<Property> info{Property("stale", 1.0)};
    adaptor.GetAIInfo("0", 12345, info); // no such task
    std::vector<std::pair<std::string, std::string>> texts;
    for (const Property& p : info)
        texts.emplace_back(p.name, p.text());
    EXPECT_EQ(texts, (std::vector<std::pair<std::string, std::string>>{
                         {"AdaptorName", "webcam"},
                         {"DeviceName", "Fake Camera"},
                         {"ID", "0"},
                         {"SubsystemType", "VideoCapture"},
                         {"VendorDriverDiscription", "DirectShow Capture Graph"},
                         {"VendorDriverVersion", "DirectShow"}}));

    EXPECT_EQ(DaqErrorOf([&] { adaptor.GetAIInfo("1", 1, info); }),
              "Failure to find the requested data acquisition device: 1");
    // "00" is refused although it reads as 0, so device ids are matched as text.
    EXPECT_EQ(DaqErrorOf([&] { adaptor.CreateAITask("00", 1); }),
              "Failure to find the requested data acquisition device: 00");
    // Output and digital subsystems keep the defaults.
    EXPECT_EQ(DaqErrorOf([&] { adaptor.CreateAOTask("0", 1); }),
              "The Specified device ID does not support this subsystem.");
}

TEST(WebcamAdaptor, ATaskNumberKeepsItsFirstTaskAndBuildsNoSecondGraph)
{
    auto camera = SmallCamera(L"Fake Camera");
    fakecamera::Registration cameras({camera});
    ASSERT_TRUE(cameras.ok()) << cameras.failure();
    DaqWebcam adaptor;

    // filtersMade counts the filters the fake camera has built; a second CreateAITask with the
    // same number returns true, the same task and builds nothing.
    EXPECT_TRUE(adaptor.CreateAITask("0", 7));
    AITask* first = adaptor.GetAITask("0", 7);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(camera->filtersMade(), 1);
    EXPECT_TRUE(adaptor.CreateAITask("0", 7));
    EXPECT_EQ(adaptor.GetAITask("0", 7), first);
    EXPECT_EQ(camera->filtersMade(), 1);

    // The message joins the device id and "Task" plus the task number.
    EXPECT_EQ(DaqErrorOf([&] { adaptor.GetAITask("0", 8); }), "Failure to find the requested AI task: 0 Task8");
    // Deleting a task number that has no task neither throws nor disturbs task 7.
    adaptor.DeleteAITask("0", 8); // nothing
    adaptor.DeleteAITask("0", 7);
    EXPECT_EQ(DaqErrorOf([&] { adaptor.GetAITask("0", 7); }), "Failure to find the requested AI task: 0 Task7");
    // After deletion the same number builds a fresh filter, so the count reaches 2.
    EXPECT_TRUE(adaptor.CreateAITask("0", 7));
    EXPECT_EQ(camera->filtersMade(), 2);
}

} // namespace
