// Tests of QonZCpuFeatures: the processor capability word as the raw side and
// the layers above it ask for it.
#include <gtest/gtest.h>

#include "codecs/raw/cpu/QonZAreaBase.h"
#include "codecs/raw/cpu/QonZCpuFeatures.h"

TEST(QonZCpuFeatures, AnswersThePlatformWord) {
  const uint32_t w = GetCpuFeatures();
  EXPECT_EQ(w, plat::GetCpuFeatures());
  EXPECT_EQ(ProbeCpuFeatures(), w);
  QonZCpuIdentity id;
  EXPECT_EQ(IdentifyCpu(&id), w);
  EXPECT_EQ(id.word, w);
  // The area filters keep MMX and SSE as two flags: both on any x86-64.
#if defined(__x86_64__)
  EXPECT_EQ(w & 0x1800u, 0x1800u);
#endif
}

TEST(QonZDivisorReciprocal, ReciprocalOfTheDivisor) {
  struct Case {
    int32_t n, reciprocal;
  };
  const Case cases[] = {{1, 0x7FFFFFFF}, {2, 0x40000000}, {3, 715827882}, {65536, 32768}, {-2, -0x40000000}};
  for (const Case& c : cases) {
    QonZDivisorReciprocal d;
    EXPECT_EQ(d.SetDivisorWithReciprocal(c.n), c.reciprocal) << c.n;
    EXPECT_EQ(d.GetDivisor(), c.n);
    EXPECT_EQ(d.SetDivisorWithReciprocal(c.n), c.reciprocal) << c.n;
  }
  QonZDivisorReciprocal d;
  d.SetDivisorWithReciprocal(4);
  EXPECT_EQ(d.SetDivisorWithReciprocal(0), 0);
  EXPECT_EQ(d.GetDivisor(), 4);
  EXPECT_EQ(d.GetReciprocal(), 0x20000000);
}

TEST(QonZAreaBase, StartsEmpty) {
  QonZAreaBase area;
  EXPECT_EQ(area.zoom.buffer0, nullptr);
  EXPECT_EQ(area.zoom.count, 0);
  EXPECT_EQ(area.zoom.flag, 0);
  area.zoom.buffer1.reset(new uint8_t[64]);
}
