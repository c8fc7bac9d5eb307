// The webcam capture task on a fake camera: its formats and properties,
// the camera's controls, and the frames it keeps while capturing.

#include <gtest/gtest.h>

#include <dshow.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "ChildRun.h"
#include "DaqWebcam.h"
#include "FakeCamera.h"
#include "daq_error.h"

namespace {

using fakecamera::Camera;
using fakecamera::Format;
using fakecamera::SentFrame;
using Bytes = std::vector<uint8_t>;
using Texts = std::vector<std::string>;
using Numbers = std::vector<double>;

// NaN compares false against any bound, so it is one of the values the frame rate and the format
// index must refuse.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Replaces a format's interval fields, which are in 100 ns units: for example, 333333 is about
// 1/30 s (30 Hz) and 10000000 is 1 s (1 Hz). The fastest rate is the smallest interval, so it goes
// to minFrameInterval.
Format WithRates(Format f, LONGLONG fastest, LONGLONG slowest, REFERENCE_TIME own)
{
    f.minFrameInterval = fastest;
    f.maxFrameInterval = slowest;
    f.avgTimePerFrame = own;
    return f;
}

Property Value(Numbers numbers)
{
    return Property(numbers);
}

class WebcamTaskTest : public ::testing::Test
{
protected:
    // The tests change this camera's formats and controls before calling make(), because make()
    // lists the camera and builds the task from what it holds then.
    std::shared_ptr<Camera> camera = std::make_shared<Camera>(L"Fake Camera");
    std::unique_ptr<fakecamera::Registration> registration;
    std::unique_ptr<DaqWebcam> adaptor;
    WebcamTask* task = nullptr;

    // Both default formats are 160 wide and none is 320 wide, so the task starts on the first of
    // them (see the test at 161).
    void SetUp() override { camera->formats = {fakecamera::Rgb565(160, 120), fakecamera::Mjpg(160, 120)}; }

    // The adaptor, and with it its tasks, is destroyed before the camera's registration is undone.
    void TearDown() override
    {
        adaptor.reset();
        registration.reset();
    }

    // Lists the camera, makes the adaptor and task 1 on it.
    void make()
    {
        // The camera is the only one listed, so device "0" is this camera.
        registration = std::make_unique<fakecamera::Registration>(std::vector<std::shared_ptr<Camera>>{camera});
        ASSERT_TRUE(registration->ok()) << registration->failure();
        adaptor = std::make_unique<DaqWebcam>();
        ASSERT_TRUE(adaptor->active());
        adaptor->CreateAITask("0", 1);
        // The AI task for device "0", index 1, must be a WebcamTask for the tests to reach its
        // webcam-only members.
        task = dynamic_cast<WebcamTask*>(adaptor->GetAITask("0", 1));
        ASSERT_NE(task, nullptr);
    }

    // Returns the exception text so a test can compare the exact message, or "no error" when set
    // succeeds.
    std::string setError(const char* name, Property value)
    {
        try {
            task->set(name, value);
        } catch (const std::exception& e) {
            return e.what();
        }
        return "no error";
    }

    // These read the task's current value of a property as a single number, a list of numbers or
    // text.
    double number(const char* name) { return task->peek(name).scalar(); }
    Numbers numbers(const char* name) { return task->peek(name).numbers; }
    std::string text(const char* name) { return task->peek(name).text(); }

