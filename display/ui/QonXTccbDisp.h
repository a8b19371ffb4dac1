// The painter of tiled images (32-bit pixels: blue, green, red, alpha) onto
// the screen. It owns a band of at most 512 x 512 pixels, a device-
// independent section selected into a memory context, in the display's pixel
// format (8-bit palette indices, 16-bit 5-6-5, 24- or 32-bit) or, with the
// work surface, as 32-bit pixels that BlitToDC rewrites in place into the
// display format before the copy. Pixel kernels chosen once per set-up by
// processor class and display mode fill the band; BlitToDC copies it out.
//
// One painter serves the process (QonXGetTccbDisp). It is used from one
// thread, between SetupTarget and ReleaseTarget; the tables it shares with
// its kernels take no lock (debug builds assert the single thread).
#pragma once

#include <cstdint>
#include <memory>

#include "QonBasicLibs/drawing/QonZDIB.h"
#include "display/QonXPixelKernels.h"
#include "ui/DeviceContext.h"
#include "ui/Palette.h"
#include "ui/Region.h"

class QonZTccb;
class LookUpTableSet;
class QonZScaleOffset;
struct QonZRect;

class QonXTccbDisp {
public:
  static constexpr int16_t kFailed = int16_t(0xFFFF);
  // A painting call on a painter that is not set up.
  static constexpr int16_t kNotSetUp = -10410;
  static constexpr int32_t kMaxBand = 512;
  static constexpr int32_t kSurfaceRows = 512;
  static constexpr uint32_t kDitherFlag = 0x8000;
  static constexpr uint32_t kDepthMask = 0x7FFF;
  static constexpr plat::ColorRef kDefaultBackground = 0x0080C080;  // RGB 128, 192, 128

  // (context, target DC, target rectangle, band origin, memory DC): a result
  // whose low 16 bits are 0 stops the copy and is returned.
  using BlitHook = uint32_t (*)(uint32_t, plat::DeviceContext*, const plat::Rect*, const plat::Point*,
                                plat::DeviceContext*);
  // (context, DC, rectangle, background colour): low 16 bits 0 stop the fill.
  using FillHook = uint32_t (*)(uint32_t, plat::DeviceContext*, const plat::Rect*, plat::ColorRef*);

  // No surfaces, band 192 x 192, only WorkToDisplay set (does nothing,
  // returns 1), background RGB 128, 192, 128, no hooks.
  QonXTccbDisp();
  virtual ~QonXTccbDisp();
  QonXTccbDisp(const QonXTccbDisp&) = delete;
  QonXTccbDisp& operator=(const QonXTccbDisp&) = delete;

  // Prepares the band for dc (null: a context of the screen, for the call
  // only) with the block size of blockSource. mode: bits 0-14 a depth code
  // (0: detect from the device), bit 15 the dither flag. Band size: the
  // request rounded up to whole blocks, clamped to 0..512. 0, or 0xFFFF when
  // the device cannot copy bitmaps, blockSource has no block size, or a
  // surface cannot be made; a failure leaves the painter not set up with
  // nothing of its own held.
  int16_t SetupTarget(plat::DeviceContext* dc, const QonZTccb* blockSource, uint32_t mode, int32_t bandWidth,
                      int32_t bandHeight, bool useWorkSurface);
  // Releases the surfaces, the memory DC, the palettes and the update
  // region; 0. The painter can be set up again.
  int16_t ReleaseTarget();
  bool IsSetUp() const { return displayBitmap_ != nullptr; }

  // Fills the kernel table for the processor class and the mode word.
  virtual void SelectKernels(uint32_t mode);
  // Makes ConvertSource the kernel for the table's kind and publishes its
  // kind word and channel tables; false (ConvertSource unchanged) for a kind
  // without a kernel.
  bool SelectSourceConverter(const LookUpTableSet* table);
  // Publishes a kind word, three channel tables (65536 bytes) and the weight
  // table (256 x uint32); 1.
  static int32_t SetLookUpTables(uint32_t kind, const uint8_t* t0, const uint8_t* t1, const uint8_t* t2,
                                 const uint32_t* weights);

  // Copies the band area at bandOrigin to target on dc (converting it first
  // with the work surface). The stopping blit hook's result, else the copy's
  // (nonzero on success); 0 when the painter is not set up.
  int32_t BlitToDC(plat::DeviceContext* dc, const plat::Rect* target, const plat::Point* bandOrigin);
  // Fills rect with the background colour (and the paint view's rectangle
  // with the work surface). The stopping fill hook's result, else nonzero.
  int32_t FillBackground(plat::DeviceContext* dc, const plat::Rect* rect);

  // The 240-colour cube (8 green x 6 red x 5 blue levels) and index tables.
  static void BuildDisplayPalette(double gammaBlue, double gammaGreen, double gammaRed);
  // 256 entries of blue, green, red, 0.
  static const uint8_t (*GetDisplayPalette())[4];
  // The dither, threshold and product tables (QonXFillDitherTables); seeds
  // the 15-bit generator 0.
  static void InitDitherTables();

  void GetBandSize(int32_t* width, int32_t* height) const {
    *width = bandWidth_;
    *height = bandHeight_;
  }
  static void GetMaxBandSize(int32_t* width, int32_t* height) {
    *width = kMaxBand;
    *height = kMaxBand;
  }

