// Tests of CalendarDates: gregorian date arithmetic of the calendar pages and
// the holidays of a month.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "QonBasicLibs/QonY/text/CalendarDates.h"
#include "QonBasicLibs/QonY/text/QonYCalendarMakerDataManager.h"
#include "QonBasicLibs/QonY/text/tests/CalendarTestSupport.h"
#include "platform/tests/RequiredTool.h"

using namespace calendar_test;

namespace {

// An independent model: month lengths and weekdays from python3's calendar
// and datetime modules, Mondays from calendar.monthcalendar.
const char kDatesModel[] = R"PY(
import calendar, datetime
out = []
for y in range(1900, 2401):
    for m in range(1, 13):
        n = calendar.monthrange(y, m)[1]
        w = ''.join(str((datetime.date(y, m, d).weekday() + 1) % 7) for d in range(1, n + 1))
        line = '%d %d %d %s' % (y, m, n, w)
        if y <= 2100:
            mondays = [week[0] for week in calendar.monthcalendar(y, m) if week[0]]
            line += ' %d %d' % (mondays[1], mondays[2])
        out.append(line)
print('\n'.join(out))
)PY";

// The built-in holiday rules written again with datetime and calendar.
const char kHolidayModel[] = R"PY(
import calendar, datetime
def sunday(y, m, d):
    return (datetime.date(y, m, 1) + datetime.timedelta(days=d - 1)).weekday() == 6
def monday(y, m, k):
    return [w[0] for w in calendar.monthcalendar(y, m) if w[0]][k - 1]
def equinox(y, base):
    t = y - 1980
    return int(base + 0.242194 * t) - int(t / 4)
SUB = '振替'
def holidays(y, m):
    r = lambda a, b: a <= y <= b
    L = []
    if m == 1:
        L.append((1, '元日'))
        if r(1980, 1999): L.append((15, '成人の日'))
        if r(2000, 2037): L.append((monday(y, 1, 2), '成人の日'))
    elif m == 2: L.append((11, '建国記念の日'))
    elif m == 3: L.append((equinox(y, 20.8431), '春分の日'))
    elif m == 4:
        name = '天皇誕生日' if r(1980, 1988) else 'みどりの日' if r(1989, 2006) else '昭和の日' if r(2007, 2037) else None
        if name: L.append((29, name))
    elif m == 5:
        L.append((3, '憲法記念日'))
        if r(2007, 2037): L.append((4, 'みどりの日'))
        L.append((5, 'こどもの日'))
    elif m == 7:
        if r(1996, 2002): L.append((20, '海の日'))
        if r(2003, 2037): L.append((monday(y, 7, 3), '海の日'))
    elif m == 9:
        if r(1980, 2002): L.append((15, '敬老の日'))
        if r(2003, 2037): L.append((monday(y, 9, 3), '敬老の日'))
        L.append((equinox(y, 23.2488), '秋分の日'))
    elif m == 10:
        if r(1980, 1999): L.append((10, '体育の日'))
        if r(2000, 2037): L.append((monday(y, 10, 2), '体育の日'))
    elif m == 11:
        L += [(3, '文化の日'), (23, '勤労感謝の日')]
    elif m == 12:
        if r(1989, 2037): L.append((23, '天皇誕生日'))
    taken = lambda d: any(e == d for e, _ in L)
    i = 0
    while i < len(L):
        d = L[i][0]
        if sunday(y, m, d):
            if r(1980, 2006) and not taken(d + 1):
                L.append((d + 1, SUB))
            elif r(2007, 2037):
                e = d + 1
                while e <= calendar.monthrange(y, m)[1] and taken(e): e += 1
                if e <= calendar.monthrange(y, m)[1]: L.append((e, SUB))
        i += 1
    if r(1986, 2037):
        n = len(L)
        for a in range(n):
            for b in range(n):
                (da, na), (db, nb) = L[a], L[b]
                if na != SUB and nb != SUB and db - da == 2 and not taken(da + 1) and not sunday(y, m, da + 1):
                    L.append((da + 1, '国民の休日'))
    return L
for y in range(1975, 2041):
    for m in range(1, 13):
        print('%d %d' % (y, m) + ''.join(' %d:%s' % (d, n.encode('cp932').hex()) for d, n in holidays(y, m)))
)PY";