    // Frames through the three calls of getdata, in the pixel layout of
    // the current format.
    struct Read
    {
        std::vector<double> times;
        std::vector<Bytes> frames;
    };
    // Each frame gets width * height * 2 bytes, the 2-byte layout kept for the non-MJPEG formats;
    // for example, 5 x 4 gives a 40-byte slot. The buffer is handed over as double* although it
    // holds bytes.
    Read readPixels()
    {
        Read r;
        // With a null buffer and a count of zero, getdata only reports how many frames are
        // waiting.
        const size_t count = task->getdata(nullptr, 0, 0, nullptr, nullptr);
        const size_t slot = size_t(number("Width") * number("Height") * 2);
        // The 0xEE fill makes any byte the task did not write stand out in a comparison.
        Bytes out(count * slot, 0xEE);
        r.times.assign(count, -1);
        if (count) {
            // Copies all waiting frames with their times; it must report exactly the count it was
            // asked for.
            EXPECT_EQ(task->getdata(reinterpret_cast<double*>(out.data()), count, 0, nullptr, r.times.data()), count);
        }
        // Cuts the flat buffer into one Bytes per frame slot.
        for (size_t k = 0; k < count; ++k)
            r.frames.emplace_back(out.begin() + k * slot, out.begin() + (k + 1) * slot);
        return r;
    }
};

// ---- formats and rates ---------------------------------------------------------

TEST_F(WebcamTaskTest, ListsTheFormatsItCanKeepAndStartsWithThe320WideOne)
{
    // One second is 10^7 units of 100 ns.
    const LONGLONG second = 10000000;
    // The fastest interval here is 2 s, so this format cannot reach 1 Hz; it is left out of the
    // list.
    Format slowOnly = WithRates(fakecamera::Rgb24(640, 480), 2 * second, 4 * second, 2 * second);
    // The format has no interval of its own (0), and it is left out of the list.
    Format noInterval = WithRates(fakecamera::Rgb565(640, 480), 333333, second, 0);
    Format noFastest = WithRates(fakecamera::Rgb32(640, 480), 0, second, 333333);
    Format noSlowest = WithRates(fakecamera::Yuy2(640, 480), 333333, 0, 333333);
    Format info2 = fakecamera::Rgb24(320, 240);
    info2.videoInfo2 = true;
    // There are 13 formats. Only six reach SupportedFormat: UYVY, the VIDEOINFO2 one, the four
    // with bad rates and the 800 x 600 one are all dropped.
    camera->formats = {fakecamera::Mjpg(640, 480),   fakecamera::Uyvy(320, 240), info2,
                       slowOnly,                     noInterval,                 noFastest,
                       noSlowest,                    fakecamera::Yuy2(176, 144), fakecamera::Rgb565(320, 240),
                       fakecamera::Rgb24(352, 288),  fakecamera::Rgb32(320, 240), fakecamera::Rgb555(128, 96),
                       fakecamera::Rgb565(800, 600)};
    // Entry 12, counting from zero, is Rgb565(800, 600). Its caps query fails, so it is missing
    // from the list.
    camera->failingCaps = {12};
    make();

    const Property supported = task->peek("SupportedFormat");
    EXPECT_EQ(supported.type, 2u);
    // The names come back as an n x 1 column of strings.
    EXPECT_EQ(supported.cols, 1u);
    EXPECT_EQ(Texts(supported.strings.begin(), supported.strings.end()),
              (Texts{"640 x 480, 30 Hz, MJPEG", "176 x 144, 30 Hz, YUY2", "320 x 240, 30 Hz, RGB565",
                     "352 x 288, 30 Hz, RGB24", "320 x 240, 30 Hz, RGB32", "128 x 96, 30 Hz, RGB555"}));
    EXPECT_EQ(supported.rows, 6u);

    // SelectedFormat counts from 1. Entry 3 is the first 320-wide entry; the RGB32 one at entry 5
    // is also 320 wide but comes later.
    EXPECT_EQ(number("SelectedFormat"), 3);
    EXPECT_EQ(text("Format"), "RGB565");
    EXPECT_EQ(number("Width"), 320);
    EXPECT_EQ(number("Height"), 240);
    EXPECT_EQ(number("FrameRate"), 30);
    EXPECT_EQ(numbers("FrameRateRange"), (Numbers{1, 30, 1, 30, 2}));
    EXPECT_EQ(text("TriggerType"), "Immediate");
    EXPECT_EQ(number("VerticalFlip"), 0);
    EXPECT_EQ(task->nchan(), 1u);
    // The camera was given the selected format.
    const Format now = camera->currentFormat();
    EXPECT_TRUE(IsEqualGUID(now.subtype, MEDIASUBTYPE_RGB565));
    EXPECT_EQ(now.width, 320);
    // 333333 is the 30 Hz interval, matching FrameRate 30.
    EXPECT_EQ(now.avgTimePerFrame, 333333);

    // RGB24 and RGB32 are kept as RGB565.
    task->set("SelectedFormat", Property(4.0));
    EXPECT_EQ(text("Format"), "RGB565");
    EXPECT_EQ(number("Width"), 352);
    task->set("SelectedFormat", Property(1.0));
    EXPECT_EQ(text("Format"), "MJPEG");
}

TEST_F(WebcamTaskTest, WithoutA320WideFormatTheFirstIsSelected)
{
    make();
    EXPECT_EQ(number("SelectedFormat"), 1);
    EXPECT_EQ(text("Format"), "RGB565");
    EXPECT_EQ(number("Width"), 160);
}

TEST_F(WebcamTaskTest, ACameraWithNoFormatToKeepGivesNoTask)
{
    // UYVY is never kept, so this camera offers nothing the task can use.
    camera->formats = {fakecamera::Uyvy(320, 240)};
    registration = std::make_unique<fakecamera::Registration>(std::vector<std::shared_ptr<Camera>>{camera});
    ASSERT_TRUE(registration->ok());
    adaptor = std::make_unique<DaqWebcam>();
    try {
        adaptor->CreateAITask("0", 1);
        ADD_FAILURE() << "no error";
    } catch (const daq_error& e) {
        EXPECT_STREQ(e.what(), "WebcamTask, No supported format found");
    }
    // The failed create leaves no task behind to look up.
    EXPECT_THROW(adaptor->GetAITask("0", 1), daq_error);
}

TEST_F(WebcamTaskTest, FrameRateOutsideTheFormatsRangeLeavesTheFormatAlone)
{
    // Intervals from 333333 to 2000000 give 30 Hz down to 10^7 / 2000000 = 5 Hz.
    camera->formats = {WithRates(fakecamera::Rgb565(160, 120), 333333, 2000000, 333333)}; // 5 to 30 Hz
    make();
    // Counts the camera's set-format calls so the test can show that refused values never reach
    // the camera.
    const int calls = camera->setFormatCalls();
    struct Case
    {
        const char* what;
        Property value;
    };
    // Every refused value, text and empty included, gives the same range message.
    const Case refused[] = {
        {"above", Property(31.0)},       {"below", Property(4.0)},  {"NaN", Property(kNaN)},
        {"negative", Property(-10.0)},   {"huge", Property(1e300)}, {"infinite", Property(HUGE_VAL)},
        {"text", Property(CStringEx("30"))}, {"empty", Property()},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(setError("FrameRate", c.value), "FrameRate: Please choose between 5 and 30.");
        EXPECT_EQ(number("FrameRate"), 30);
    }
    EXPECT_EQ(camera->setFormatCalls(), calls);
    EXPECT_EQ(camera->currentFormat().avgTimePerFrame, 333333);

    // 12.9 is cut to 12, and the interval becomes 10^7 / 12 = 833333.
    task->set("FrameRate", Property(12.9));
    EXPECT_EQ(number("FrameRate"), 12);
    EXPECT_EQ(camera->currentFormat().avgTimePerFrame, 10000000 / 12);
    EXPECT_EQ(camera->setFormatCalls(), calls + 1);

    // When the camera refuses the format, the earlier rate of 12 stays.
    camera->failSetFormat = true;
    EXPECT_EQ(setError("FrameRate", Property(20.0)), "FrameRate: An error occurred while setting the video format.");
    EXPECT_EQ(number("FrameRate"), 12);
}

TEST_F(WebcamTaskTest, SelectedFormatKeepsAFrameRateItAllowsAndClampsOthers)
{
    // The three formats run 1 to 30 Hz, 1 to 10 Hz and 20 to 60 Hz.
    camera->formats = {WithRates(fakecamera::Rgb565(160, 120), 333333, 10000000, 333333),  // 1 to 30 Hz
                       WithRates(fakecamera::Yuy2(176, 144), 1000000, 10000000, 1000000),   // 1 to 10 Hz
                       WithRates(fakecamera::Mjpg(640, 480), 166666, 500000, 333333)};      // 20 to 60 Hz
    make();
    task->set("FrameRate", Property(8.0));
    // 8 Hz lies inside format 2's range of 1 to 10 Hz, so it is kept.
    task->set("SelectedFormat", Property(2.0));
    EXPECT_EQ(number("FrameRate"), 8);
    EXPECT_EQ(text("Format"), "YUY2");
    EXPECT_EQ(numbers("FrameRateRange"), (Numbers{1, 10, 1, 10, 2}));
    EXPECT_EQ(camera->currentFormat().avgTimePerFrame, 10000000 / 8);

    task->set("SelectedFormat", Property(3.0));
    EXPECT_EQ(number("FrameRate"), 20); // raised to the slowest rate of the format
    EXPECT_EQ(numbers("FrameRateRange"), (Numbers{20, 60, 1, 30, 2}));
    task->set("FrameRate", Property(60.0));
    // 60 Hz is above format 2's fastest rate, so it becomes 10 Hz, an interval of 10^7 / 10 =
    // 1000000.
    task->set("SelectedFormat", Property(2.0));
    EXPECT_EQ(number("FrameRate"), 10); // lowered to the fastest
    EXPECT_EQ(camera->currentFormat().avgTimePerFrame, 1000000);

    // Zero, 4 (past the last of the three formats), a negative value, NaN and 1e20 are all
    // refused, and format 2 stays selected.
    for (double bad : {0.0, 4.0, -1.0, kNaN, 1e20}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(setError("SelectedFormat", Property(bad)), "SelectedFormat: Please choose between 1 and 3.");
        EXPECT_EQ(number("SelectedFormat"), 2);
        EXPECT_EQ(text("Format"), "YUY2");
    }
}

// ---- the camera's controls -----------------------------------------------------

TEST_F(WebcamTaskTest, ControlsReportTheirRangesAndAreSetAndReadWhileRunning)
{
    fakecamera::Control brightness{0, 255, 1, 128, 3, 128, 2};
    // This control fails both set and get on the camera.
    fakecamera::Control stubborn = brightness;
    stubborn.failSet = true;
    stubborn.failGet = true;
    camera->procAmp = {{VideoProcAmp_Brightness, brightness}, {VideoProcAmp_WhiteBalance, stubborn}};
    // Zoom is a camera control and Brightness a proc-amp control; both kinds are read the same
    // way.
    camera->cameraControl = {{CameraControl_Zoom, {100, 400, 10, 100, 2, 100, 2}}};
    make();

    EXPECT_EQ(numbers("BrightnessRange"), (Numbers{0, 255, 1, 128, 3}));
    EXPECT_EQ(numbers("ZoomRange"), (Numbers{100, 400, 10, 100, 2}));
    // A control the camera does not provide reports an empty 0 x 0 range.
    const Property none = task->peek("ContrastRange");
    EXPECT_EQ(none.rows, 0u);
    EXPECT_EQ(none.cols, 0u);
    // The range property exists even for a control the camera does not provide.
    EXPECT_TRUE(task->exist("FocusRange"));

    task->start();
    // Controls can be changed while running, unlike FrameRate and TriggerType below.
    task->set("Brightness", Value({200, 2}));
    EXPECT_EQ(camera->controlValue(false, VideoProcAmp_Brightness), 200);
    EXPECT_EQ(numbers("Brightness"), (Numbers{200, 2}));
    // 250.7 reaches the camera cut to 250.
    task->set("Zoom", Value({250.7, 1}));
    EXPECT_EQ(camera->controlValue(true, CameraControl_Zoom), 250);
    task->set("VerticalFlip", Property(1.0));
    EXPECT_EQ(number("VerticalFlip"), 1);
    EXPECT_EQ(setError("FrameRate", Property(15.0)), "FrameRate: Property can not be set while Running is set to 'On'.");
    EXPECT_EQ(setError("TriggerType", Property(CStringEx("Manual"))),
              "TriggerType: Property can not be set while Running is set to 'On'.");
    task->stop();

    // The message text is compared exactly as the task produces it.
    EXPECT_EQ(setError("WhiteBalance", Value({1, 2})), "WebcamTask, Failed to adjust while balance");
    // A failed get leaves the value empty.
    EXPECT_EQ(task->peek("WhiteBalance").numbers, Numbers{}); // Get fails: empty
    EXPECT_EQ(setError("Contrast", Value({1, 2})), "WebcamTask, Failed to adjust contrast");
    // 300 is above Brightness's maximum of 255, so the camera refuses it.
    EXPECT_EQ(setError("Brightness", Value({300, 2})), "WebcamTask, Failed to adjust brightness");
    EXPECT_EQ(setError("Brightness", Value({kNaN, 2})), "WebcamTask, Failed to adjust brightness");
    // A one-number vector, or text, fails on the second element with the vector's subscript error.
    EXPECT_EQ(setError("Brightness", Value({5})), "invalid vector<T> subscript");
    EXPECT_EQ(setError("Brightness", Property(CStringEx("5 2"))), "invalid vector<T> subscript");
    // None of the refused sets changed the value of 200 set earlier.
    EXPECT_EQ(camera->controlValue(false, VideoProcAmp_Brightness), 200);
}

TEST_F(WebcamTaskTest, ACameraWithoutLensControlsHasNoneToSet)
{
    // With lens controls turned off, even the Focus entry listed below gives nothing.
    camera->hasCameraControl = false;
    camera->cameraControl = {{CameraControl_Focus, {}}};
    camera->procAmp = {{VideoProcAmp_Gain, {}}};
    make();
    // Proc-amp controls still give their five-number range.
    EXPECT_EQ(numbers("GainRange").size(), 5u);
    const char* lens[] = {"Pan", "Tilt", "Roll", "Zoom", "Exposure", "Iris", "Focus"};
    for (const char* name : lens) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(numbers((std::string(name) + "Range").c_str()).empty());
        EXPECT_TRUE(numbers(name).empty());
    }
    EXPECT_EQ(setError("Focus", Value({1, 2})), "WebcamTask, Failed to adjust focus");
    EXPECT_EQ(setError("Pan", Value({1, 2})), "WebcamTask, Failed to adjust pan");
}

