// Property lists and event logs as MATLAB values.
#include "MexHost.h"
#include "StructConverter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

using namespace stimgate;
using mexhost::doubles;
using mexhost::text;

namespace {

// mxGetField gives nullptr for a field the struct lacks and for one left unset, which several
// checks rely on.
const mxArray* field(const MxArray& s, const char* name, size_t element = 0) {
  return mxGetField(s.get(), element, name);
}

TEST(PropertyStruct, EmptyListIsAnEmptyMatrix) {
  // With no properties there are no field names, so the result is an empty double, not a struct.
  MxArray s = properties_to_struct({});
  EXPECT_TRUE(mxIsDouble(s.get()));
  EXPECT_TRUE(mxIsEmpty(s.get()));
}

// Fields keep the list's order. Numbers fill an m by n double in column order, one text becomes a
// char array, and texts fill a cell. Kind 9 still gets a field, but it is left unset.
TEST(PropertyStruct, KindsZeroToTwoAndUnknown) {
  std::vector<Property> list = {
      Property("Matrix", std::vector<double>{1, 2, 3, 4, 5, 6}, 2, 3),
      Property("Name", "iscan"),
      Property("Boards", std::vector<CStringEx>{"a", "b", "c", "d"}, 2, 2),
      Property("Odd", "x", 9),
  };
  MxArray s = properties_to_struct(list);
  ASSERT_TRUE(mxIsStruct(s.get()));
  EXPECT_EQ(mxGetNumberOfFields(s.get()), 4);
  EXPECT_STREQ(mxGetFieldNameByNumber(s.get(), 0), "Matrix");

  const mxArray* m = field(s, "Matrix");
  EXPECT_EQ(mxGetM(m), 2u);
  EXPECT_EQ(mxGetN(m), 3u);
  EXPECT_EQ(doubles(m), (std::vector<double>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(text(field(s, "Name")), "iscan");
  const mxArray* c = field(s, "Boards");
  ASSERT_TRUE(mxIsCell(c));
  EXPECT_EQ(mxGetM(c), 2u);
  // Linear index 1 of the 2 by 2 cell is row 2, column 1, which is the list's second text, "b".
  EXPECT_EQ(text(mxGetCell(c, 1)), "b");
  EXPECT_EQ(field(s, "Odd"), nullptr);
}

TEST(PropertyStruct, ShortValueListsFillWhatExists) {
  // An adaptor that claims more elements than it gives must not make the
  // converter read past its lists.
  std::vector<Property> list = {
      Property("Numbers", std::vector<double>{7}, 1, 3),
      Property("Texts", std::vector<CStringEx>{"only"}, 1, 2),
  };
  MxArray s = properties_to_struct(list);
  // The declared 1 by 3 shape is kept; elements past the single given value are 0.
  EXPECT_EQ(doubles(field(s, "Numbers")), (std::vector<double>{7, 0, 0}));
  EXPECT_EQ(text(mxGetCell(field(s, "Texts"), 0)), "only");
  // The second cell, with no text to fill it, is left unset.
  EXPECT_EQ(mxGetCell(field(s, "Texts"), 1), nullptr);
}

TEST(PropertyStruct, StructureArraysFromTexts) {
  // The first text names the fields; each following text fills one field of one element, in order.
  // Two elements times four fields takes eight texts. A first piece of 1 makes text, 0 makes
  // numbers from the comma list, and 2 makes nothing.
  Property lines("Lines",
                 std::vector<CStringEx>{"ID:LineIDs:Direction:Config",
                                        "1:1:1:port0", "0:1:3:1,2,3", "1:1:1:out", "2:1:1:x",
                                        "1:1:1:port1", "0:1:5:0,1,2,3,4", "1:1:1:in:C:\\dev", "0:0:0:"},
                 1, 2, Property::StructTexts);
  MxArray s = properties_to_struct({lines});
  const mxArray* a = field(s, "Lines");
  ASSERT_TRUE(mxIsStruct(a));
  EXPECT_EQ(mxGetN(a), 2u);
  EXPECT_EQ(text(mxGetField(a, 0, "ID")), "port0");
  EXPECT_EQ(doubles(mxGetField(a, 0, "LineIDs")), (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(text(mxGetField(a, 0, "Direction")), "out");
  EXPECT_EQ(mxGetField(a, 0, "Config"), nullptr);  // kind 2 stays empty
  // The second element's numbers come from the seventh text, "0:1:5:0,1,2,3,4".
  EXPECT_EQ(doubles(mxGetField(a, 1, "LineIDs")), (std::vector<double>{0, 1, 2, 3, 4}));
  EXPECT_EQ(text(mxGetField(a, 1, "Direction")), "in:C:\\dev");  // colons in a text survive
  // "0:0:0:" gives an empty matrix rather than an unset field.
  EXPECT_TRUE(mxIsEmpty(mxGetField(a, 1, "Config")));
}

// Messages from the standard library's subscript, stoi and stod checks pass through unchanged, so
// the test compares their exact texts.
TEST(PropertyStruct, MalformedStructureTextsRaiseTheLibraryErrors) {
  struct Case {
    const char* value;
    const char* error;
  } cases[] = {
      {"1:1", "invalid vector<T> subscript"},
      {"1:1:1", "invalid vector<T> subscript"},
      {"0:1:1", "invalid vector<T> subscript"},
      {"7:1:1", "invalid vector<T> subscript"},  // two or three pieces, whatever the kind
      {"x:1:1:a", "invalid stoi argument"},
      {"1:99999999999:1:a", "stoi argument out of range"},
      {"0:1:2:1,zz", "invalid stod argument"},
      {"0:1:1:1e999", "stod argument out of range"},
  };
  for (const Case& c : cases) {
    // One field named F and a single element, so c.value is the only text parsed.
    Property p("S", std::vector<CStringEx>{"F", c.value}, 1, 1, Property::StructTexts);
    try {
      properties_to_struct({p});
      ADD_FAILURE() << c.value << " was accepted";
    } catch (const std::exception& e) {
      EXPECT_STREQ(e.what(), c.error) << c.value;
    }
  }
  // Kinds other than 0 and 1 leave the field empty; so does a text of one piece.
  Property other("S", std::vector<CStringEx>{"F:G", "7:1:1:x", "plain"}, 1, 1, Property::StructTexts);
  MxArray s = properties_to_struct({other});
  EXPECT_EQ(mxGetField(field(s, "S"), 0, "F"), nullptr);
  EXPECT_EQ(mxGetField(field(s, "S"), 0, "G"), nullptr);
}

TEST(PropertyStruct, SizesBeyondAnyListAreRefused) {
  // 2^30 by 2^30 numbers, a 100000 by 100000 structure value and size_t(-1) rows of texts all
  // throw runtime_error; the failure message names the property.
  for (Property p : {Property("M", std::vector<double>{1}, size_t(1) << 30, size_t(1) << 30),
                     Property("S", std::vector<CStringEx>{"F", "0:100000:100000:1"}, 1, 1, Property::StructTexts),
                     Property("L", std::vector<CStringEx>{"a"}, size_t(-1), 2, Property::ListTexts)})
    EXPECT_THROW(properties_to_struct({p}), std::runtime_error) << p.name;
}

TEST(PropertyStruct, ListsSplitAtColons) {
  Property empty("E", std::vector<CStringEx>{""}, 1, 1, Property::ListTexts);
  MxArray with_empty = properties_to_struct({empty});
  const mxArray* none = mxGetCell(field(with_empty, "E"), 0);
  ASSERT_TRUE(mxIsCell(none));
  // The cell for an empty text exists but holds no pieces.
  EXPECT_EQ(mxGetNumberOfElements(none), 0u);  // an empty text has no pieces

  // Each list text is split at its colons into a cell column; "x" has no colon and yields one
  // piece.
  Property p("Ranges", std::vector<CStringEx>{"-10:10", "-5:5::1", "x"}, 1, 3, Property::ListTexts);
  MxArray s = properties_to_struct({p});
  const mxArray* c = field(s, "Ranges");
  ASSERT_TRUE(mxIsCell(c));
  const mxArray* second = mxGetCell(c, 1);
  ASSERT_TRUE(mxIsCell(second));
  // "-5:5::1" splits into -5, 5, an empty piece and 1; dropping the empty piece leaves 3 rows.
  EXPECT_EQ(mxGetM(second), 3u);  // the empty piece is dropped
  EXPECT_EQ(text(mxGetCell(second, 2)), "1");
  EXPECT_EQ(text(mxGetCell(mxGetCell(c, 2), 0)), "x");
}

TEST(PropertyStruct, BadFieldNamesAreRefusedWithAMessage) {
  // An empty name, a leading digit, a space and a second "dup" are each refused, always next to a
  // valid first field "dup".
  for (const char* name : {"", "2nd", "with space", "dup"}) {
    std::vector<Property> list = {Property("dup", 1.0), Property(name, 2.0)};
    EXPECT_THROW(properties_to_struct(list), std::runtime_error) << name;
  }
}

// The trigger sample is 100. RelSample is each event's sample minus 100: 150 gives 50 and 400
// gives 300. Sample 90 lies before the trigger and gives 0.
TEST(EventStruct, StartStopAndOtherEvents) {
  Events log;
  log.trigger = 100;
  log.events = {{"Start", 738000.5, 0, -1, 0},
                {"Trigger", 738000.6, 150, 2, 1},
                {"DataMissed", 738000.7, 90, -1, 3},
                {"Stop", 738000.8, 400, 0, 0}};
  MxArray s = events_to_struct(log);
  ASSERT_EQ(mxGetN(s.get()), 4u);
  EXPECT_EQ(text(mxGetField(s.get(), 0, "Type")), "Start");
  const mxArray* start = mxGetField(s.get(), 0, "Data");
  // Start data carries only two fields, while the trigger's carries four.
  EXPECT_EQ(mxGetNumberOfFields(start), 2);
  EXPECT_EQ(mexhost::scalar(mxGetField(start, 0, "AbsTime")), 738000.5);

  const mxArray* trigger = mxGetField(s.get(), 1, "Data");
  EXPECT_EQ(mxGetNumberOfFields(trigger), 4);
  EXPECT_EQ(mexhost::scalar(mxGetField(trigger, 0, "RelSample")), 50);
  EXPECT_EQ(mexhost::scalar(mxGetField(trigger, 0, "Channel")), 2);
  EXPECT_EQ(mexhost::scalar(mxGetField(trigger, 0, "Trigger")), 1);

  const mxArray* missed = mxGetField(s.get(), 2, "Data");
  EXPECT_EQ(mexhost::scalar(mxGetField(missed, 0, "RelSample")), 0);  // before the trigger
  // A channel of -1 leaves Channel as an empty value.
  EXPECT_TRUE(mxIsEmpty(mxGetField(missed, 0, "Channel")));
  EXPECT_EQ(mexhost::scalar(mxGetField(mxGetField(s.get(), 3, "Data"), 0, "RelSample")), 300);
}

TEST(EventStruct, NoTriggerYetGivesZeroRelativeSamples) {
  Events log;  // trigger sample "none"
  log.events = {{"Start", 1.0, 0, 0, 0}, {"Marker", 2.0, 500, 1, 0}};
  MxArray s = events_to_struct(log);
  // Even sample 500 gives RelSample 0 while no trigger is set.
  EXPECT_EQ(mexhost::scalar(mxGetField(mxGetField(s.get(), 1, "Data"), 0, "RelSample")), 0);
}

}  // namespace
