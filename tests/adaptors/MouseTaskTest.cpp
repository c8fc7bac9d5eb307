/*
 * Tests the mouse and touchscreen adaptor DaqMouse and its AI tasks. It covers device listing and
 * info, task bookkeeping, and the rules for SampleRate, NumInput and KeyCode, then checks what the
 * sampled words hold. Bits and FromBits move doubles to and from 64-bit words by byte copy, so
 * checks compare exact patterns, NaNs included, and HeldWords reads every held value through
 * peekdata. A mouse sample is two words: cursor x and y in the low and high halves of the first,
 * and a button and key mask with a time in the low and high halves of the second. A touch sample
 * is one word per lent slot, copied unchanged.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "DaqMouse.h"
#include "MouseTask.h"
#include "PointingTask.h"
#include "Eventually.h"

namespace {

// Copies the bytes rather than converting the value, so NaN payloads, signs and denormals come
// through exactly.
uint64_t Bits(double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The inverse of Bits, used to plant chosen words in slot buffers handed to a task.
double FromBits(uint64_t bits)
{
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Every value the task holds, as raw words.
std::vector<uint64_t> HeldWords(AITask& task)
{
    // A null buffer with size 0 is used here to learn how many values are held; the second call
    // then copies that many.
    std::vector<double> values(task.peekdata(nullptr, 0, nullptr));
    task.peekdata(values.data(), values.size(), nullptr);
    std::vector<uint64_t> words;
    for (double v : values)
        words.push_back(Bits(v));
    return words;
}

class MouseFixture : public ::testing::Test
{
protected:
    // Creating an existing number keeps the task already there, so calling this twice with the
    // same number yields the same object.
    AITask& Task(const char* device, uint64_t number = 1)
    {
        mouse.CreateAITask(device, number);
        return *mouse.GetAITask(device, number);
    }

    // gtest builds a fixture per test, so each test starts with a fresh adaptor and no tasks.
    DaqMouse mouse;
};

using MouseAdaptor = MouseFixture;
using MouseTaskTest = MouseFixture;

// Info entries are checked by index, so their order matters: 5 is NativeDataType, 7 Buttons and 8
// the driver description. Device "0" is the mouse and "1" the touchscreen, and device "2" is
// refused.
TEST_F(MouseAdaptor, ListsItsTwoDevicesAndTheirInformation)
{
    EXPECT_TRUE(mouse.active());
    std::vector<Property> boards, adaptor;
    mouse.GetBoardInfo(boards, adaptor);
    ASSERT_EQ(boards.size(), 4u);
    EXPECT_EQ(boards[0].text(), "mouse");
    EXPECT_EQ(boards[1].strings, (std::vector<CStringEx>{"mouse", "touchscreen"}));
    EXPECT_EQ(boards[3].strings[0], "pointingdevice('mouse','0')");
    EXPECT_EQ(boards[3].strings[1], "pointingdevice('mouse','1')");
    EXPECT_EQ(adaptor[0].text(), "mouse / touchscreen");
    EXPECT_EQ(adaptor[1].text(), "Windows");

    std::vector<Property> info;
    mouse.GetAIInfo("0", 99, info);
    std::vector<std::string> names;
    for (const Property& p : info)
        names.push_back(p.name.c_str());
    EXPECT_EQ(names, (std::vector<std::string>{"AdaptorName", "DeviceName", "ID", "MaxSampleRate", "MinSampleRate",
                                               "NativeDataType", "SubsystemType", "Buttons",
                                               "VendorDriverDiscription", "VendorDriverVersion"}));
    EXPECT_EQ(info[5].text(), "uint32");
    EXPECT_EQ(info[7].scalar(), 2);
    EXPECT_EQ(info[8].text(), "Mice and other pointing devices");
    // The same vector is passed again and is expected to hold the touchscreen's entries, with 0
    // buttons.
    mouse.GetAIInfo("1", 0, info);
    EXPECT_EQ(info[1].text(), "touchscreen");
    EXPECT_EQ(info[7].scalar(), 0);
    EXPECT_EQ(ErrorOf([&] { mouse.GetAIInfo("2", 0, info); }),
              "Failure to find the requested data acquisition device: 2");
}

// Creating number 3 twice reports success and keeps the first object. Deleting the unknown number
// 4 does nothing, but fetching it throws with a message naming Task4.
TEST_F(MouseAdaptor, TaskNumbersAreKeptOnceAndUnknownOnesAreIgnoredOrRefused)
{
    AITask& first = Task("0", 3);
    EXPECT_TRUE(mouse.CreateAITask("0", 3));
    EXPECT_EQ(mouse.GetAITask("0", 3), &first) << "the task already there stays";
    mouse.DeleteAITask("0", 4);
    EXPECT_EQ(ErrorOf([&] { mouse.GetAITask("0", 4); }), "Failure to find the requested AI task: 0 Task4");
    mouse.DeleteAITask("0", 3);
    EXPECT_EQ(ErrorOf([&] { mouse.GetAITask("0", 3); }), "Failure to find the requested AI task: 0 Task3");
}

TEST_F(MouseTaskTest, PropertiesFollowTheirRules)
{
    AITask& task = Task("0");
    // Defaults for a mouse with no key codes: 1000 Hz and two inputs.
    EXPECT_EQ(task.peek("SampleRate").scalar(), 1000);
    EXPECT_EQ(task.peek("NumInput").scalar(), 2);
    EXPECT_EQ(task.nchan(), 2u);

    std::vector<double> codes;
    for (int i = 0; i < 40; ++i)
        codes.push_back(0x41 + i);
    // Forty codes are passed as 1 row by 40 columns. NumInput becomes 2 + min(40, 30) = 32.
    task.set("KeyCode", Property("KeyCode", codes, 1, codes.size()));
    EXPECT_EQ(task.peek("NumInput").scalar(), 32) << "only the first 30 key codes count";
    // NaN, -1e300 and 65 all count, since entries are not checked when counted: 2 + 3 = 5.
    task.set("KeyCode", Property("KeyCode", std::vector<double>{std::nan(""), -1e300, 65}, 1, 3));
    EXPECT_EQ(task.peek("NumInput").scalar(), 5);
    EXPECT_EQ(task.nchan(), 2u) << "a sample stays two words whatever the key count";

    const double inf = std::numeric_limits<double>::infinity();
    // Zero, negatives, fractions, non-divisors such as 300, rates above 1000, infinity and NaN are
    // each refused and leave 1000 in place.
    for (double bad : {0.0, -1.0, 0.5, 300.0, 2000.0, inf, std::nan("")}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(ErrorOf([&] { task.set("SampleRate", Property("SampleRate", bad)); }),
                  "The sample rate of this device has to be a divisor of 1000.");
        EXPECT_EQ(task.peek("SampleRate").scalar(), 1000);
    }
    // 250 divides 1000, giving a 4 ms sample period for the rest of the test.
    task.set("SampleRate", Property("SampleRate", 250.0));

    // The channel list is fixed: adding and clearing both raise errors, and nchan stays 2.
    EXPECT_NE(ErrorOf([&] { task.addchannel(2, 0, 0); }), "");
    EXPECT_NE(ErrorOf([&] { task.clearchannels(); }), "");
    EXPECT_EQ(task.nchan(), 2u);

    task.start();
    EXPECT_EQ(ErrorOf([&] { task.set("SampleRate", Property("SampleRate", 500.0)); }),
              "SampleRate: Property can not be set while Running is set to 'On'.");
    EXPECT_EQ(ErrorOf([&] { task.set("SampleRate", Property("SampleRate", 250.0)); }), "")
        << "the value already stored is accepted while running";
    // Stopping clears both running and logging.
    task.stop();
    EXPECT_FALSE(task.running());
    EXPECT_FALSE(task.logging());
}

// On the touchscreen, nchan is NumInput clamped to between 1 and the number of lent slots; with no
// slots lent, every request gives 1.
TEST_F(MouseTaskTest, TouchNumInputIsClampedToTheLentSlots)
{
    AITask& task = Task("1");
    EXPECT_EQ(task.nchan(), 1u);
    task.set("NumInput", Property("NumInput", 5.0));
    EXPECT_EQ(task.nchan(), 1u) << "no slots lent yet";
    EXPECT_EQ(task.peek("NumInput").scalar(), 1);

    // Slots start as FreeSlot words so that positions not written read as free.
    std::vector<double> slots(10, FromBits(PointingTask::FreeSlot));
    task.set_extbuf(slots.data(), slots.size());
    struct Case
    {
        double asked;
        size_t got;
    };
    // With ten slots: 20 and 1e300 clamp to 10, 0, -3 and NaN give 1, and 2.9 truncates to 2.
    const Case cases[] = {{5, 5}, {20, 10}, {0, 1}, {-3, 1}, {2.9, 2}, {std::nan(""), 1}, {1e300, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        task.set("NumInput", Property("NumInput", c.asked));
        EXPECT_EQ(task.nchan(), c.got);
        EXPECT_EQ(task.peek("NumInput").scalar(), static_cast<double>(c.got));
    }
    // On the touch device, KeyCode is stored but the channel count stays at the ten set last.
    task.set("KeyCode", Property("KeyCode", 65.0));
    EXPECT_EQ(task.peek("KeyCode").scalar(), 65) << "stored only";
    EXPECT_EQ(task.nchan(), 10u);
}

// Each grab stores the samples due since the last one with one reading, so
// sample k (on millisecond k x period) carries the time of a reading made
// after that millisecond and no later than the next sample's.
void ExpectSamplesOnTheGrid(const std::vector<uint64_t>& words, uint64_t period)
{
    // Samples are two words each, so an odd count means a split sample.
    ASSERT_EQ(words.size() % 2, 0u);
    const size_t n = words.size() / 2;
    ASSERT_GT(n, 1u);
    for (size_t k = 0; k < n; ++k) {
        // The time sits in the high half of each sample's second word, counted in milliseconds.
        const uint64_t time = words[2 * k + 1] >> 32;
        SCOPED_TRACE(k);
        EXPECT_GT(time, k * period) << "a sample stored before it was due";
        // Only the last sample of a grab must meet the upper bound. For example, with period 4 and
        // k = 2 the time must exceed 8 ms, and if it is the last of its grab it must not exceed 12
        // ms.
        const bool lastOfItsGrab = k + 1 == n || (words[2 * k + 3] >> 32) != time;
        if (lastOfItsGrab) {
            EXPECT_LE(time, (k + 1) * period) << "a due sample was not stored";
        }
    }
}

TEST_F(MouseTaskTest, CountsFollowTheClockAtEveryRate)
{
    for (double rate : {1000.0, 250.0}) {
        SCOPED_TRACE(rate);
        // The task number is the rate, so the 1000 Hz and 250 Hz tasks get distinct numbers in one
        // adaptor.
        AITask& task = Task("0", static_cast<uint64_t>(rate));
        task.set("SampleRate", Property("SampleRate", rate));
        task.start();
        Sleep(300);
        task.stop();
        const std::vector<uint64_t> words = HeldWords(task);
        EXPECT_EQ(task.samplesAcquired() * 2, words.size());
        // The period in milliseconds is 1000 / rate: 1 for 1000 Hz and 4 for 250 Hz.
        ExpectSamplesOnTheGrid(words, static_cast<uint64_t>(1000 / rate));
    }
}

// getsample reads the live cursor outside the clock. The mouse writes a whole sample or nothing,
// and its time half stays zero.
TEST_F(MouseTaskTest, GetsampleReadsTheCursorWithoutATime)
{
    AITask& task = Task("0");
    double out[3] = {};
    EXPECT_EQ(task.getsample(out, 1, nullptr), 0u) << "half a sample is never written";
    ASSERT_EQ(task.getsample(out, 3, nullptr), 2u);
    POINT cursor;
    ASSERT_TRUE(GetCursorPos(&cursor));
    // Casting the low half to int32_t reads it as a signed coordinate, as POINT holds them.
    EXPECT_EQ(static_cast<int32_t>(Bits(out[0])), cursor.x);
    EXPECT_EQ(static_cast<int32_t>(Bits(out[0]) >> 32), cursor.y);
    EXPECT_EQ(Bits(out[1]) >> 32, 0u);
}

TEST_F(MouseTaskTest, TouchSamplesAreTheSlotsBitForBit)
{
    AITask& task = Task("1");
    double out[4];
    // With no slots lent, nothing can be read directly, though started samples are still stored.
    EXPECT_EQ(task.getsample(out, 4, nullptr), 0u) << "no slots lent";

    // Without slots the samples still count, and hold no touch.
    task.start();
    Sleep(20);
    task.stop();
    std::vector<uint64_t> words = HeldWords(task);
    ASSERT_FALSE(words.empty());
    for (uint64_t w : words)
        EXPECT_EQ(w, PointingTask::FreeSlot);

    // Slot words that are NaNs and denormals as doubles survive untouched.
    const std::vector<uint64_t> patterns = {0x0000000100000002ull, PointingTask::FreeSlot, 0xFFFFFFF6000003E8ull,
                                            0x7FF8000000000001ull};
    std::vector<double> slots(10, FromBits(PointingTask::FreeSlot));
    for (size_t i = 0; i < patterns.size(); ++i)
        slots[i] = FromBits(patterns[i]);
    task.set_extbuf(slots.data(), slots.size());
    // Four inputs make each sample four words, so the held words repeat the patterns with period
    // 4.
    task.set("NumInput", Property("NumInput", 4.0));
    task.start();
    Sleep(20);
    task.stop();
    words = HeldWords(task);
    ASSERT_GE(words.size(), 4u);
    ASSERT_EQ(words.size() % 4, 0u);
    for (size_t i = 0; i < words.size(); ++i)
        ASSERT_EQ(words[i], patterns[i % 4]) << i;
    // Unlike the mouse, a touch read fills what room it has: three of the four words.
    ASSERT_EQ(task.getsample(out, 3, nullptr), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(Bits(out[i]), patterns[i]);
}

// The window procedure stores slots while the clock reads them: a sample
// holds one position per slot, never the x of one and the y of another. A
// plain 8-byte copy on 32-bit Windows is two loads and fails this.
TEST_F(MouseTaskTest, ATouchSampleNeverPairsANewXWithAnOldY)
{
    AITask& task = Task("1");
    // Aligning to 8 keeps each slot a single 8-byte word that the writer thread can store
    // atomically.
    alignas(8) double slots[10];
    for (double& slot : slots)
        slot = FromBits(PointingTask::FreeSlot);
    task.set_extbuf(slots, 10);
    task.set("NumInput", Property("NumInput", 10.0));

    std::atomic<bool> done{false};
    std::thread window([&] {
        // i runs from 1 to 0x7FFFFFFF and wraps back to 1, skipping 0.
        for (uint32_t i = 1; !done.load(); i = i % 0x7FFFFFFF + 1) {
            // The high half is the two's complement negation of the low half, so mixing halves
            // from two different writes breaks the pairing.
            const uint64_t position = i | static_cast<uint64_t>(0u - i) << 32;  // (i, -i)
            // A GCC/Clang builtin that writes all eight bytes at once with release ordering.
            __atomic_store_n(reinterpret_cast<uint64_t*>(&slots[i % 10]), position, __ATOMIC_RELEASE);
        }
    });
    long torn = 0, read = 0;
    double out[10];
    for (int n = 0; n < 100000; ++n) {
        // A short read is skipped here but still leaves read below 100000, which fails the check
        // further down.
        if (task.getsample(out, 10, nullptr) != 10)
            continue;
        ++read;
        for (double value : out) {
            const uint64_t w = Bits(value);
            // A word other than FreeSlot passes only if its high half equals minus its low half,
            // modulo 2^32.
            if (w != PointingTask::FreeSlot && static_cast<uint32_t>(w >> 32) != 0u - static_cast<uint32_t>(w))
                ++torn;
        }
    }
    done = true;
    window.join();
    EXPECT_EQ(read, 100000);
    EXPECT_EQ(torn, 0);
}

// Moves the shared cursor and presses a button and a key: runs under the
// input lock.
TEST_F(MouseTaskTest, InputMovesClicksAndKeysReachTheWords)
{
    AITask& task = Task("0");
    // With two mouse buttons in bits 0 and 1, the two key codes take bits 2 and 3. Left button
    // plus F9 therefore gives 1 | 8.
    task.set("KeyCode", Property("KeyCode", std::vector<double>{VK_F8, VK_F9}, 1, 2));
    auto send = [](std::vector<INPUT> inputs) {
        // A failed ASSERT here ends only the lambda, not the test.
        ASSERT_EQ(SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)), inputs.size());
    };
    auto key = [](WORD vk, bool up) {
        INPUT in = {};
        in.type = INPUT_KEYBOARD;
        in.ki.wVk = vk;
        in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
        return in;
    };
    auto button = [](DWORD flags) {
        INPUT in = {};
        in.type = INPUT_MOUSE;
        in.mi.dwFlags = flags;
        return in;
    };
    // Parking the cursor at the origin first means the position read later comes from the move
    // alone.
    SetCursorPos(0, 0);
    const int x = 321, y = 234;
    INPUT move = {};
    move.type = INPUT_MOUSE;
    // Absolute moves use a 0 to 65535 scale across the primary screen. On a screen 1920 pixels
    // wide, 321 × 65535 / 1919 ≈ 10962, and mapping back can be off by a pixel, hence EXPECT_NEAR.
    move.mi.dx = x * 65535 / (GetSystemMetrics(SM_CXSCREEN) - 1);
    move.mi.dy = y * 65535 / (GetSystemMetrics(SM_CYSCREEN) - 1);
    move.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    send({move, button(MOUSEEVENTF_LEFTDOWN), key(VK_F9, false)});

    task.start();
    Sleep(30);
    task.stop();
    // The release is sent after stop, so every held sample saw the button and key down.
    send({button(MOUSEEVENTF_LEFTUP), key(VK_F9, true)});

    const std::vector<uint64_t> words = HeldWords(task);
    ASSERT_GE(words.size(), 2u);
    // Index of the first word of the last held sample.
    const uint64_t last = words.size() - 2;
    EXPECT_NEAR(static_cast<int32_t>(words[last]), x, 1);
    EXPECT_NEAR(static_cast<int32_t>(words[last] >> 32), y, 1);
    EXPECT_EQ(words[last + 1] & 0xFFFFFFFF, 1u | 8u) << "left button and the second key";

    double out[2];
    ASSERT_EQ(task.getsample(out, 2, nullptr), 2u);
    // A live read after the release gives a second word of zero: no buttons, no keys and no time.
    EXPECT_EQ(Bits(out[1]), 0u) << "everything released";
}

} // namespace