// ---- capture -------------------------------------------------------------------

TEST_F(WebcamTaskTest, ImmediateKeepsEveryFrameAsTheCameraSentIt)
{
    // The frame sizes are odd and small, so any error in row order, flipping or padding shows in
    // the comparison.
    camera->formats = {fakecamera::Rgb24(7, 3), fakecamera::Rgb565(5, 4), fakecamera::Rgb32(3, 2)};
    make();
    struct Case
    {
        double format;
        bool flip;
    };
    for (Case c : {Case{1, false}, Case{1, true}, Case{2, false}, Case{2, true}, Case{3, true}}) {
        SCOPED_TRACE(testing::Message() << "format " << c.format << " flip " << c.flip);
        task->set("SelectedFormat", Property(c.format));
        task->set("VerticalFlip", Property(c.flip ? 1.0 : 0.0));
        // The camera's sent list grows across the cases, so only frames past this point belong to
        // this run.
        const size_t before = camera->sent().size();
        task->start();
        EXPECT_TRUE(task->running());
        EXPECT_TRUE(task->logging());
        ASSERT_TRUE(camera->deliver(3));
        task->stop();
        EXPECT_FALSE(task->running());
        const std::vector<SentFrame> all = camera->sent();
        const std::vector<SentFrame> sent(all.begin() + before, all.end());
        ASSERT_EQ(sent.size(), 3u);
        // samplesAcquired counts this run only: 3, not the total over all cases.
        EXPECT_EQ(task->samplesAcquired(), 3u);
        Read r = readPixels();
        ASSERT_EQ(r.frames.size(), 3u);
        for (size_t k = 0; k < 3; ++k) {
            EXPECT_DOUBLE_EQ(r.times[k], sent[k].time);
            // KeptPixels gives the bytes expected from each sent frame, flipped or not.
            EXPECT_EQ(r.frames[k], fakecamera::KeptPixels(sent[k], c.flip)) << k;
        }
        // The read has taken every kept frame.
        EXPECT_EQ(task->samplesAvailable(), 0u);
    }
}

