// Tests of QonYDateTime: a local date and time as a day count.
#include <gtest/gtest.h>

#include <climits>
#include <stdlib.h>

#include "QonBasicLibs/QonY/QonYDateTime.h"
#include "QonBasicLibs/QonY/QonYFileTypes.h"
#include "QonBasicLibs/QonY/QonYRectFit.h"
#include "QonBasicLibs/QonY/QonYStopwatch.h"
#include "QonBasicLibs/QonY/QonYSystemInfo.h"
#include "QonBasicLibs/QonY/QonYTextUtil.h"
#include "platform/RegistryStore.h"
#include "platform/Threads.h"

// The result is the number of fields, at most n. An empty field or one without a number gives 0,
// and empty text counts as one such field. Without saturation 4294967297 would wrap to 1.
TEST(QonYTextUtil, ParseIntListTable) {
  struct Case {
    const char* text;
    int32_t n;
    int32_t count;
    int32_t values[3];
  } cases[] = {
      {"10,20,30", 2, 2, {10, 20}},
      {"7", 2, 1, {7}},
      {"5,,6", 3, 3, {5, 0, 6}},
      {" -3, +4 ,x", 3, 3, {-3, 4, 0}},
      {"", 2, 1, {0}},
      {"4294967297,-9999999999", 2, 2, {INT32_MAX, INT32_MIN}},  // saturates, never wraps
  };
  for (const Case& c : cases) {
    // The fill value differs from every expected one, so a 0 in the result was really written by
    // the parser.
    int32_t out[3] = {99, 99, 99};
    EXPECT_EQ(ParseIntList(c.text, out, c.n), c.count) << c.text;
    for (int i = 0; i < c.count; ++i) EXPECT_EQ(out[i], c.values[i]) << c.text << " " << i;
  }
  // The third number is ignored.
  QonYIntPair p = ParseIntPair("640,480,3");
  EXPECT_EQ(p.first, 640);
  EXPECT_EQ(p.second, 480);
}

TEST(QonYTextUtil, CaseCopiesExtensionsAndEnvironment) {
  // ConvertStringCopy turns ASCII letters to upper case and leaves the bytes of a multi-byte
  // character as they are.
  EXPECT_STREQ(ConvertStringCopy("abc\xE6\x97\xA5z").GetString(), "ABC\xE6\x97\xA5Z");
  EXPECT_STREQ(ConvertStringCopyLower("AbC").GetString(), "abc");
  EXPECT_STREQ(ConvertStringCopy(nullptr).GetString(), "");
  EXPECT_TRUE(IsExtensionInList("a.JPG", ".jpg", ".tif", nullptr));
  // The name's extension starts at its last dot, here ".gz", so a list entry with two dots cannot
  // match.
  EXPECT_FALSE(IsExtensionInList("a.tar.gz", ".tar.gz", nullptr));
  EXPECT_TRUE(IsExtensionInList("a.tar.gz", ".GZ"));
  EXPECT_FALSE(IsExtensionInList("noext", ".jpg", nullptr));
  EXPECT_FALSE(IsExtensionInList("a.jpg", nullptr, ".jpg"));  // the list ends at the null

  setenv("QONY_TEST_VAR", "/opt/x", 1);
  // A variable that is not set must leave its "%name%" text unchanged, so it is removed first in
  // case the environment has it.
  unsetenv("QONY_UNSET_VAR");
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"%QONY_TEST_VAR%\\icon.png,2", "/opt/x\\icon.png,2"},
      {"a%QONY_UNSET_VAR%b", "a%QONY_UNSET_VAR%b"},
      {"100%%QONY_TEST_VAR%", "100%/opt/x"},
      {"50% off", "50% off"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_STREQ(ExpandEnvironmentText(c.in).GetString(), c.out) << c.in;
}

// The largest rectangle of the given ratio, centred in the box. For 400 by 300 in 100 by 100 the
// height is 100 * 300 / 400 = 75; of the 25 spare rows 12 go above and 13 below, giving 12 to 87.
// A zero side in the box or the ratio gives an empty rectangle at the origin, not one inside the
// box.
TEST(QonYRectFit, AspectFitsTable) {
  struct Case {
    QonZRect box, aspect, want;
  } cases[] = {
      {{0, 0, 100, 100}, {0, 0, 400, 300}, {0, 12, 100, 87}},  // odd remainder below
      {{0, 0, 100, 100}, {0, 0, 300, 400}, {12, 0, 87, 100}},
      {{10, 20, 110, 70}, {0, 0, 2, 1}, {10, 20, 110, 70}},   // same ratio: the box
      {{0, 0, 100, 100}, {0, 0, 0, 5}, {0, 0, 0, 0}},
      {{0, 0, 0, 100}, {0, 0, 4, 3}, {0, 0, 0, 0}},
      {{-50, -50, 50, 50}, {0, 0, 16, 9}, {-50, -28, 50, 28}},
  };
  for (const Case& c : cases) EXPECT_EQ(FitRectToAspect(c.box, c.aspect), c.want) << c.want.left;
  // The same fit through the other entry points. They take the shape first and the box last, the
  // reverse of FitRectToAspect.
  EXPECT_EQ(FitSizeInSize(400, 300, 100, 100), QonZRect(0, 12, 100, 87));
  EXPECT_EQ(FitSizeKeepAspect(400, 300, QonZRect(0, 0, 100, 100)), QonZRect(0, 12, 100, 87));
  EXPECT_EQ(FitRectKeepAspect(QonZRect(0, 0, 400, 300), QonZRect(0, 0, 100, 100)), QonZRect(0, 12, 100, 87));
}

