// Indices 20 to 29 through the MATLAB test host, on the fake plug-in's
// adaptor "nidaq" (devices Dev1 and Dev2).
#include "GatewaySession.h"

#include <cmath>
#include <cstring>
#include <limits>

using namespace mexhost;
using namespace gatewayfake;

namespace {

// Fixture for indices 20 to 29. running_ai, feed and ai wrap the argument lists of index 22 for
// adaptor nidaq and device Dev1, so a test names only the sub-code, the task and an optional
// sample count.
class Acquisition : public GatewaySession {
 protected:
  // An AI task with two channels, started, holding samples 1..count in
  // channel 0 and their negatives in channel 1.
  void running_ai(uint64_t task, size_t count) {
    create(kAI, task);
    channels(kAI, task, 2);
    // Sub-code 1 of index 22 starts the task, and the event test sees this as the first Start
    // event.
    ok(0, {D(22), D(1), S("nidaq"), S("Dev1"), U64(task)});
    feed(task, 1, count);
  }
  // Puts channel 0 and channel 1 of each sample next to each other, so first = 5 and count = 2
  // give 5, -5, 6, -6. Each FakeData set adds to what the task already holds: in
  // MarkersAndFlushes, samples 5 and 6 are read after 1 to 4.
  void feed(uint64_t task, size_t first, size_t count) {
    std::vector<double> interleaved;
    for (size_t k = first; k < first + count; ++k) {
      interleaved.push_back(double(k));
      interleaved.push_back(-double(k));
    }
    set(kAI, task, "FakeData", Matrix(1, interleaved.size(), interleaved));
  }
  CallResult ai(int nlhs, double code, uint64_t task) {
    return ok(nlhs, {D(22), D(code), S("nidaq"), S("Dev1"), U64(task)});
  }
  // The count n is a number of samples, not of values; the overload without it lets the sub-code
  // read its default amount.
  CallResult ai(int nlhs, double code, uint64_t task, double n) {
    return ok(nlhs, {D(22), D(code), S("nidaq"), S("Dev1"), U64(task), D(n)});
  }
};

TEST_F(Acquisition, ListsAdaptorsByFilterInNameOrder) {
  CallResult all = ok(1, {D(20), D(1)});
  const mxArray* names = all.out(0);
  ASSERT_TRUE(names && mxIsCell(names));
  EXPECT_EQ(mxGetN(names), 1u);
  std::vector<std::string> listed;
  for (size_t k = 0; k < mxGetM(names); ++k) listed.push_back(text(mxGetCell(names, k)));
  EXPECT_TRUE(std::is_sorted(listed.begin(), listed.end()));
  EXPECT_NE(std::find(listed.begin(), listed.end(), "nidaq"), listed.end());

  auto has_nidaq = [&](double filter) {
    CallResult r = ok(1, {D(20), D(1), D(filter)});
    for (size_t k = 0; k < mxGetM(r.out(0)); ++k)
      if (text(mxGetCell(r.out(0), k)) == "nidaq") return true;
    return false;
  };
  EXPECT_TRUE(has_nidaq(1));   // a board, not a virtual device
  EXPECT_FALSE(has_nidaq(2));
}

TEST_F(Acquisition, BoardInformationGivesTheSecondStructureOnlyWhenAsked) {
  CallResult one = ok(1, {D(20), D(2), S("nidaq")});
  ASSERT_EQ(one.outputs.size(), 1u);
  EXPECT_TRUE(mxIsStruct(one.out(0)));
  EXPECT_NE(mxGetField(one.out(0), 0, "InstalledBoardIds"), nullptr);

  // Asking for two outputs is what adds the second structure; with one, only the first comes back.
  CallResult two = ok(2, {D(20), D(2), S("nidaq")});
  ASSERT_EQ(two.outputs.size(), 2u);
  EXPECT_NE(mxGetField(two.out(1), 0, "VendorDriverDiscription"), nullptr);

  // Adaptor names match case-sensitively, and a name that is not text is reported as an empty name
  // in the same message.
  EXPECT_EQ(fails(1, {D(20), D(2), S("NIDAQ")}), "Failure to find the requested data acquisition adaptor: NIDAQ");
  EXPECT_EQ(fails(1, {D(20), D(2), D(7)}), "Failure to find the requested data acquisition adaptor: ");
}

TEST_F(Acquisition, SubsystemInformationDecodesEveryPropertyKind) {
  create(kAI, 1);
  CallResult r = ok(1, {D(20), D(3), S("nidaq"), S("Dev1"), D(kAI), U64(1)});
  const mxArray* info = r.out(0);
  ASSERT_TRUE(mxIsStruct(info));
  EXPECT_TRUE(mxIsChar(mxGetField(info, 0, "SubsystemType")));
  EXPECT_EQ(doubles(mxGetField(info, 0, "ChannelIDs")), (std::vector<double>{0, 1, 2, 3}));
  EXPECT_TRUE(mxIsStruct(mxGetField(info, 0, "Port")));
  EXPECT_TRUE(mxIsCell(mxGetField(info, 0, "InputRanges")));
  // Subsystem 4 lies outside 1 to 3 and is refused, while an unknown sub-code such as 99 is no
  // error and simply gives no outputs.
  EXPECT_EQ(fails(1, {D(20), D(3), S("nidaq"), S("Dev1"), D(4), U64(1)}),
            "Invalid subsystem type!!! Input 3 should be 1-3 (1: AI, 2: AO, 3: DIO).");
  EXPECT_TRUE(ok(1, {D(20), D(99)}).outputs.empty());
}

TEST_F(Acquisition, GetDataComparesTheCountInSamples) {
  running_ai(1, 300);
  // Sub-code 8 answers the samples available: 300, one per pair of channel values.
  EXPECT_EQ(scalar(ai(1, 8, 1).out(0)), 300);
  CallResult r = ai(1, 101, 1, 200);
  const mxArray* m = r.out(0);
  // Rows are channels and columns are samples, stored column by column, so element 2k is channel 0
  // of sample k+1 and element 399 is channel 1 of sample 200.
  ASSERT_EQ(mxGetM(m), 2u);
  ASSERT_EQ(mxGetN(m), 200u);
  EXPECT_EQ(mxGetPr(m)[0], 1);
  EXPECT_EQ(mxGetPr(m)[1], -1);
  EXPECT_EQ(mxGetPr(m)[399], -200);
  // The read of 200 took its samples away: 300 - 200 = 100 remain, so 101 fails, and a count of 0
  // is refused outright.
  EXPECT_EQ(fails(1, {D(22), D(101), S("nidaq"), S("Dev1"), U64(1), D(101)}),
            "More samples requested than available. See SamplesAvailable.");
  EXPECT_EQ(fails(1, {D(22), D(101), S("nidaq"), S("Dev1"), U64(1), D(0)}),
            "SAMPLES must be a scalar value greater than 0.");
}

TEST_F(Acquisition, GetDataWithoutCountReadsOneSegmentPerCall) {
  // FakeClose then FakeOpen end the segment of samples 1 to 3 and begin a new one, which samples
  // 10 and 11 fill.
  running_ai(1, 3);
  set(kAI, 1, "FakeClose", D(1));
  set(kAI, 1, "FakeOpen", D(1));
  feed(1, 10, 2);
  CallResult first = ai(2, 101, 1);
  EXPECT_EQ(doubles(first.out(0)), (std::vector<double>{1, -1, 2, -2, 3, -3}));
  ASSERT_EQ(first.outputs.size(), 2u);
  const mxArray* info = first.out(1);
  // AbsSample gives the segment's first sample and the one past its last, 0 and 3 here; the next
  // test sees 3 and 5 for the segment that follows.
  EXPECT_EQ(doubles(mxGetField(info, 0, "AbsSample")), (std::vector<double>{0, 3}));
  EXPECT_EQ(scalar(mxGetField(info, 0, "Rate")), 1000);
  EXPECT_EQ(scalar(mxGetField(info, 0, "InitialTriggerSampleCount")), 18446744073709551616.0);

  CallResult second = ai(1, 101, 1);
  // Without a count each call takes only one segment, the oldest left, here the one holding
  // samples 10 and 11.
  EXPECT_EQ(second.outputs.size(), 1u);  // no information unless asked for
  EXPECT_EQ(doubles(second.out(0)), (std::vector<double>{10, -10, 11, -11}));
}

TEST_F(Acquisition, GetDataWithoutCountKeepsWhatArrivedAfterItsSizeQuery) {
  running_ai(1, 3);
  // Samples 4 and 5 arrive, and the segment ends, between the size query
  // and the copy of the next read.
  set(kAI, 1, "FakeEndAfterQuery", D({4, -4, 5, -5}));
  // This read copies only the three samples its size query found, though samples 4 and 5 arrive
  // before the copy.
  EXPECT_EQ(doubles(ai(1, 101, 1).out(0)), (std::vector<double>{1, -1, 2, -2, 3, -3}));
  // The late samples were kept, not dropped: two remain, and the next read gives them with
  // AbsSample 3 and 5.
  EXPECT_EQ(scalar(ai(1, 8, 1).out(0)), 2);
  CallResult rest = ai(2, 101, 1);
  EXPECT_EQ(doubles(rest.out(0)), (std::vector<double>{4, -4, 5, -5}));
  EXPECT_EQ(doubles(mxGetField(rest.out(1), 0, "AbsSample")), (std::vector<double>{3, 5}));
}

TEST_F(Acquisition, GetDataAcrossSegmentsPutsANaNColumnBetween) {
  running_ai(1, 2);
  set(kAI, 1, "FakeClose", D(1));
  set(kAI, 1, "FakeOpen", D(1));
  feed(1, 5, 2);
  // Four samples span both segments (1, 2, 5 and 6) with a NaN column between them, giving 5
  // columns of 2 rows. Element 3 is channel 1 of sample 2, elements 4 and 5 are the NaN column,
  // and element 6 is sample 5.
  std::vector<double> got = doubles(ai(1, 101, 1, 4).out(0));
  ASSERT_EQ(got.size(), 10u);  // 2 x (4 samples + the NaN column)
  EXPECT_EQ(got[3], -2);
  EXPECT_TRUE(std::isnan(got[4]) && std::isnan(got[5]));
  EXPECT_EQ(got[6], 5);
}

TEST_F(Acquisition, RawSubCodesKeepEveryBitOfTheStoredWords) {
  create(kAI, 2);
  channels(kAI, 2, 1);
  ok(0, {D(22), D(1), S("nidaq"), S("Dev1"), U64(2)});
  const uint64_t words[] = {0x7FF0000000000001ull,   // a signalling NaN
                            0xFFF8DEADBEEF0001ull,   // a quiet NaN with a payload
                            0x0000000A7FFFFFFFull};  // int32 pair (0x7FFFFFFF, 10)
  std::vector<double> values(3);
  // The words reach the double slots only by copying their bytes, since FakeData takes doubles; a
  // read that converted values would change the NaN patterns.
  std::memcpy(values.data(), words, sizeof words);
  set(kAI, 2, "FakeData", Matrix(1, 3, values));
  // Sub-code 201 gives each stored value's 8 bytes as two int32 in one column, so 3 values of one
  // channel give a 2×3 matrix.
  CallResult r = ai(1, 201, 2);
  const mxArray* m = r.out(0);
  ASSERT_TRUE(mxIsInt32(m));
  ASSERT_EQ(mxGetM(m), 2u);
  ASSERT_EQ(mxGetN(m), 3u);
  EXPECT_EQ(std::memcmp(mxGetData(m), words, sizeof words), 0);
  // Elements 4 and 5 are the low half and then the high half of the third word on this
  // little-endian target.
  EXPECT_EQ(static_cast<const int32_t*>(mxGetData(m))[4], 0x7FFFFFFF);
  EXPECT_EQ(static_cast<const int32_t*>(mxGetData(m))[5], 10);
}

TEST_F(Acquisition, PeekDataWarnsWhenFewerSamplesExist) {
  running_ai(1, 5);
  // Peeking 50 when 5 exist returns the 5 with a warning, where getdata would fail.
  CallResult r = ai(1, 103, 1, 50);
  EXPECT_EQ(mxGetN(r.out(0)), 5u);
  ASSERT_EQ(r.warnings.size(), 1u);
  EXPECT_EQ(r.warnings[0].message,
            "The number of samples requested is not available. The number of samples returned will be reduced.");
  CallResult raw = ai(1, 203, 1, 50);
  ASSERT_EQ(raw.warnings.size(), 1u);
  // The raw sub-code gives the same warning with a leading "Warning: ".
  EXPECT_EQ(raw.warnings[0].message,
            "Warning: The number of samples requested is not available. The number of samples returned will be "
            "reduced.");
  // Peeking took nothing: all 5 samples are still there, and a count of 2 returns the newest two,
  // 4 and 5.
  CallResult last = ai(1, 103, 1, 2);
  EXPECT_TRUE(last.warnings.empty());
  EXPECT_EQ(doubles(last.out(0)), (std::vector<double>{4, -4, 5, -5}));
}

TEST_F(Acquisition, GetSampleGivesTheNewestSampleWhileRunning) {
  running_ai(1, 7);
  EXPECT_EQ(doubles(ai(1, 102, 1).out(0)), (std::vector<double>{7, -7}));
  // The raw form has 4 rows: 2 channels × 2 int32 per value.
  EXPECT_EQ(mxGetM(ai(1, 202, 1).out(0)), 4u);
}

TEST_F(Acquisition, NoChannelsGivesTheFixedTexts) {
  // Task 3 has no channels and was never started, so each read sub-code stops with its own text,
  // and 9 and 106 get the common text for an unknown sub-code.
  create(kAI, 3);
  struct Case {
    double code;
    const char* text;
  } cases[] = {
      {101, "OBJ is not running and no data is available. Use START before calling GETDATA."},
      {102, "At least one channel must be created before calling GETSAMPLE."},
      {103, "OBJ must be started before calling PEEKDATA. Call START."},
      {104, "OBJ must be started before calling GETBACK. Call START."},
      {105, "OBJ must be started before calling PEEKFRONT. Call START."},
      {9, "Invalid func type!!!"},
      {106, "Invalid func type!!!"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(fails(1, {D(22), D(c.code), S("nidaq"), S("Dev1"), U64(3)}), c.text) << c.code;
}

// The markers and what they mark, positions in values (two per sample
// here): getback reads up to the back marker, peekfront from the front
// marker on and answers how far past it it began, a flush of everything
// stops at the flush marker, and a flush of one segment takes only the
// oldest.
TEST_F(Acquisition, MarkersAndFlushes) {
  running_ai(1, 4);
  // Sub-codes 13 and 12 set the markers at the current end and answer its position in values: 4
  // samples × 2 channels = 8.
  EXPECT_EQ(scalar(ai(1, 13, 1).out(0)), 8);
  EXPECT_EQ(scalar(ai(1, 12, 1).out(0)), 8);
  feed(1, 5, 2);
  CallResult back = ai(2, 104, 1);
  EXPECT_EQ(mxGetM(back.out(0)), 2u);
  EXPECT_EQ(doubles(back.out(0)), (std::vector<double>{1, -1, 2, -2, 3, -3, 4, -4}));
  // The second output of getback is the count it read, 4 samples here.
  EXPECT_EQ(scalar(back.out(1)), 4);
  CallResult front = ai(2, 105, 1);
  EXPECT_EQ(doubles(front.out(0)), (std::vector<double>{5, -5, 6, -6}));
  EXPECT_EQ(scalar(front.out(1)), 0);
  feed(1, 7, 1);
  CallResult later = ai(2, 105, 1);
  EXPECT_EQ(doubles(later.out(0)), (std::vector<double>{7, -7}));
  EXPECT_EQ(scalar(later.out(1)), 2);  // it began two samples past the front marker

  // Sub-code 11 sets the flush marker at the current end, 7 samples = 14 values, so samples 8 and
  // 9 come after it.
  EXPECT_EQ(scalar(ai(1, 11, 1).out(0)), 14);
  feed(1, 8, 2);
  ok(0, {D(22), D(10), S("nidaq"), S("Dev1"), U64(1), L(false)});  // everything, up to the flush marker
  // Flushing up to the marker removed everything before it and left samples 8 and 9, so 2 are
  // available.
  EXPECT_EQ(scalar(ai(1, 8, 1).out(0)), 2);
  set(kAI, 1, "FakeClose", D(1));
  set(kAI, 1, "FakeOpen", D(1));
  feed(1, 20, 1);
  // With true, only the oldest segment (samples 8 and 9) goes, leaving sample 20 of the new one.
  ok(0, {D(22), D(10), S("nidaq"), S("Dev1"), U64(1), L(true)});  // one segment
  EXPECT_EQ(scalar(ai(1, 8, 1).out(0)), 1);
  EXPECT_EQ(doubles(ai(1, 101, 1).out(0)), (std::vector<double>{20, -20}));
}

// The raw forms of getback and peekfront: each stored value's 8 bytes as
// two int32, and the same second outputs.
TEST_F(Acquisition, RawGetBackAndPeekFront) {
  running_ai(2, 3);
  // Both markers land after sample 3 before sample 4 arrives, so getback gives samples 1 to 3 and
  // peekfront gives sample 4.
  ai(1, 13, 2);
  ai(1, 12, 2);
  feed(2, 4, 1);
  auto expect_bytes = [](const mxArray* m, std::vector<double> values) {
    ASSERT_TRUE(mxIsInt32(m));
    ASSERT_EQ(mxGetM(m), 4u);  // 2 channels x 2 int32
    // Each int32 is 4 bytes and each stored value 8, so the element count times 4 must equal the
    // value count times 8.
    ASSERT_EQ(mxGetNumberOfElements(m) * 4, values.size() * 8);
    EXPECT_EQ(std::memcmp(mxGetData(m), values.data(), values.size() * 8), 0);
  };
  CallResult back = ai(2, 204, 2);
  expect_bytes(back.out(0), {1, -1, 2, -2, 3, -3});
  EXPECT_EQ(scalar(back.out(1)), 3);
  CallResult front = ai(2, 205, 2);
  expect_bytes(front.out(0), {4, -4});
  EXPECT_EQ(scalar(front.out(1)), 0);
}

// Index 24 reads a digital task's stored 8-byte words unchanged as uint64,
// counting in samples of one word, with the counts, the flush and the
// markers as for index 22.
TEST_F(Acquisition, DigitalReadsGiveTheStoredWords) {
  constexpr uint64_t kTask = 20;
  create(kDIO, kTask);
  channels(kDIO, kTask, 2);
  auto dio = [&](int nlhs, double code) { return ok(nlhs, {D(24), D(code), S("nidaq"), S("Dev1"), U64(kTask)}); };
  auto dio_n = [&](int nlhs, double code, double n) {
    return ok(nlhs, {D(24), D(code), S("nidaq"), S("Dev1"), U64(kTask), D(n)});
  };
  auto feed_words = [&](std::vector<uint64_t> words) {
    std::vector<double> slots(words.size());
    // FakeData takes doubles, so each word enters a slot by copying its bytes; the NaN and top-bit
    // words show whether a read passes through a double conversion.
    std::memcpy(slots.data(), words.data(), words.size() * 8);
    set(kDIO, kTask, "FakeData", Matrix(1, slots.size(), slots));
  };
  auto words_of = [](const mxArray* m) {
    EXPECT_TRUE(mxIsUint64(m));
    // A non-empty result must be a single row; an empty one may have any row count.
    EXPECT_EQ(mxGetM(m), mxGetNumberOfElements(m) ? 1u : mxGetM(m));
    const uint64_t* p = static_cast<const uint64_t*>(mxGetData(m));
    return std::vector<uint64_t>(p, p + mxGetNumberOfElements(m));
  };
  const uint64_t snan = 0x7FF0000000000001ull, payload = 0xFFF8DEADBEEF0001ull, top = 0x8000000000000000ull;

  dio(0, 1);
  feed_words({snan, payload, 5, top});
  // Sub-code 7 counts every word acquired and sub-code 8 those still available. Both are 4 now; at
  // the end, 7 reads 7 while 8 falls to 0.
  EXPECT_EQ(scalar(dio(1, 7).out(0)), 4);
  EXPECT_EQ(scalar(dio(1, 8).out(0)), 4);
  // A peek of 2 gives the newest two words, 5 and top, unchanged.
  EXPECT_EQ(words_of(dio_n(1, 203, 2).out(0)), (std::vector<uint64_t>{5, top}));
  CallResult short_peek = dio_n(1, 203, 9);
  EXPECT_EQ(words_of(short_peek.out(0)), (std::vector<uint64_t>{snan, payload, 5, top}));
  ASSERT_EQ(short_peek.warnings.size(), 1u);
  EXPECT_EQ(short_peek.warnings[0].message,
            "Warning: The number of samples requested is not available. The number of samples returned will be "
            "reduced.");

  EXPECT_EQ(scalar(dio(1, 13).out(0)), 4);
  EXPECT_EQ(scalar(dio(1, 12).out(0)), 4);
  feed_words({6, 7});
  CallResult back = dio(2, 204);
  EXPECT_EQ(words_of(back.out(0)), (std::vector<uint64_t>{snan, payload, 5, top}));
  EXPECT_EQ(scalar(back.out(1)), 4);
  CallResult front = dio(2, 205);
  EXPECT_EQ(words_of(front.out(0)), (std::vector<uint64_t>{6, 7}));
  EXPECT_EQ(scalar(front.out(1)), 0);

  // Reading 1 takes word 6 and leaves only word 7, so a read of 2 fails.
  EXPECT_EQ(words_of(dio_n(1, 201, 1).out(0)), std::vector<uint64_t>{6});
  EXPECT_EQ(fails(1, {D(24), D(201), S("nidaq"), S("Dev1"), U64(kTask), D(2)}),
            "More samples requested than available. See SamplesAvailable.");
  // The flush marker sits after the six words fed so far, so the flush below removes word 7 and
  // keeps word 8.
  EXPECT_EQ(scalar(dio(1, 11).out(0)), 6);
  feed_words({8});
  ok(0, {D(24), D(10), S("nidaq"), S("Dev1"), U64(kTask), L(false)});  // up to the flush marker
  EXPECT_EQ(words_of(dio(1, 201).out(0)), std::vector<uint64_t>{8});
  EXPECT_EQ(scalar(dio(1, 8).out(0)), 0);
  EXPECT_EQ(scalar(dio(1, 7).out(0)), 7);
}

TEST_F(Acquisition, DigitalReadsWithoutLinesGiveTheFixedTexts) {
  create(kDIO, 21);
  struct Case {
    double code;
    const char* text;
  } cases[] = {
      {201, "OBJ is not running and no data is available. Use START before calling GETDATA."},
      {203, "OBJ must be started before calling PEEKDATA. Call START."},
      {204, "OBJ must be started before calling GETBACK. Call START."},
      {205, "OBJ must be started before calling PEEKFRONT. Call START."},
  };
  for (const Case& c : cases)
    EXPECT_EQ(fails(1, {D(24), D(c.code), S("nidaq"), S("Dev1"), U64(21)}), c.text) << c.code;
}

TEST_F(Acquisition, PropertiesKeepTheirKinds) {
  create(kAI, 1);
  // A property never set comes back as an empty double rather than an error.
  EXPECT_TRUE(mxIsEmpty(get(kAI, 1, "NeverSet").out(0)));
  EXPECT_TRUE(mxIsDouble(get(kAI, 1, "NeverSet").out(0)));

  set(kAI, 1, "Mixed", Cell(S("a"), D(5)));
  CallResult cell_call = get(kAI, 1, "Mixed");
  const mxArray* cell = cell_call.out(0);
  ASSERT_TRUE(mxIsCell(cell));
  EXPECT_EQ(mxGetN(cell), 2u);
  EXPECT_EQ(text(mxGetCell(cell, 0)), "a");
  // A numeric cell element comes back as text with six decimals.
  EXPECT_EQ(text(mxGetCell(cell, 1)), "5.000000");

  set(kAI, 1, "Name", S("left eye"));
  EXPECT_EQ(text(get(kAI, 1, "Name").out(0)), "left eye");
  set(kAI, 1, "Gains", Matrix(2, 2, {1, 2, 3, 4}));
  CallResult gains_call = get(kAI, 1, "Gains");
  const mxArray* gains = gains_call.out(0);
  EXPECT_EQ(mxGetM(gains), 2u);
  EXPECT_EQ(doubles(gains), (std::vector<double>{1, 2, 3, 4}));
  int16_t narrow[] = {-3, 9};
  set(kAI, 1, "Narrow", Numeric(mxINT16_CLASS, 1, 2, narrow));
  // An int16 property comes back as doubles with its values kept.
  EXPECT_EQ(doubles(get(kAI, 1, "Narrow").out(0)), (std::vector<double>{-3, 9}));
  set(kAI, 1, "Flag", L(true));  // not numeric to MATLAB: the default value
  EXPECT_TRUE(mxIsEmpty(get(kAI, 1, "Flag").out(0)));
  // Empty and nested cell elements have no number to give.
  set(kAI, 1, "Odd", Cell(Empty(), Cell(D(1))));
  CallResult odd_call = get(kAI, 1, "Odd");
  const mxArray* odd = odd_call.out(0);
  EXPECT_EQ(text(mxGetCell(odd, 0)), "");
  EXPECT_EQ(text(mxGetCell(odd, 1)), "");
}

// Texts reach the tasks and come back with every character, also those the
// user's locale lacks; so do the adaptors' messages.
TEST_F(Acquisition, TextsKeepEveryCharacterBothWays) {
  const std::string word = "Gr\xC3\xBC\xC3\x9F" "e \xE6\xB8\xAC\xE5\xAE\x9A \xF0\x9F\xA7\xAA";
  create(kAI, 1);
  set(kAI, 1, "Name", S(word));
  // The text comes back byte for byte, both alone and as a cell element.
  EXPECT_EQ(text(get(kAI, 1, "Name").out(0)), word);
  set(kAI, 1, "Names", Cell(S("plain"), S(word)));
  CallResult names = get(kAI, 1, "Names");
  ASSERT_TRUE(mxIsCell(names.out(0)));
  EXPECT_EQ(text(mxGetCell(names.out(0), 1)), word);
  // The adaptor's error message carries the same bytes back in its name part.
  EXPECT_EQ(fails(1, {D(20), D(2), S(word)}), "Failure to find the requested data acquisition adaptor: " + word);
}

TEST_F(Acquisition, EventsOfInputAndOutputTasks) {
  running_ai(1, 3);
  // Start, sub-code 3 and sub-code 2 leave the Start, Trigger and Stop events in call order; the
  // Trigger event's Data structure has four fields.
  ok(0, {D(22), D(3), S("nidaq"), S("Dev1"), U64(1)});
  ok(0, {D(22), D(2), S("nidaq"), S("Dev1"), U64(1)});
  // Index 27 takes adaptor, device, subsystem and task, and for an input task optionally a pair of
  // sample bounds; a lone bound is refused below.
  CallResult r = ok(1, {D(27), S("nidaq"), S("Dev1"), D(kAI), U64(1)});
  const mxArray* events = r.out(0);
  ASSERT_EQ(mxGetN(events), 3u);
  EXPECT_EQ(text(mxGetField(events, 0, "Type")), "Start");
  EXPECT_EQ(text(mxGetField(events, 1, "Type")), "Trigger");
  EXPECT_EQ(mxGetNumberOfFields(mxGetField(events, 1, "Data")), 4);
  EXPECT_EQ(text(mxGetField(events, 2, "Type")), "Stop");

  // An output task has no sample window: bounds are ignored and its whole
  // log comes back. Its two starts lie at samples 0 and 3, outside 100-200.
  create(kAO, 4);
  channels(kAO, 4, 1);
  ok(0, {D(23), D(1), S("nidaq"), S("Dev1"), U64(4)});
  ok(0, {D(23), D(101), S("nidaq"), S("Dev1"), U64(4), D({0.5, 1.5, 2.5})});
  ok(0, {D(23), D(3), S("nidaq"), S("Dev1"), U64(4)});
  ok(0, {D(23), D(1), S("nidaq"), S("Dev1"), U64(4)});
  CallResult ao = ok(1, {D(27), S("nidaq"), S("Dev1"), D(kAO), U64(4), D(100), D(200)});
  const mxArray* ao_events = ao.out(0);
  ASSERT_TRUE(mxIsStruct(ao_events));
  ASSERT_EQ(mxGetN(ao_events), 2u) << "the bounds were applied to an output task";
  EXPECT_EQ(text(mxGetField(ao_events, 0, "Type")), "Start");
  EXPECT_EQ(text(mxGetField(ao_events, 1, "Type")), "Start");
  // Index 27 accepts only subsystems 1 and 2, so a digital task has no event log through it.
  EXPECT_EQ(fails(1, {D(27), S("nidaq"), S("Dev1"), D(kDIO), U64(4)}),
            "Invalid subsystem type!!! Input 3 should be 1 or 2 (1: AI, 2: AO).");
  EXPECT_EQ(refuses_input(1, {D(27), S("nidaq"), S("Dev1"), D(kAI), U64(1), D(5)}), "Not enough input arguments.");
}

TEST_F(Acquisition, AnalogOutputCallsReachTheTask) {
  create(kAO, 5);
  channels(kAO, 5, 1);
  ok(0, {D(23), D(101), S("nidaq"), S("Dev1"), U64(5), D({0.5, 1.5, 2.5})});
  // Sub-codes 101, 102 and 2 reach the task as PutData, PutSample and StopWithValue, logged in
  // call order.
  ok(0, {D(23), D(102), S("nidaq"), S("Dev1"), U64(5), D(4)});
  ok(0, {D(23), D(2), S("nidaq"), S("Dev1"), U64(5), D(7.9)});
  std::vector<LoggedCall> calls = log(kAO, 5);
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].kind, PutData);
  EXPECT_EQ(calls[0].values, (std::vector<double>{0.5, 1.5, 2.5}));
  EXPECT_EQ(calls[1].kind, PutSample);
  EXPECT_EQ(calls[2].kind, StopWithValue);
  // The value 7.9 reaches the task as 7: the fraction is dropped on the way.
  EXPECT_EQ(calls[2].values, (std::vector<double>{7}));
  EXPECT_FALSE(mxIsLogicalScalarTrue(ok(1, {D(23), D(4), S("nidaq"), S("Dev1"), U64(5)}).out(0)));
  EXPECT_EQ(fails(0, {D(23), D(9), S("nidaq"), S("Dev1"), U64(5)}), "Invalid func type!!!");
}

TEST_F(Acquisition, DigitalValuesAsLogicals) {
  create(kDIO, 6);
  channels(kDIO, 6, 4);
  mxLogical bits[] = {true, false, true, true};
  Array flags(mxCreateLogicalMatrix(1, 4));
  std::memcpy(mxGetLogicals(flags.get()), bits, 4);
  ok(0, {D(24), D(101), S("nidaq"), S("Dev1"), U64(6), std::move(flags)});
  std::vector<LoggedCall> calls = log(kDIO, 6);
  ASSERT_EQ(calls.size(), 1u);
  // True and false arrive at the task as 1 and 0.
  EXPECT_EQ(calls[0].values, (std::vector<double>{1, 0, 1, 1}));
  // Reading a sample back gives a 1×4 logical, one element per line.
  CallResult read_call = ok(1, {D(24), D(102), S("nidaq"), S("Dev1"), U64(6)});
  const mxArray* read = read_call.out(0);
  ASSERT_TRUE(mxIsLogical(read));
  ASSERT_EQ(mxGetN(read), 4u);
  EXPECT_TRUE(mxGetLogicals(read)[0] && !mxGetLogicals(read)[1]);
  for (double code : {3.0, 5.0, 202.0})
    EXPECT_EQ(fails(0, {D(24), D(code), S("nidaq"), S("Dev1"), U64(6)}), "Invalid func type!!!") << code;
}

TEST_F(Acquisition, DeletedTasksAreGoneAndRecreatingTheManagerDropsAll) {
  create(kAI, 7);
  create(kDIO, 8);
  // Index 21 sub-code 2 deletes AI task 7, after which a call on it fails.
  ok(0, {D(21), D(2), S("nidaq"), S("Dev1"), D(kAI), U64(7)});
  EXPECT_FALSE(fails(1, {D(22), D(4), S("nidaq"), S("Dev1"), U64(7)}).empty());
  // Index 20 sub-code 4 makes a new manager, and digital task 8 goes with it even though only task
  // 7 was deleted.
  ok(0, {D(20), D(4)});
  EXPECT_FALSE(fails(1, {D(24), D(4), S("nidaq"), S("Dev1"), U64(8)}).empty());
  create(kDIO, 8);  // the new manager works
  EXPECT_EQ(fails(0, {D(21), D(1), S("nidaq"), S("Dev1"), D(0), U64(9)}),
            "Invalid subsystem type!!! Input 3 should be 1-3 (1: AI, 2: AO, 3: DIO).");
  // Only sub-code 1 checks the subsystem here: sub-code 7 with subsystem 0 does nothing and
  // returns without error.
  ok(0, {D(21), D(7), S("nidaq"), S("Dev1"), D(0), U64(9)});  // another sub-code does nothing
}

TEST_F(Acquisition, SerialJobs) {
  create(kDIO, 10);
  // Job 0 writes the text, and the task logs it one value per character.
  ok(0, {D(29), S("nidaq"), S("Dev1"), U64(10), D(0), S("AT\r")});
  std::vector<LoggedCall> calls = log(kDIO, 10);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].values, (std::vector<double>{'A', 'T', '\r'}));
  // Job 1 answers how many bytes wait to be read: none here, five in the next test.
  EXPECT_EQ(scalar(ok(1, {D(29), S("nidaq"), S("Dev1"), U64(10), D(1)}).out(0)), 0);
  EXPECT_EQ(fails(0, {D(29), S("nidaq"), S("Dev1"), U64(10), D(9)}), "Unknown job ID for SerialPort!!!");
  // Job 4 needs a terminator of at least one character.
  EXPECT_EQ(refuses_input(0, {D(29), S("nidaq"), S("Dev1"), U64(10), D(4), S("")}),
            "Input 5 must be a text of at least one character.");

}