TEST_F(WebcamTaskTest, ManualKeepsNothingUntilTheTriggerAndItsFirstStopOnlyEndsTheCapture)
{
    make();
    task->set("TriggerType", Property(CStringEx("Manual")));
    task->start();
    EXPECT_TRUE(task->running());
    EXPECT_FALSE(task->logging());
    // These two frames arrive before the trigger and are not kept.
    ASSERT_TRUE(camera->deliver(2)); // the graph runs
    EXPECT_EQ(task->samplesAcquired(), 0u);

    task->trigger(0);
    EXPECT_TRUE(task->logging());
    ASSERT_TRUE(camera->deliver(3));
    // In Manual mode the first stop only ends logging; the task keeps running.
    task->stop();
    EXPECT_TRUE(task->running());
    EXPECT_FALSE(task->logging());
    ASSERT_TRUE(camera->deliver(2)); // still running, no longer kept
    EXPECT_EQ(task->samplesAcquired(), 3u);
    const std::vector<SentFrame> sent = camera->sent();
    Read r = readPixels();
    ASSERT_EQ(r.times.size(), 3u);
    // The first kept frame is the third one sent, right after the two sent before the trigger.
    EXPECT_DOUBLE_EQ(r.times[0], sent[2].time);

    // The second stop ends the run.
    task->stop();
    EXPECT_FALSE(task->running());
    task->trigger(0); // not running: nothing
    EXPECT_FALSE(task->logging());
}

