// The painter on the headless screen: depth detection, band sizes, surfaces,
// the 8-bit palette, the source converter choice, blits and hooks, the
// failure path of the set-up, and the tile store host's registration.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <thread>

#include "QonBasicLibs/colour/QonZLookUpTable.h"
#include "QonBasicLibs/tiles/QonXTccbHost.h"
#include "QonBasicLibs/tiles/QonYTccbSection.h"
#include "QonBasicLibs/tiles/tests/TccbTestFixture.h"
#include "display/ui/QonXTccbDisp.h"
#include "platform/CpuFeatures.h"
#include "ui/DeviceContext.h"

namespace {

// A section of 64 x 64 blocks (16384-byte blocks of 4-byte pixels) and a
// painter; the screen goes back to 32 bits afterwards.
class QonXTccbDispTest : public TccbTest {
protected:
  void SetUp() override {
    TccbTest::SetUp();
    Start(16384);
    image = sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->GetBlockWidth(), 64);
  }
  void TearDown() override {
    painter.reset();
    plat::DeviceContext::SetScreenDepth(32);
    plat::DeviceContext::SetScreenPixelAccess(true);
    QonXTccbDisp::OverrideCapabilityWord(false);
    QonXTccbDisp::FailSetupStep(0);
    if (image) sec->DeleteTccb(image);
    TccbTest::TearDown();
  }
  int16_t Setup(plat::DeviceContext* dc, uint32_t mode, bool work, int32_t w = 192, int32_t h = 192) {
    return painter->SetupTarget(dc, image, mode, w, h, work);
  }
  // A memory context over a bitmap of that depth.
  static std::unique_ptr<plat::DeviceContext> MemoryOf(int32_t bits) {
    auto dc = plat::DeviceContext::CreateMemory();
    dc->SelectBitmap(plat::Bitmap::CreateSection(64, -64, bits));
    return dc;
  }

  std::unique_ptr<QonXTccbDisp> painter = std::make_unique<QonXTccbDisp>();
  QonZTccb* image = nullptr;
};

}  // namespace

TEST_F(QonXTccbDispTest, ConstructedWithNoSurfacesAndTheDefaults) {
  EXPECT_FALSE(painter->IsSetUp());
  int32_t w = 0, h = 0;
  painter->GetBandSize(&w, &h);
  EXPECT_EQ(w, 192);
  EXPECT_EQ(h, 192);
  EXPECT_EQ(painter->backgroundColour, 0x0080C080u);
  const QonXKernelTable& k = painter->GetKernels();
  EXPECT_EQ(k.copyBlock, nullptr);
  EXPECT_EQ(k.convertSource, nullptr);
  ASSERT_NE(k.workToDisplay, nullptr);
  EXPECT_EQ(k.workToDisplay(1, 1, nullptr, nullptr, 4, 4), 1u);
  QonXTccbDisp::GetMaxBandSize(&w, &h);
  EXPECT_EQ(w, 512);
  EXPECT_EQ(h, 512);
}

