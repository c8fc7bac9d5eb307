/*
 * Exercises the iscan AI task through the IscanFixture task and the fixture's helpers (ErrorOf,
 * PacketCount, Source, Latest), and the DaqISCAN adaptor on its own. The property tests pin the
 * rules: SampleRate must divide 1000 into a whole period, no set is allowed while running unless
 * the value is equal, and PacketCount is computed by get and never stored. The channel tests show
 * how Source rows and addchannel/clearchannels build the channel list and its latest values, and
 * what happens to a finished run's samples. The last tests pin the board, adaptor and AI info
 * tables and the error texts for lookups and unsupported subsystems.
 */
#include <cmath>
#include <limits>

#include "IscanFixture.h"

namespace {

// Compared verbatim against what() for every refused rate, so the task's wording and this text
// must match exactly.
const char* const RateError = "The sample rate of this device has to be a divisor of 1000.";

using IscanTask = IscanFixture;

// With no channels and no run, every count, marker and copy call answers 0. The null buffers and
// zero counts show that these calls return 0 without needing anywhere to write.
TEST_F(IscanTask, AFreshTaskHasTheDefaultRateAndNothingElse)
{
    EXPECT_EQ(task->peek("SampleRate").scalar(), 1000);
    EXPECT_EQ(task->nchan(), 0u);
    EXPECT_FALSE(task->logging());
    EXPECT_FALSE(task->running());
    double out[4];
    EXPECT_EQ(task->getsample(out, 4, nullptr), 0u);
    // Both a request for 10 samples and one for 0 give 0 when nothing is stored.
    EXPECT_EQ(task->getdata(nullptr, 0, 10, nullptr, nullptr), 0u);
    EXPECT_EQ(task->getdata(nullptr, 0, 0, nullptr, nullptr), 0u);
    EXPECT_EQ(task->peekdata(nullptr, 0, nullptr), 0u);
    EXPECT_EQ(task->samplesAcquired(), 0u);
    EXPECT_EQ(task->samplesAvailable(), 0u);
    EXPECT_EQ(task->flushmarker(), 0u);
    EXPECT_EQ(task->frontmarker(), 0u);
    EXPECT_EQ(task->backmarker(), 0u);
    EXPECT_EQ(task->peekfront(nullptr, 0, nullptr), 0u);
    EXPECT_EQ(task->getback(nullptr, 0, nullptr), 0u);
    EXPECT_EQ(PacketCount(), 0);
}

// Each case first resets the rate to 100. A refused value must leave that 100 in place, and an
// accepted one is read back exactly. For example, 300 fails because 1000/300 is not whole. 0.5 and
// 6.25 give whole quotients (2000 and 160) but are still refused, as are zero, negatives, tiny
// values, both infinities and NaN.
TEST_F(IscanTask, SampleRateMustBeAWholeDivisorOf1000)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        double rate;
        bool ok;
    };
    const Case cases[] = {
        {500, true}, {1, true}, {8, true}, {40, true}, {1000, true}, {250, true},
        {300, false}, {3, false}, {2000, false}, {1001, false},
        // 1000 / rate is whole for these too, but they give no usable period.
        {0, false}, {-1, false}, {-1000, false}, {0.5, false}, {6.25, false}, {1e-300, false},
        {inf, false}, {-inf, false}, {std::nan(""), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        // Resetting before every case gives a known earlier value for the unchanged-table check.
        task->set("SampleRate", Property("SampleRate", 100.0));
        std::string error = ErrorOf([&] { task->set("SampleRate", Property("SampleRate", c.rate)); });
        if (c.ok) {
            EXPECT_EQ(error, "");
            EXPECT_EQ(task->peek("SampleRate").scalar(), c.rate);
        } else {
            EXPECT_EQ(error, RateError);
            EXPECT_EQ(task->peek("SampleRate").scalar(), 100.0) << "the table is unchanged";
        }
    }
    // A value without a number is NaN, and refused the same way.
    EXPECT_EQ(ErrorOf([&] { task->set("SampleRate", Property("SampleRate", "500")); }), RateError);
}

