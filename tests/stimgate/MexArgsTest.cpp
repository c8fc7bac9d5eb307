#include "MexArgs.h"
#include "MexHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace stimgate;

namespace {

// Texts keep every character whatever the user's locale (here Western
// European, which lacks the CJK character and the emoji).
TEST(TextConverter, CharArraysGiveTheirTextAndAnythingElseNothing) {
  using namespace mexhost;
  mxhost_locale_code_page(1252);
  const std::string utf8 = "Gr\xC3\xBC\xC3\x9F\xE2\x82\xAC \xE6\xB8\xAC\xE5\xAE\x9A \xF0\x9F\xA7\xAA";
  EXPECT_EQ(std::string(text_of(S(utf8).get())), utf8);
  EXPECT_EQ(std::string(text_of(S("iscan").get())), "iscan");
  EXPECT_EQ(std::string(text_of(S("").get())), "");
  EXPECT_EQ(std::string(text_of(D(5).get())), "");
  EXPECT_EQ(std::string(text_of(Cell(S("mouse")).get())), "");
  EXPECT_EQ(std::string(text_of(nullptr)), "");

  MxArray made = text_array(utf8);
  EXPECT_EQ(mxGetNumberOfElements(made.get()), 11u);  // the emoji takes two UTF-16 units
  EXPECT_EQ(mexhost::text(made.get()), utf8);
  EXPECT_EQ(mxGetM(text_array("").get()), 0u);
  EXPECT_EQ(mexhost::text(text_array("a\xFF" "b").get()), "a\xEF\xBF\xBD" "b");  // not UTF-8: U+FFFD
  mxhost_locale_code_page(CP_ACP);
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
