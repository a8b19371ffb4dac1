// Tests of QonZTime: calendar time stamp.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <vector>

#include "QonBasicLibs/core/QonZFileFormat.h"
#include "QonBasicLibs/core/QonZTime.h"
#include "QonBasicLibs/core/tests/ScopedTimeZone.h"
#include "TempFolder.h"
#include "platform/tests/RequiredTool.h"

TEST(Time, LocalFieldsRoundTrip) {
  QonZTime t;
  ASSERT_EQ(t.SetLocal(2005, 7, 7, 12, 0, 0, 2), 0);
  int32_t f[6] = {};
  ASSERT_EQ(t.GetLocal(&f[0], &f[1], &f[2], &f[3], &f[4], &f[5]), 0);
  EXPECT_EQ(std::vector<int32_t>(f, f + 6), (std::vector<int32_t>{2005, 7, 7, 12, 0, 0}));

  // Beyond the 32-bit seconds of 2038 the value is still right.
  ASSERT_EQ(t.SetLocal(2100, 2, 28, 23, 59, 58, 2), 0);
  EXPECT_GT(t.GetValue(), int64_t{INT32_MAX});
  ASSERT_EQ(t.GetLocal(&f[0], &f[1], &f[2], &f[3], &f[4], &f[5]), 0);
  EXPECT_EQ(std::vector<int32_t>(f, f + 6), (std::vector<int32_t>{2100, 2, 28, 23, 59, 58}));

  QonZTime none;
  int32_t y = 77;
  EXPECT_EQ(none.GetLocal(&y, nullptr, nullptr, nullptr, nullptr, nullptr), -1);
  EXPECT_EQ(y, 77);
}

TEST(Time, FileModifiedAndCurrent) {
  qon_test::TempFolder dir;
  const std::string p = dir.File("f.txt");
  std::ofstream(p) << "x";
  QonZTime t, now;
  now.SetCurrent();
  ASSERT_EQ(t.SetFromFileModified(p.c_str()), 0);
  EXPECT_EQ(t.SetFromFileModified(dir.File("missing").c_str()), -1);
  EXPECT_NEAR(double(t.GetValue()), double(now.GetValue()), 5);
}

TEST(Time, StoredFormInAContainer) {
  qon_test::TempFolder dir;
  const std::string p = dir.File("t.dat");
  const int64_t values[] = {1120737600, -1, int64_t{INT32_MAX} + 10};
  {
    QonZFileFormat f;
    ASSERT_EQ(f.CreateFile(p.c_str()), 0);
    ASSERT_EQ(f.BeginChunk(1, 0), 0);
    for (int64_t v : values) {
      QonZTime t;
      t.SetValue(v);
      ASSERT_EQ(t.WriteTo(&f), 0);
    }
    const uint8_t bad[16] = {2};
    ASSERT_EQ(f.WriteData(bad, 16), 0);
    ASSERT_EQ(f.EndChunk(), 0);
    ASSERT_EQ(f.Close(), 0);
  }
  std::ifstream in(p, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  ASSERT_EQ(bytes.size(), 76u + 20 + 64);
  const std::vector<uint8_t> first(bytes.begin() + 96, bytes.begin() + 112);
  EXPECT_EQ(first, (std::vector<uint8_t>{1, 0, 0, 0, 0x40, 0x19, 0xCD, 0x42, 0, 0, 0, 0, 0, 0, 0, 0}));

  QonZFileFormat f;
  ASSERT_EQ(f.OpenRead(p.c_str()), 0);
  ASSERT_EQ(f.ReadNextChunk(nullptr, nullptr, nullptr), 0);
  const int64_t want[] = {1120737600, -1, -1};  // too late for 32 bits: no valid time
  for (int64_t w : want) {
    QonZTime t;
    ASSERT_EQ(t.ReadFrom(&f), 0);
    EXPECT_EQ(t.GetValue(), w);
  }
  QonZTime t;
  EXPECT_EQ(t.ReadFrom(&f), -10708);
  EXPECT_EQ(t.ReadFrom(&f), -10707);  // nothing left
}

using qon_test::ScopedTimeZone;

TEST(Time, FromLocalReadsBothInstantsOfTheRepeatedHour) {
  if (access("/usr/share/zoneinfo/Europe/Berlin", R_OK) != 0)
    QON_SKIP_WITHOUT_TOOL("time zone data (Europe/Berlin)", "tzdata");
  ScopedTimeZone zone("Europe/Berlin");
  struct Case {
    int32_t fields[6];
    int32_t dst;
    int64_t first, other;
  } cases[] = {
      // Winter and summer: one instant each, the flag left to the rules.
      {{2024, 1, 15, 12, 0, 0}, -1, 1705316400, 1705316400},
      {{2024, 7, 1, 12, 0, 0}, -1, 1719828000, 1719828000},
      // 27 Oct 2024 02:30 happens at 00:30 UTC (summer time) and at 01:30 UTC.
      {{2024, 10, 27, 2, 30, 0}, 1, 1729989000, 1729989000},
      {{2024, 10, 27, 2, 30, 0}, 0, 1729992600, 1729992600},
  };
  for (const Case& c : cases) {
    int64_t t = 0, o = 0;
    ASSERT_EQ(QonZTime::FromLocal(c.fields[0], c.fields[1], c.fields[2], c.fields[3], c.fields[4], c.fields[5], c.dst,
                                  &t, &o),
              0);
    EXPECT_EQ(t, c.first) << c.fields[1] << "/" << c.fields[2] << " dst " << c.dst;
    EXPECT_EQ(o, c.other);
  }
  int64_t t = 0, o = 0;
  ASSERT_EQ(QonZTime::FromLocal(2024, 10, 27, 2, 30, 0, -1, &t, &o), 0);
  EXPECT_NE(t, o);
  EXPECT_EQ(std::min(t, o), 1729989000);
  EXPECT_EQ(std::max(t, o), 1729992600);

  // Both instants read back as the same local fields.
  for (int64_t v : {t, o}) {
    QonZTime back;
    back.SetValue(v);
    int32_t f[6] = {};
    ASSERT_EQ(back.GetLocal(&f[0], &f[1], &f[2], &f[3], &f[4], &f[5]), 0);
    EXPECT_EQ(std::vector<int32_t>(f, f + 6), (std::vector<int32_t>{2024, 10, 27, 2, 30, 0}));
  }
}

TEST(Time, FromLocalInUtcAndRefusedFields) {
  ScopedTimeZone zone("UTC");
  int64_t t = 0, o = 7;
  ASSERT_EQ(QonZTime::FromLocal(2005, 7, 7, 12, 0, 0, -1, &t, &o), 0);
  EXPECT_EQ(t, 1120737600);
  EXPECT_EQ(o, t);
  ASSERT_EQ(QonZTime::FromLocal(2100, 2, 28, 23, 59, 58, -1, &t, nullptr), 0);
  EXPECT_EQ(t, 4107542398);
  t = 5;
  EXPECT_EQ(QonZTime::FromLocal(2024, 1, 1, 0, 0, 0, -1, nullptr, &o), -1);
  EXPECT_EQ(QonZTime::FromLocal(INT32_MAX, 1, 1, 0, 0, 0, -1, &t, &o), -1);
  EXPECT_EQ(t, 5);
}