// While running, a set of Port or of a different SampleRate is refused with the property's name
// leading the message. Only a value equal to the stored one passes. After stop, the same Port set
// succeeds.
TEST_F(IscanTask, NothingButAnEqualValueIsSetWhileRunning)
{
    task->set("SampleRate", Property("SampleRate", 500.0));
    task->start();
    EXPECT_TRUE(task->running());
    EXPECT_EQ(ErrorOf([&] { task->set("Port", Property("Port", 5000.0)); }),
              "Port: Property can not be set while Running is set to 'On'.");
    EXPECT_EQ(ErrorOf([&] { task->set("SampleRate", Property("SampleRate", 300.0)); }),
              "SampleRate: Property can not be set while Running is set to 'On'.");
    // An equal value returns before any check.
    EXPECT_EQ(ErrorOf([&] { task->set("SampleRate", Property("SampleRate", 500.0)); }), "");
    // The refused Port left no entry behind in the property table.
    EXPECT_FALSE(task->exist("Port"));
    task->stop();
    EXPECT_FALSE(task->running());
    EXPECT_EQ(ErrorOf([&] { task->set("Port", Property("Port", 5000.0)); }), "");
}

// PacketCount comes back from get as a 1x1 numeric value (type 0), starting at 0. No table entry
// is created for it when it is read, peeked, or refused on set.
TEST_F(IscanTask, PacketCountIsAnsweredByGetAndNeverStored)
{
    Property count = task->get("PacketCount", true);
    EXPECT_EQ(count.type, 0u);
    EXPECT_EQ(count.rows, 1u);
    EXPECT_EQ(count.cols, 1u);
    EXPECT_EQ(count.scalar(), 0);
    EXPECT_EQ(task->peek("PacketCount").scalar(), 0) << "peek goes through get";
    EXPECT_FALSE(task->exist("PacketCount"));
    // Read only: a set is refused and stores nothing.
    EXPECT_EQ(ErrorOf([&] { task->set("PacketCount", Property("PacketCount", 5.0)); }),
              "PacketCount: Property is read-only.");
    EXPECT_FALSE(task->exist("PacketCount"));
    // A get with false as its second argument still answers 0, without creating an entry.
    EXPECT_EQ(task->get("PacketCount", false).scalar(), 0);
    // Names are case-sensitive: this one is an ordinary, absent property.
    EXPECT_TRUE(task->get("packetcount", false).numbers.empty());
}

// Source is read as rows of three numbers. A row whose first number is 1 makes no channel. Of
// these four rows, only the 5 and -2 rows become channels, and each channel's first sample is 0.
TEST_F(IscanTask, SourceRowsMakeChannelsAndCodeOneRowsAreSkipped)
{
    task->set("Source", Source({{1, 0, 1}, {5, 100, 0.5}, {-2, 1, 2}, {1, 9, 9}}));
    EXPECT_EQ(task->nchan(), 2u);
    double out[4] = {9, 9, 9, 9};
    ASSERT_EQ(task->getsample(out, 4, nullptr), 2u);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(task->getsample(out, 1, nullptr), 1u) << "min(n, channels)";

    task->set("Source", Source({{1, 0, 1}}));
    EXPECT_EQ(task->nchan(), 0u);
    // Too few numbers for one row: no channel, nothing read past the values.
    task->set("Source", Property(std::vector<double>{3, 4}));
    EXPECT_EQ(task->nchan(), 0u);
    // NaN and 1e300 among the numbers still make channels: these six numbers give two rows and so
    // two channels.
    task->set("Source", Property(std::vector<double>{std::nan(""), 1e300, 0, 0, 1, 1}, 2, 3));
    EXPECT_EQ(task->nchan(), 2u);
}