// Day 0 is 30 December 1899 and the fraction is the time of day. 1900 is not a leap year, so day
// 60 is 28 February and day 61 is 1 March. For negative values the fraction still counts forward
// from midnight: -1.25 is one day back, 29 December, at 0.25 of the day, 6:00.
TEST(QonYDateTime, DayCountsAndParts) {
  struct Case {
    double value;
    int y, mo, d, h, mi, s;
  } cases[] = {
      {0.0, 1899, 12, 30, 0, 0, 0},
      {2.0, 1900, 1, 1, 0, 0, 0},
      {60.0, 1900, 2, 28, 0, 0, 0},
      {61.0, 1900, 3, 1, 0, 0, 0},
      {36526.5, 2000, 1, 1, 12, 0, 0},
      {45000.75, 2023, 3, 15, 18, 0, 0},
      {-1.25, 1899, 12, 29, 6, 0, 0},
  };
  for (const Case& c : cases) {
    QonYDateTime t(c.value);
    EXPECT_EQ(t.GetYear(), c.y) << c.value;
    EXPECT_EQ(t.GetMonth(), c.mo) << c.value;
    EXPECT_EQ(t.GetDay(), c.d) << c.value;
    EXPECT_EQ(t.GetHour(), c.h) << c.value;
    EXPECT_EQ(t.GetMinute(), c.mi) << c.value;
    EXPECT_EQ(t.GetSecond(), c.s) << c.value;
    // Converts the parts back, so both directions have to agree, including the sign rule for days
    // before day 0.
    QonYDateTime back;
    ASSERT_TRUE(back.SetDateTime(c.y, c.mo, c.d, c.h, c.mi, c.s));
    EXPECT_DOUBLE_EQ(back.GetValue(), c.value);
  }
  QonYDateTime t;
  EXPECT_TRUE(t.SetDateTime(2024, 2, 29, 23, 59, 59));
  EXPECT_EQ(t.GetSecond(), 59);
  // 2023 has no 29 February. The refused date also makes the object invalid, so its parts read -1
  // and not those of the earlier date.
  EXPECT_FALSE(t.SetDateTime(2023, 2, 29, 0, 0, 0));
  EXPECT_EQ(t.GetYear(), -1);
  t.SetValue(1.0);
  // Status 1 makes the parts unreadable even though a value has just been set.
  t.SetStatus(1);
  EXPECT_EQ(t.GetDay(), -1);
  QonYDateTime now = QonYDateTime::GetCurrentTime();
  EXPECT_TRUE(now.IsValid());
  EXPECT_GE(now.GetYear(), 2024);
}

TEST(QonYStopwatch, PreciseTimingMeasuresAndFormats) {
  // Start and Stop share their state without a handle, so each Stop belongs to the Start before
  // it.
  StartPreciseTiming(kQonYTimingLowest);
  plat::SleepMs(5);
  QonZStringEx2 out;
  int32_t us = StopPreciseTiming(&out, nullptr);
  // Sleeping 5 ms should give about 5000 microseconds. The upper bound is wide, so that a loaded
  // machine does not fail the test.
  EXPECT_GE(us, 4500);
  EXPECT_LT(us, 2000000);
  EXPECT_EQ(out, ("time:" + std::to_string(us) + "us").c_str());
  StartPreciseTiming(kQonYTimingKeepPriority);
  EXPECT_GE(StopPreciseTiming(nullptr, nullptr), 0);
  StartPreciseTiming(kQonYTimingKeepPriority);
  // A format of the caller's replaces the default text, so the result starts with the number and
  // not with "time:".
  StopPreciseTiming(&out, "%d");
  EXPECT_NE(out.GetString()[0], 't');
  // One and a half times the frequency is 1.5 seconds of ticks, whatever the frequency is.
  EXPECT_EQ(QonYCounterMicroseconds(0, QonYCounterFrequency() * 3 / 2), 1500000);
}

