// Exif value conversions: orientation maths, APEX values and display texts.
#include "QonBasicLibs/metadata/QonZExifValues.h"

#include <gtest/gtest.h>
#include <locale.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "QonBasicLibs/metadata/QonZExifOrientation.h"
#include "QonBasicLibs/metadata/QonZTiffExif.h"
#include "platform/tests/RequiredTool.h"

// The first orientation is applied before the second: mirroring (2) and then turning (6) gives 7,
// the other way round gives 5. Two quarter turns make the half turn 3, and 6 with 8 cancels to 1.
// Values outside 1 to 8 give -1.
TEST(QonZExifValues, OrientationComposition) {
  struct {
    int a, b, expect;
  } cases[] = {{6, 6, 3}, {6, 8, 1}, {2, 6, 7}, {6, 2, 5}, {0, 1, -1}, {1, 9, -1}, {1, 4, 4}, {8, 8, 3}};
  for (auto c : cases) EXPECT_EQ(ComposeExifOrientation(c.a, c.b), c.expect) << c.a << "," << c.b;
}

TEST(QonZExifValues, PointsThroughAnOrientation) {
  // The rectangle is 100 by 50, so (12,25) lies at (2,5) inside it. Orientations 5 to 8 swap the
  // axes: 7 gives 49-5=44 and 99-2=97. Unlike the composition, 0 and 9 count as upright.
  const QonZRect r(10, 20, 110, 70);
  struct {
    int orientation;
    QonZPoint in, expect;
  } cases[] = {
      {6, {10, 20}, {49, 0}}, {3, {10, 20}, {99, 49}}, {1, {12, 25}, {2, 5}},   {2, {12, 25}, {97, 5}},
      {4, {12, 25}, {2, 44}}, {5, {12, 25}, {5, 2}},   {7, {12, 25}, {44, 97}}, {8, {12, 25}, {5, 97}},
      {0, {12, 25}, {2, 5}},  {9, {12, 25}, {2, 5}},
  };
  for (auto c : cases) {
    QonZPoint p = OrientPointInRect(r, c.in, c.orientation, QonZPoint(0, 0));
    EXPECT_EQ(p.x, c.expect.x) << c.orientation;
    EXPECT_EQ(p.y, c.expect.y) << c.orientation;
  }
  // The last argument is added after the turn: 49+5=54 and 0-3=-3.
  QonZPoint shifted = OrientPointInRect(r, QonZPoint(10, 20), 6, QonZPoint(5, -3));
  EXPECT_EQ(shifted.x, 54);
  EXPECT_EQ(shifted.y, -3);
}

TEST(QonZExifValues, ApexValues) {
  // The plain formula gives 2^(5/2), about 5.657, which would print as 5.7; the function returns
  // the customary 5.6 exactly.
  EXPECT_EQ(ApertureValueToFNumber(5.0), 5.6);
  EXPECT_DOUBLE_EQ(ApertureValueToFNumber(4.0), 4.0);
  EXPECT_DOUBLE_EQ(ApertureValueToFNumber(6.0), 8.0);
  EXPECT_DOUBLE_EQ(ShutterSpeedValueToExposureTime(7.0), 1.0 / 128);
  EXPECT_DOUBLE_EQ(Log2(1024.0), 10.0);
  EXPECT_DOUBLE_EQ(Pow2(-3.0), 0.125);
  // The no-value marker passes bit for bit.
  const double marker = -1e10;
  // Sent through the powers of two, the marker would end as 0 or infinity, so it has to be
  // returned before any arithmetic.
  for (double v : {ApertureValueToFNumber(marker), ShutterSpeedValueToExposureTime(marker)})
    EXPECT_EQ(std::memcmp(&v, &marker, sizeof v), 0);
}

TEST(QonZExifValues, DisplayTexts) {
  struct {
    QonZStringEx2 (*format)(double);
    double value;
    const char* expect;
  } cases[] = {
      {FormatFNumberText, 0.95, "F0.95"},      {FormatFNumberText, 5.6, "F5.6 "},
      {FormatFNumberText, 22.0, "F22  "},      {FormatExposureTimeText, 0.004, "1/250  "},
      {FormatExposureTimeText, 0.5, "1/2.0  "}, {FormatExposureTimeText, 2.0, "2.0 sec"},
      {FormatExposureTimeText, 30.0, "30  sec"}, {FormatExposureBiasText, 0.0, " 0.0EV"},
      {FormatExposureBiasText, -0.7, "\x81\x7C" "0.7EV"}, {FormatExposureBiasText, 1.0, "\x81\x7B" "1.0EV"},
  };
  for (auto c : cases) EXPECT_STREQ(c.format(c.value).GetString(), c.expect) << c.value;
  // The same texts under a numeric locale with a decimal comma, where one exists.
  if (setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
    EXPECT_STREQ(FormatFNumberText(5.6).GetString(), "F5.6 ");
    // The locale belongs to the whole process; left in place it would change number texts in later
    // tests.
    setlocale(LC_NUMERIC, "C");
  }
}

TEST(QonZExifValues, BiasSignsAreFullWidthInCodePage932) {
  if (std::system("command -v iconv >/dev/null 2>&1") != 0) QON_SKIP_WITHOUT_TOOL("iconv", "libc-bin");
  std::string text = std::string(FormatExposureBiasText(-0.7).GetString()) + "|" + FormatExposureBiasText(1.0).GetString();
  std::string hex;
  // The bytes go to the shell as octal escapes, 0x81 as \201. The unsigned type matters: a
  // negative char would print as a far longer number.
  for (unsigned char ch : text) {
    char b[8];
    std::snprintf(b, sizeof b, "\\%03o", ch);
    hex += b;
  }
  std::string out;
  std::unique_ptr<FILE, int (*)(FILE*)> p(popen(("printf '" + hex + "' | iconv -f CP932 -t UTF-8").c_str(), "r"), pclose);
  ASSERT_TRUE(p);
  char buf[256];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p.get())) > 0) out.append(buf, n);
  EXPECT_EQ(out, "\xEF\xBC\x8D" "0.7EV|\xEF\xBC\x8B" "1.0EV");  // "－0.7EV|＋1.0EV"
}
