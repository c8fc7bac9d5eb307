#include "MexHost.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace mexhost;

namespace {

// The count is taken before the call opens, so the checks below compare against it rather than
// against zero, and arrays left alive by other tests do not matter.
TEST(MatlabStandin, ArraysMadeDuringACallAndNotReturnedAreFreed) {
  const size_t before = mxhost_live_arrays();
  mxhost_call_begin();
  mxArray* kept = mxCreateDoubleScalar(1);
  mxCreateDoubleMatrix(3, 3, mxREAL);
  mxArray* cell = mxCreateCellMatrix(1, 2);
  mxSetCell(cell, 0, mxCreateString("owned by the cell"));
  char* text = mxArrayToString(kept);  // not a char array: no text
  EXPECT_EQ(text, nullptr);
  // Only the array passed as an output survives the call. Of the 4 arrays made, the matrix and the
  // cell are counted as freed, and the string inside the cell goes with the cell.
  MxCallReport report = mxhost_call_end(&kept, 1);
  EXPECT_EQ(report.arrays_freed, 2u);  // the matrix and the cell with its element
  // The live count is one above the starting value because of the kept scalar, and it drops back
  // once that scalar is destroyed by hand.
  EXPECT_EQ(mxhost_live_arrays(), before + 1);
  mxDestroyArray(kept);
  EXPECT_EQ(mxhost_live_arrays(), before);
}

TEST(MatlabStandin, StructFieldNamesMustBeValidAndDistinct) {
  // Each pair breaks one rule: the same name twice, a leading digit, an embedded space, or an
  // empty name.
  const char* bad[][2] = {{"Type", "Type"}, {"1st", "x"}, {"a b", "x"}, {"", "x"}};
  for (auto& names : bad) {
    EXPECT_THROW(mxCreateStructMatrix(1, 1, 2, const_cast<const char**>(names)), MexCallAborted) << names[0];
  }
  const char* good[] = {"AbsTime", "Rel_Sample2"};
  Array s(mxCreateStructMatrix(1, 3, 2, good));
  EXPECT_EQ(mxGetNumberOfFields(s.get()), 2);
  // Index 2 is the last element of the 1x3 struct, and even that one has no field value until one
  // is set.
  EXPECT_EQ(mxGetField(s.get(), 2, "AbsTime"), nullptr);  // fields start empty
}

TEST(MatlabStandin, ErrorWithEmptyMessageReturnsAndWarningStateWords) {
  // Resets the host so the warning switch and the collected warnings checked below start from a
  // known state.
  mexhost_reset();
  Array empty = S("");
  mxArray* arg = empty.get();
  EXPECT_EQ(mexCallMATLAB(0, nullptr, 1, &arg, "error"), 0);

  Array off = S("off"), msg = S("careful"), on = S("on");
  mxArray* a = off.get();
  mexCallMATLAB(0, nullptr, 1, &a, "warning");
  a = msg.get();
  mexCallMATLAB(0, nullptr, 1, &a, "warning");
  // While warnings are off, the message is dropped rather than queued, so there is nothing to
  // take.
  EXPECT_TRUE(mexhost_take_warnings().empty());
  a = on.get();
  mexCallMATLAB(0, nullptr, 1, &a, "warning");
  a = msg.get();
  mexCallMATLAB(0, nullptr, 1, &a, "warning");
  auto warnings = mexhost_take_warnings();
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].message, "careful");
}

// MATLAB's mxArrayToString, mxGetString and mxCreateString speak the user's
// locale; only mxArrayToUTF8String gives every character.
TEST(MatlabStandin, LocaleTextFunctionsGoThroughTheUsersCodePage) {
  mxhost_locale_code_page(1252);
  const std::string utf8 = "Gr\xC3\xBC\xC3\x9F \xE6\xB8\xAC";  // "Gr" u-umlaut sharp-s, space, a CJK character
  Array text = S(utf8);
  // 10 UTF-8 bytes decode to 6 characters: G, r, the two accented letters, the space and the CJK
  // character.
  ASSERT_EQ(mxGetNumberOfElements(text.get()), 6u);
  mxhost_call_begin();
  // Under code page 1252 the two letters become single bytes, and the CJK character, which that
  // page lacks, becomes '?'.
  EXPECT_EQ(std::string(mxArrayToString(text.get())), "Gr\xFC\xDF ?");
  EXPECT_EQ(std::string(mxArrayToUTF8String(text.get())), utf8);
  char buffer[16];
  EXPECT_EQ(mxGetString(text.get(), buffer, sizeof buffer), 0);
  EXPECT_EQ(std::string(buffer), "Gr\xFC\xDF ?");
  // Input to mxCreateString is read as code page 1252 too, so 2 bytes give 2 characters with the
  // same values.
  Array made(mxCreateString("\xFC\xDF"));
  ASSERT_EQ(mxGetNumberOfElements(made.get()), 2u);
  EXPECT_EQ(mxGetChars(made.get())[0], 0xFC);
  EXPECT_EQ(mxGetChars(made.get())[1], 0xDF);
  mxhost_call_end(nullptr, 0);
  // Restores the default code page so that later tests do not convert through 1252.
  mxhost_locale_code_page(CP_ACP);
}

TEST(MatlabStandin, MisuseIsReported) {
  Array chars = S("abc");
  Array empty = Empty();
  mxhost_call_begin();
  EXPECT_EQ(mxGetPr(chars.get()), nullptr);
  EXPECT_TRUE(std::isnan(mxGetScalar(empty.get())));
  MxCallReport report = mxhost_call_end(nullptr, 0);
  // One violation for asking for doubles from a char array, and one for taking a scalar from an
  // empty array, which yields NaN.
  EXPECT_EQ(report.violations.size(), 2u);
}

}  // namespace
