// Tests of QonZNumberList: parsers of comma-separated number lists (array
// values of INI sections).
#include <gtest/gtest.h>

#include <vector>

#include "QonBasicLibs/core/QonZNumberList.h"

namespace {

// The rows fix how odd fields are read. An empty or non-numeric field still takes a slot as 0, so
// "3," gives {3, 0} and both "" and null give a single 0. Values outside 32 bits stop at INT32_MAX
// or INT32_MIN, and n caps the count, down to none for n = 0.
TEST(NumberList, Integers) {
  struct Case {
    const char* text;
    int32_t n;
    std::vector<int32_t> want;
  };
  const Case cases[] = {
      {"1,2,3", 2, {1, 2}},
      {"5,,7", 8, {5, 0, 7}},
      {"", 4, {0}},
      {nullptr, 4, {0}},
      {"1,2", 0, {}},
      {" -4, +6 ,x,9", 8, {-4, 6, 0, 9}},
      {"99999999999,-99999999999", 2, {INT32_MAX, INT32_MIN}},
      {"3,", 4, {3, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "(null)");
    // The buffer holds 8 values, so n in a row must not exceed 8. A 77 in the result means the
    // parser counted an element it never wrote.
    std::vector<int32_t> got(8, 77);
    int32_t k = QonZParseIntList(c.text, got.data(), c.n);
    got.resize(k);
    EXPECT_EQ(got, c.want);
  }
}

TEST(NumberList, Hex) {
  struct Case {
    const char* text;
    std::vector<uint32_t> want;
  };
  // Unlike the decimal parser, this one stops at the first field that is not hex: "ff,zz,10" gives
  // only 0xFF. Empty text and a trailing comma add no element.
  const Case cases[] = {
      {"ff,zz,10", {0xFF}},
      {"0x1A, b ,FFFFFFFF", {0x1A, 0xB, 0xFFFFFFFFu}},
      {"", {}},
      {"7,", {7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<uint32_t> got(8, 77);
    int32_t k = QonZParseHexList(c.text, got.data(), 8);
    got.resize(k);
    EXPECT_EQ(got, c.want);
  }
}

TEST(NumberList, Doubles) {
  // Prefilled with 9 so that the 0.0 expected for "abc" must have been written by the parser.
  double v[4] = {9, 9, 9, 9};
  ASSERT_EQ(QonZParseDoubleList("1.5, -2e3,abc,0.25", v, 4), 4);
  EXPECT_DOUBLE_EQ(v[0], 1.5);
  EXPECT_DOUBLE_EQ(v[1], -2000.0);
  EXPECT_DOUBLE_EQ(v[2], 0.0);
  EXPECT_DOUBLE_EQ(v[3], 0.25);
  EXPECT_EQ(QonZParseDoubleList("1,2,3", v, 1), 1);
}

TEST(NumberList, IntegersToList) {
  struct Case {
    const char* text;
    std::vector<int32_t> want;
  };
  const Case cases[] = {{"4", {4}}, {"1,-2,,3", {1, -2, 0, 3}}, {"", {0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    QonZListTemplate<int32_t> list;
    list.AddTail(9);  // appended after what is there
    EXPECT_EQ(QonZParseIntListToList(c.text, list), int32_t(c.want.size()));
    std::vector<int32_t> got;
    // Starts at 1 because index 0 is the 9 put there beforehand; the returned count covers only
    // the appended values.
    for (int32_t i = 1; i < list.GetCount(); ++i) got.push_back(*list.GetValueAt(i));
    EXPECT_EQ(*list.GetValueAt(0), 9);
    EXPECT_EQ(got, c.want);
  }
}

}  // namespace