TEST_F(WebcamTaskTest, AFrameShorterThanItsRowsIsDropped)
{
    camera->formats = {fakecamera::Rgb24(5, 4)};
    // The two frames delivered while shortBy is 1 are dropped, so only the third counts.
    camera->shortBy = 1;
    make();
    task->start();
    ASSERT_TRUE(camera->deliver(2));
    camera->shortBy = 0;
    ASSERT_TRUE(camera->deliver(1));
    task->stop();
    EXPECT_EQ(task->samplesAcquired(), 1u);
}

TEST_F(WebcamTaskTest, FramesKeptBeforeAFormatChangeAreReadByTheirOwnSize)
{
    // 4 x 2 frames take 4 * 2 * 2 = 16 bytes; a 6 x 3 slot takes 36.
    camera->formats = {fakecamera::Rgb565(4, 2), fakecamera::Rgb565(6, 3), fakecamera::Mjpg(8, 8)};
    make();
    task->start();
    ASSERT_TRUE(camera->deliver(2));
    task->stop();
    const std::vector<SentFrame> sent = camera->sent();

    // Larger slots: each frame, then zeros.
    task->set("SelectedFormat", Property(2.0));
    // Changing the format does not discard the two frames already kept.
    ASSERT_EQ(task->peekdata(nullptr, 0, nullptr), 2u);
    Bytes out(2 * 36, 0xEE);
    double times[2];
    task->peekdata(reinterpret_cast<double*>(out.data()), 2, times);
    for (size_t k = 0; k < 2; ++k) {
        Bytes expected = fakecamera::KeptPixels(sent[k], false);
        // Each 16-byte frame fills the front of its 36-byte slot, and the other 20 bytes are zero.
        expected.resize(36, 0);
        EXPECT_EQ(Bytes(out.begin() + k * 36, out.begin() + (k + 1) * 36), expected) << k;
    }

    // The MJPEG layout: each frame to its own row, of its own size.
    task->set("SelectedFormat", Property(3.0));
    ASSERT_EQ(task->peekdata(nullptr, 0, nullptr), 2u);
    uint64_t slots[2] = {};
    // In the MJPEG layout, a first call fills each slot with its frame's byte size, 16.
    EXPECT_EQ(task->peekdata(reinterpret_cast<double*>(slots), 2, nullptr), 2u);
    EXPECT_EQ(slots[0], 16u);
    EXPECT_EQ(slots[1], 16u);
    Bytes row(17, 0xEE);
    // A second call takes destination addresses in the slots. The 17th byte of row must keep its
    // 0xEE fill, showing that no more than 16 bytes were written; the second slot holds zero.
    slots[0] = uint64_t(uintptr_t(row.data()));
    slots[1] = 0;
    task->peekdata(reinterpret_cast<double*>(slots), 2, times);
    Bytes expected = fakecamera::KeptPixels(sent[0], false);
    expected.push_back(0xEE);
    EXPECT_EQ(row, expected);
}

