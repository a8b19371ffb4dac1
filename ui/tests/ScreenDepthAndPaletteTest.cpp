// The headless screen at each depth, raster capabilities, map mode, logical
// palettes realised on an 8-bit screen, 8-bit sections with colour tables,
// and the 15-bit generator.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/Random15.h"
#include "ui/DeviceContext.h"
#include "ui/Palette.h"

namespace {

// Depth and pixel access are static and shared by every context in the process. Restoring them in
// a destructor also covers the early return of a failed ASSERT, which would otherwise leave later
// tests on the wrong screen.
struct ScreenRestore {
  ~ScreenRestore() {
    plat::DeviceContext::SetScreenDepth(32);
    plat::DeviceContext::SetScreenPixelAccess(true);
  }
};

}  // namespace

// SetPixel returns the colour as stored, not as asked for. At 5-6-5, 250 keeps 31 of 31 in red and
// blue but 62 of 63 in green, which expands to 251. That is why grey comes back slightly tinted at
// depth 16 and neutral at 15.
TEST(ScreenDepth, SetPixelAnswersWhatTheDepthKeeps) {
  ScreenRestore restore;
  const struct {
    int32_t depth, bitsPixel;
    plat::ColorRef answer;  // for RGB 250, 250, 250
  } cases[] = {
      {32, 32, plat::Rgb(250, 250, 250)},
      {24, 24, plat::Rgb(250, 250, 250)},
      {16, 16, plat::Rgb(255, 251, 255)},  // 5-6-5: 11111 -> 255, 111110 -> 251
      {15, 16, plat::Rgb(255, 255, 255)},  // 5-5-5: equal components
      {8, 8, plat::Rgb(255, 255, 255)},    // nearest entry of the 3-3-2 table
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(plat::DeviceContext::SetScreenDepth(c.depth));
    std::unique_ptr<plat::DeviceContext> dc = plat::DeviceContext::CreateScreen();
    // Depth 15 reports 16 bits, since its pixels still take up two bytes. Callers can't tell 5-5-5
    // from 5-6-5 by this value alone.
    EXPECT_EQ(dc->GetDeviceCaps(plat::kCapBitsPixel), c.bitsPixel) << c.depth;
    EXPECT_EQ(plat::DeviceContext::Screen().GetDeviceCaps(plat::kCapBitsPixel), c.bitsPixel);
    EXPECT_EQ(dc->SetPixel(3, 4, plat::Rgb(250, 250, 250)), c.answer) << c.depth;
    EXPECT_EQ(dc->GetPixel(3, 4), c.answer);
    // The context draws into the screen's own pixels.
    EXPECT_EQ(plat::DeviceContext::Screen().GetPixel(3, 4), c.answer);
    EXPECT_NE(dc->GetDeviceCaps(plat::kCapRasterCaps) & plat::kRcBitBlt, 0);
    // Only the 8-bit screen offers palettes, so the flag must be off at the four other depths.
    EXPECT_EQ((dc->GetDeviceCaps(plat::kCapRasterCaps) & plat::kRcPalette) != 0, c.depth == 8);
  }
  for (int32_t bad : {0, 1, 4, 12, 33}) EXPECT_FALSE(plat::DeviceContext::SetScreenDepth(bad)) << bad;
}

// Clip, map mode and raster capabilities belong to one context, while pixel access is switched for
// all of them at once.
TEST(ScreenDepth, ScreenContextsOwnTheirStateAndCanLosePixelAccess) {
  ScreenRestore restore;
  std::unique_ptr<plat::DeviceContext> a = plat::DeviceContext::CreateScreen();
  std::unique_ptr<plat::DeviceContext> b = plat::DeviceContext::CreateScreen();
  const plat::Region clip(plat::Rect{0, 0, 2, 2});
  a->SelectClipRegion(&clip);
  // Pixel 5,5 lies outside the 2 by 2 clip of a, so the write is refused. The same write through b
  // succeeds, which shows that the clip isn't shared.
  EXPECT_EQ(a->SetPixel(5, 5, 0x123456), plat::kInvalidColor);
  EXPECT_NE(b->SetPixel(5, 5, 0x123456), plat::kInvalidColor);
  EXPECT_EQ(a->SetMapMode(plat::kMmText), plat::kMmText);
  // An unsupported mode returns 0 and leaves the current mode in place.
  EXPECT_EQ(a->SetMapMode(2), 0);
  EXPECT_EQ(a->GetMapMode(), plat::kMmText);
  // The switch reaches contexts that already exist. The write of 0 made while it is off must leave
  // no trace: 0x123456 is read back once access returns.
  plat::DeviceContext::SetScreenPixelAccess(false);
  EXPECT_EQ(b->GetPixel(5, 5), plat::kInvalidColor);
  EXPECT_EQ(b->SetPixel(5, 5, 0), plat::kInvalidColor);
  plat::DeviceContext::SetScreenPixelAccess(true);
  EXPECT_EQ(b->GetPixel(5, 5), 0x123456u);
  b->OverrideRasterCaps(0);
  EXPECT_EQ(b->GetDeviceCaps(plat::kCapRasterCaps), 0);
}