// The gateway's channel call (index 22 sub-code 6) clears the channels and
// adds them one by one: the latest values follow, and a run stores samples.
TEST_F(IscanTask, ChannelsAddedOneByOneAreSampled)
{
    // Clearing first means the three addchannel calls give exactly three channels, each with a
    // latest value of 0.
    task->clearchannels();
    for (int id : {2, 3, 4})
        task->addchannel(id, 0, 1);
    EXPECT_EQ(task->nchan(), 3u);
    EXPECT_EQ(Latest(), (std::vector<double>{0, 0, 0}));
    task->start();
    // At the default rate of 1000 per second, 20 ms is enough for the run to store some samples.
    Sleep(20);
    // Stopped before counting: a running task grabs again at each query.
    task->stop();
    const uint64_t acquired = task->samplesAcquired();
    EXPECT_GT(acquired, 0u) << "a 3-channel task stored nothing";
    // With a null buffer, peekdata returns the number of stored values: samples times the three
    // channels, so 20 samples would give 60.
    std::vector<double> data(task->peekdata(nullptr, 0, nullptr));
    EXPECT_EQ(data.size(), acquired * 3);
    // With 16 asked for and three channels, getsample answers 3, even with a null buffer.
    EXPECT_EQ(task->getsample(nullptr, 16, nullptr), 3u);

    // Adding a channel to a stopped task discards the last run, whose
    // samples have the old width; clearing alone keeps it, as a Source of
    // unused rows does.
    task->clearchannels();
    EXPECT_EQ(task->nchan(), 0u);
    EXPECT_TRUE(Latest().empty());
    // clearchannels alone keeps the previous run's stored values.
    EXPECT_EQ(task->peekdata(nullptr, 0, nullptr), data.size());
    task->addchannel(7, 0, 1);
    EXPECT_EQ(Latest(), std::vector<double>{0});
    // Adding a channel empties the store, because the old samples are three values wide and the
    // new task is one.
    EXPECT_EQ(task->peekdata(nullptr, 0, nullptr), 0u);
}

// While running, addchannel and clearchannels both throw with a TrackerTask:: prefix and leave the
// channels and their latest values untouched. Once stopped, clearing works.
TEST_F(IscanTask, ChannelsAreNotChangedWhileRunning)
{
    task->set("Source", Source({{2, 0, 1}, {3, 0, 1}}));
    task->start();
    EXPECT_EQ(ErrorOf([&] { task->addchannel(4, 0, 1); }),
              "TrackerTask::addchannel: Channels can not be changed while Running is set to 'On'.");
    EXPECT_EQ(ErrorOf([&] { task->clearchannels(); }),
              "TrackerTask::clearchannels: Channels can not be changed while Running is set to 'On'.");
    EXPECT_EQ(task->nchan(), 2u);
    EXPECT_EQ(Latest().size(), 2u);
    task->stop();
    EXPECT_EQ(ErrorOf([&] { task->clearchannels(); }), "");
    EXPECT_EQ(task->nchan(), 0u);
}

// logging turns true only once a Port and then a Source with a channel row are both set. Port 0
// alone leaves it false.
TEST_F(IscanTask, TheConnectionNeedsSourceAndPort)
{
    task->set("Port", Property("Port", 0.0));
    EXPECT_FALSE(task->logging()) << "Port alone";
    task->set("Source", Source({{5, 0, 1}}));
    EXPECT_TRUE(task->logging()) << "Source after Port";
}

// Name and expected text of one info entry, checked by position against the adaptor's tables.
struct AdaptorCase
{
    const char* name;
    const char* text;
};