// Lower-case hex, two digits a byte, the same form as bytes.hex() in the python model. The loop
// variable is unsigned because a CP932 lead byte such as 0x8A could otherwise be negative and
// index before the digit table; here it gives "8a".
std::string Hex(const std::string& s) {
  static const char* d = "0123456789abcdef";
  std::string r;
  for (unsigned char c : s) r += d[c >> 4], r += d[c & 15];
  return r;
}

// Points the data manager at a definition file that the fixture never creates and compares the
// results with python scripts run from a temporary directory. Holidays and the holiday model write
// the same text form, so whole months can be compared as strings.
class CalendarDates : public ::testing::Test {
protected:
  void SetUp() override {
    // No definition file: the built-in rules.
    QonYCalendarMakerDataManager::SetFilePath((dir_.path + "/none.ini").c_str());
  }
  // The path is set without a manager object and would outlast the test, so it is put back to null
  // before the temporary directory goes away.
  void TearDown() override { QonYCalendarMakerDataManager::SetFilePath(nullptr); }
  // Writes the script over any earlier model.py in this test's directory and returns what
  // RunPython3 gives for it.
  std::string Model(const char* script) {
    WriteBytes(dir_.path + "/model.py", script);
    return RunPython3(dir_.path + "/model.py");
  }
  // Joins the month as " day:hexname" entries in the order GetMonthHolidays returns them. The
  // order is not sorted and is part of what is tested: May 2005 gives 3, 5, 4, because the day
  // between two holidays is appended last. A month without holidays gives an empty string.
  std::string Holidays(int y, int m) {
    std::vector<int32_t> days;
    std::vector<std::string> names;
    EXPECT_TRUE(GetMonthHolidays(y, m, &days, &names, nullptr));
    std::string s;
    for (size_t i = 0; i < days.size(); ++i) s += " " + std::to_string(days[i]) + ":" + Hex(names[i]);
    return s;
  }
  TempDir dir_;
};

TEST_F(CalendarDates, MonthLengthsWeekdaysAndMondaysEqualPython) {
  if (!HavePython3()) QON_SKIP_WITHOUT_TOOL("python3", "python3");
  std::ostringstream got;
  for (int y = 1900; y <= 2400; ++y)
    for (int m = 1; m <= 12; ++m) {
      const int n = DaysInMonth(y, m);
      got << y << " " << m << " " << n << " ";
      // One digit a day with Sunday as 0. Python counts Monday as 0, so the model shifts its value
      // by (weekday + 1) % 7 to match.
      for (int d = 1; d <= n; ++d) got << DayOfWeek(y, m, d);
      // The third Monday is taken as the second plus 7 and compared with the model's own third
      // Monday. Both sides leave the two numbers out after 2100, so this limit and the one in the
      // script must change together.
      if (y <= 2100) got << " " << SecondMonday(y, m) << " " << SecondMonday(y, m) + 7;
      got << "\n";
    }
  // Comparing inside EXPECT_TRUE keeps a mismatch to the short message; EXPECT_EQ would print both
  // texts, 6012 lines each.
  EXPECT_TRUE(got.str() == Model(kDatesModel)) << "dates differ from python3's calendar";
}

TEST_F(CalendarDates, EdgeDates) {
  struct Case {
    int y, m, want;
  } lengths[] = {{2000, 2, 29}, {2400, 2, 29}, {1900, 2, 28}, {2005, 2, 28}, {2004, 2, 29},
                 {2005, 4, 30}, {2005, 0, 31}, {2005, 13, 31}};
  // 1900 is divisible by 100 but not by 400, so its February has 28 days, while 2000 and 2400 keep
  // 29. Months 0 and 13 are outside the calendar and are expected to give 31.
  for (const Case& c : lengths) EXPECT_EQ(DaysInMonth(c.y, c.m), c.want) << c.y << "-" << c.m;
  EXPECT_EQ(DayOfWeek(1900, 1, 1), 1);
  // Dates before 1 January 1900 have no weekday and give -1; SecondMonday follows the same rule.
  EXPECT_EQ(DayOfWeek(1899, 12, 31), -1);
  EXPECT_EQ(SecondMonday(1899, 1), -1);
  // 1 January 2006 is a Sunday, so the Mondays fall on 2 and 9. In July 2005 they fall on 4, 11
  // and 18, which makes the third one 11 + 7.
  EXPECT_EQ(SecondMonday(2006, 1), 9);
  EXPECT_EQ(SecondMonday(2005, 7) + 7, 18);
}