TEST_F(Acquisition, SerialReadingModes) {
  create(kDIO, 12);
  set(kDIO, 12, "FakeInput", D({'O', 'K', '\n', 'x', 0xE9}));
  EXPECT_EQ(scalar(ok(1, {D(29), S("nidaq"), S("Dev1"), U64(12), D(1)}).out(0)), 5);
  // Job 3 reads every waiting byte, one character per byte. None of jobs 1, 3 and 4 takes bytes
  // away, since job 2 below still gets all five.
  CallResult all = ok(1, {D(29), S("nidaq"), S("Dev1"), U64(12), D(3)});
  const mxArray* text3 = all.out(0);
  ASSERT_EQ(mxGetNumberOfElements(text3), 5u);
  EXPECT_EQ(mxGetChars(text3)[4], 0xE9);  // one character per byte
  // Only the first character of the argument is the terminator.
  CallResult line = ok(1, {D(29), S("nidaq"), S("Dev1"), U64(12), D(4), S("\nZZ")});
  // Job 4 reads up to the terminator and leaves the terminator out.
  EXPECT_EQ(text(line.out(0)), "OK");
  CallResult counted = ok(1, {D(29), S("nidaq"), S("Dev1"), U64(12), D(2)});
  EXPECT_EQ(text(counted.out(0)), "OK\nx\xC3\xA9");
}