TEST_F(QonXTccbDispTest, DepthFromTheDevice) {
  struct Case {
    int32_t screen;    // headless screen depth (probe and null DC)
    int32_t dcBits;    // 0: the screen itself
    uint32_t mode;
    bool work;
    bool probeFails;
    uint32_t want;
  } cases[] = {
      {24, 0, 0, false, false, 24},
      {32, 0, 0, false, false, 32},
      {32, 4, 0, false, false, 24},           // a 4-bit device is painted as 24 bits
      {32, 1, 0, false, false, 24},
      {8, 0, 0, false, false, 8},
      {8, 0, 0x8000, false, false, 0x8008},   // the dither flag carries to 8
      {15, 0, 0, true, false, 15},            // equal components: 15 only with the work surface
      {15, 0, 0, false, false, 16},
      {15, 0, 0x8000, true, false, 0x800F},
      {16, 0, 0, true, false, 16},            // 5-6-5 answers unequal components
      {16, 0, 0x8000, false, false, 0x8010},
      {16, 0, 0, false, true, 24},            // a failing probe
      {24, 0, 0x8000, false, false, 24},      // not carried to 24
      {32, 0, 0x8000, false, false, 32},
      {32, 0, 16, false, false, 16},          // a given mode word is used unchanged
      {24, 0, 0x8010, true, false, 0x8010},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(plat::DeviceContext::SetScreenDepth(c.screen));
    plat::DeviceContext::SetScreenPixelAccess(!c.probeFails);
    std::unique_ptr<plat::DeviceContext> dc = c.dcBits ? MemoryOf(c.dcBits) : nullptr;
    ASSERT_EQ(Setup(dc.get(), c.mode, c.work), 0) << c.screen << " " << c.dcBits;
    EXPECT_EQ(painter->GetMode(), c.want) << "screen " << c.screen << " dc " << c.dcBits << " mode " << c.mode;
    plat::DeviceContext::SetScreenPixelAccess(true);
  }
}

TEST_F(QonXTccbDispTest, TheProbePutsThePixelBack) {
  ASSERT_TRUE(plat::DeviceContext::SetScreenDepth(16));
  std::unique_ptr<plat::DeviceContext> screen = plat::DeviceContext::CreateScreen();
  const plat::ColorRef before = screen->SetPixel(0, 0, plat::Rgb(8, 12, 16));
  ASSERT_EQ(Setup(nullptr, 0, false), 0);
  EXPECT_EQ(screen->GetPixel(0, 0), before);
}

TEST_F(QonXTccbDispTest, BandSizesInWholeBlocks) {
  const struct {
    int32_t request, want;
  } cases[] = {{192, 192}, {200, 256}, {1000, 512}, {-1, 0}, {-100, 0}, {1, 64}, {512, 512}, {0, 0}};
  for (const auto& c : cases) {
    ASSERT_EQ(Setup(nullptr, 0, false, c.request, c.request), 0);
    int32_t w = -1, h = -1;
    painter->GetBandSize(&w, &h);
    EXPECT_EQ(w, c.want) << c.request;
    EXPECT_EQ(h, c.want) << c.request;
  }
}

TEST_F(QonXTccbDispTest, WorkSurfaceRowsAre2048BytesInEveryFormat) {
  const struct {
    uint32_t mode;
    int32_t width, bits;
  } cases[] = {{8, 2048, 8}, {15, 1024, 16}, {16, 1024, 16}, {24, 682, 24}, {32, 512, 32}};
  for (const auto& c : cases) {
    ASSERT_EQ(Setup(nullptr, c.mode, true), 0);
    const plat::BitmapInfoHeader* h = painter->GetDisplayHeader();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->width, c.width);
    EXPECT_EQ(h->height, -512);
    EXPECT_EQ(h->bitCount, c.bits);
    EXPECT_EQ(painter->GetDisplayView().GetRowBytes(), 2048) << c.mode;
    EXPECT_EQ(painter->GetPaintView().GetRowBytes(), 2048) << c.mode;
    EXPECT_EQ(painter->GetPaintView().GetBitCount(), 32);
    EXPECT_EQ(painter->GetPaintView().GetBits(), painter->GetDisplayBitmap()->Bits());
    EXPECT_EQ(painter->GetDisplayView().GetBits(), painter->GetDisplayBitmap()->Bits());
  }
  // Without the work surface the band is 512 pixels of the display format.
  ASSERT_EQ(Setup(nullptr, 16, false), 0);
  EXPECT_EQ(painter->GetDisplayHeader()->width, 512);
  EXPECT_EQ(painter->GetDisplayHeader()->compression, plat::kBitmapBitFields);
  EXPECT_EQ(painter->GetPaintView().GetRowBytes(), 1024);
  EXPECT_FALSE(painter->UsesWorkSurface());
}

