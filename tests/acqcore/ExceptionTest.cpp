/*
 * Runs one template of checks on both daq_error and daq_warning: printf-style construction, a
 * single std::string message taken verbatim with no length cap, formatted messages cut at 2047
 * characters, copy construction and assignment, and catching through std::exception. A last test
 * shows that a daq_warning is not caught by a daq_error handler.
 */
#include <gtest/gtest.h>

#include <string>

#include "daq_error.h"

namespace {

template <typename E>
void CheckException()
{
    E formatted("Failure to find the requested data acquisition adaptor: %s", "nidaq");
    EXPECT_STREQ(formatted.what(), "Failure to find the requested data acquisition adaptor: nidaq");

    // A finished message goes in whole, format characters and all.
    E plain(std::string("100% done, 3000 chars later ") + std::string(3000, 'z'));
    // 28 characters of prefix plus 3000 'z': the "%" is not read as a format, and the 2047 cap
    // does not apply.
    EXPECT_EQ(std::string(plain.what()).size(), 3028u);

    const std::string huge(5000, 'e');
    E cut("%s", huge.c_str());
    EXPECT_EQ(std::string(cut.what()), huge.substr(0, 2047));

    E copy(formatted);
    EXPECT_STREQ(copy.what(), formatted.what());
    copy = cut;
    EXPECT_EQ(std::string(copy.what()).size(), 2047u);

    try {
        throw E("code %d", 7);
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "code 7");
    }
}

TEST(DaqExceptions, DaqError)
{
    CheckException<daq_error>();
}

TEST(DaqExceptions, DaqWarning)
{
    CheckException<daq_warning>();
}

TEST(DaqExceptions, WarningIsNotAnError)
{
    // The gateway tells the two apart by type.
    bool caughtAsWarning = false;
    try {
        throw daq_warning("w");
    } catch (const daq_error&) {
    } catch (const daq_warning&) {
        caughtAsWarning = true;
    }
    EXPECT_TRUE(caughtAsWarning);
}

} // namespace
