#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "QonBasicLibs/core/QonZFileFormat.h"
#include "QonBasicLibs/core/QonZTime.h"
#include "TempFolder.h"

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
