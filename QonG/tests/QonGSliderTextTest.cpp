// Slider value texts against Python's printf forms and the fixed cases.
#include "QonG/QonGSliderText.h"

#include <gtest/gtest.h>
#include <locale.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <sstream>
#include <string>
#include <vector>

#include "QonG/tests/QonGToolSupport.h"
#include "platform/tests/RequiredTool.h"

// The POSIX headers need not declare environ, so it is declared here; posix_spawnp passes it on to
// localedef.
extern char** environ;

namespace {

// The null entry ends the list, since the formatter gets a bare pointer and no count.
const char* const kExposureSteps[] = {"+1.0", "+2/3", "+1/2", "+1/3", "0", "-1/3", "-1/2", "-2/3", "-1.0", nullptr};

// The values reach different precisions: 0.1 + 0.2 is near enough to 0.3 to stop at one decimal,
// 99.995 needs three, and 1e-12 fits none of the first three and falls through to four.
const double kValues[] = {0.0, 2.0, 0.5, 1.25, 1.23456, 0.3, -0.3, 0.123456, 1.0 / 3.0, -2.0 / 3.0, 12345.678901,
                          -0.05, 1e-12, 99.995, 0.1 + 0.2, -7.25, 1e6 + 0.5, 3.14159265358979};

std::string Shortest(double v) {
  QonZStringEx2 s;
  FormatShortestValue(&v, &s);
  return s.GetString();
}
std::string ShortestSigned(double v) {
  QonZStringEx2 s;
  FormatShortestSignedValue(&v, &s);
  return s.GetString();
}
std::string Slider(double v, const char* const* list) {
  QonZStringEx2 s;
  FormatSignedValue(v, &s, list);
  return s.GetString();
}

// Every value's three texts, one line each: shortest, signed shortest, slider.
std::string AllTexts() {
  std::string out;
  // The single spaces and the newline must match what Python's print writes, as the two outputs
  // are compared whole.
  for (double v : kValues) out += Shortest(v) + " " + ShortestSigned(v) + " " + Slider(v, nullptr) + "\n";
  return out;
}

}  // namespace

TEST(QonGSliderText, TheFixedCases) {
  EXPECT_EQ(Shortest(1.25), "1.25");
  EXPECT_EQ(Shortest(0.5), "0.5");
  // One, two and three decimals all miss 1.23456, so the text is rounded to four.
  EXPECT_EQ(Shortest(1.23456), "1.2346");
  EXPECT_EQ(Shortest(0.0), "0.0");
  EXPECT_EQ(Shortest(2.0), "2.0");
  EXPECT_EQ(ShortestSigned(0.3), "+0.3");
  EXPECT_EQ(Slider(1.0 / 3.0, kExposureSteps), "+1/3");
  // No step equals 0.25, so the signed number is shown instead of a list text.
  EXPECT_EQ(Slider(0.25, kExposureSteps), "+0.25");
  EXPECT_EQ(Slider(0.0, kExposureSteps), "0");
  EXPECT_EQ(Slider(0.123456, kExposureSteps), "+0.1235");
  EXPECT_EQ(Slider(-1.0, kExposureSteps), "-1.0");
}

TEST(QonGSliderText, ParsersReadLeadingNumbersAndFractions) {
  struct {
    const char* text;
    int16_t result;
    double value;  // expected output (untouched stays 42)
  } fractions[] = {
      {"2/0", 0, 2.0},        {"-1/3", 0, -0.3333333333333333}, {"  1//4", 0, 0.25}, {"3 /4", 0, 3.0},
      {"+2/3x", 0, 2.0 / 3}, {"abc", -1, 42.0},                {"", -1, 42.0},      {"/3", -1, 42.0},
  };
  // A zero or missing denominator still succeeds with the numerator alone: "2/0" gives 2, and "3
  // /4" gives 3 because the blank ends the fraction.
  for (auto c : fractions) {
    // Set anew for each row, so a value left by an earlier row cannot pass for an untouched
    // output.
    double out = 42.0;
    EXPECT_EQ(ParseFractionText(c.text, &out), c.result) << c.text;
    EXPECT_EQ(out, c.value) << c.text;
  }
  double out = 42.0;
  EXPECT_EQ(ParseValueText("x1.5", &out), -1);
  EXPECT_EQ(out, 42.0);
  EXPECT_EQ(ParseValueText("  -1.5e1 EV", &out), 0);
  EXPECT_EQ(out, -15.0);
  EXPECT_EQ(ParseSignedValueText("+0.75", &out), 0);
  EXPECT_EQ(out, 0.75);
}

TEST(QonGSliderText, TextsEqualPythonsPrintfAtTheChosenPrecision) {
  std::ostringstream values;
  // Seventeen significant digits bring a double back exactly, so Python formats the same values.
  values.precision(17);
  for (double v : kValues) values << v << ",";
  qon_test::TempFolder tmp;
  ASSERT_TRUE(tmp.Ok());
  bool ok = false;
  // The tolerance scales with the value, so for 0.0 it is zero and "0.0" passes by being exact.
  std::string expected = qon_test::RunPython(tmp,
                                             "values = [" + values.str() + "]\n"
                                             "def near(r, v):\n"
                                             "    t = abs(v * 1e-10)\n"
                                             "    return v - t <= r <= v + t\n"
                                             "def shortest(v, sign):\n"
                                             "    f = '%+.{}f' if sign else '%.{}f'\n"
                                             "    for n in (1, 2, 3):\n"
                                             "        s = f.format(n) % v\n"
                                             "        if near(float(s), v): return s\n"
                                             "    return f.format(4) % v\n"
                                             "for v in values:\n"
                                             "    print(shortest(v, False), shortest(v, True), shortest(v, True))\n",
                                             &ok);
  if (!ok) QON_SKIP_WITHOUT_TOOL("python3", "python3");
  EXPECT_EQ(AllTexts(), expected);
}

TEST(QonGSliderText, TextsIgnoreACommaDecimalLocale) {
  // Taken before the locale changes, as the reference for the comma run.
  std::string inC = AllTexts();
  double parsed = 0.0;
  qon_test::TempFolder tmp;
  ASSERT_TRUE(tmp.Ok());
  if (!setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
    std::string out = tmp.File("de_DE.UTF-8");
    const char* argv[] = {"localedef", "-i", "de_DE", "-f", "UTF-8", out.c_str(), nullptr};
    pid_t pid;
    if (posix_spawnp(&pid, "localedef", nullptr, nullptr, const_cast<char**>(argv), environ) == 0) {
      int status = 0;
      waitpid(pid, &status, 0);
    }
    // glibc looks for locales in LOCPATH, so it must be set before setlocale is tried again on the
    // locale just built.
    setenv("LOCPATH", tmp.Path().c_str(), 1);
    if (!setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "no locale with a decimal comma";
  }
  // Without a comma in force the comparison below would prove nothing.
  ASSERT_STREQ(localeconv()->decimal_point, ",");
  std::string inDe = AllTexts();
  // A parser that followed the locale would stop at the point and give -1.
  int16_t r = ParseFractionText("-1.5/2", &parsed);
  setlocale(LC_NUMERIC, "C");
  unsetenv("LOCPATH");
  EXPECT_EQ(inDe, inC);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(parsed, -0.75);
}
