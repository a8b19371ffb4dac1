// Metal pens and materials: look-ups on flat reliefs, the material table,
// the shared reflection picture and the noisy profile.
#include "QonBasicLibs/drawing/QonZPenMetal.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// An 8 x 8 32-bit environment whose pixel (x, y) has blue x * 20, green y * 20, red 7.
std::unique_ptr<QonZDIB> MakeEnvironment() {
  auto dib = std::make_unique<QonZDIB>();
  EXPECT_TRUE(dib->Create(8, -8, 32));
  for (int32_t y = 0; y < 8; ++y) {
    uint8_t* row = dib->GetRowPointer(y);
    for (int32_t x = 0; x < 8; ++x) {
      // The bytes lie in the order blue, green, red. The largest value, 7 * 20 = 140, fits in a
      // byte, and no two pixels share a colour, so a shaded pixel tells which environment pixel it
      // was taken from.
      row[x * 4] = uint8_t(x * 20);
      row[x * 4 + 1] = uint8_t(y * 20);
      row[x * 4 + 2] = 7;
    }
  }
  return dib;
}

// A metal pen over a 10 x 6 target whose heights are all 10000.
template <class Pen>
struct FlatRelief {
  // The fill is not zero, so that tests can see which bytes a redraw keeps and which pixels it
  // leaves alone.
  std::vector<uint32_t> target = std::vector<uint32_t>(60, 0x11223344);
  Pen pen;
  FlatRelief(const QonZDIB* env) {
    EXPECT_EQ(pen.Reset(), 0);
    EXPECT_EQ(pen.SetDrawTarget(target.data(), 10, 6), 0);
    EXPECT_EQ(pen.SetupHeightBuffer(0, nullptr), 0);
    // The heights can only be filled once SetupHeightBuffer has provided the buffer.
    std::fill(pen.GetHeightBuffer(), pen.GetHeightBuffer() + 60, uint16_t(10000));
    // Without an environment the pen keeps the state that Reset gave it.
    if (env) {
      EXPECT_EQ(pen.SetEnvironment(env), 0);
    }
  }
};

TEST(QonZPenMetal, FlatReliefShowsTheEnvironmentCentrePlusOffset) {
  auto env = MakeEnvironment();
  struct Case {
    QonZPoint offset;
    int32_t smooth;
  } cases[] = {{{0, 0}, 0}, {{1, 2}, 0}, {{1, 2}, 1}, {{-3, 5}, 1}};
  for (const Case& c : cases) {
    FlatRelief<QonZPenMetal> f(env.get());
    f.pen.SetEnvironmentOffset(c.offset);
    f.pen.SetLight(0, c.smooth);
    f.pen.Redraw(nullptr, nullptr);
    // The look-up starts at the centre (4, 4) and wraps at 8. Offset (-3, 5) gives ex = 1 and ey =
    // 9 & 7 = 1, so the expected colour is 0x11071414; the top byte is the target's own.
    const int32_t ex = (4 + c.offset.x) & 7, ey = (4 + c.offset.y) & 7;
    const uint32_t expect = 0x11000000u | uint32_t(7) << 16 | uint32_t(ey * 20) << 8 | uint32_t(ex * 20);
    // Inside the border (outside the field heights read as 0, a slope).
    for (int32_t y = 1; y <= 4; ++y)
      for (int32_t x = 1; x < 9; ++x) ASSERT_EQ(f.target[y * 10 + x], expect) << x << "," << y;
    EXPECT_EQ(f.target[5 * 10], 0x11223344u);  // the last row is left for later
  }
}

TEST(QonZPenMetal, ShadingModeTwoStoresTheCoverageAndCapsBlue) {
  auto env = std::make_unique<QonZDIB>();
  ASSERT_TRUE(env->Create(4, 4, 24));
  // A row of 4 pixels at 24 bits has 12 bytes of colour, which makes the whole environment white.
  for (int32_t y = 0; y < 4; ++y) std::fill(env->GetRowPointer(y), env->GetRowPointer(y) + 12, uint8_t(255));
  FlatRelief<QonZPenMetal> f(env.get());
  f.pen.shadingMode = 2;
  f.pen.GetHeightBuffer()[0] = 100;  // below the base: coverage 0, colour kept
  f.pen.Redraw(nullptr, nullptr);
  // Only the top byte changes, from 0x11 to the coverage 0.
  EXPECT_EQ(f.target[0], 0x00223344u);
  // Flat: coverage (10000 - 4096) * 512 / 1 clamps to 255.
  EXPECT_EQ(f.target[2 * 10 + 5], 0xFFFFFFFEu);
}