// Camera frames of the fake task: frame k's byte i is (16 k + i) & 0xFF and
// its time 1000 + k.
void expect_frame(const uint8_t* bytes, size_t n, size_t k) {
  // A failed ASSERT returns from this helper only, so the first wrong byte ends the check of that
  // frame, and the message names the frame and the byte.
  for (size_t i = 0; i < n; ++i) ASSERT_EQ(bytes[i], uint8_t((k * 16 + i) & 0xFF)) << "frame " << k << ", byte " << i;
}

std::vector<double> frame_times(size_t n) {
  std::vector<double> t;
  // Frame k is stamped 1000 + k, so 2 frames give 1000 and 1001.
  for (size_t k = 0; k < n; ++k) t.push_back(1000.0 + double(k));
  return t;
}

class Camera : public Acquisition {
 protected:
  // Starts task 13 with one sample, so every index 28 call finds a running task.
  void SetUp() override { running_ai(kTask, 1); }
  CallResult frames(double job) { return ok(1, {D(28), S("nidaq"), S("Dev1"), U64(kTask), D(job)}); }
  // FakeFrames holds one byte size per MJPEG frame.
  void mjpeg(std::vector<double> sizes) {
    set(kAI, kTask, "FakeFrames", Matrix(1, sizes.size(), sizes));
    set(kAI, kTask, "Format", S("MJPEG"));
  }
  // For RGB565, FakeFrames only counts the frames, one entry each; their size comes from Width and
  // Height.
  void pixels(double frames, double width, double height) {
    set(kAI, kTask, "FakeFrames", Matrix(1, size_t(frames), std::vector<double>(size_t(frames), 1)));
    set(kAI, kTask, "Format", S("RGB565"));
    set(kAI, kTask, "Width", D(width));
    set(kAI, kTask, "Height", D(height));
  }
  // The MJPEG rows of a frame structure, each checked byte for byte.
  void expect_mjpeg(const mxArray* s, const std::vector<double>& sizes) {
    ASSERT_TRUE(mxIsStruct(s));
    EXPECT_EQ(text(mxGetField(s, 0, "Format")), "MJPEG");
    EXPECT_EQ(doubles(mxGetField(s, 0, "Time")), frame_times(sizes.size()));
    const mxArray* rows = mxGetField(s, 0, "Frame");
    ASSERT_TRUE(mxIsCell(rows));
    // Frames come back as an N×1 cell with one uint8 row per frame, each sized to its frame.
    ASSERT_EQ(mxGetM(rows), sizes.size());
    for (size_t k = 0; k < sizes.size(); ++k) {
      const mxArray* row = mxGetCell(rows, k);
      ASSERT_TRUE(row && mxIsUint8(row)) << k;
      ASSERT_EQ(mxGetM(row), 1u);
      ASSERT_EQ(mxGetN(row), size_t(sizes[k])) << k;
      expect_frame(static_cast<const uint8_t*>(mxGetData(row)), size_t(sizes[k]), k);
    }
  }
  void expect_pixels(const mxArray* s, size_t width, size_t height, size_t count) {
    ASSERT_TRUE(mxIsStruct(s));
    EXPECT_EQ(doubles(mxGetField(s, 0, "Size")), (std::vector<double>{double(width), double(height)}));
    EXPECT_EQ(doubles(mxGetField(s, 0, "Time")), frame_times(count));
    const mxArray* frames = mxGetField(s, 0, "Frame");
    // RGB565 takes 2 bytes a pixel, so frames come as uint16 width × height × count. With one
    // frame the array has two dimensions, so the third is checked only for more than one.
    ASSERT_TRUE(mxIsUint16(frames));
    ASSERT_EQ(mxGetNumberOfElements(frames), width * height * count);
    if (count > 1) {
      ASSERT_EQ(mxGetNumberOfDimensions(frames), 3u);
      EXPECT_EQ(mxGetDimensions(frames)[2], count);
    }
    EXPECT_EQ(mxGetDimensions(frames)[0], width);
    EXPECT_EQ(mxGetDimensions(frames)[1], height);
    // For 2 × 3 pixels this is 12 bytes, and frame k starts at byte 12k.
    const size_t frame_bytes = width * height * 2;
    for (size_t k = 0; k < count; ++k)
      expect_frame(static_cast<const uint8_t*>(mxGetData(frames)) + k * frame_bytes, frame_bytes, k);
  }
  static constexpr uint64_t kTask = 13;
};

