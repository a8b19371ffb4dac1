// Exposure times snapped to the nominal series and written as text.
#include "QonBasicLibs/metadata/QonZExposureTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

TEST(QonZExposureTime, NominalTexts) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct {
    double s;
    const char* text;
  } cases[] = {
      {0.004, "1/250"}, {1.0 / 32000, "1/20000"}, {0.25, "1/4"}, {1.0 / 1e9, "1/20000"},
      {0.3, "0,3"},     {1.0 / 3, "0,3"},         {0.275, "0,3"}, {1.3, "1,3"},
      {2.0, "2"},       {4.0, "4"},               {4.4, "4"},     {4.5, "5"},
      {10.0, "10"},     {0.0, ""},                {-1.0, ""},     {nan, ""},
      {inf, ""},        {-inf, ""},               {1.0 / 200.0, "1/200"}, {1.0 / 190.0, "1/200"},
      {1.0 / 170.0, "1/180"},                     {3.5, "3,2"},   {1e300, "429496729"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(std::string(FormatExposureTime(c.s, nullptr, false, QonZStringEx2()).GetString()), c.text) << c.s;
  }
}

TEST(QonZExposureTime, DenominatorOnly) {
  EXPECT_STREQ(FormatExposureTime(0.004, nullptr, true, QonZStringEx2()).GetString(), "250");
  EXPECT_STREQ(FormatExposureTime(0.004, nullptr, true, QonZStringEx2("1/")).GetString(), "1/250");
  // The flag only changes 1/n times.
  EXPECT_STREQ(FormatExposureTime(0.3, nullptr, true, QonZStringEx2("x")).GetString(), "0,3");
  EXPECT_STREQ(FormatExposureTime(8.0, nullptr, true, QonZStringEx2("x")).GetString(), "8");
}

TEST(QonZExposureTime, RationalsAndCallerSeries) {
  ExposureTimeRational r;
  RoundExposureTime(&r, 0.3, nullptr);
  EXPECT_EQ(r.numerator, 3u);
  EXPECT_EQ(r.denominator, 10u);
  RoundExposureTime(&r, 2.0, nullptr);
  EXPECT_EQ(r.numerator, 2u);
  EXPECT_EQ(r.denominator, 1u);

  const uint32_t fast[] = {50, 100};
  const uint32_t tenths[] = {5};
  ExposureTimeTables t{fast, 2, tenths, 1};
  EXPECT_STREQ(FormatExposureTime(0.01, &t, false, QonZStringEx2()).GetString(), "1/100");
  EXPECT_STREQ(FormatExposureTime(1.0, &t, false, QonZStringEx2()).GetString(), "0,5");
  // A zero denominator in a caller's series is the bulb value.
  const uint32_t bulb[] = {0};
  ExposureTimeTables b{bulb, 1, tenths, 1};
  EXPECT_STREQ(FormatExposureTime(0.1, &b, false, QonZStringEx2()).GetString(), "Bulb");
  ExposureTimeTables empty{nullptr, 0, nullptr, 0};
  EXPECT_STREQ(FormatExposureTime(0.01, &empty, false, QonZStringEx2()).GetString(), "");
  EXPECT_STREQ(FormatExposureTime(1.0, &empty, false, QonZStringEx2()).GetString(), "");
}