TEST_F(QonXTccbDispTest, EightBitScreenGetsThePalette) {
  ASSERT_TRUE(plat::DeviceContext::SetScreenDepth(8));
  ASSERT_EQ(Setup(nullptr, 0, false), 0);
  const plat::LogPalette* lp = painter->GetLogPalette();
  ASSERT_NE(lp, nullptr);
  EXPECT_EQ(lp->version, 0x300);
  EXPECT_EQ(lp->count, 256);
  ASSERT_NE(painter->GetPaletteObject(), nullptr);
  EXPECT_EQ(painter->GetPaletteObject()->Count(), 256);
  const plat::BitmapInfoHeader* h = painter->GetDisplayHeader();
  EXPECT_EQ(h->clrUsed, 256u);
  EXPECT_EQ(h->clrImportant, 256u);
  const auto* table = reinterpret_cast<const plat::RgbQuad*>(reinterpret_cast<const uint8_t*>(h) + 40);
  const uint8_t (*pal)[4] = QonXTccbDisp::GetDisplayPalette();
  const plat::PaletteEntry* entries = painter->GetPaletteObject()->Entries();
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(table[i].blue, pal[i][0]);
    EXPECT_EQ(table[i].red, pal[i][2]);
    EXPECT_EQ(entries[i].red, pal[i][2]);
    EXPECT_EQ(entries[i].blue, pal[i][0]);
    if (i >= 240) {
      EXPECT_EQ(pal[i][0] | pal[i][1] | pal[i][2], 0) << i;
    }
  }
  // White maps to the cube's last entry, 4 + 210 + 25.
  const uint32_t white = 0xFFFFFFFF;
  uint8_t index = 0;
  painter->GetKernels().copyBlock(1, 1, &white, &index, 4);
  EXPECT_EQ(index, 239);
  EXPECT_EQ(pal[239][0], 255);
  EXPECT_EQ(pal[239][1], 255);
  EXPECT_EQ(pal[239][2], 255);

  // With the work surface the blit converts white to index 239, selects the
  // palette into the 8-bit screen and shows white there.
  ASSERT_EQ(Setup(nullptr, 0, true), 0);
  ASSERT_EQ(painter->GetMode(), 8u);
  std::memcpy(painter->GetPaintView().GetRowPointer(0), &white, 4);
  std::unique_ptr<plat::DeviceContext> screen = plat::DeviceContext::CreateScreen();
  const plat::Rect target{10, 10, 11, 11};
  const plat::Point origin{0, 0};
  EXPECT_NE(painter->BlitToDC(screen.get(), &target, &origin), 0);
  EXPECT_EQ(painter->GetDisplayBitmap()->Bits()[0], 239);
  EXPECT_EQ(screen->CurrentPalette(), painter->GetPaletteObject());
  EXPECT_EQ(screen->GetPixel(10, 10), plat::Rgb(255, 255, 255));
}

TEST_F(QonXTccbDispTest, SourceConverterKinds) {
  ASSERT_EQ(Setup(nullptr, 32, false), 0);
  const QonXKernelTable& k = painter->GetKernels();
  const QonXScalePartFn before = k.convertSource;
  const struct {
    uint32_t type;
    bool ok;
    int kernel;  // 1..5 lookup kind, 0 generic, -1 unchanged
  } cases[] = {{0x1000, true, 1}, {0x2000, true, 2}, {0x5000, true, 5}, {0x7000, true, 0}, {0x9000, true, 0},
               {0xA000, false, -1}, {0x0800, true, 0}, {0x1800, false, -1}, {0x0400, false, -1},
               {0x1400, false, -1}, {0x0000, false, -1}};
  for (const auto& c : cases) {
    painter->GetKernels().convertSource = before;
    LookUpTableSet table;
    table.BuildTables(c.type);
    ASSERT_EQ(table.GetType(), c.type);
    EXPECT_EQ(painter->SelectSourceConverter(&table), c.ok) << std::hex << c.type;
    if (c.kernel > 0) {
      EXPECT_EQ(k.convertSource, k.lookUp[c.kernel - 1]) << std::hex << c.type;
    }
    if (c.kernel == 0) {
      EXPECT_EQ(k.convertSource, QonXGenericLookUpKernel) << std::hex << c.type;
      EXPECT_EQ(QonXGetLookUpCopy().GetType(), c.type);
    }
    if (c.kernel < 0) {
      EXPECT_EQ(k.convertSource, before) << std::hex << c.type;
    }
    EXPECT_EQ(QonXGetDispTables().lookUpKind, c.type);
  }
}

