/*
 * Checks a Timer against the Windows performance counter it reads. A default Timer counts in units
 * of 1000 and reports the counter's own frequency. Elapsed values scale with the chosen precision,
 * keep only 32 bits in elapsed(), survive a 60-day span in microseconds, and count across a
 * counter wrap. The tests write start_ directly to put the start a known number of ticks in the
 * past, then bracket each reading between two counter reads.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>

#include "Timer.h"

namespace {

// Raw counter value, used to bracket a Timer reading between a value taken before it and one taken
// after it.
uint64_t CounterNow()
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<uint64_t>(now.QuadPart);
}

uint64_t Frequency()
{
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return static_cast<uint64_t>(f.QuadPart);
}

TEST(Timer, FrequencyIsTheCounters)
{
    Timer t;
    EXPECT_EQ(t.unit, 1000u);
    EXPECT_EQ(t.frequency64(), Frequency());
}

TEST(Timer, UnitsFollowPrecision)
{
    const uint64_t freq = Frequency();
    struct Case {
        Timer::Precision p;
    };
    const Case cases[] = {{Timer::Ticks}, {Timer::Seconds}, {Timer::Milliseconds}, {Timer::Microseconds}};
    for (const Case& c : cases) {
        // Place the start a known number of ticks in the past (3.5 s) and
        // bracket the reading with the counter itself.
        Timer t(c.p);
        // Seven halves of the frequency is 3.5 s of ticks; for example, 10,000,000 ticks per
        // second gives 35,000,000.
        const uint64_t back = freq * 7 / 2;
        const uint64_t before = CounterNow();
        t.start_ = static_cast<int64_t>(before - back);
        const uint64_t e = t.elapsed64();
        const uint64_t after = CounterNow();
        // The true elapsed ticks lie between lo and hi. For precisions other than Ticks, both
        // bounds are scaled by c.p / freq, so the precision value serves as units per second.
        const uint64_t lo = before - static_cast<uint64_t>(t.start_);
        const uint64_t hi = after - static_cast<uint64_t>(t.start_);
        if (c.p == Timer::Ticks) {
            EXPECT_GE(e, lo);
            EXPECT_LE(e, hi);
        } else {
            EXPECT_GE(e, lo * c.p / freq) << c.p;
            EXPECT_LE(e, hi * c.p / freq) << c.p;
        }
    }
}

TEST(Timer, ElapsedMatchesSleepRoughly)
{
    Timer ms;
    Timer ticks(Timer::Ticks);
    Sleep(50);
    // The tick timer is read first and the millisecond timer second, so both readings cover almost
    // the same span.
    const uint64_t t = ticks.elapsed64();
    const uint64_t m = ms.elapsed64();
    EXPECT_GE(m, 49u);
    // Both readings measure the same interval.
    EXPECT_NEAR(static_cast<double>(t) * 1000.0 / Frequency(), static_cast<double>(m), 20.0);
}

TEST(Timer, ElapsedIsCutTo32Bits)
{
    Timer t(Timer::Ticks);
    // The start is 2^32 + 5 ticks back, so the 64-bit count needs more than 32 bits. elapsed()
    // keeps the low part: 5 plus the ticks that pass before the read, which stays well under 10 s.
    t.start_ = static_cast<int64_t>(CounterNow() - ((1ull << 32) + 5));
    const unsigned long cut = t.elapsed();
    EXPECT_GE(cut, 5ul);
    EXPECT_LT(cut, static_cast<unsigned long>(Frequency() * 10));
}

TEST(Timer, NoOverflowForMicrosecondsOnLongUptime)
{
    // 60 days of ticks times a million would overflow 64 bits.
    const uint64_t freq = Frequency();
    // 60 days is 5,184,000 s; at 10 MHz that is 5.184e13 ticks, and multiplying by 1e6 first would
    // need 5.184e19, beyond 2^64 (about 1.84e19). The upper bound allows 60 s of slack.
    const uint64_t days60 = 60ull * 86400ull;
    Timer us(Timer::Microseconds);
    us.start_ = static_cast<int64_t>(CounterNow() - days60 * freq);
    const uint64_t e = us.elapsed64();
    EXPECT_GE(e, days60 * 1000000ull);
    EXPECT_LT(e, (days60 + 60) * 1000000ull);
}

TEST(Timer, WrappedCounterCountsExactly)
{
    // A start just below the wrap: the distance to now is now + 1 ticks.
    Timer t(Timer::Ticks);
    // As unsigned, -1 is 2^64 - 1, so now - start wraps modulo 2^64 to now + 1.
    t.start_ = -1;
    const uint64_t before = CounterNow();
    const uint64_t e = t.elapsed64();
    const uint64_t after = CounterNow();
    EXPECT_GE(e, before + 1);
    EXPECT_LE(e, after + 1);
}

} // namespace
