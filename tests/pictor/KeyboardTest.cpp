// The DirectInput keyboard reader, fed through SendInput. A reader only
// buffers keys while acquired, which its first read does: each test reads
// (flush) before it feeds.
#include <gtest/gtest.h>

#include <vector>

#include "KeyFeeder.h"
#include "kbd.h"

namespace {

// Only a hang ends a wait: the keys may take their time on a loaded machine.
constexpr DWORD kDeadlineMs = 30000;
constexpr int kA = 0x1E;
constexpr int kRight = 0xCD;

}  // namespace

TEST(Keyboard, AKeyPressReadsAsItsScanCodeThenTheBufferIsEmpty) {
  kbd reader;
  reader.flush();
  KeyFeeder::Tap(kA);
  KeyFeeder::Tap(kRight);
  KeyFeeder::Tap(KeyFeeder::kSentinel);
  EXPECT_EQ(KeyFeeder::ReadUntilSentinel(reader, kDeadlineMs), (std::vector<int>{kA, kRight}));
  EXPECT_EQ(reader.nextkey(), -1) << "key releases are skipped";
}

TEST(Keyboard, FlushOrReadBeforeInitOpensTheKeyboard) {
  kbd flushed;
  EXPECT_FALSE(flushed.initialized());
  EXPECT_TRUE(SUCCEEDED(flushed.flush()));
  EXPECT_TRUE(flushed.initialized());
  kbd read;
  EXPECT_EQ(read.nextkey(), -1);
  EXPECT_TRUE(read.initialized());
  KeyFeeder::Tap(kA);
  KeyFeeder::Tap(KeyFeeder::kSentinel);
  EXPECT_EQ(KeyFeeder::ReadUntilSentinel(flushed, kDeadlineMs), std::vector<int>{kA});
  EXPECT_EQ(KeyFeeder::ReadUntilSentinel(read, kDeadlineMs), std::vector<int>{kA});
}

TEST(Keyboard, ReleaseIsHarmlessAnyTimeAndInitStartsAfresh) {
  kbd reader;
  reader.release();  // before init: nothing to let go of
  EXPECT_FALSE(reader.initialized());
  EXPECT_EQ(reader.init(), DI_OK);
  reader.flush();
  KeyFeeder::Tap(kA);
  KeyFeeder::Tap(KeyFeeder::kSentinel);
  EXPECT_EQ(KeyFeeder::ReadUntilSentinel(reader, kDeadlineMs), std::vector<int>{kA});
  EXPECT_EQ(reader.init(), DI_OK);  // on a live reader: a new device
  reader.flush();
  KeyFeeder::Tap(kRight);
  KeyFeeder::Tap(KeyFeeder::kSentinel);
  EXPECT_EQ(KeyFeeder::ReadUntilSentinel(reader, kDeadlineMs), std::vector<int>{kRight});
  reader.release();
  reader.release();
  EXPECT_FALSE(reader.initialized());
}

// More events than the buffer holds: the reads after the overflow still
// give key presses, and flush empties the buffer, all without an error.
TEST(Keyboard, AnOverflowedBufferStillReadsAndFlushes) {
  kbd reader, witness;
  reader.flush();
  witness.flush();
  // Batches the witness reads in full, so it never overflows itself.
  for (int batch = 0; batch < 4; ++batch) {
    for (int i = 0; i < 50; ++i) KeyFeeder::Tap(kA);
    KeyFeeder::Tap(KeyFeeder::kSentinel);
    ASSERT_EQ(KeyFeeder::ReadUntilSentinel(witness, kDeadlineMs), std::vector<int>(50, kA)) << batch;
  }
  int key = -1;
  EXPECT_NO_THROW(key = reader.nextkey());
  EXPECT_TRUE(key == kA || key == KeyFeeder::kSentinel) << key;
  HRESULT flushed = E_FAIL;
  EXPECT_NO_THROW(flushed = reader.flush());
  EXPECT_TRUE(flushed == DI_OK || flushed == DI_BUFFEROVERFLOW) << std::hex << flushed;
  EXPECT_EQ(reader.nextkey(), -1);
}

TEST(Keyboard, ALiveReaderIsDestroyedWithoutHanging) {
  auto* reader = new kbd;
  reader->flush();
  KeyFeeder::Tap(kA);
  delete reader;  // holding an acquired device and unread keys
  kbd next;
  next.flush();
  KeyFeeder::Tap(KeyFeeder::kSentinel);
  EXPECT_EQ(KeyFeeder::ReadUntilSentinel(next, kDeadlineMs), std::vector<int>{});
}