TEST_F(QonXTccbDispTest, ClassOfEachCapabilityWord) {
  const struct {
    uint32_t word;
    QonXKernelClass want;
  } cases[] = {
      {0, kKernelReference},        {0x1005F04, kKernelSse},    {0x1000, kKernelSse},
      {0x1004F04, kKernelP6Mmx},    {0x1004704, kKernelCmov},   {0x2000700, kKernelCmov},
      {0x2002B05, kKernel3DNow},    {0x2000960, kKernelAmdMmx}, {0x1004B03, kKernelMmx},
      {0x1000B03, kKernelMmx},      {0x1000303, kKernelBasic},  {0x4000302, kKernelBasic},
  };
  for (const auto& c : cases) EXPECT_EQ(QonXKernelClassOf(c.word), c.want) << std::hex << c.word;
#if defined(__x86_64__)
  // Every x86-64 processor has SSE: its class is the default here.
  EXPECT_EQ(QonXKernelClassOf(plat::GetCpuFeatures()), kKernelSse);
#endif
  // SelectKernels goes by the word: the reference 32-bit copy reports no MMX
  // use, the SSE one does.
  const uint32_t px = 0x80FFFFFF;
  uint32_t out = 0;
  QonXTccbDisp::OverrideCapabilityWord(true, 0);
  ASSERT_EQ(Setup(nullptr, 32, false), 0);
  EXPECT_EQ(painter->GetKernels().copyBlock(1, 1, &px, reinterpret_cast<uint8_t*>(&out), 4), 0u);
  QonXTccbDisp::OverrideCapabilityWord(true, 0x1005F04);
  ASSERT_EQ(Setup(nullptr, 32, false), 0);
  EXPECT_EQ(painter->GetKernels().copyBlock(1, 1, &px, reinterpret_cast<uint8_t*>(&out), 4), 1u);
  EXPECT_EQ(out, 0x00FFFFFFu);
}