  // What the painting operations read.
  uint32_t GetMode() const { return mode_; }
  bool UsesWorkSurface() const { return workHeader_ != nullptr; }
  const QonXKernelTable& GetKernels() const { return kernels_; }
  QonXKernelTable& GetKernels() { return kernels_; }
  QonZDIB& GetPaintView() { return *paintView_; }
  QonZDIB& GetDisplayView() { return *displayView_; }
  plat::DeviceContext* GetMemoryDC() { return memoryDC_.get(); }
  const plat::BitmapInfoHeader* GetDisplayHeader() const { return displayHeader_; }
  int64_t GetDisplayHeaderBytes() const { return displayHeaderBytes_; }
  const std::shared_ptr<plat::Bitmap>& GetDisplayBitmap() const { return displayBitmap_; }
  const plat::LogPalette* GetLogPalette() const { return logPalette_; }
  const std::shared_ptr<plat::Palette>& GetPaletteObject() const { return paletteObject_; }
  plat::Region& GetUpdateRegion() { return updateRegion_; }
  bool HasUpdateRegion() const { return hasUpdateRegion_; }

  // The palette the target DC held while the painter's is selected.
  std::shared_ptr<plat::Palette> previousPalette;
  uint8_t fillOutside = 0;
  plat::ColorRef backgroundColour = kDefaultBackground;
  BlitHook blitHook = nullptr;
  uint32_t blitHookContext = 0;
  FillHook fillHook = nullptr;
  uint32_t fillHookContext = 0;

  // Band painting of tiled images (QonXTccbDispPaint.cpp). Placements map
  // image to window pixels (null: identity); statuses are 16-bit.
  //
  // The image (null: background only where fill-outside is set) into rect;
  // with fill-outside, the parts of rect outside the image get background.
  int16_t PaintImage(plat::DeviceContext* dc, const QonZRect& rect, QonZTccb* image,
                     const QonZScaleOffset* placement);
  // Rect from one image: whole blocks at scale 1, scaled blocks up to 16,
  // PaintImages above. 0xFFFF (nothing painted) when the band holds no
  // whole block; -10403 when a block could not be read.
  int16_t PaintImageArea(plat::DeviceContext* dc, const QonZRect& rect, QonZTccb* image,
                         const QonZScaleOffset* placement);
  // Image 0 copied, the others blended by alpha over it, band by band.
  int16_t PaintImages(plat::DeviceContext* dc, const QonZRect& rect, QonZTccb* const* images,
                      const QonZScaleOffset* const* placements, int32_t count);
  // As PaintImages; images 1 and up with a table (non-null) go through it.
  int16_t PaintImagesConverted(plat::DeviceContext* dc, const QonZRect& rect, QonZTccb* const* images,
                               const QonZScaleOffset* const* placements, const LookUpTableSet* const* tables,
                               int32_t count);
  // One band (at most the band size from band's top-left) of the image into
  // the band surface; covered gets the band part, imagePart the image's.
  int16_t ComposeBand(const QonZRect& band, QonZTccb* image, const QonZScaleOffset* placement, QonZRect* covered,
                      QonZRect* imagePart, bool blend);
  int16_t ComposeBandConverted(const QonZRect& band, QonZTccb* image, const QonZScaleOffset* placement,
                               QonZRect* covered, QonZRect* imagePart, bool blend, const LookUpTableSet* table);
  // Whole blocks from (firstColumn, firstRow) into the band from its
  // top-left; a block that cannot be read is painted as missing. Nonzero
  // when a kernel used the MMX state.
  uint32_t CopyBlocks(QonZTccb* image, int32_t blockWidth, int32_t blockHeight, int32_t columns, int32_t rows,
                      int32_t firstColumn, int32_t firstRow);
  // 0 unknown (or not 4 bytes a pixel), 1 mixed, 2 all alpha 0, 3 all 255;
  // computed once and kept with the block's handle.
  static uint8_t GetBlockAlphaClass(QonZTccb* image, int32_t column, int32_t row);

  // The capability word SelectKernels uses in place of the processor's
  // (tests force each class through it); off: GetCpuFeatures.
  static void OverrideCapabilityWord(bool on, uint32_t word = 0);
  // Makes one step of the next set-ups fail as if the platform refused it
  // (0 none, 1 the memory DC, 2 the display header, 3 the work header, 4 the
  // DIB section), to exercise the failure path.
  static void FailSetupStep(int32_t step);

private:
  void ReleaseSurfaces();

  plat::BitmapInfoHeader* displayHeader_ = nullptr;
  int64_t displayHeaderBytes_ = 0;
  std::shared_ptr<plat::Bitmap> displayBitmap_;
  plat::BitmapInfoHeader* workHeader_ = nullptr;
  // Views are replaced, not detached, on release.
  std::unique_ptr<QonZDIB> paintView_;
  std::unique_ptr<QonZDIB> displayView_;
  std::shared_ptr<plat::Bitmap> previousBitmap_;
  std::unique_ptr<plat::DeviceContext> memoryDC_;
  uint32_t mode_ = 0;
  plat::LogPalette* logPalette_ = nullptr;
  int32_t bandWidth_ = 192;
  int32_t bandHeight_ = 192;
  QonXKernelTable kernels_;
  std::shared_ptr<plat::Palette> paletteObject_;
  plat::Region updateRegion_;
  bool hasUpdateRegion_ = false;
};

// The process-wide painter: constructed on first use, destroyed at exit.
QonXTccbDisp& QonXGetTccbDisp();

// Points the tile store's host at the process-wide painter: its start sets
// the painter up on the screen, its end releases it. Call before the store
// starts; without it the host prepares no painter.
void QonXRegisterTccbDispWithHost();