// A valid block is built first, then one header field at a time is spoiled. The count is set back
// to 4 before the version changes, so that the last refusal can only come from the version.
TEST(Palette, CreateChecksTheBlock) {
  std::vector<uint8_t> block(plat::LogPaletteBytes(256));
  auto* lp = reinterpret_cast<plat::LogPalette*>(block.data());
  lp->version = 0x300;
  lp->count = 256;
  // The entries follow two 16-bit fields, version and count, and so begin at byte 4.
  auto* e = reinterpret_cast<plat::PaletteEntry*>(block.data() + 4);
  for (int i = 0; i < 256; ++i) e[i] = plat::PaletteEntry{uint8_t(i), uint8_t(255 - i), uint8_t(i / 2), 0};
  std::shared_ptr<plat::Palette> p = plat::Palette::Create(lp);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->Count(), 256);
  EXPECT_EQ(p->Entries()[255].red, 255);
  EXPECT_EQ(p->Entries()[255].green, 0);
  plat::PaletteEntry two[2];
  // Five entries are asked for from 254 on, but only 254 and 255 exist. The count is cut to 2,
  // which is also all the array can hold. Entry 255 has blue 255 / 2 = 127.
  EXPECT_EQ(p->GetEntries(254, 5, two), 2);
  EXPECT_EQ(two[1].blue, 127);
  lp->count = 0;
  EXPECT_EQ(plat::Palette::Create(lp), nullptr);
  // 257 is one more than an 8-bit index can address.
  lp->count = 257;
  EXPECT_EQ(plat::Palette::Create(lp), nullptr);
  lp->count = 4;
  lp->version = 0x200;
  EXPECT_EQ(plat::Palette::Create(lp), nullptr);
  EXPECT_EQ(plat::Palette::Create(nullptr), nullptr);
}

// The section's colour table and the logical palette hold the same 256 colours. Once the palette
// is realised, a blit to the 8-bit screen should therefore give back each colour exactly instead
// of a near match.
TEST(Palette, RealisedOnAnEightBitScreenItShowsAnEightBitSectionsColours) {
  ScreenRestore restore;
  ASSERT_TRUE(plat::DeviceContext::SetScreenDepth(8));
  // An 8-bit top-down section whose colour table is a palette of odd colours.
  std::vector<uint8_t> info(40 + 256 * 4);
  plat::BitmapInfoHeader h{};
  h.size = 40;
  h.width = 4;
  // A negative height puts the top row first in memory. With 4 pixels of one byte each, a row
  // needs no padding, so the eight indices can be written in one run.
  h.height = -2;
  h.planes = 1;
  h.bitCount = 8;
  h.clrUsed = 256;
  std::memcpy(info.data(), &h, 40);
  std::vector<uint8_t> logical(plat::LogPaletteBytes(256));
  auto* lp = reinterpret_cast<plat::LogPalette*>(logical.data());
  lp->version = 0x300;
  lp->count = 256;
  auto* e = reinterpret_cast<plat::PaletteEntry*>(logical.data() + 4);
  for (int i = 0; i < 256; ++i) {
    // RgbQuad stores blue first, so blue is i * 7, green i * 13 and red i * 29, each modulo 256.
    // Index 10 gives blue 70, green 130 and red 290 - 256 = 34. The odd factors make all 256
    // entries differ.
    const plat::RgbQuad q{uint8_t(i * 7), uint8_t(i * 13), uint8_t(i * 29), 0};
    std::memcpy(info.data() + 40 + 4 * i, &q, 4);
    e[i] = plat::PaletteEntry{q.red, q.green, q.blue, 0};
  }
  std::shared_ptr<plat::Bitmap> section =
      plat::Bitmap::CreateSection(reinterpret_cast<const plat::BitmapInfo*>(info.data()), info.size());
  ASSERT_NE(section, nullptr);
  EXPECT_EQ(section->BitCount(), 8);
  for (int i = 0; i < 8; ++i) section->Bits()[i] = uint8_t(10 + i);
  auto memory = plat::DeviceContext::CreateMemory();
  memory->SelectBitmap(section);

  std::unique_ptr<plat::DeviceContext> screen = plat::DeviceContext::CreateScreen();
  std::shared_ptr<plat::Palette> pal = plat::Palette::Create(lp);
  EXPECT_EQ(screen->RealizePalette(), 0);  // none selected
  EXPECT_EQ(screen->SelectPalette(pal, false), nullptr);
  // Realising must come before the blit, because it is what puts the palette's colours on the
  // screen. The result counts the entries mapped.
  EXPECT_EQ(screen->RealizePalette(), 256);
  ASSERT_TRUE(screen->BitBlt(0, 0, 4, 2, memory.get(), 0, 0, plat::kSrcCopy));
  for (int i = 0; i < 8; ++i) {
    const int v = 10 + i;
    // Red takes the factor 29 and blue 7, the reverse of the order in which the quad was filled.
    EXPECT_EQ(screen->GetPixel(i % 4, i / 4), plat::Rgb(uint8_t(v * 29), uint8_t(v * 13), uint8_t(v * 7))) << i;
  }
  // A memory context maps nothing.
  memory->SelectPalette(pal, true);
  EXPECT_EQ(memory->RealizePalette(), 0);
}

// The expected values are computed beside the generator in unsigned 32-bit arithmetic, where
// overflow wraps modulo 2^32 as the recurrence needs. Bits 16 to 30 of the state form the result,
// so it lies in 0 to 32767.
TEST(Random15, SequenceFromSeedZeroIsTheLinearCongruence) {
  plat::SeedRandom15(0);
  uint32_t s = 0;
  for (int i = 0; i < 1000; ++i) {
    s = s * 1103515245u + 12345u;
    ASSERT_EQ(plat::Random15(), int32_t((s >> 16) & 0x7FFF)) << i;
  }
  // Seeding again must restart the sequence, with no state left over from the 1000 calls above.
  plat::SeedRandom15(0);
  const int32_t first = plat::Random15();
  plat::SeedRandom15(0);
  EXPECT_EQ(plat::Random15(), first);
  EXPECT_EQ(first, 0);  // 12345 >> 16
}