TEST_F(QonXTccbDispTest, SelectKernelsByDepthAndWorkSurface) {
  const QonXKernelTable t32 = QonXKernelsFor(kKernelSse, 32, false);
  const QonXKernelTable t8 = QonXKernelsFor(kKernelSse, 8, true);
  EXPECT_EQ(t8.copyBlock, t32.copyBlock);  // the work surface takes the 32-bit block kernels
  EXPECT_EQ(t8.blendScaleBlockPart, t32.blendScaleBlockPart);
  EXPECT_NE(t8.workToDisplay, t32.workToDisplay);
  EXPECT_EQ(t32.workToDisplay(4, 4, nullptr, nullptr, 16, 16), 0u);
  const QonXKernelTable t16 = QonXKernelsFor(kKernelSse, 16, false);
  uint32_t row[4] = {0xFFFFFFFF, 0, 0, 0};
  EXPECT_EQ(t16.workToDisplay(1, 1, reinterpret_cast<uint8_t*>(row), reinterpret_cast<uint8_t*>(row), 16, 16), 1u);
  const QonXKernelTable d16 = QonXKernelsFor(kKernelCmov, 0x8010, false);
  uint8_t dst[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  const uint32_t src[4] = {0xFF808080, 0xFF808080, 0xFF808080, 0xFF808080};
  EXPECT_EQ(d16.blendScaleBlock(2, 2, src, 2, 2, dst, 4), 0u);
  EXPECT_EQ(dst[0], 1);  // does nothing
}

TEST_F(QonXTccbDispTest, BlitWithIcmReadsTheRowsFromTheBottomAndMatchesBitBlt) {
  for (uint32_t mode : {32u, 24u, 16u}) {
    ASSERT_EQ(Setup(nullptr, mode, true), 0);
    // 32-bit pixels on the work surface, a different colour per pixel.
    QonZDIB& paint = painter->GetPaintView();
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 40; ++x) {
        const uint32_t v = uint32_t(x * 5) | uint32_t(y * 6) << 8 | 0x40u << 16;
        std::memcpy(paint.GetRowPointer(y) + 4 * x, &v, 4);
      }
    auto makeWindow = [] {
      auto dc = plat::DeviceContext::CreateMemory();
      dc->SelectBitmap(plat::Bitmap::CreateSection(64, -64, 32));
      return dc;
    };
    auto plain = makeWindow(), icm = makeWindow();
    icm->SetICMMode(plat::kIcmOn);
    const plat::Rect target{3, 4, 3 + 17, 4 + 9};
    const plat::Point origin{5, 7};
    // The conversion runs in place, so both blits start from fresh pixels.
    const std::vector<uint8_t> saved(paint.GetBits(), paint.GetBits() + 512 * 2048);
    EXPECT_NE(painter->BlitToDC(plain.get(), &target, &origin), 0);
    std::memcpy(paint.GetBits(), saved.data(), saved.size());
    EXPECT_EQ(painter->BlitToDC(icm.get(), &target, &origin), 9);  // StretchDIBits answers the rows
    EXPECT_EQ(QonXGetDispTables().ditherOriginX, 3);
    EXPECT_EQ(QonXGetDispTables().ditherOriginY, 4);
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) ASSERT_EQ(plain->GetPixel(x, y), icm->GetPixel(x, y)) << x << "," << y;
    // The copy shows the band's pixel (5, 7) at (3, 4), packed for the depth.
    const plat::ColorRef got = plain->GetPixel(3, 4);
    const uint32_t b = 25, g = 42;
    if (mode != 16) {
      EXPECT_EQ(got, plat::Rgb(0x40, g, b)) << mode;
    } else {
      EXPECT_EQ(plat::BlueOf(got) >> 3, b >> 3);
      EXPECT_EQ(plat::GreenOf(got) >> 2, g >> 2);
    }
    EXPECT_EQ(plain->GetPixel(2, 4), 0u);  // outside the target
  }
}

namespace {
int g_blitCalls = 0, g_fillCalls = 0;
uint32_t StopBlit(uint32_t context, plat::DeviceContext*, const plat::Rect*, const plat::Point*,
                  plat::DeviceContext* memory) {
  ++g_blitCalls;
  return memory ? context : 1;
}
uint32_t StopFill(uint32_t context, plat::DeviceContext*, const plat::Rect*, plat::ColorRef* colour) {
  ++g_fillCalls;
  return *colour == 0x0080C080 ? context : 1;
}
}  // namespace

TEST_F(QonXTccbDispTest, HooksStopTheCopyAndTheFill) {
  ASSERT_EQ(Setup(nullptr, 32, false), 0);
  auto dc = MemoryOf(32);
  const plat::Rect target{0, 0, 8, 8};
  const plat::Point origin{0, 0};
  std::memset(painter->GetDisplayBitmap()->Bits(), 0x7F, 4 * 8);
  painter->blitHook = StopBlit;
  painter->blitHookContext = 0x50000;  // low 16 bits 0: stop, and answer it
  EXPECT_EQ(painter->BlitToDC(dc.get(), &target, &origin), 0x50000);
  EXPECT_EQ(dc->GetPixel(0, 0), 0u);
  painter->blitHookContext = 0x50001;  // go on with the copy
  EXPECT_EQ(painter->BlitToDC(dc.get(), &target, &origin), 1);
  EXPECT_EQ(dc->GetPixel(0, 0), plat::Rgb(0x7F, 0x7F, 0x7F));
  EXPECT_EQ(g_blitCalls, 2);

  painter->fillHook = StopFill;
  painter->fillHookContext = 0x30000;
  EXPECT_EQ(painter->FillBackground(dc.get(), &target), 0x30000);
  EXPECT_EQ(dc->GetPixel(1, 0), plat::Rgb(0x7F, 0x7F, 0x7F));
  painter->fillHookContext = 7;
  EXPECT_NE(painter->FillBackground(dc.get(), &target), 0);
  EXPECT_EQ(dc->GetPixel(1, 1), plat::Rgb(128, 192, 128));
  EXPECT_EQ(g_fillCalls, 2);
}

