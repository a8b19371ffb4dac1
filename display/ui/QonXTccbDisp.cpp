// Set-up, release and blits of the tile painter; its tables.
#include "display/ui/QonXTccbDisp.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "QonBasicLibs/colour/QonZLookUpTable.h"
#include "QonBasicLibs/tiles/QonXTccbHost.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/TccbHostServices.h"
#include "platform/CpuFeatures.h"
#include "platform/Random15.h"

namespace {

// Prepares the surfaces that bands are painted on, picks the kernels for the display depth and
// copies finished bands to a device context. SetupTarget must succeed before BlitToDC does
// anything; ReleaseTarget drops the surfaces again. With a work surface, painting happens in
// 32-bit pixels that BlitToDC converts to the display depth first; without one, the display bitmap
// is painted directly. Palette, dither and look-up tables live in the shared QonXGetDispTables,
// outside the painter object. The host reaches one process-wide painter through the hooks at the
// end.
bool g_overrideWord = false;
uint32_t g_word = 0;
// Steps 1 to 4 make SetupTarget behave as if the memory context, the display header, the work
// header or the display bitmap could not be created; 0 lets it run normally.
int32_t g_failStep = 0;

// The smallest multiple of the block size not below the request (the
// quotient of a negative request cut toward zero), clamped to 0..512.
int32_t BandExtent(int32_t request, int32_t block) {
  // With blocks of 128, a request of 300 gives 427 / 128 = 3 blocks, so 384; a request of 600
  // gives 640 and is cut to 512. The 64-bit sum keeps a request near the 32-bit limit from
  // overflowing.
  const int64_t q = (int64_t{request} + block - 1) / block;
  const int64_t v = q * block;
  return v < 0 ? 0 : v > QonXTccbDisp::kMaxBand ? QonXTccbDisp::kMaxBand : int32_t(v);
}

// The 16-bit probe on a screen context of its own: equal components for
// RGB 250, 250, 250 mean green keeps 5 bits. 0 when the probe fails.
int32_t ProbeSixteenBit(bool useWorkSurface) {
  std::unique_ptr<plat::DeviceContext> probe = plat::DeviceContext::CreateScreen();
  if (!probe) return 0;
  probe->SetMapMode(plat::kMmText);
  const plat::Region clip(plat::Rect{0, 0, 128, 128});
  probe->SelectClipRegion(&clip);
  // The probe writes to a visible screen pixel, so its colour is read first and put back at the
  // end.
  const plat::ColorRef before = probe->GetPixel(0, 0);
  if (before == plat::kInvalidColor) return 0;
  const plat::ColorRef set = probe->SetPixel(0, 0, plat::Rgb(250, 250, 250));
  int32_t depth = 0;
  if (set != plat::kInvalidColor) {
    const bool equal = plat::RedOf(set) == plat::GreenOf(set) && plat::GreenOf(set) == plat::BlueOf(set);
    // Depth 15 is reported only for a work surface; without one, equal components still give 16.
    depth = equal && useWorkSurface ? 15 : 16;
  }
  probe->SetPixel(0, 0, before);
  return depth;
}

}  // namespace

QonXTccbDisp::QonXTccbDisp()
    : paintView_(std::make_unique<QonZDIB>()), displayView_(std::make_unique<QonZDIB>()) {
  kernels_.workToDisplay = QonXWorkToDisplayNone1;
}

QonXTccbDisp::~QonXTccbDisp() {
  ReleaseSurfaces();
  std::free(logPalette_);
  logPalette_ = nullptr;
}

// The old bitmap goes back into the memory context first, because GDI does not delete a bitmap
// that is still selected. Fresh views replace the old ones, which would otherwise refer to the
// freed headers. The log palette is left to the callers.
void QonXTccbDisp::ReleaseSurfaces() {
  if (memoryDC_) memoryDC_->SelectBitmap(previousBitmap_);
  previousBitmap_.reset();
  memoryDC_.reset();
  displayBitmap_.reset();
  DIBFree(displayHeader_);
  displayHeader_ = nullptr;
  displayHeaderBytes_ = 0;
  DIBFree(workHeader_);
  workHeader_ = nullptr;
  paintView_ = std::make_unique<QonZDIB>();
  displayView_ = std::make_unique<QonZDIB>();
  paletteObject_.reset();
}

