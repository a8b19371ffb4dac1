// Tests of QonZTermCalc: small arithmetic typed into numeric fields ("1.5*2",
// "(10-4)/3").
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <string>

#include "QonBasicLibs/core/QonZTermCalc.h"
#include "QonBasicLibs/core/tests/TempFolder.h"

namespace {

struct Case {
  const char* text;
  bool ok;
  double value;  // when ok
};

// Sentinel that a failed parse leaves in place.
constexpr double kUntouched = -12345.5;

const Case kCases[] = {
    {"1+2*3", true, 7},
    {"(1+2)*3", true, 9},
    {"2^3^2", true, 64},  // left-associative
    {"-3", true, -3},
    {"2*-3", true, -6},
    {"-(2+3)", true, -5},
    {"1 2", true, 12},  // spaces go before tokenising
    {"12abc3", false, 0},
    {"7%0.5", false, 0},  // the divisor truncates to 0
    {"7%2", true, 1},
    {"-7%2", true, -1},
    {"1/0", false, 0},
    {"3<4", true, 1},
    {"4<3", true, 0},
    {"3>4", true, 0},
    {"3=3", true, 1},
    {"!0", true, 1},
    {"!5", true, 0},
    {"~0", true, 4294967295.0},
    {".5", true, 5},      // a leading "." is skipped
    {"1.5.5", true, 1.5},  // the longest leading number of "1.5.5"
    {")(", false, 0},
    {"", false, 0},
    {"(1", false, 0},
    {"1.5*2", true, 3},
    {"1.+2", true, 3},  // a trailing "." belongs to the number
    {"007.50", true, 7.5},
    {"(10-4)/3", true, 2},
    {"6&3", true, 2},
    {"6|3", true, 7},
    {"1+2\n10*3", true, 30},  // each line is an expression; the last one counts
    {"2\n", true, 2},
    {"1+", false, 0},
    {"*", false, 0},
    {"/2", false, 0},  // "/" has no unary form
};

void ExpectCases() {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    QonZTermCalc calc;
    double v = kUntouched;
    EXPECT_EQ(calc.Evaluate(c.text, &v), c.ok);
    if (c.ok) {
      EXPECT_DOUBLE_EQ(v, c.value);
    }
  }
}

// Makes LC_NUMERIC a locale whose decimal point is ","; false when the
// machine cannot give one.
bool UseCommaLocale(const qon_test::TempFolder& tmp) {
  if (setlocale(LC_NUMERIC, "de_DE.UTF-8")) return true;
  std::string out = tmp.File("de_DE.UTF-8");
  const char* argv[] = {"localedef", "-i", "de_DE", "-f", "UTF-8", out.c_str(), nullptr};
  pid_t pid;
  if (posix_spawnp(&pid, "localedef", nullptr, nullptr, const_cast<char**>(argv), environ) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
  }
  setenv("LOCPATH", tmp.Path().c_str(), 1);
  return setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
}

TEST(QonZTermCalc, CasesTable) { ExpectCases(); }

TEST(QonZTermCalc, CasesTableUnderACommaDecimalLocale) {
  qon_test::TempFolder tmp;
  ASSERT_TRUE(tmp.Ok());
  if (!UseCommaLocale(tmp)) GTEST_SKIP() << "no locale with a decimal comma";
  ASSERT_STREQ(localeconv()->decimal_point, ",");
  ExpectCases();
  QonZTermCalc calc;
  ASSERT_TRUE(calc.Parse("1.25*2"));
  std::string postfix = calc.GetPostfix().GetString();
  setlocale(LC_NUMERIC, "C");
  unsetenv("LOCPATH");
  EXPECT_EQ(postfix, "1.25 2 *");
}

TEST(QonZTermCalc, FailedParseLeavesTheResultFailedComputeZeroesIt) {
  QonZTermCalc calc;
  double v = kUntouched;
  EXPECT_FALSE(calc.Evaluate("1a2", &v));  // parse: two numbers in a row
  EXPECT_EQ(v, kUntouched);
  EXPECT_FALSE(calc.Evaluate("1/0", &v));  // computation
  EXPECT_EQ(v, 0);
  // The same evaluator serves another text afterwards.
  EXPECT_TRUE(calc.Evaluate("2*(3+4)", &v));
  EXPECT_EQ(v, 14);
}