TEST_F(QonXTccbDispTest, FillBackgroundFillsTheWorkSurfaceToo) {
  ASSERT_EQ(Setup(nullptr, 24, true), 0);
  auto dc = MemoryOf(32);
  const plat::Rect r{2, 3, 6, 5};
  EXPECT_NE(painter->FillBackground(dc.get(), &r), 0);
  uint32_t v = 0;
  std::memcpy(&v, painter->GetPaintView().GetRowPointer(3) + 4 * 2, 4);
  EXPECT_EQ(v, 128u | 192u << 8 | 128u << 16);  // blue, green, red of RGB 128, 192, 128; alpha 0
  std::memcpy(&v, painter->GetPaintView().GetRowPointer(2) + 4 * 2, 4);
  EXPECT_EQ(v, 0u);
}

TEST_F(QonXTccbDispTest, FailedSetupHoldsNothingAndPaintsNothing) {
  auto noBlit = MemoryOf(32);
  noBlit->OverrideRasterCaps(0);
  EXPECT_EQ(Setup(noBlit.get(), 0, false), int16_t(0xFFFF));
  EXPECT_FALSE(painter->IsSetUp());
  // A set-up painter stays as it was when the device cannot copy.
  ASSERT_EQ(Setup(nullptr, 32, true), 0);
  EXPECT_EQ(Setup(noBlit.get(), 0, false), int16_t(0xFFFF));
  EXPECT_TRUE(painter->IsSetUp());
  for (int step = 1; step <= 4; ++step) {
    ASSERT_EQ(Setup(nullptr, 32, false), 0);
    QonXTccbDisp::FailSetupStep(step);
    // At 8 bits the palette is made before the section.
    EXPECT_EQ(Setup(nullptr, step == 4 ? 8 : 24, true), int16_t(0xFFFF)) << step;
    QonXTccbDisp::FailSetupStep(0);
    EXPECT_FALSE(painter->IsSetUp()) << step;
    EXPECT_EQ(painter->GetMemoryDC(), nullptr) << step;
    EXPECT_EQ(painter->GetDisplayHeader(), nullptr) << step;
    EXPECT_FALSE(painter->UsesWorkSurface()) << step;
    EXPECT_EQ(painter->GetPaletteObject(), nullptr) << step;
    EXPECT_EQ(painter->GetLogPalette(), nullptr) << step;
    EXPECT_EQ(painter->GetPaintView().GetBits(), nullptr) << step;
    auto dc = MemoryOf(32);
    const plat::Rect target{0, 0, 4, 4};
    const plat::Point origin{0, 0};
    EXPECT_EQ(painter->BlitToDC(dc.get(), &target, &origin), 0) << step;
  }
  // No block size: refused before anything changes.
  EXPECT_EQ(painter->SetupTarget(nullptr, nullptr, 0, 192, 192, false), int16_t(0xFFFF));
  // It can be set up again afterwards.
  EXPECT_EQ(Setup(nullptr, 0, false), 0);
  EXPECT_TRUE(painter->IsSetUp());
}