TEST(QonYSystemInfo, WorkingSetAndSocketHolders) {
  EXPECT_TRUE(IsWindowsNT());
  EXPECT_GT(GetTotalPhysicalMemory(), 0u);
  EXPECT_EQ(SetWorkingSetSize(1 << 20, 8 << 20), 0);
  EXPECT_EQ(GetWorkingSetMinimum(), 1 << 20);
  // -1 is accepted as the maximum while the new minimum is taken over.
  EXPECT_EQ(SetWorkingSetSize(2 << 20, -1), 0);
  EXPECT_EQ(GetWorkingSetMinimum(), 2 << 20);
  // A minimum above the maximum is refused.
  EXPECT_EQ(SetWorkingSetSize(9 << 20, 8 << 20), QONY_ERR_SET_WORKING_SET);

  WinSockStarter a, b;
  EXPECT_EQ(a.Start(1, 1), 0);
  EXPECT_EQ(a.Start(1, 1), 0);  // ends its own start-up first
  // While a holds the start-up, b gets 2 and does not count as started, so the number stays 1.
  EXPECT_EQ(b.Start(1, 1), 2);
  EXPECT_EQ(WinSockStarter::StartedCount(), 1);
  {
    // An object that was never started must not lower the count when it is destroyed.
    WinSockStarter c;
  }
  EXPECT_EQ(WinSockStarter::StartedCount(), 1);
}

TEST(QonYFileTypes, LookupsThroughTheClassRoot) {
  // Keeps the user's own settings out of the process store.
  const char* tmp = getenv("QON_TEST_TMP");
  setenv("XDG_CONFIG_HOME", (std::string(tmp ? tmp : "/tmp") + "/qony-no-config").c_str(), 1);
  plat::RegistryStore& r = plat::RegistryStore::Process();
  setenv("QONY_ICON_ROOT", "/usr/share", 1);
  r.SetValue("Classes\\.qjpg", "", "qjpgfile");
  r.SetValue("Classes\\qjpgfile", "", "Test Picture");
  // The icon text has a variable, a comma inside the path and an index. The index is split off at
  // the last comma, so "a,b.png" stays whole.
  r.SetValue("Classes\\qjpgfile\\DefaultIcon", "", "%QONY_ICON_ROOT%/icons/a,b.png,-3");
  r.SetValue("Classes\\qjpgfile\\shell\\open\\command", "", "viewer \"%1\"");
  r.SetValue("Classes\\.qnotype", "", "missingid");
  r.SetValue("Classes\\.qtif", "", "qtiffile");
  r.SetValue("Classes\\qtiffile", "", "Test Tiff");

  EXPECT_STREQ(GetFileTypeName(".qjpg").GetString(), "Test Picture");
  // The extension leads to an id that has no entry, so the result is empty and not the id itself.
  EXPECT_STREQ(GetFileTypeName(".qnotype").GetString(), "");
  EXPECT_STREQ(GetFileTypeName(nullptr).GetString(), "");
  EXPECT_STREQ(GetExtensionVerbCommand(".qjpg", "\\shell\\open\\command").GetString(), "viewer \"%1\"");
  int32_t index = 7;
  EXPECT_STREQ(GetExtensionIconPath(".qjpg", &index).GetString(), "/usr/share/icons/a,b.png");
  EXPECT_EQ(index, -3);
  // This type has no icon entry. The index is set to 0 as well, so the -3 from the call before
  // does not remain.
  EXPECT_STREQ(GetProgIdIconPath("qtiffile", &index).GetString(), "");
  EXPECT_EQ(index, 0);

  QonZStringEx2 name;
  // Lookups in the table do not build it. Until BuildFileTypeTable has run, even a registered
  // extension is not found.
  ResetFileTypeTable();
  EXPECT_FALSE(FindFileTypeName(".QJPG", &name));  // not built yet
  BuildFileTypeTable();
  EXPECT_TRUE(FindFileTypeName(".QJPG", &name));
  EXPECT_STREQ(name.GetString(), "Test Picture");
  EXPECT_TRUE(FindFileTypeName(".QTIF", &name));
  // The table holds extensions in upper case although they were registered in lower case, so
  // callers have to convert before they look up.
  EXPECT_FALSE(FindFileTypeName(".qjpg", &name));  // exact byte compare
  // A type without a name is not found in the table.
  EXPECT_FALSE(FindFileTypeName(".QNOTYPE", &name));
  EXPECT_FALSE(FindFileTypeName(".QTIF", nullptr));
  // The store is shared by the process, so the test's entries are taken out again.
  r.DeleteKey("Classes");
}