TEST_F(WebcamTaskTest, FramesReadWhileOthersArriveHoldTheirOwnBytes)
{
    // Frames arrive without pause while the script reads them: every
    // frame read is the one the camera sent at its time, none is lost, and
    // none is overwritten by a later frame kept in a buffer of one read.
    camera->formats = {fakecamera::Rgb24(64, 48)};
    make();
    task->start();
    // The camera now sends frames continuously while readPixels runs.
    camera->freeRun(true);
    std::vector<double> times;
    std::vector<Bytes> frames;
    while (frames.size() < 60) {
        Read r = readPixels();
        times.insert(times.end(), r.times.begin(), r.times.end());
        frames.insert(frames.end(), r.frames.begin(), r.frames.end());
    }
    camera->freeRun(false);
    task->stop();
    // Frames kept between the last read and stop are read here, so none is left out of the count.
    Read rest = readPixels();
    times.insert(times.end(), rest.times.begin(), rest.times.end());
    frames.insert(frames.end(), rest.frames.begin(), rest.frames.end());

    const std::vector<SentFrame> sent = camera->sent();
    // The reads together must equal everything the task kept.
    EXPECT_EQ(frames.size(), task->samplesAcquired());
    // In the order sent, none left out, from the first frame kept on.
    size_t first = 0;
    // Finds the first kept frame in the sent list by its time.
    while (first < sent.size() && sent[first].time != times[0])
        ++first;
    // Guards the indexing below: the kept frames must fit within what was sent.
    ASSERT_LE(first + frames.size(), sent.size());
    for (size_t k = 0; k < frames.size(); ++k) {
        ASSERT_DOUBLE_EQ(times[k], sent[first + k].time) << k;
        EXPECT_EQ(frames[k], fakecamera::KeptPixels(sent[first + k], false)) << k;
    }
}

