// An image several times larger than the real-memory pool is written line
// by line, paged out to the swap file and read back bit-exact.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "QonBasicLibs/core/QonZMemVirtualManager.h"
#include "QonBasicLibs/tiles/QonYTccbFileIO.h"
#include "QonBasicLibs/tiles/QonZTccbSequential.h"
#include "TccbTestFixture.h"

namespace {

TEST_F(TccbTest, ImageLargerThanPoolPagesOutAndBack) {
  constexpr int32_t kBlock = 65536, kPool = 16;
  ASSERT_EQ(mgr.InitRealMemory(int64_t{kBlock} * kPool, nullptr, 0, kBlock), 0);
  QonYTccbFileIO io;
  sec = mgr.CreateSection(int64_t{kBlock} * 8, "swap", dir.c_str(), &io, int64_t{kBlock} * 1024);
  ASSERT_NE(sec, nullptr);
  // 3 x 16-bit pixels: 128 x 85 blocks; 1500 x 1000 pixels is 12 x 12 = 144 blocks.
  QonZTccb* t = sec->CreateTccb(6, nullptr, 0, -1, 0, nullptr);
  ASSERT_NE(t, nullptr);
  const QonZRect r(-7, 3, 1493, 1003);
  const int32_t w = r.right - r.left;
  auto word = [](int32_t x, int32_t y, int32_t c) { return static_cast<uint16_t>(x * 131 + y * 977 + c * 40503); };
  std::vector<uint16_t> line(w * 3);
  QonZTccbSequential* s = t->OpenSequential(r, true, 0, 0, 17, nullptr, nullptr);
  ASSERT_NE(s, nullptr);
  for (int32_t y = r.top; y < r.bottom; ++y) {
    for (int32_t x = 0; x < w; ++x)
      for (int32_t c = 0; c < 3; ++c) line[x * 3 + c] = word(r.left + x, y, c);
    ASSERT_EQ(s->WriteLine(line.data()), 0);
  }
  QonZTccb::CloseSequential(s);
  EXPECT_GE(t->GetBlockCount(), 4 * kPool);
  EXPECT_LE(mgr.GetPool().GetResidentCount(), kPool);
  sec->FlushDirty(-1);
  EXPECT_EQ(sec->GetVirtualMemory()->GetModifiedCount(), 0);
  EXPECT_GE(FileSize(dir + "/swap.vm0"), uint64_t(t->GetBlockCount()) * kBlock);

  QonZTccbSequential* rd = t->OpenSequential(r, false, 0, 0, 17, nullptr, nullptr);
  ASSERT_NE(rd, nullptr);
  int64_t bad = 0;
  for (int32_t y = r.top; y < r.bottom; ++y) {
    const auto* p = reinterpret_cast<const uint16_t*>(rd->ReadLine());
    ASSERT_NE(p, nullptr) << y;
    for (int32_t x = 0; x < w; ++x)
      for (int32_t c = 0; c < 3; ++c) bad += p[x * 3 + c] != word(r.left + x, y, c);
  }
  QonZTccb::CloseSequential(rd);
  EXPECT_EQ(bad, 0);
  mgr.Term();  // before the swap-file object goes
}

}  // namespace
