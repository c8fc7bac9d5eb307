/*
 * Unit tests for CStringEx, a narrow string type that also converts to and from UTF-16 and adds
 * substring, trim, split and printf-style formatting helpers. Each test builds values and compares
 * them with plain char literals or std::string, so CStringEx must compare equal to both.
 * Table-driven tests keep their inputs and expected outputs in a local Case struct and loop over
 * them, tagging each failure with the case text. The error tests check both the exception type and
 * its exact what() text.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "CStringEx.h"

namespace {

using namespace std::string_literals;

// A CStringEx made from a std::string keeps all 5 bytes, including the embedded NUL. Copy
// construction and copy assignment from another CStringEx keep only the text up to that NUL.
TEST(CStringEx, CopyStopsAtNulButStdStringKeepsEverything)
{
    // The s suffix is needed here: a plain "ab\0cd" would go through the const char* constructor
    // of std::string and stop at the NUL, leaving 2 characters.
    const std::string withNul = "ab\0cd"s;
    CStringEx fromStd(withNul);
    EXPECT_EQ(fromStd.size(), 5u);

    CStringEx copied(fromStd);
    EXPECT_EQ(copied, "ab");

    // The earlier text "xyz" must be fully replaced, not merged, by the assignment.
    CStringEx assigned("xyz");
    assigned = fromStd;
    EXPECT_EQ(assigned, "ab");

    CStringEx assignedStd;
    assignedStd = withNul;
    EXPECT_EQ(assignedStd.size(), 5u);
}

TEST(CStringEx, NullPointersGiveEmptyText)
{
    // Typed null pointers pick the narrow and wide overloads one at a time; both must yield empty
    // text, in construction and in assignment alike.
    const char* narrow = nullptr;
    const wchar_t* wide = nullptr;
    EXPECT_TRUE(CStringEx(narrow).empty());
    EXPECT_TRUE(CStringEx(wide).empty());
    CStringEx s("keep");
    s = narrow;
    EXPECT_TRUE(s.empty());
    s = "keep";
    s = wide;
    EXPECT_TRUE(s.empty());
}

// Conversion runs both ways: w_str() turns the stored UTF-8 into UTF-16, and construction or
// assignment from wide text gives UTF-8.
TEST(CStringEx, Utf8Utf16RoundTrip)
{
    // e-acute, Greek alpha, CJK, and G clef (U+1D11E, a surrogate pair).
    const std::string utf8 = "caf\xC3\xA9 \xCE\xB1 \xE4\xB8\xAD \xF0\x9D\x84\x9E";
    // The last two code units are the surrogate pair for U+1D11E, so this literal assumes a 16-bit
    // wchar_t.
    const std::wstring utf16 = L"caf\u00E9 \u03B1 \u4E2D \xD834\xDD1E";

    CStringEx s(utf8);
    EXPECT_EQ(std::wstring(s.w_str()), utf16);
    EXPECT_EQ(CStringEx(utf16), utf8);
    EXPECT_EQ(CStringEx(utf16.c_str()), utf8);
    CStringEx assigned;
    assigned = utf16;
    EXPECT_EQ(assigned, utf8);
    assigned = L"\u00FC";
    EXPECT_EQ(assigned, "\xC3\xBC");
}

// Narrow input is stored as given and checked only when w_str() converts it. Wide input is
// converted in the constructor. Either way a bad sequence throws std::range_error with the text
// "bad conversion".
TEST(CStringEx, InvalidSequencesThrowBadConversion)
{
    const std::vector<std::string> badUtf8 = {
        "\x80",                 // stray continuation byte
        "\xC3",                 // truncated sequence
        "\xC3(",                // bad continuation
        "\xC0\xAF",             // overlong slash
        "\xED\xA0\x80",         // encoded surrogate
        "\xF4\x90\x80\x80",     // above U+10FFFF
        "\xFF",                 // not a lead byte
    };
    for (const std::string& bytes : badUtf8) {
        // Built outside the try, so bad bytes must not throw until w_str() is called; a throw here
        // would escape and fail the test.
        CStringEx s(bytes);
        try {
            s.w_str();
            ADD_FAILURE() << "no exception for " << testing::PrintToString(bytes);
        } catch (const std::range_error& e) {
            EXPECT_STREQ(e.what(), "bad conversion");
        }
    }
    const std::vector<std::wstring> badUtf16 = {
        std::wstring(1, wchar_t(0xD834)),                 // lone high surrogate
        std::wstring(1, wchar_t(0xDD1E)),                 // lone low surrogate
        std::wstring{wchar_t(0xD834), L'a'},              // high surrogate then a letter
    };
    for (const std::wstring& units : badUtf16) {
        try {
            // Wide text is converted at construction, so the constructor itself goes inside the
            // try.
            CStringEx s(units);
            ADD_FAILURE() << "no exception";
        } catch (const std::range_error& e) {
            EXPECT_STREQ(e.what(), "bad conversion");
        }
    }
}

TEST(CStringEx, Substrings)
{
    // Each result is computed when the array is initialised; what only labels a failure.
    struct Case {
        const char* what;
        CStringEx result;
        const char* expected;
    };
    const CStringEx path("C:\\lab\\bin\\acqcore_x64.dll");
    const CStringEx abc("abcdef");
    // Counts past the end are clamped (Left(99), Right(99), Mid(4,99) with 2 left), and a start
    // equal to the length gives empty text. A separator that is absent gives back the whole string
    // from all four LeftOf/RightOf forms. A multi-character separator is cut out whole: "a, b,
    // c".RightOfLast(", ") gives "c".
    const Case cases[] = {
        {"Left(3)", abc.Left(3), "abc"},
        {"Left(0)", abc.Left(0), ""},
        {"Left(99)", abc.Left(99), "abcdef"},
        {"Mid(2,3)", abc.Mid(2, 3), "cde"},
        {"Mid(4,99)", abc.Mid(4, 99), "ef"},
        {"Mid(6,1)", abc.Mid(6, 1), ""},
        {"Right(2)", abc.Right(2), "ef"},
        {"Right(99)", abc.Right(99), "abcdef"},
        {"Right(0)", abc.Right(0), ""},
        {"LeftOfLast path", path.LeftOfLast("\\"), "C:\\lab\\bin"},
        {"LeftOfFirst path", path.LeftOfFirst("\\"), "C:"},
        {"RightOfLast path", path.RightOfLast("\\"), "acqcore_x64.dll"},
        {"RightOfFirst path", path.RightOfFirst("\\"), "lab\\bin\\acqcore_x64.dll"},
        {"LeftOfLast absent", path.LeftOfLast("/"), "C:\\lab\\bin\\acqcore_x64.dll"},
        {"LeftOfFirst absent", abc.LeftOfFirst("x"), "abcdef"},
        {"RightOfFirst absent", abc.RightOfFirst("x"), "abcdef"},
        {"RightOfLast absent", abc.RightOfLast("x"), "abcdef"},
        {"LeftOfFirst multi", CStringEx("a, b, c").LeftOfFirst(", "), "a"},
        {"RightOfLast multi", CStringEx("a, b, c").RightOfLast(", "), "c"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.result, c.expected) << c.what;
}

// A start beyond the length (4 in a 3-character string) is not clamped like the count; it throws
// std::out_of_range.
TEST(CStringEx, MidPastTheEndThrows)
{
    const CStringEx abc("abc");
    try {
        abc.Mid(4, 1);
        FAIL() << "no exception";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "invalid string position");
    }
}

TEST(CStringEx, TrimAndCase)
{
    struct Case {
        const char* text;
        const char* set;
        const char* left;
        const char* right;
        const char* both;
    };
    // The second argument is a set of characters, not a substring: "xxyxx" with set "xy" trims to
    // empty, and an empty set leaves the text unchanged.
    const Case cases[] = {
        {"  ab c \t", " \t", "ab c \t", "  ab c", "ab c"},
        {"xxyxx", "xy", "", "", ""},
        {"", " ", "", "", ""},
        {"abc", "", "abc", "abc", "abc"},
        {"--a--", "-", "a--", "--a", "a"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CStringEx(c.text).TrimLeft(c.set), c.left) << c.text;
        EXPECT_EQ(CStringEx(c.text).TrimRight(c.set), c.right) << c.text;
        EXPECT_EQ(CStringEx(c.text).Trim(c.set), c.both) << c.text;
    }
    // Only letters change case; digits, spaces and punctuation pass through.
    CStringEx s("MiXed 1!");
    EXPECT_EQ(s.Upper(), "MIXED 1!");
    EXPECT_EQ(s.Lower(), "mixed 1!");
}

TEST(CStringEx, Split)
{
    struct Case {
        const char* text;
        const char* sep;
        bool keepEmpty;
        size_t count;
        std::vector<std::string> pieces;
    };
    // Split returns the number of separators found, not the number of pieces, so "a,,b" gives 2
    // with or without empty pieces. With keepEmpty false, empty pieces are dropped (";;" gives
    // none), yet empty input still gives one empty piece. Matches do not overlap: "aaaa" with "aa"
    // matches at 0 and 2, giving count 2 and three empty pieces. "1,2,3," finds 3 separators and
    // keeps a trailing empty piece.
    const Case cases[] = {
        {"a,,b", ",", false, 2, {"a", "b"}},
        {"a,,b", ",", true, 2, {"a", "", "b"}},
        {",a", ",", false, 1, {"a"}},
        {",a", ",", true, 1, {"", "a"}},
        {"abc", ";", false, 0, {"abc"}},
        {"", ";", false, 0, {""}},
        {"", ";", true, 0, {""}},
        {";;", ";", false, 2, {}},
        {";;", ";", true, 2, {"", "", ""}},
        {"Dev1, Dev2, PXI1Slot3", ", ", false, 2, {"Dev1", "Dev2", "PXI1Slot3"}},
        {"aaaa", "aa", true, 2, {"", "", ""}},       // occurrences do not overlap
        {"1,2,3,", ",", true, 3, {"1", "2", "3", ""}},
        {"a,b", "", true, 0, {"a,b"}},               // an empty separator is not searched for
    };
    for (const Case& c : cases) {
        std::vector<CStringEx> out;
        EXPECT_EQ(CStringEx(c.text).Split(c.sep, out, c.keepEmpty), c.count) << c.text << " / " << c.sep;
        // The vector<std::string> range constructor requires CStringEx to convert to std::string.
        EXPECT_EQ(std::vector<std::string>(out.begin(), out.end()), c.pieces) << c.text << " / " << c.sep;
    }
}

TEST(CStringEx, SplitAppendsWithoutClearing)
{
    // Split appends after what is already there: "first" stays at index 0, then "x" and "y"
    // follow.
    std::vector<CStringEx> out{CStringEx("first")};
    CStringEx("x y").Split(" ", out, false);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0], "first");
    EXPECT_EQ(out[2], "y");
}

// Format returns the number of characters kept, and never keeps more than 2047. For 5000
// characters of input it returns 2047, not the full length. FormatEx returns the object itself so
// calls can be chained, and each call replaces the previous text.
TEST(CStringEx, FormatKeepsAtMost2047Characters)
{
    CStringEx s;
    EXPECT_EQ(s.Format("%d-%s-%.2f", 42, "x", 1.5), 9);
    EXPECT_EQ(s, "42-x-1.50");
    EXPECT_EQ(s.FormatEx("%zu|%hhX", size_t(7), 0x1AB).FormatEx("<%s>", "y"), "<y>");

    // 2046 and 2047 fit whole; 2048 and 5000 are cut to 2047.
    for (size_t length : {size_t(2046), size_t(2047), size_t(2048), size_t(5000)}) {
        const std::string long_text(length, 'q');
        CStringEx f;
        int n = f.Format("%s", long_text.c_str());
        const size_t expected = std::min<size_t>(length, 2047);
        EXPECT_EQ(n, static_cast<int>(expected)) << length;
        EXPECT_EQ(f, long_text.substr(0, expected)) << length;
    }
    CStringEx mixed;
    // 2045 letters leave room for 2 more characters, so only "12" of "12345" survives.
    mixed.Format("%s%d", std::string(2045, 'a').c_str(), 12345);
    EXPECT_EQ(mixed, std::string(2045, 'a') + "12");
}

} // namespace