TEST_F(CalendarDates, BuiltInHolidaysEqualPythonModel) {
  if (!HavePython3()) QON_SKIP_WITHOUT_TOOL("python3", "python3");
  std::string got;
  // The years start before 1980 and end after 2037, so the loop crosses both outer limits of the
  // year ranges in the model.
  for (int y = 1975; y <= 2040; ++y)
    for (int m = 1; m <= 12; ++m) got += std::to_string(y) + " " + std::to_string(m) + Holidays(y, m) + "\n";
  const std::string want = Model(kHolidayModel);
  // An empty model output stops the test here instead of being reported as a difference in the
  // holidays.
  ASSERT_FALSE(want.empty());
  EXPECT_TRUE(got == want) << "holidays differ from the python model";
}

TEST_F(CalendarDates, BuiltInHolidayCases) {
  if (!HavePython3()) QON_SKIP_WITHOUT_TOOL("python3", "python3");
  const std::vector<std::string> utf8 = {"元日", "成人の日", "国民の休日", "振替", "憲法記念日", "みどりの日", "こどもの日",
                                        "春分の日", "敬老の日", "秋分の日", "文化の日", "勤労感謝の日"};
  // The library returns names as CP932 bytes while this source is UTF-8. cp[i] is the converted
  // form of utf8[i], and the lookup below relies on that shared index.
  const std::vector<std::string> cp = Cp932(utf8);
  // Gives the expected hex of a name. A name missing from the utf8 list records a failure, so a
  // new case needs its names added there first.
  auto h = [&](const char* name) {
    for (size_t i = 0; i < utf8.size(); ++i)
      if (utf8[i] == name) return Hex(cp[i]);
    ADD_FAILURE() << name;
    return std::string();
  };
  // In May 2008 the 4th is a Sunday and the 5th is already a holiday, so the substitute moves on
  // to the 6th. In 2005 the second Monday of January is the 10th and the third Monday of September
  // is the 19th.
  struct Case {
    int y, m;
    std::string want;
  } cases[] = {
      {2005, 1, " 1:" + h("元日") + " 10:" + h("成人の日")},
      {2005, 5, " 3:" + h("憲法記念日") + " 5:" + h("こどもの日") + " 4:" + h("国民の休日")},
      {2008, 5, " 3:" + h("憲法記念日") + " 4:" + h("みどりの日") + " 5:" + h("こどもの日") + " 6:" + h("振替")},
      // 20 March 2005 is a Sunday.
      {2005, 3, " 20:" + h("春分の日") + " 21:" + h("振替")},
      {2005, 9, " 19:" + h("敬老の日") + " 23:" + h("秋分の日")},
      // Before 1980: only the holidays without a year range, no substitutes
      // (3 November 1974 is a Sunday).
      {1974, 11, " 3:" + h("文化の日") + " 23:" + h("勤労感謝の日")},
      {1975, 1, " 1:" + h("元日")},
      {1975, 4, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Holidays(c.y, c.m), c.want) << c.y << "-" << c.m;
  std::string sizing;
  std::vector<int32_t> days;
  std::vector<std::string> names;
  // June has no built-in holiday, yet the call succeeds and still fills the sizing text, so that
  // text does not depend on the month's own names.
  EXPECT_TRUE(GetMonthHolidays(2005, 6, &days, &names, &sizing));
  EXPECT_EQ(Hex(sizing), h("勤労感謝の日"));
  // The day and name lists are both required, and a null for either makes the call return false.
  // The sizing text may be null, as Holidays passes it.
  EXPECT_FALSE(GetMonthHolidays(2005, 1, nullptr, &names, nullptr));
  EXPECT_FALSE(GetMonthHolidays(2005, 1, &days, nullptr, nullptr));
}

}  // namespace