TEST_F(Camera, FramesInBothFormsByEveryJob) {
  mjpeg({3, 5});
  for (double job : {1.0, 2.0, 3.0, 4.0, 5.0}) {
    CallResult r = frames(job);
    expect_mjpeg(r.out(0), {3, 5});
    // Jobs 1 to 5 all give the same frames; only job 4 adds SamplesFromMarker.
    EXPECT_EQ(mxGetField(r.out(0), 0, "SamplesFromMarker") != nullptr, job == 4) << job;
  }
  EXPECT_EQ(fails(1, {D(28), S("nidaq"), S("Dev1"), U64(kTask), D(6)}), "Unknown job number!!!");
  EXPECT_EQ(fails(1, {D(28), S("nidaq"), S("Dev1"), U64(kTask), D(1), D(0)}),
            "SAMPLES must be a scalar value greater than 0.");
  // A count of 9 with 2 frames warns and gives both; a count of 1 gives only the first, 3 bytes
  // long.
  CallResult fewer = ok(1, {D(28), S("nidaq"), S("Dev1"), U64(kTask), D(2), D(9)});
  ASSERT_EQ(fewer.warnings.size(), 1u);
  expect_mjpeg(fewer.out(0), {3, 5});
  CallResult one = ok(1, {D(28), S("nidaq"), S("Dev1"), U64(kTask), D(2), D(1)});
  expect_mjpeg(one.out(0), {3});

  pixels(2, 2, 3);
  // Jobs 1, 3 and 4 each give both 2×3 frames.
  for (double job : {1.0, 3.0, 4.0}) expect_pixels(frames(job).out(0), 2, 3, 2);
}