TEST(QonZTermCalc, PostfixForm) {
  struct {
    const char* text;
    const char* postfix;
  } cases[] = {
      {"1+2*3", "1 2 3 *+"},
      {"(1+2)*3", "1 2 +3 *"},
      {"2^3^2", "2 3 ^2 ^"},
      {"-(2+3)", "2 3 +-_"},
      {"2*-3", "2 3 -_*"},
      {"0.000001234+1234567", "1.234e-06 1.23457e+06 +"},
  };
  for (const auto& c : cases) {
    QonZTermCalc calc;
    ASSERT_TRUE(calc.Parse(c.text)) << c.text;
    EXPECT_STREQ(calc.GetPostfix().GetString(), c.postfix) << c.text;
  }
}

// Values the 32-bit hardware division cannot give: a defined truncation
// (NaN and out of range read as -2147483648) and the remainder in 64 bits.
TEST(QonZTermCalc, RemainderAndBitOperationsOutsideTheIntegerRange) {
  const std::string huge(400, '9');  // reads as infinity
  const Case cases[] = {
      {"-2147483648%-1", true, 0},
      {"-2147483648%2147483647", true, -1},
      {"2147483648%3", true, -2},  // -2147483648 % 3
      {"2147483647%2147483648", true, 2147483647},  // -2147483648 as divisor
      {"4294967296&1", true, 0},
      {"~2147483648", true, 2147483647},
      {"~-1", true, 0},
  };
  for (const Case& c : cases) {
    QonZTermCalc calc;
    double v = kUntouched;
    EXPECT_EQ(calc.Evaluate(c.text, &v), c.ok) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
  }
  QonZTermCalc calc;
  double v = 0;
  ASSERT_TRUE(calc.Evaluate(huge.c_str(), &v));
  EXPECT_TRUE(std::isinf(v));
  // inf - inf is NaN; its truncation is -2147483648 as well.
  ASSERT_TRUE(calc.Evaluate((huge + "-" + huge).c_str(), &v));
  EXPECT_TRUE(std::isnan(v));
  ASSERT_TRUE(calc.Evaluate(("(" + huge + "-" + huge + ")%7").c_str(), &v));
  EXPECT_EQ(v, -2);
  ASSERT_TRUE(calc.Evaluate(("(" + huge + "-" + huge + ")|0").c_str(), &v));
  EXPECT_EQ(v, -2147483648.0);
  ASSERT_TRUE(calc.Evaluate(("0." + std::string(400, '0') + "1").c_str(), &v));
  EXPECT_EQ(v, 0);
}

TEST(QonZTermCalc, UnaryOperatorWithoutOperand) {
  QonZTermCalc calc;
  double v = kUntouched;
  // "!" with nothing to act on is ignored; "-" without an operand fails.
  EXPECT_TRUE(calc.Evaluate("!\n4", &v));
  EXPECT_EQ(v, 4);
  EXPECT_FALSE(calc.Evaluate("-\n4", &v));
  EXPECT_EQ(v, 0);
}

TEST(QonZTermCalc, DeepNestingGrowsTheOperatorStack) {
  const int depth = 1000;  // more than the initial 200 entries several times
  std::string text = std::string(depth, '(') + "1+1" + std::string(depth, ')') + "*2";
  QonZTermCalc calc;
  double v = 0;
  ASSERT_TRUE(calc.Evaluate(text.c_str(), &v));
  EXPECT_EQ(v, 4);
  std::string unary(depth, '-');
  ASSERT_TRUE(calc.Evaluate((unary + "3").c_str(), &v));
  EXPECT_EQ(v, 3);
}

TEST(QonZTermCalc, HelperOperations) {
  EXPECT_TRUE(QonZTermCalc::CheckParentheses(")("));
  EXPECT_FALSE(QonZTermCalc::CheckParentheses("(()"));
  EXPECT_EQ(QonZTermCalc::FindUnaryOperator('-'), 16);
  EXPECT_EQ(QonZTermCalc::FindUnaryOperator('!'), 13);
  EXPECT_EQ(QonZTermCalc::FindUnaryOperator('/'), -1);
  QonZStringEx2 s(" 1 +  2 ");
  QonZTermCalc::RemoveSpaces(s);
  EXPECT_STREQ(s.GetString(), "1+2");
}

}  // namespace