int16_t QonXTccbDisp::ReleaseTarget() {
  QonXAssertPaintThread();
  ReleaseSurfaces();
  updateRegion_ = plat::Region();
  hasUpdateRegion_ = false;
  std::free(logPalette_);
  logPalette_ = nullptr;
  return 0;
}

// The argument and device checks come before ReleaseSurfaces, so a call they refuse leaves an
// earlier set-up in place; a later failure leaves no surfaces. A null dc is replaced by a screen
// context that lives until the function returns.
int16_t QonXTccbDisp::SetupTarget(plat::DeviceContext* dc, const QonZTccb* blockSource, uint32_t mode,
                                  int32_t bandWidth, int32_t bandHeight, bool useWorkSurface) {
  QonXAssertPaintThread();
  std::unique_ptr<plat::DeviceContext> screen;
  if (!dc) {
    screen = plat::DeviceContext::CreateScreen();
    dc = screen.get();
  }
  if (!dc || !blockSource) return kFailed;
  const int32_t blockWidth = blockSource->GetBlockWidth();
  const int32_t blockHeight = blockSource->GetBlockHeight();
  if (blockWidth <= 0 || blockHeight <= 0) return kFailed;
  if ((dc->GetDeviceCaps(plat::kCapRasterCaps) & plat::kRcBitBlt) == 0) return kFailed;

  ReleaseSurfaces();
  memoryDC_ = g_failStep == 1 ? nullptr : plat::DeviceContext::CreateMemory(dc);
  if (!memoryDC_) return kFailed;

  uint32_t word = mode;
  // A depth given in mode wins; otherwise the device decides. The dither flag is carried over for
  // 8, 15 and 16 bits and dropped for 24 and 32, and a failed 16-bit probe falls back to 24.
  if ((mode & kDepthMask) == 0) {
    const int32_t bits = dc->GetDeviceCaps(plat::kCapBitsPixel);
    if (bits == 8) {
      word = (mode & kDitherFlag) | 8;
    } else if (bits == 15 || bits == 16) {
      const int32_t probed = ProbeSixteenBit(useWorkSurface);
      word = probed ? (mode & kDitherFlag) | uint32_t(probed) : 24;
    } else {
      word = bits == 32 ? 32 : 24;
    }
  }
  const uint32_t depth = word & kDepthMask;

  bandWidth_ = BandExtent(bandWidth, blockWidth);
  bandHeight_ = BandExtent(bandHeight, blockHeight);
  InitDitherTables();

  int32_t width = kMaxBand;
  // These widths give each depth the row length of 512 four-byte pixels, 2048 bytes: 2048 x 1,
  // 1024 x 2, 682 x 3 = 2046 padded to 2048, and 512 x 4. The 32-bit paint view can therefore lie
  // over the display bitmap's own memory.
  if (useWorkSurface) width = depth == 8 ? 2048 : depth == 15 || depth == 16 ? 1024 : depth == 24 ? 682 : 512;

  auto fail = [&]() {
    ReleaseSurfaces();
    std::free(logPalette_);
    logPalette_ = nullptr;
    return kFailed;
  };
  int64_t headerBytes = 0;
  if (depth == 8) {
    displayHeader_ = g_failStep == 2 ? nullptr
                                     : static_cast<plat::BitmapInfoHeader*>(
                                           DIBAllocate(width, -kSurfaceRows, 8, 1, -1, &headerBytes, 0));
    if (!displayHeader_) return fail();
    BuildDisplayPalette(1.8, 1.8, 1.8);
    std::free(logPalette_);
    logPalette_ = static_cast<plat::LogPalette*>(std::calloc(1, plat::LogPaletteBytes(256)));
    if (!logPalette_) return fail();
    logPalette_->version = plat::kLogPaletteVersion;
    logPalette_->count = 256;
    const uint8_t (*pal)[4] = GetDisplayPalette();
    // A log palette starts with two 16-bit words, version and count, so its entries begin at byte
    // 4; the colour table follows the 40-byte bitmap header. The shared palette is stored blue
    // first, hence the swapped order for the palette entries.
    auto* entries = reinterpret_cast<plat::PaletteEntry*>(reinterpret_cast<uint8_t*>(logPalette_) + 4);
    auto* table = reinterpret_cast<plat::RgbQuad*>(reinterpret_cast<uint8_t*>(displayHeader_) + 40);
    for (int i = 0; i < 256; ++i) {
      entries[i] = plat::PaletteEntry{pal[i][2], pal[i][1], pal[i][0], 0};
      table[i] = plat::RgbQuad{pal[i][0], pal[i][1], pal[i][2], 0};
    }
    displayHeader_->clrUsed = 256;
    displayHeader_->clrImportant = 256;
    paletteObject_ = plat::Palette::Create(logPalette_);
    if (!paletteObject_) return fail();
  } else {
    int32_t bits = int32_t(depth);
    // A 15-bit pixel also takes two bytes, so it gets a 16-bit bitmap; depths other than 15, 16
    // and 32 get 24 bits here.
    if (depth == 15) bits = 16;
    if (depth == 32) bits = 32 | 0x8000;
    if (depth != 15 && depth != 16 && depth != 32) bits = 24;
    displayHeader_ = g_failStep == 2 ? nullptr
                                     : static_cast<plat::BitmapInfoHeader*>(
                                           DIBAllocate(width, -kSurfaceRows, bits, 0, -1, &headerBytes, 0));
    if (!displayHeader_) return fail();
  }
  displayHeaderBytes_ = headerBytes;

  displayBitmap_ = g_failStep == 4 ? nullptr
                                   : plat::Bitmap::CreateSection(reinterpret_cast<plat::BitmapInfo*>(displayHeader_),
                                                                 size_t(headerBytes));
  if (!displayBitmap_) return fail();
  uint8_t* pixels = displayBitmap_->Bits();
  // The previous bitmap is kept because ReleaseSurfaces has to select it back.
  previousBitmap_ = memoryDC_->SelectBitmap(displayBitmap_);

  if (useWorkSurface) {
    workHeader_ = g_failStep == 3 ? nullptr
                                  : static_cast<plat::BitmapInfoHeader*>(
                                        DIBAllocate(kMaxBand, -kSurfaceRows, 32 | 0x8000, 0, -1, nullptr, 0));
    if (!workHeader_) return fail();
    if (!paintView_->Attach(workHeader_) || !displayView_->Attach(displayHeader_)) return fail();
    displayView_->SetBits(pixels);
  } else if (!paintView_->Attach(displayHeader_)) {
    return fail();
  }
  mode_ = word;
  // SelectKernels looks at workHeader_, so it has to follow the allocation of the work surface.
  SelectKernels(word);
  // With a work surface, both views now point at the same pixels: paintView_ reads them as 32-bit,
  // displayView_ at the display depth, and the conversion happens in place.
  paintView_->SetBits(pixels);
  updateRegion_ = plat::Region();
  hasUpdateRegion_ = true;
  return 0;
}