// GetBoardInfo fills four board entries and five adaptor entries in a fixed order.
// ObjectConstructorName is a 1x3 string row in which only the first string is filled. GetAIInfo
// gives device 0 nine entries, with rates from 1 to 1000.
TEST(DaqISCAN, ListsItsBoardAndItself)
{
    DaqISCAN adaptor;
    ASSERT_TRUE(adaptor.active());
    EXPECT_TRUE(adaptor.virtualdevice());
    EXPECT_EQ(adaptor.GetAdaptorName(), "iscan");

    std::vector<Property> boards, info;
    adaptor.GetBoardInfo(boards, info);
    ASSERT_EQ(boards.size(), 4u);
    EXPECT_EQ(boards[0].name, "AdaptorName");
    EXPECT_EQ(boards[0].text(), "iscan");
    EXPECT_EQ(boards[1].name, "BoardNames");
    EXPECT_EQ(boards[1].type, 2u);
    EXPECT_EQ(boards[1].rows, 1u);
    EXPECT_EQ(boards[1].cols, 1u);
    EXPECT_EQ(boards[1].text(), "iscan");
    EXPECT_EQ(boards[2].name, "InstalledBoardIds");
    EXPECT_EQ(boards[2].text(), "0");
    EXPECT_EQ(boards[3].name, "ObjectConstructorName");
    EXPECT_EQ(boards[3].rows, 1u);
    EXPECT_EQ(boards[3].cols, 3u);
    ASSERT_EQ(boards[3].strings.size(), 3u);
    EXPECT_EQ(boards[3].strings[0], "eyetracker('iscan','0')");
    EXPECT_EQ(boards[3].strings[1], "");
    EXPECT_EQ(boards[3].strings[2], "");

    const AdaptorCase adaptorList[] = {
        {"ID", "ISCAN EyeTracker"}, {"FullName", "ISCAN Inc."}, {"AdaptorVersion", "1.0"}, {"DriverVersion", "1.21E"}};
    ASSERT_EQ(info.size(), 5u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(info[i].name, adaptorList[i].name);
        EXPECT_EQ(info[i].text(), adaptorList[i].text);
    }
    EXPECT_EQ(info[4].name, "IsOperational");
    EXPECT_EQ(info[4].scalar(), 1);

    // The stale entry shows that GetAIInfo replaces the vector's contents rather than appending:
    // nine entries come back, not ten.
    std::vector<Property> ai = {Property("stale", 1.0)};
    adaptor.GetAIInfo("0", 77, ai);
    const AdaptorCase aiTexts[] = {{"AdaptorName", "iscan"}, {"DeviceName", "iscan"}, {"ID", "0"}};
    ASSERT_EQ(ai.size(), 9u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(ai[i].name, aiTexts[i].name);
        EXPECT_EQ(ai[i].text(), aiTexts[i].text);
    }
    EXPECT_EQ(ai[3].name, "MaxSampleRate");
    EXPECT_EQ(ai[3].scalar(), 1000);
    EXPECT_EQ(ai[4].name, "MinSampleRate");
    EXPECT_EQ(ai[4].scalar(), 1);
    const AdaptorCase aiMore[] = {{"NativeDataType", "float"},
                                  {"SubsystemType", "Software"},
                                  {"VendorDriverDiscription", "Data acQuisition and control softWare"},
                                  {"VendorDriverVersion", "1.21E"}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(ai[5 + i].name, aiMore[i].name);
        EXPECT_EQ(ai[5 + i].text(), aiMore[i].text);
    }
}

// CreateAITask on an existing number returns true and keeps the same task pointer. Deleting an
// unknown number is silent. Lookups of unknown numbers or devices, and use of unsupported
// subsystems, throw fixed texts.
TEST(DaqISCAN, KeepsTasksByNumberAndRefusesWhatItDoesNotHave)
{
    DaqISCAN adaptor;
    ASSERT_TRUE(adaptor.CreateAITask("0", 1));
    AITask* first = adaptor.GetAITask("0", 1);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(adaptor.CreateAITask("0", 1)) << "an existing number keeps its task";
    EXPECT_EQ(adaptor.GetAITask("0", 1), first);
    EXPECT_NO_THROW(adaptor.DeleteAITask("0", 42));

    // Returns what() of any std::exception the action throws, or an empty string if it returns
    // normally.
    auto errorOf = [](const std::function<void()>& action) {
        try {
            action();
        } catch (const std::exception& e) {
            return std::string(e.what());
        }
        return std::string();
    };
    std::vector<Property> info;
    const AdaptorCase cases[] = {
        {"GetAITask unknown number", "Failure to find the requested AI task: 0 Task7"},
        {"GetAITask unknown device", "Failure to find the requested data acquisition device: 1"},
        {"CreateAITask unknown device", "Failure to find the requested data acquisition device: 1"},
        {"GetAIInfo unknown device", "Failure to find the requested data acquisition device: x"},
        {"GetAOInfo", "There is no information provided for this subsystem."},
        {"CreateDIOTask", "The Specified device ID does not support this subsystem."},
    };
    // actions[i] belongs to cases[i], so both arrays must keep the same order and length.
    const std::function<void()> actions[] = {
        [&] { adaptor.GetAITask("0", 7); },
        [&] { adaptor.GetAITask("1", 1); },
        [&] { adaptor.CreateAITask("1", 1); },
        [&] { adaptor.GetAIInfo("x", 1, info); },
        [&] { adaptor.GetAOInfo("0", 1, info); },
        [&] { adaptor.CreateDIOTask("0", 1); },
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(errorOf(actions[i]), cases[i].text) << cases[i].name;

    adaptor.DeleteAITask("0", 1);
    // After deletion, number 1 is unknown, and the message names device 0 and Task1.
    EXPECT_EQ(errorOf([&] { adaptor.GetAITask("0", 1); }), "Failure to find the requested AI task: 0 Task1");
}

} // namespace
