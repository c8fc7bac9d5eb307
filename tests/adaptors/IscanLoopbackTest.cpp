// An "iscan" task fed by a fake ISCAN tracker on loopback.
#include <algorithm>
#include <cmath>

#include "IscanFixture.h"
#include "Timer.h"

namespace {

using IscanLoopback = IscanFixture;

TEST_F(IscanLoopback, ChannelITakesValueIWhateverItsCode)
{
    uint16_t port = Attach(Source({{1, 0, 1}, {5, 100, 0.5}}));
    IscanSender sender(port);
    ASSERT_TRUE(Shows(sender, 1, {2000, 40, 7}, {50})) << "(200 - 100) x 0.5";
    EXPECT_TRUE(CountedAllSent(sender));
}

TEST_F(IscanLoopback, ChannelsAddedOneByOneTakeTheDatagramsValues)
{
    uint16_t port = Attach(Source({{1, 0, 1}})); // attached, no channel yet
    task->clearchannels();
    task->addchannel(5, 100, 0.5f);
    task->addchannel(6, 0, 2);
    IscanSender sender(port);
    ASSERT_TRUE(Shows(sender, 1, {2000, 40, 7}, {50, 8})) << "(200 - 100) x 0.5, 4 x 2";
}

TEST_F(IscanLoopback, AShortDatagramLeavesTheOtherChannelsAlone)
{
    uint16_t port = Attach(Source({{2, 0, 1}, {3, 0, 1}, {4, 0, 1}}));
    IscanSender sender(port);
    ASSERT_TRUE(Shows(sender, 1, {10, 20, 30}, {1, 2, 3}));
    ASSERT_TRUE(Shows(sender, 2, {-50, -60}, {-5, -6, 3}));
}

TEST_F(IscanLoopback, MalformedDatagramsChangeNeitherValuesNorChannels)
{
    uint16_t port = Attach(Source({{2, 0, 1}, {3, 0, 1}, {4, 0, 1}}));
    IscanSender sender(port);
    ASSERT_TRUE(Reached(sender, 10, 70));
    ASSERT_TRUE(CountedAllSent(sender));
    ASSERT_TRUE(Shows(sender, 11, {70, 80, 90}, {7, 8, 9}));

    std::vector<int32_t> big(12, 999999);
    auto oversize = IscanSender::Datagram(12, big);
    oversize.resize(60, 0x7F); // 4 bytes more than an ISCAN datagram holds
    auto huge = IscanSender::Datagram(12, big);
    huge.resize(1400, 0x7F);
    auto noSequence = std::vector<uint8_t>{0, 0, 0, 12, 1, 2, 3};
    auto claimsMore = IscanSender::Datagram(13, {111});
    claimsMore[3] = 255; // N says 255, one value follows
    auto cutValue = IscanSender::Datagram(14, {222, 333});
    cutValue.resize(cutValue.size() - 2); // the second value is cut

    sender.send(oversize);
    sender.send(huge);
    sender.send(noSequence);
    sender.send(claimsMore);
    sender.send(cutValue);
    ASSERT_TRUE(Reached(sender, 15, 440));

    // Too long: ignored and not counted. Short ones count and supply only
    // the whole values they hold.
    EXPECT_TRUE(CountedAllSent(sender, 2)) << "all but oversize and huge";
    EXPECT_EQ(task->nchan(), 3u);
    EXPECT_EQ(Latest(), (std::vector<double>{44, 8, 9}));
    sender.send(16, {});
    EXPECT_TRUE(Shows(sender, 17, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {0.1f, 0.2f, 0.3f}));
}

TEST_F(IscanLoopback, LateDatagramsAreDroppedAndARestartIsFollowed)
{
    uint16_t port = Attach(Source({{2, 0, 1}, {3, 0, 1}}));
    IscanSender sender(port);
    ASSERT_TRUE(Reached(sender, 100000, 10));
    sender.send(99990, {20, 1}); // late: dropped, but counted
    ASSERT_TRUE(Reached(sender, 100001, 30));
    EXPECT_EQ(Latest()[1], 0) << "the late datagram's second value was not taken";
    EXPECT_TRUE(CountedAllSent(sender)) << "the late one too";

    // The tracker restarts and counts from 0 again.
    ASSERT_TRUE(Reached(sender, 0, 40));
    ASSERT_TRUE(Reached(sender, 1, 50));
    sender.send(0xFFFFFFF0u, {60}); // 17 behind, across the wrap: late
    ASSERT_TRUE(Reached(sender, 2, 70));
    EXPECT_TRUE(CountedAllSent(sender));
}

TEST_F(IscanLoopback, OnlySourceAndPortTogetherReattach)
{
    uint16_t port = Attach(Source({{2, 0, 1}}));
    IscanSender sender(port);
    ASSERT_TRUE(Reached(sender, 1, 10));
    ASSERT_TRUE(Reached(sender, 2, 20));
    EXPECT_TRUE(CountedAllSent(sender));

    // Attaching cleared Port's mark, so a new rate does not reattach: the
    // count goes on.
    task->set("SampleRate", Property("SampleRate", 250.0));
    ASSERT_TRUE(Reached(sender, 3, 30));
    EXPECT_TRUE(CountedAllSent(sender));

    // A new Port meets the condition again: a new socket, a new count.
    uint16_t second = IscanSender::FreePort();
    task->set("Port", Property("Port", static_cast<double>(second)));
    EXPECT_TRUE(task->logging());
    EXPECT_EQ(PacketCount(), 0);
    IscanSender other(second);
    ASSERT_TRUE(Reached(other, 4, 40));
    EXPECT_TRUE(CountedAllSent(other));
}

// Samples of a running task at 500 Hz while the tracker streams its
// sequence number as channel 0 and a constant as channel 1.
TEST_F(IscanLoopback, SamplesFollowTheStreamAndTheElapsedTime)
{
    task->set("SampleRate", Property("SampleRate", 500.0));
    uint16_t port = Attach(Source({{2, 0, 1}, {3, 10, 2}}));
    IscanSender sender(port);
    sender.startStream([](uint32_t seq) { return std::vector<int32_t>{static_cast<int32_t>(seq) * 10, 560}; }, 1000, 1);
    ASSERT_TRUE(WaitFor([&] { return Latest().size() == 2 && Latest()[1] == 92; })) << "(56 - 10) x 2";

    Timer outer, inner;
    outer.start();
    task->start();
    inner.start();
    Sleep(1500);
    uint64_t innerMs = inner.elapsed64();
    uint32_t lastSent = sender.nextSequence();
    task->stop();
    uint64_t outerMs = outer.elapsed64();

    // One sample per 2 ms of the task's clock, which runs between the two
    // host measurements; the clock catches up whenever a tick is late.
    size_t acquired = task->samplesAcquired();
    EXPECT_GE(acquired, innerMs / 2 * 95 / 100);
    EXPECT_LE(acquired, outerMs / 2 * 105 / 100 + 2);
    EXPECT_EQ(task->samplesAvailable(), acquired);

    size_t values = task->getdata(nullptr, 0, acquired * 2, nullptr, nullptr);
    ASSERT_EQ(values, acquired * 2);
    std::vector<double> data(values);
    GetDataInfo info;
    ASSERT_EQ(task->getdata(data.data(), data.size(), values, &info, nullptr), values);
    EXPECT_EQ(info.rate, 500);
    EXPECT_EQ(info.trigger, UINT64_MAX) << "no trigger";
    ASSERT_EQ(info.ranges.size(), 1u);
    EXPECT_EQ(info.ranges[0].second - info.ranges[0].first, acquired);

    double previous = 1000;
    for (size_t s = 0; s < acquired; ++s) {
        double seq = data[2 * s];
        ASSERT_EQ(data[2 * s + 1], 92) << "sample " << s;
        ASSERT_EQ(seq, std::floor(seq)) << "sample " << s << " is not a sent value";
        ASSERT_GE(seq, previous) << "sample " << s << " went back";
        ASSERT_LE(seq, lastSent + 50.0);
        previous = seq;
    }
    EXPECT_GT(data[2 * (acquired - 1)], data[0]) << "the stream moved during the run";
    EXPECT_EQ(task->samplesAvailable(), 0u);

    // Stopped, the task still follows the tracker.
    double counted = PacketCount();
    EXPECT_TRUE(task->logging());
    EXPECT_TRUE(WaitFor([&] { return PacketCount() > counted + 10; }));
    EXPECT_TRUE(WaitFor([&] { return Latest()[0] > previous + 10; }));
    EXPECT_EQ(task->samplesAcquired(), acquired) << "no sampling while stopped";

    // Deleted while datagrams still arrive.
    adaptor.DeleteAITask("0", 1);
    task = nullptr;
    Sleep(50);
    ASSERT_TRUE(adaptor.CreateAITask("0", 2));
    task = adaptor.GetAITask("0", 2);
    task->set("Source", Source({{2, 0, 1}}));
    task->set("Port", Property("Port", static_cast<double>(port)));
    EXPECT_TRUE(WaitFor([&] { return PacketCount() > 5; })) << "the port is free again";
}

TEST_F(IscanLoopback, ASecondStartBeginsANewBufferAndAnAllUnusedSourceKeepsIt)
{
    uint16_t port = Attach(Source({{2, 0, 1}}));
    IscanSender sender(port);
    ASSERT_TRUE(Reached(sender, 1, 70));
    task->start();
    Sleep(100);
    Timer second;
    second.start();
    task->start(); // again, without a stop
    Sleep(30);
    task->stop();
    uint64_t secondMs = second.elapsed64();
    size_t acquired = task->samplesAcquired();
    EXPECT_GT(acquired, 0u);
    EXPECT_LE(acquired, secondMs + 2) << "the first run's samples were discarded";

    // Rows that are all unused leave no channel and keep the buffer...
    task->set("Source", Source({{1, 0, 1}}));
    EXPECT_EQ(task->nchan(), 0u);
    EXPECT_EQ(task->peekdata(nullptr, 0, nullptr), acquired);
    // ...a Source that adds a channel discards it.
    task->set("Source", Source({{2, 0, 1}, {3, 0, 1}}));
    EXPECT_EQ(task->getdata(nullptr, 0, 10, nullptr, nullptr), 0u);
    EXPECT_EQ(task->peekdata(nullptr, 0, nullptr), 0u);
}

TEST_F(IscanLoopback, FlushDataEmptiesTheBufferWhileRunning)
{
    task->set("SampleRate", Property("SampleRate", 1000.0));
    uint16_t port = Attach(Source({{2, 0, 1}}));
    IscanSender sender(port);
    ASSERT_TRUE(Reached(sender, 1, 70));
    task->start();
    Sleep(400);
    EXPECT_GE(task->samplesAvailable(), 400u);
    task->flushdata(static_cast<size_t>(-1));
    size_t after = task->samplesAvailable();
    EXPECT_LT(after, 150u);
    Sleep(100);
    EXPECT_GT(task->samplesAvailable(), after) << "sampling goes on after the flush";
    task->stop();
}

} // namespace