void QonXTccbDisp::SelectKernels(uint32_t mode) {
  const uint32_t word = g_overrideWord ? g_word : plat::GetCpuFeatures();
  QonXKernelTable t = QonXKernelsFor(QonXKernelClassOf(word), mode, workHeader_ != nullptr);
  // The new table would overwrite the converter chosen by SelectSourceConverter, so that one is
  // carried over.
  t.convertSource = kernels_.convertSource;
  kernels_ = t;
}

// The type word holds flags in bits 8 to 11 and the kind in bits 12 to 15: 0x3000 is kind 3 and
// takes lookUp[2], while 0x6000 to 0x9000 and 0x0800 take the generic kernel. Other combinations
// return false and keep the previous converter, though the table pointers are still replaced.
bool QonXTccbDisp::SelectSourceConverter(const LookUpTableSet* table) {
  QonXAssertPaintThread();
  if (!table) return false;
  const uint32_t w = table->GetType();
  const uint32_t flags = (w >> 8) & 0xF;
  const uint32_t kind = (w >> 12) & 0xF;
  bool ok = false;
  if (flags == 0 && kind >= 1 && kind <= 5) {
    kernels_.convertSource = kernels_.lookUp[kind - 1];
    ok = kernels_.convertSource != nullptr;
  } else if ((flags == 0 && kind >= 6 && kind <= 9) || (flags == 8 && kind == 0)) {
    QonXGetLookUpCopy().Assign(*table);
    kernels_.convertSource = QonXGenericLookUpKernel;
    ok = true;
  }
  const QonZLookUpTable* t[4];
  for (int i = 0; i < 4; ++i) t[i] = table->GetTable(i);
  auto bytes = [](const QonZLookUpTable* x, uint32_t size) {
    // A table that is absent or shorter than the required size is passed on as null.
    return x && x->GetSize() >= size ? x->GetData() : nullptr;
  };
  SetLookUpTables(w, bytes(t[0], 65536), bytes(t[1], 65536), bytes(t[2], 65536),
                  reinterpret_cast<const uint32_t*>(bytes(t[3], 1024)));
  return ok;
}

