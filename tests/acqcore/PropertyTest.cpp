/*
 * Unit tests fix how each Property constructor sets the type code, rows and cols, and what scalar,
 * text, equality and copying give back. A table of constructor calls goes through ExpectShape,
 * which also requires every new Property to be marked updated. The expected type codes are 0 for
 * numbers, 1 for a single text, 2 for a text vector, and the caller's kind when one is passed.
 * Later tests pin scalar and text on mixed input, which fields equality ignores, NaN handling, and
 * that copies keep every field.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Property.h"

namespace {

using namespace std::string_literals;

struct Shape {
    uint32_t type;
    size_t rows;
    size_t cols;
};

// Checks type, rows and cols together; what labels each failure so the row of the table that broke
// can be found.
void ExpectShape(const Property& p, Shape s, const char* what)
{
    EXPECT_EQ(p.type, s.type) << what;
    EXPECT_EQ(p.rows, s.rows) << what;
    EXPECT_EQ(p.cols, s.cols) << what;
    // Every constructor, the default one included, is expected to mark the property updated.
    EXPECT_TRUE(p.updated) << what;
}

TEST(Property, Constructors)
{
    const CStringEx n("Rate");
    ExpectShape(Property(), {0, 0, 0}, "default");
    ExpectShape(Property(2.5), {0, 1, 1}, "double");
    ExpectShape(Property(7), {0, 1, 1}, "int");
    ExpectShape(Property(n, 2.5), {0, 1, 1}, "name double");
    ExpectShape(Property(n, true), {0, 1, 1}, "name bool");
    ExpectShape(Property(n, int32_t(-3)), {0, 1, 1}, "name int32");
    ExpectShape(Property(n, uint16_t(65535)), {0, 1, 1}, "name uint16");
    ExpectShape(Property(n, uint32_t(4000000000u)), {0, 1, 1}, "name uint32");
    ExpectShape(Property(CStringEx("txt")), {1, 1, 1}, "text");
    // StructTexts is expected to give type 3, the same code the bare kind 3 gives further down.
    ExpectShape(Property("1:2:3:x", Property::StructTexts), {3, 1, 1}, "C string with kind");
    ExpectShape(Property(n, CStringEx("txt")), {1, 1, 1}, "name text");
    ExpectShape(Property(n, "txt"), {1, 1, 1}, "name C string");
    ExpectShape(Property(n, "a:b", 4), {4, 1, 1}, "name C string kind");
    ExpectShape(Property(std::vector<double>{1, 2, 3}), {0, 1, 3}, "vector");
    ExpectShape(Property(std::vector<double>{1, 2, 3, 4, 5, 6}, 2, 3), {0, 2, 3}, "vector rows cols");
    // Without a kind a text vector gets type 2; two texts with rows 2 leave cols at 1.
    ExpectShape(Property(std::vector<CStringEx>{"a", "b"}, 2), {2, 2, 1}, "texts rows");
    ExpectShape(Property(n, std::vector<double>{1, 2}, 2, 1), {0, 2, 1}, "name vector");
    ExpectShape(Property(n, std::vector<CStringEx>{"a", "b"}, 1, 2), {2, 1, 2}, "name texts");
    ExpectShape(Property(n, std::vector<CStringEx>{"x"}, 1, 1, 3), {3, 1, 1}, "name texts kind");

    EXPECT_EQ(Property(n, true).scalar(), 1.0);
    EXPECT_EQ(Property(n, false).scalar(), 0.0);
    EXPECT_EQ(Property(n, int32_t(-3)).scalar(), -3.0);
    // 4000000000 is beyond the int32 range, so this checks that the uint32 overload converts the
    // value without it turning negative.
    EXPECT_EQ(Property(n, uint32_t(4000000000u)).scalar(), 4000000000.0);
    EXPECT_EQ(Property(n, 2.5).name, "Rate");
    EXPECT_EQ(Property(n, "txt").text(), "txt");

    // A C-string name with a number is a named number, not a text.
    EXPECT_EQ(Property("Rate", 5).type, 0u);
    // The C string here must be taken as the name, not as a text value.
    EXPECT_EQ(Property("Rate", 5).name, "Rate");
    EXPECT_EQ(Property("Rate", 5u).scalar(), 5.0);
    EXPECT_EQ(Property("Rate", 5.0).scalar(), 5.0);
    EXPECT_EQ(Property("On", true).scalar(), 1.0);
}

TEST(Property, ScalarAndText)
{
    // scalar gives NaN for an empty property and for a text, and the first element for a numeric
    // vector; text gives empty for a number.
    EXPECT_TRUE(std::isnan(Property().scalar()));
    EXPECT_TRUE(std::isnan(Property(CStringEx("5")).scalar()));
    EXPECT_EQ(Property(std::vector<double>{4, 5}).scalar(), 4.0);
    EXPECT_TRUE(Property(3.0).text().empty());

    Property p(CStringEx("x"));
    // The s literal keeps the embedded NUL and makes a 5-character string; text() stops at the NUL
    // and returns ab.
    p.strings.front() = "ab\0cd"s;
    ASSERT_EQ(p.strings.front().size(), 5u);
    EXPECT_EQ(p.text(), "ab");
}

// Equality compares type, shape and values; names and the updated flag do not take part.
TEST(Property, EqualityIgnoresNameAndUpdated)
{
    Property a(CStringEx("A"), 5.0);
    Property b(CStringEx("B"), 5.0);
    b.updated = false;
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a != b);

    struct Case {
        const char* what;
        Property other;
    };
    // Each case differs from a in one respect only, named by what.
    const Case differ[] = {
        {"value", Property(CStringEx("A"), 6.0)},
        {"type", Property(CStringEx("A"), CStringEx("5"))},
        {"shape", Property(CStringEx("A"), std::vector<double>{5.0}, 1, 2)},
        {"length", Property(std::vector<double>{5.0, 5.0})},
    };
    for (const Case& c : differ)
        EXPECT_FALSE(a == c.other) << c.what;

    Property t1(CStringEx("x"), std::vector<CStringEx>{"a", "b"}, 2, 1);
    Property t2(CStringEx("y"), std::vector<CStringEx>{"a", "b"}, 2, 1);
    Property t3(CStringEx("y"), std::vector<CStringEx>{"a", "c"}, 2, 1);
    EXPECT_TRUE(t1 == t2);
    EXPECT_FALSE(t1 == t3);
}

TEST(Property, NaNIsNeverEqual)
{
    // NaN never compares equal, so a property holding NaN is unequal even to its own copy and to
    // itself.
    Property nan(CStringEx("x"), std::nan(""));
    Property copy(nan);
    EXPECT_FALSE(nan == copy);
    EXPECT_FALSE(nan == nan);
}

TEST(Property, CopyKeepsEveryField)
{
    Property p(CStringEx("n"), std::vector<double>{1, 2}, 2, 1);
    // Clearing updated shows that copy construction and assignment keep the flag, instead of
    // setting it as a fresh constructor does.
    p.updated = false;
    Property q = p;
    EXPECT_EQ(q.name, "n");
    EXPECT_FALSE(q.updated);
    EXPECT_EQ(q.numbers, p.numbers);
    Property r;
    r = p;
    EXPECT_EQ(r.name, "n");
    EXPECT_FALSE(r.updated);
    EXPECT_EQ(r.rows, 2u);
}

} // namespace