TEST(QonZPenMetal, InvalidEnvironmentsAreRefused) {
  FlatRelief<QonZPenMetal> f(nullptr);
  QonZDIB empty;
  // A picture that was never created and one of 8 bits are both refused with -1, whereas bad
  // height parameters give -10002.
  EXPECT_EQ(f.pen.SetEnvironment(&empty), -1);
  QonZDIB grey;
  ASSERT_TRUE(grey.Create(4, 4, 8));
  EXPECT_EQ(f.pen.SetEnvironment(&grey), -1);
  const PenHeightParam zero{0, 1, 1, 3};
  EXPECT_EQ(f.pen.SetHeightParam(&zero), -10002);
}

TEST(QonZPenMetal, MaterialTableFollowsGammaScaleOffset) {
  QonZPenMetalMaterial m;
  // A new material maps green to itself; the preset below replaces this.
  for (int i = 0; i < 256; ++i) ASSERT_EQ(m.table[i][1], i);
  ASSERT_TRUE(m.SetPreset(1));
  // Blue: x^6 * 200 + 14; green at 255: 245 + 14 clamps to 255.
  EXPECT_EQ(m.table[0][0], 14);
  EXPECT_EQ(m.table[255][0], 214);
  EXPECT_EQ(m.table[255][1], 255);
  // (128 / 255)^6 * 200 is about 3.2, cut to 3, so the entry is 17.
  EXPECT_EQ(m.table[128][0], 14 + int(std::pow(128 / 255.0, 6) * 200));
  uint8_t before[256][3];
  std::copy(&m.table[0][0], &m.table[0][0] + 768, &before[0][0]);
  // An unknown preset must leave all 768 bytes, 256 entries of 3 channels, as they were.
  EXPECT_FALSE(m.SetPreset(6));
  EXPECT_TRUE(std::equal(&m.table[0][0], &m.table[0][0] + 768, &before[0][0]));
  m.table[3][2] = 99;  // an edited table survives a copy
  // The caller owns the clone.
  std::unique_ptr<QonZPenMetalMaterial> c(m.Clone());
  EXPECT_EQ(c->table[3][2], 99);
  double g = 0;
  // Attributes that are not wanted may be passed as null. The first one is still the preset's
  // exponent 6, as editing the table does not alter it.
  c->GetAttribute(&g, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(g, 6.0);
}

TEST(QonZPenMetal, LastPenReleasesTheSharedPicture) {
  // The count is shared by all pens in the process, so a pen left alive by an earlier test would
  // fail this one.
  ASSERT_EQ(QonZPenMetal::LivingPens(), 0);
  {
    auto a = std::make_unique<QonZPenMetal>();
    a->Reset();
    EXPECT_TRUE(QonZPenMetal::SharedEnvironmentBuilt());
    {
      // The noisy pen counts as a metal pen too, hence two living pens; when it goes, the picture
      // must stay for the first.
      QonZPenNoiseMetal b;
      b.Reset();
      EXPECT_EQ(QonZPenMetal::LivingPens(), 2);
    }
    EXPECT_TRUE(QonZPenMetal::SharedEnvironmentBuilt());
  }
  EXPECT_FALSE(QonZPenMetal::SharedEnvironmentBuilt());
  // After the release, a new pen can build the picture again.
  QonZPenMetal again;
  again.Reset();
  EXPECT_TRUE(QonZPenMetal::SharedEnvironmentBuilt());
}

TEST(QonZPenMetal, NoisyProfileRepeatsAfterResetAndStaysInRange) {
  auto profile = [](int32_t amplitude) {
    QonZPenNoiseMetal pen;
    pen.Reset();
    // The amplitude must be set before SetPenSize for the profile to carry the noise. Size 9
    // becomes 10, so D = 30.
    pen.noiseAmplitude = amplitude;
    pen.SetPenSize(9);
    // Copied, because the profile belongs to the pen, which ends with this call.
    return std::vector<uint16_t>(pen.GetProfile(), pen.GetProfile() + 30 * 30);
  };
  const auto plain = profile(0), a = profile(20000), b = profile(20000);
  // Each run uses a new pen, so equal profiles show that the noise starts from the same state
  // after Reset.
  EXPECT_EQ(a, b);
  EXPECT_NE(a, plain);
  for (size_t i = 0; i < plain.size(); ++i) {
    // Pixels outside the disc must stay 0; noise there would widen the stamp.
    if (plain[i] == 0) {
      ASSERT_EQ(a[i], 0);
    }
    ASSERT_LE(std::abs(int32_t(a[i]) - plain[i]), 1001);
  }
}

}  // namespace