// Only the pointers are stored, so the tables behind them must stay alive for as long as kernels
// may read them. The result is 1 in every case.
int32_t QonXTccbDisp::SetLookUpTables(uint32_t kind, const uint8_t* t0, const uint8_t* t1, const uint8_t* t2,
                                      const uint32_t* weights) {
  QonXDispTables& tables = QonXGetDispTables();
  tables.lookUpKind = kind;
  tables.lookUpChannel[0] = t0;
  tables.lookUpChannel[1] = t1;
  tables.lookUpChannel[2] = t2;
  tables.lookUpWeights = weights;
  return 1;
}

int32_t QonXTccbDisp::BlitToDC(plat::DeviceContext* dc, const plat::Rect* target, const plat::Point* bandOrigin) {
  QonXAssertPaintThread();
  if (!IsSetUp() || !dc || !target || !bandOrigin) return 0;
  const int32_t w = target->right - target->left;
  const int32_t h = target->bottom - target->top;
  const bool eight = (mode_ & kDepthMask) == 8;
  if (UsesWorkSurface()) {
    QonXDispTables& tables = QonXGetDispTables();
    tables.ditherOriginX = target->left;
    tables.ditherOriginY = target->top;
    if (w > 0 && h > 0) {
      const int32_t x = bandOrigin->x, y = bandOrigin->y;
      uint8_t* paintRow = paintView_->GetRowPointer(y);
      uint8_t* displayRow = displayView_->GetRowPointer(y);
      // The rectangle stays inside the 512 x 512 surface.
      if (paintRow && displayRow && x >= 0 && x < kMaxBand && w <= kMaxBand - x && h <= kSurfaceRows - y) {
        const int32_t rowBytes = paintView_->GetRowBytes();
        // Offsets follow each view's pixel size: at x = 100 the source starts 400 bytes into the
        // row and a 16-bit destination 200. One row length serves both because the surfaces share
        // it.
        kernels_.workToDisplay(w, h, paintRow + int64_t{x} * 4,
                               displayRow + int64_t{x} * displayView_->GetBitCount() / 8, rowBytes, rowBytes);
      }
    }
  }
  // With the work surface the 8-bit display gets the palette here; without
  // it the painting operations select it around the whole paint.
  if (eight && paletteObject_ && UsesWorkSurface()) {
    dc->SelectPalette(paletteObject_, false);
    dc->RealizePalette();
  }
  // The hook's result ends the call when its low 16 bits are zero, and is returned whole;
  // otherwise the normal copy below runs.
  if (blitHook) {
    const uint32_t r = blitHook(blitHookContext, dc, target, bandOrigin, memoryDC_.get());
    if ((r & 0xFFFF) == 0) return int32_t(r);
  }
  // BitBlt does no colour management, so with ICM on the pixels go out through StretchDIBits. Its
  // source y is counted from the bottom: a band at y 100 with height 50 gives 512 - 100 - 50 =
  // 362.
  if (dc->SetICMMode(plat::kIcmQuery) == plat::kIcmOn) {
    return dc->StretchDIBits(target->left, target->top, w, h, bandOrigin->x, kSurfaceRows - bandOrigin->y - h, w,
                             h, displayBitmap_->Bits(), size_t(displayBitmap_->ImageBytes()),
                             reinterpret_cast<const plat::BitmapInfo*>(displayHeader_), size_t(displayHeaderBytes_),
                             0, plat::kSrcCopy);
  }
  return dc->BitBlt(target->left, target->top, w, h, memoryDC_.get(), bandOrigin->x, bandOrigin->y, plat::kSrcCopy)
             ? 1
             : 0;
}

int32_t QonXTccbDisp::FillBackground(plat::DeviceContext* dc, const plat::Rect* rect) {
  QonXAssertPaintThread();
  if (!dc || !rect) return 0;
  if (UsesWorkSurface() && paintView_->GetBits()) {
    // Blue sits in the lowest byte, so a background of RGB 10, 20, 30 becomes 0x000A141E. The work
    // surface is filled in addition to the hook or the device context, and only there is the
    // rectangle clipped to 512 x 512.
    const uint32_t pixel = plat::BlueOf(backgroundColour) | plat::GreenOf(backgroundColour) << 8 |
                           plat::RedOf(backgroundColour) << 16;
    const plat::Rect r = plat::Intersect(*rect, plat::Rect{0, 0, kMaxBand, kSurfaceRows});
    for (int32_t y = r.top; y < r.bottom; ++y) {
      uint8_t* row = paintView_->GetRowPointer(y);
      for (int32_t x = r.left; x < r.right; ++x) std::memcpy(row + int64_t{x} * 4, &pixel, 4);
    }
  }
  if (fillHook) {
    const uint32_t r = fillHook(fillHookContext, dc, rect, &backgroundColour);
    if ((r & 0xFFFF) == 0) return int32_t(r);
  }
  return dc->FillSolidRect(*rect, backgroundColour) ? 1 : 0;
}