// Stopping and deleting never wait for the graph while holding what the
// graph's thread waits for. Run in a child with a time limit.
class WebcamTaskLifetime : public WebcamTaskTest
{
protected:
    void SetUp() override
    {
        if (!childrun::in_child())
            GTEST_SKIP() << "runs in a child process of WebcamTaskLifetimeIsolated";
        WebcamTaskTest::SetUp();
        // No test here reads sent(), and keepSent is cleared for these rounds.
        camera->keepSent = false;
    }
};

TEST_F(WebcamTaskLifetime, StoppedOrDeletedWhileFramesArrive)
{
    make();
    // Even rounds delete a task that is still running; odd rounds stop it first.
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        // Task 2 is created on the same camera as task 1, which make() created.
        adaptor->CreateAITask("0", 2);
        AITask* running = adaptor->GetAITask("0", 2);
        running->start();
        camera->freeRun(true);
        ASSERT_TRUE(camera->deliver(3)); // frames are arriving
        if (round % 2)
            running->stop();
        adaptor->DeleteAITask("0", 2);
        camera->freeRun(false);
    }
}

TEST(WebcamTaskLifetimeIsolated, EachCaseFinishesInTime)
{
    // If any case hangs, the time limit fails it instead of blocking the whole test run.
    EXPECT_EQ(childrun::run_tests("WebcamTaskLifetime.*", 240000), 0);
}

} // namespace
