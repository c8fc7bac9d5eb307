// The options of OculantClient's command line, found in its arguments.
#include <gtest/gtest.h>

#include <string>

#include "CommandLine.h"

namespace {

TEST(CommandLine, OptionsAndTheirValues) {
  const struct {
    const char* arguments;
    const char* option;
    bool found;
    std::string value;
  } cases[] = {
      {"-a127.0.0.1 -p5001 -c -m", "-a", true, "127.0.0.1"},
      {"-a127.0.0.1 -p5001 -c -m", "-p", true, "5001"},
      {"-a127.0.0.1 -p5001 -c -m", "-c", true, "-m"},
      {"-a127.0.0.1 -p5001 -c -m", "-h", false, ""},
      {"-p 5002", "-p", true, "5002"},
      {"-a", "-a", true, ""},
      {"-p1 -p2", "-p", true, "1"},  // the first occurrence wins
      {"", "-c", false, ""},
  };
  for (const auto& c : cases) {
    std::string value = "unset";
    EXPECT_EQ(FindOption(c.arguments, c.option, &value), c.found) << c.arguments << " " << c.option;
    if (c.found) {
      EXPECT_EQ(value, c.value) << c.arguments << " " << c.option;
    }
  }
}

// The fields hold 80 characters; a longer value is cut there.
TEST(CommandLine, ValuesAreCutAtTheFieldLength) {
  std::string value;
  ASSERT_TRUE(FindOption("-a" + std::string(200, '9') + " -c", "-a", &value));
  EXPECT_EQ(value, std::string(80, '9'));
}

}  // namespace