// The palette has 8 green, 6 red and 5 blue levels, 240 colours at index g * 30 + r * 5 + b; the
// last 16 entries stay black.
void QonXTccbDisp::BuildDisplayPalette(double gammaBlue, double gammaGreen, double gammaRed) {
  QonXDispTables& t = QonXGetDispTables();
  std::memset(t.palette, 0, sizeof t.palette);
  for (int g = 0; g < 8; ++g)
    for (int r = 0; r < 6; ++r)
      for (int b = 0; b < 5; ++b) {
        uint8_t* e = t.palette[g * 30 + r * 5 + b];
        e[0] = uint8_t(std::trunc(255.0 * std::pow(b / 4.0, gammaBlue) + 0.5));
        e[1] = uint8_t(std::trunc(255.0 * std::pow(g / 7.0, gammaGreen) + 0.5));
        e[2] = uint8_t(std::trunc(255.0 * std::pow(r / 5.0, gammaRed) + 0.5));
        e[3] = 0;
      }
  // These tables invert the gamma and are scaled so that their sum is a palette index: white gives
  // 4 + 210 + 25 = 239, the last colour. Blue level 2 is stored as 73, and 73 maps back to level
  // 2.
  for (int v = 0; v < 256; ++v) {
    const double x = v / 255.0;
    t.blueIndex[v] = uint8_t(std::trunc(4.0 * std::pow(x, 1.0 / gammaBlue) + 0.5));
    t.greenIndex[v] = uint8_t(30 * int(std::trunc(7.0 * std::pow(x, 1.0 / gammaGreen) + 0.5)));
    t.redIndex[v] = uint8_t(5 * int(std::trunc(5.0 * std::pow(x, 1.0 / gammaRed) + 0.5)));
  }
}

const uint8_t (*QonXTccbDisp::GetDisplayPalette())[4] { return QonXGetDispTables().palette; }

// SetupTarget calls this on its way, so the random sequence restarts from the same seed with each
// set-up that gets this far.
void QonXTccbDisp::InitDitherTables() {
  QonXFillDitherTables();
  plat::SeedRandom15(0);
}

// Takes effect at the next SelectKernels, which SetupTarget runs; kernels already chosen stay.
void QonXTccbDisp::OverrideCapabilityWord(bool on, uint32_t word) {
  g_overrideWord = on;
  g_word = word;
}

void QonXTccbDisp::FailSetupStep(int32_t step) { g_failStep = step; }

namespace {

// Set once the process-wide painter is destroyed at exit: a host still
// running then (its own static ends it later) has nothing to release.
bool g_painterGone = false;

// A destructor's body runs before its members are destroyed, so the flag is already set while the
// painter goes away. A plain bool has no destructor and stays readable through exit.
struct PainterHolder {
  QonXTccbDisp painter;
  ~PainterHolder() { g_painterGone = true; }
};

}  // namespace

QonXTccbDisp& QonXGetTccbDisp() {
  static PainterHolder holder;
  return holder.painter;
}

namespace {

// The null context makes SetupTarget use the screen, and display becomes its useWorkSurface
// argument.
int16_t HostSetup(QonZTccb* tccb, int32_t flags, int32_t width, int32_t height, bool display) {
  return QonXGetTccbDisp().SetupTarget(nullptr, tccb, uint32_t(flags), width, height, display);
}
void HostRelease() {
  // Without this test a late release would call into the destroyed static painter.
  if (!g_painterGone) QonXGetTccbDisp().ReleaseTarget();
}

const TccbPainterHooks kHooks = {HostSetup, HostRelease};

}  // namespace

// The hook table has static storage, so the address handed over stays valid until the process
// ends.
void QonXRegisterTccbDispWithHost() { QonXTccbHost::SetPainterHooks(&kHooks); }