// A task that copies fewer frames than it first announced: only the frames
// it copied come back, with their times, never rows or frames of zeros.
TEST_F(Camera, OnlyTheFramesTheTaskCopiedComeBack) {
  mjpeg({3, 5, 7});
  set(kAI, kTask, "FakeFramesAfterQuery", D({6}));
  expect_mjpeg(frames(3).out(0), {6});

  mjpeg({3, 5, 7});
  set(kAI, kTask, "FakeFramesAfterSizes", D({4}));
  expect_mjpeg(frames(1).out(0), {4});

  pixels(3, 2, 2);
  set(kAI, kTask, "FakeFramesAfterQuery", D({1}));
  expect_pixels(frames(5).out(0), 2, 2, 1);
}

// Frames that grew between the frame-size call and the copy: the rows are
// made for the sizes the task reports right before it copies, so no frame
// is written past its row (the stand-in's arrays end at a guard page).
TEST_F(Camera, RowsFitFramesThatChangedAfterTheirSizes) {
  mjpeg({3, 5});
  set(kAI, kTask, "FakeFramesAfterSizes", D({9, 9}));
  expect_mjpeg(frames(2).out(0), {9, 9});
}

// Sizes from the task are checked before MATLAB is asked for the memory.
TEST_F(Camera, FramesTooLargeToHoldAreRefused) {
  const char* too_large = "stimgate::webcam_frames, The task reports frames too large to read.";
  mjpeg({3, 1099511627776.0});  // 2^40 bytes
  EXPECT_EQ(fails(1, {D(28), S("nidaq"), S("Dev1"), U64(kTask), D(3)}), too_large);
  pixels(2, 2147483648.0, 2147483648.0);  // 2^63 bytes in all
  EXPECT_EQ(fails(1, {D(28), S("nidaq"), S("Dev1"), U64(kTask), D(3)}), too_large);
  // One frame of 2^32 × 1 pixels at 2 bytes is 2^33 bytes, and it is refused as well.
  pixels(1, 4294967296.0, 1);  // a width that is no camera's
  EXPECT_EQ(fails(1, {D(28), S("nidaq"), S("Dev1"), U64(kTask), D(3)}), too_large);
}

}  // namespace