TEST_F(QonXTccbDispTest, ReleaseAndSetUpAgain) {
  ASSERT_TRUE(plat::DeviceContext::SetScreenDepth(8));
  ASSERT_EQ(Setup(nullptr, 0, true), 0);
  EXPECT_TRUE(painter->HasUpdateRegion());
  EXPECT_TRUE(painter->GetUpdateRegion().IsEmpty());
  EXPECT_EQ(painter->ReleaseTarget(), 0);
  EXPECT_FALSE(painter->IsSetUp());
  EXPECT_EQ(painter->GetLogPalette(), nullptr);
  EXPECT_EQ(painter->GetPaletteObject(), nullptr);
  EXPECT_FALSE(painter->HasUpdateRegion());
  EXPECT_EQ(Setup(nullptr, 0, false), 0);
  EXPECT_EQ(painter->GetMode(), 8u);
}

// The landed host, with the painter registered, sets the painter up at its
// start and releases it at its end.
TEST(QonXTccbDisp, HostSetsUpAndReleasesTheRegisteredPainter) {
  char templ[] = "/tmp/qon106XXXXXX";
  ASSERT_NE(mkdtemp(templ), nullptr);
  QonXRegisterTccbDispWithHost();
  QonXTccbDisp& painter = QonXGetTccbDisp();
  painter.ReleaseTarget();
  ASSERT_EQ(QonXTccbHost::Init(16 << 20, 8 << 20, templ, true, false, 64 << 20, 65536), 0);
  EXPECT_TRUE(painter.IsSetUp());
  EXPECT_EQ(painter.GetMode(), 32u);  // the headless screen's 32 bits, work surface asked
  EXPECT_TRUE(painter.UsesWorkSurface());
  int32_t w = 0, h = 0;
  painter.GetBandSize(&w, &h);
  EXPECT_EQ(w, 256);  // 192 in 128-pixel blocks
  EXPECT_EQ(QonXTccbHost::Term(), 0);
  EXPECT_FALSE(painter.IsSetUp());
  // A set-up that fails leaves the store not started and the painter not
  // set up.
  QonXTccbDisp::FailSetupStep(4);
  EXPECT_EQ(QonXTccbHost::Init(16 << 20, 8 << 20, templ, true, false, 64 << 20, 65536), int16_t(0xFFFF));
  QonXTccbDisp::FailSetupStep(0);
  EXPECT_FALSE(QonXTccbHost::IsInitialised());
  EXPECT_FALSE(painter.IsSetUp());
  QonXTccbHost::SetPainterHooks(nullptr);
  // Unregistered, the host starts without touching the painter.
  ASSERT_EQ(QonXTccbHost::Init(16 << 20, 8 << 20, templ, true, false, 64 << 20, 65536), 0);
  EXPECT_FALSE(painter.IsSetUp());
  EXPECT_EQ(QonXTccbHost::Term(), 0);
  std::filesystem::remove_all(templ);
}

#ifndef NDEBUG
// Painting from a second thread trips the debug check.
TEST(QonXTccbDispDeathTest, PaintingStaysOnOneThread) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  QonXTccbDisp painter;
  EXPECT_DEATH(
      {
        painter.ReleaseTarget();  // the first painting thread
        std::thread other([&] { painter.ReleaseTarget(); });
        other.join();
      },
      "one thread");
}
#endif

// A program that ends with the store still running: the host's end comes
// after the painter's and finds nothing to release.
TEST(QonXTccbDispDeathTest, ExitWithTheStoreRunning) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  char templ[] = "/tmp/qon106XXXXXX";
  ASSERT_NE(mkdtemp(templ), nullptr);
  EXPECT_EXIT(
      {
        QonXRegisterTccbDispWithHost();
        if (QonXTccbHost::Init(16 << 20, 8 << 20, templ, true, false, 64 << 20, 65536) != 0) std::exit(3);
        std::exit(QonXGetTccbDisp().IsSetUp() ? 0 : 4);
      },
      ::testing::ExitedWithCode(0), "");
  std::filesystem::remove_all(templ);
}
