#include "MexArgs.h"
#include "MexHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace stimgate;

namespace {

TEST(TextConverter, CharArraysGiveTheirTextAndAnythingElseNothing) {
  using namespace mexhost;
  EXPECT_EQ(std::string(text_of(S("iscan").get())), "iscan");
  EXPECT_EQ(std::string(text_of(S("Gr\xC3\xBC\xC3\x9F\xE2\x82\xAC").get())), "Gr\xC3\xBC\xC3\x9F\xE2\x82\xAC");
  EXPECT_EQ(std::string(text_of(S("").get())), "");
  EXPECT_EQ(std::string(text_of(D(5).get())), "");
  EXPECT_EQ(std::string(text_of(Cell(S("mouse")).get())), "");
  EXPECT_EQ(std::string(text_of(nullptr)), "");
}

TEST(FunctionIndex, ReadsScalarsOfNumericLogicalAndCharArrays) {
  using namespace mexhost;
  EXPECT_EQ(function_index(D(43.9).get()), 43);
  EXPECT_EQ(function_index(L(true).get()), 1);
  EXPECT_EQ(function_index(S("\x05").get()), 5);
  EXPECT_EQ(function_index(D({7, 8}).get()), 7);
  EXPECT_EQ(function_index(Empty().get()), INT32_MIN);
  EXPECT_EQ(function_index(Cell(D(3)).get()), INT32_MIN);
}

}  // namespace
