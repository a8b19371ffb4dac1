// Band painting of tiled images: one band-sized piece at a time through the
// painter's band surface, whole blocks copied at scale 1, blocks scaled
// otherwise, several images stacked (the first copied, the others blended
// by alpha, fully transparent blocks skipped and fully opaque ones copied).
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "QonBasicLibs/colour/QonZLookUpTable.h"
#include "QonBasicLibs/core/QonZMemVirtual.h"
#include "QonBasicLibs/core/QonZRectList.h"
#include "QonBasicLibs/core/QonZScaleOffset.h"
#include "QonBasicLibs/core/QonZSpinLock.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/QonZTccbSection.h"
#include "display/ui/QonXTccbDisp.h"

namespace {

// Noted by the scaled walk of PaintImageArea, which still goes on with the remaining blocks and
// returns this status at the end.
constexpr int16_t kBlockUnreadable = -10403;
// The fixed-point scale at which PaintImageArea copies whole blocks; one step away from it the
// blocks go through the scaling kernels.
constexpr int32_t kUnitScale = 0x10000;
// Largest scale painted one image at a time.
constexpr double kMaxSingleScale = 16.0;

plat::Rect ToPlat(const QonZRect& r) { return plat::Rect{r.left, r.top, r.right, r.bottom}; }

// The window rectangle of block (column, row) under the placement (64-bit
// block edges, saturated).
QonZRect BlockWindowRect(const QonZTccb* image, const QonZScaleOffset& t, int32_t column, int32_t row) {
  // The edges are multiplied out in 64 bits and clamped, since a plain narrowing of a far block's
  // edge would wrap to the other side. With blocks 256 wide, column 3 spans 768 to 1024, and its
  // right edge is the left edge of column 4.
  const auto sat = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
  const int64_t bw = image->GetBlockWidth(), bh = image->GetBlockHeight();
  const QonZRect block(sat(column * bw), sat(row * bh), sat((column + 1) * bw), sat((row + 1) * bh));
  return t.TransformRect(block);
}

// The touched block range (inclusive) of an image rectangle.
struct BlockSpan {
  int32_t c0, r0, c1, r1;
};
// Right and bottom are exclusive, so the last block is looked up from the pixel before them: with
// blocks 256 wide, a rectangle from 0 to 512 ends at pixel 511, in block 1 and not 2.
BlockSpan SpanOf(const QonZTccb* image, const QonZRect& r) {
  BlockSpan s{};
  image->PixelToBlock(r.left, r.top, &s.c0, &s.r0);
  image->PixelToBlock(r.right - 1, r.bottom - 1, &s.c1, &s.r1);
  return s;
}

// Reads one block for a kernel; data stays null when it cannot be read.
class BlockReader {
public:
  BlockReader(QonZTccb* image, int32_t column, int32_t row) : image_(image) {
    // After a failed lock the reference goes back to its default state, so nothing the attempt
    // left in it reaches Pixels or the unlock.
    if (image_->LockBlockRead(&ref_, column, row) != 0) ref_ = QonZTccbBlockRef();
  }
  ~BlockReader() {
    // The lock lasts as long as the reader, so a reader must outlive the kernel call that uses its
    // pixels.
    if (ref_.handle >= 0) image_->UnlockBlock(&ref_, false);
  }
  // A copy would unlock the same block a second time.
  BlockReader(const BlockReader&) = delete;
  BlockReader& operator=(const BlockReader&) = delete;
  const uint32_t* Pixels() const { return static_cast<const uint32_t*>(ref_.data); }

private:
  QonZTccb* image_;
  QonZTccbBlockRef ref_;
};

}  // namespace

// Looks for a class kept with the block's handle first and scans the pixels only when there is
// none. ComposeBandConverted uses the answer to skip, copy or blend a block.
uint8_t QonXTccbDisp::GetBlockAlphaClass(QonZTccb* image, int32_t column, int32_t row) {
  if (!image || image->GetBytesPerPixel() != 4) return 0;
  // Held from the handle lookup to the storing of the class, so that the class is kept under the
  // handle whose pixels were scanned.
  QonZRecursiveLockGuard guard(image->GetLock());
  const int32_t handle = image->GetBlockHandle(column, row);
  if (handle < 0) return 0;
  QonZMemVirtual* memory = image->GetSection() ? image->GetSection()->GetVirtualMemory() : nullptr;
  // Class 0 doubles as "not computed yet". Without virtual memory there is nowhere to keep the
  // result, and each call scans the block again.
  uint8_t c = memory ? memory->GetBlockClass(handle) : 0;
  if (c != 0) return c;
  BlockReader block(image, column, row);
  // The unknown class is returned but not stored, so a later call tries the block again.
  if (!block.Pixels()) return 0;
  const int32_t bw = image->GetBlockWidth(), bh = image->GetBlockHeight();
  c = QonZTccb::IsAllAlphaZero(bw, bh, block.Pixels()) ? 2 : QonZTccb::IsAllAlphaOpaque(bw, bh, block.Pixels()) ? 3 : 1;
  if (memory) memory->SetBlockClass(handle, c);
  return c;
}

// The blocks are packed edge to edge from the band's first pixel. The caller must keep columns and
// rows within what the band holds, as nothing is checked here.
uint32_t QonXTccbDisp::CopyBlocks(QonZTccb* image, int32_t blockWidth, int32_t blockHeight, int32_t columns,
                                  int32_t rows, int32_t firstColumn, int32_t firstRow) {
  uint32_t mmx = 0;
  QonZDIB& view = GetPaintView();
  const int32_t rowBytes = view.GetRowBytes();
  const int32_t bits = view.GetBitCount();
  for (int32_t r = 0; r < rows; ++r) {
    uint8_t* line = view.GetRowPointer(r * blockHeight);
    if (!line) continue;
    for (int32_t c = 0; c < columns; ++c) {
      // Pixels may be null here; it is passed on so that the kernel paints the block as missing.
      BlockReader block(image, firstColumn + c, firstRow + r);
      // Multiplied before dividing, in 64 bits: column 2 of 64-pixel blocks at 24 bits starts at
      // byte 2 * 64 * 24 / 8 = 384.
      uint8_t* dst = line + int64_t{c} * blockWidth * bits / 8;
      mmx |= GetKernels().copyBlock(blockWidth, blockHeight, block.Pixels(), dst, rowBytes);
    }
  }
  return mmx;
}

int16_t QonXTccbDisp::PaintImage(plat::DeviceContext* dc, const QonZRect& rect, QonZTccb* image,
                                 const QonZScaleOffset* placement) {
  if (!image) {
    if (fillOutside == 1) {
      const plat::Rect r = ToPlat(rect);
      FillBackground(dc, &r);
    }
    return 0;
  }
  if (fillOutside == 0) return PaintImageArea(dc, rect, image, placement);
  QonZRect imageRect;
  image->GetRect(&imageRect);
  if (placement) imageRect = placement->TransformRect(imageRect);
  // When the image lies outside rect this intersection is empty, PaintImageArea returns 0 at once
  // and the background below takes all of rect.
  const int16_t status = PaintImageArea(dc, rect & imageRect, image, placement);
  if (QonZRect::Intersects(rect, imageRect)) {
    QonZRect pieces[4];
    // What is left of a rectangle after cutting out another is at most four pieces, hence the
    // array size. The background is filled even if the image part failed; that status is still
    // returned.
    const int n = QonZRect::SubtractRect(pieces, rect, imageRect);
    for (int i = 0; i < n; ++i) {
      const plat::Rect r = ToPlat(pieces[i]);
      FillBackground(dc, &r);
    }
  } else if (!rect.IsEmpty()) {
    const plat::Rect r = ToPlat(rect);
    FillBackground(dc, &r);
  }
  plat::GdiFlush();
  return status;
}

// Scale 1 copies groups of whole blocks into the band and sends each group. Other scales gather
// scaled pieces in the band until the next one no longer fits, then send them. Both paths clip to
// rect only when copying to dc.
int16_t QonXTccbDisp::PaintImageArea(plat::DeviceContext* dc, const QonZRect& rect, QonZTccb* image,
                                     const QonZScaleOffset* placement) {
  if (rect.IsEmpty()) return 0;
  if (!IsSetUp() || !image || image->GetBlockWidth() <= 0 || image->GetBlockHeight() <= 0) return kNotSetUp;
  const QonZScaleOffset t = placement ? *placement : QonZScaleOffset();
  if (t.GetScale() > kMaxSingleScale) {
    QonZTccb* const images[1] = {image};
    const QonZScaleOffset* const placements[1] = {&t};
    return PaintImages(dc, rect, images, placements, 1);
  }
  const int32_t bw = image->GetBlockWidth(), bh = image->GetBlockHeight();
  // A band narrower or lower than one block would never advance.
  const int32_t bandColumns = bandWidth_ / bw, bandRows = bandHeight_ / bh;
  // A 192-pixel band with 256-pixel blocks gives 192 / 256 = 0 columns. Tested before the palette
  // is selected, so this return has nothing to restore.
  if (bandColumns < 1 || bandRows < 1) return kFailed;

  // The mask drops the dither flag: mode 0x8008 still counts as depth 8.
  const bool palette = (mode_ & kDepthMask) == 8 && paletteObject_;
  if (palette) {
    // The palette dc held is kept in previousPalette and selected back at the end, so the code in
    // between must not return early.
    previousPalette = dc->SelectPalette(paletteObject_, false);
    dc->RealizePalette();
  }
  QonXDispTables& tables = QonXGetDispTables();
  int16_t status = 0;
  if (t.GetFixedScale() == kUnitScale) {
    const QonZRect inImage = t.InverseTransformRect(rect);
    if (inImage.IsEmpty()) {
      const plat::Rect r = ToPlat(rect);
      FillBackground(dc, &r);
    } else {
      const BlockSpan s = SpanOf(image, inImage);
      // At scale 1 a window position is the image position plus this offset.
      const QonZPoint o = t.GetIntOffset();
      for (int32_t row = s.r0; row <= s.r1; row += bandRows) {
        // The last group may be short: rows 0 to 4 with two block rows a band go as 2, 2 and 1.
        const int32_t rows = std::min(bandRows, s.r1 - row + 1);
        for (int32_t col = s.c0; col <= s.c1; col += bandColumns) {
          const int32_t columns = std::min(bandColumns, s.c1 - col + 1);
          CopyBlocks(image, bw, bh, columns, rows, col, row);
          const int64_t wx = int64_t{col} * bw + o.x, wy = int64_t{row} * bh + o.y;
          const auto sat = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
          const QonZRect bandRect(sat(wx), sat(wy), sat(wx + int64_t{columns} * bw), sat(wy + int64_t{rows} * bh));
          const QonZRect part = bandRect & rect;
          if (part.IsEmpty()) continue;
          tables.ditherOriginX = bandRect.left;
          tables.ditherOriginY = bandRect.top;
          const plat::Rect target = ToPlat(part);
          // The place in the band of the first visible pixel: a band starting at window x -20,
          // clipped at 0, is copied from its column 20.
          const plat::Point from{int32_t(part.left - wx), int32_t(part.top - wy)};
          BlitToDC(dc, &target, &from);
          // GDI may batch the copy, and the next CopyBlocks writes straight into the same section
          // memory. Without the flush the pending copy could pick up the pixels of the next band.
          plat::GdiFlush();
        }
      }
    }
  } else {
    const QonZRect inImage = t.ImageRectCovering(rect);
    const BlockSpan s = SpanOf(image, inImage);
    QonZDIB& view = GetPaintView();
    const int32_t rowBytes = view.GetRowBytes(), bits = view.GetBitCount();
    // The gathered extent may differ in shape from the band but not exceed its area: 192 x 192 is
    // 36864 pixels, so 512 x 72 still fits. A piece that opens a new extent is not held to this
    // limit.
    const int64_t bandArea = int64_t{bandWidth_} * bandHeight_;
    bool open = false;
    QonZRect extent;  // the band's origin is its top-left
    // Copies what has been gathered and closes the extent, so the next piece starts again at the
    // band's top-left. Does nothing visible when no extent is open.
    const auto send = [&] {
      const QonZRect part = extent & rect;
      if (open && !part.IsEmpty()) {
        const plat::Rect target = ToPlat(part);
        const plat::Point from{part.left - extent.left, part.top - extent.top};
        BlitToDC(dc, &target, &from);
        plat::GdiFlush();
      }
      open = false;
    };
    for (int32_t row = s.r0; row <= s.r1; ++row) {
      for (int32_t col = s.c0; col <= s.c1; ++col) {
        const QonZRect w = BlockWindowRect(image, t, col, row);
        const QonZRect visible = w & rect;
        if (visible.IsEmpty()) continue;
        // A block scaled beyond the band surface goes in pieces of at most
        // the band's maximum size.
        for (int32_t py = visible.top; py < visible.bottom; py += kMaxBand) {
          // A visible width of 1200 is cut into pieces of 512, 512 and 176.
          for (int32_t px = visible.left; px < visible.right; px += kMaxBand) {
            const QonZRect piece(px, py, std::min(visible.right, px + kMaxBand),
                                 std::min(visible.bottom, py + kMaxBand));
            // True only for a block neither clipped by rect nor cut into pieces; the other pieces
            // need the kernel that takes an offset.
            const bool whole = piece == w;
            const QonZRect grown = open ? extent.GetUnionRect(piece) : piece;
            // The origin of an open extent cannot move, as pixels are already placed relative to
            // it, so a piece to the left or above forces a send. With a 192 x 192 band and 100 x
            // 100 pieces in a row, three fit (300 * 100 = 30000) and the fourth (40000) starts a
            // new extent.
            const bool fits = open && piece.left >= extent.left && piece.top >= extent.top &&
                              grown.right - extent.left <= kMaxBand && grown.bottom - extent.top <= kMaxBand &&
                              int64_t{grown.Width()} * grown.Height() <= bandArea;
            if (!fits) {
              send();
              open = true;
              extent = piece;
            } else {
              extent = grown;
            }
            BlockReader block(image, col, row);
            if (!block.Pixels()) {
              status = kBlockUnreadable;
              continue;
            }
            // Set for each piece before its kernel runs, to the window position of the piece's
            // first pixel.
            tables.ditherOriginX = piece.left;
            tables.ditherOriginY = piece.top;
            uint8_t* dst = view.GetRowPointer(piece.top - extent.top);
            if (!dst) continue;
            dst += int64_t{piece.left - extent.left} * bits / 8;
            if (whole) {
              GetKernels().scaleBlock(bw, bh, block.Pixels(), w.Width(), w.Height(), dst, rowBytes);
            } else {
              // The first two arguments are the piece's offset inside the scaled block: a block
              // whose window starts at -30 and is clipped at 0 begins at scaled column 30.
              GetKernels().scaleBlockPart(piece.left - w.left, piece.top - w.top, piece.Width(), piece.Height(), bw,
                                          bh, block.Pixels(), w.Width(), w.Height(), dst, rowBytes);
            }
          }
        }
      }
    }
    // The loop sends only when a piece does not fit, so the last extent is still waiting here.
    send();
  }
  if (palette) {
    dc->SelectPalette(previousPalette, false);
    previousPalette.reset();
  }
  return status;
}

namespace {

// The shared band walk of PaintImages and PaintImagesConverted: compose
// every image into the band at the first rectangle of the work list, send
// the band, cut it out of the list.
template <class Compose>
int16_t WalkBands(QonXTccbDisp& painter, plat::DeviceContext* dc, const QonZRect& rect, int32_t count,
                  Compose compose) {
  // The work list starts as rect and shrinks by each band sent, until it is empty. Each pass must
  // either cut something out or drop the head, otherwise the loop would not end.
  if (count < 1 || rect.IsEmpty()) return 0;
  if (!painter.IsSetUp()) return QonXTccbDisp::kNotSetUp;
  int32_t bw = 0, bh = 0;
  painter.GetBandSize(&bw, &bh);
  if (bw < 1 || bh < 1) return QonXTccbDisp::kFailed;
  QonZRectList work(rect);
  int16_t status = 0;
  while (work.GetCount() > 0) {
    const QonZRect first = work.GetAt(0);
    if (first.IsEmpty()) {
      work.RemoveHead();
      continue;
    }
    // The copy of the previous pass must be finished before compose overwrites the band memory.
    plat::GdiFlush();
    QonZRect covered, imagePart;
    // Image 0 decides what area the band covers; the areas reported by the later images are
    // discarded.
    status = compose(0, first, &covered, &imagePart);
    for (int32_t k = 1; status == 0 && k < count; ++k) {
      QonZRect c2, i2;
      status = compose(k, first, &c2, &i2);
    }
    // A failed band is not sent and the walk ends. Bands sent before stay on the target and the
    // rest of rect is left as it was.
    if (status != 0) break;
    if (covered.IsEmpty()) {
      work.RemoveHead();
      continue;
    }
    const plat::Rect target = ToPlat(covered);
    const plat::Point from{0, 0};
    // The copy's result is not looked at, so a band stopped by the blit hook is still cut out as
    // done.
    painter.BlitToDC(dc, &target, &from);
    // With a 500 x 300 rectangle and a 192 x 192 band, the first pass leaves an L-shaped rest,
    // which the list holds as rectangles.
    work.ExcludeRect(covered);
  }
  plat::GdiFlush();
  work.Clear();
  return status;
}

}  // namespace

int16_t QonXTccbDisp::PaintImages(plat::DeviceContext* dc, const QonZRect& rect, QonZTccb* const* images,
                                  const QonZScaleOffset* const* placements, int32_t count) {
  return WalkBands(*this, dc, rect, count, [&](int32_t k, const QonZRect& band, QonZRect* covered, QonZRect* part) {
    // Only images above the first blend, so image 0 replaces the previous band's pixels even where
    // it is transparent.
    return ComposeBand(band, images[k], placements ? placements[k] : nullptr, covered, part, k > 0);
  });
}

int16_t QonXTccbDisp::PaintImagesConverted(plat::DeviceContext* dc, const QonZRect& rect, QonZTccb* const* images,
                                           const QonZScaleOffset* const* placements,
                                           const LookUpTableSet* const* tables, int32_t count) {
  return WalkBands(*this, dc, rect, count, [&](int32_t k, const QonZRect& band, QonZRect* covered, QonZRect* part) {
    const QonZScaleOffset* p = placements ? placements[k] : nullptr;
    // A table given for image 0 is ignored, because the first image is always copied.
    const LookUpTableSet* table = k > 0 && tables ? tables[k] : nullptr;
    // A table without a converter of its own is not left to the converter
    // of an earlier table: the image is blended as it is.
    if (!table || !SelectSourceConverter(table)) return ComposeBand(band, images[k], p, covered, part, k > 0);
    return ComposeBandConverted(band, images[k], p, covered, part, true, table);
  });
}

namespace {

// What a touched block of a composed band is: its window rectangle, the
// part inside the band, whether it lies wholly inside and keeps its size.
struct BandBlock {
  QonZRect window;
  QonZRect part;
  bool whole;
  bool sameSize;
};

}  // namespace

int16_t QonXTccbDisp::ComposeBandConverted(const QonZRect& bandIn, QonZTccb* image, const QonZScaleOffset* placement,
                                           QonZRect* covered, QonZRect* imagePart, bool blend,
                                           const LookUpTableSet* table) {
  // With no table, type 0x1001 or no converter kernel, the blocks take the ordinary blend or copy
  // path below.
  const bool converted = table && table->GetType() != 0x1001 && GetKernels().convertSource;
  *covered = QonZRect();
  *imagePart = QonZRect();
  // The covered area has just been emptied, which tells WalkBands to drop this rectangle.
  if (bandIn.IsEmpty()) return 0;
  if (!IsSetUp()) return kNotSetUp;
  // The band keeps the top-left of the input and is cut to the band size: left 100 and right 1000
  // with width 192 give 100 to 292. The 64-bit sums keep a band near the coordinate limit from
  // wrapping.
  const QonZRect band(bandIn.left, bandIn.top,
                      int32_t(std::min<int64_t>(bandIn.right, int64_t{bandIn.left} + bandWidth_)),
                      int32_t(std::min<int64_t>(bandIn.bottom, int64_t{bandIn.top} + bandHeight_)));
  if (band.IsEmpty()) return 0;
  QonZDIB& view = GetPaintView();
  const int32_t rowBytes = view.GetRowBytes(), bits = view.GetBitCount();
  if (!image) {
    // The background colour in place of a missing image.
    if (UsesWorkSurface() && view.GetBits()) {
      // Byte order in memory is blue, green, red, alpha: RGB 128, 192, 128 becomes 0xFF80C080,
      // with alpha opaque.
      const uint32_t pixel = plat::BlueOf(backgroundColour) | plat::GreenOf(backgroundColour) << 8 |
                             plat::RedOf(backgroundColour) << 16 | 0xFF000000u;
      for (int32_t y = 0; y < band.Height(); ++y) {
        uint8_t* row = view.GetRowPointer(y);
        for (int32_t x = 0; x < band.Width(); ++x) std::memcpy(row + int64_t{x} * 4, &pixel, 4);
      }
    } else if (GetMemoryDC()) {
      GetMemoryDC()->FillSolidRect(plat::Rect{0, 0, band.Width(), band.Height()}, backgroundColour);
    }
    *covered = band;
    return 0;
  }
  if (image->GetBlockWidth() <= 0 || image->GetBlockHeight() <= 0) return kFailed;
  const QonZScaleOffset t = placement ? *placement : QonZScaleOffset();
  QonZRect imageRect;
  image->GetRect(&imageRect);
  *imagePart = band & t.TransformRect(imageRect);
  const int32_t bw = image->GetBlockWidth(), bh = image->GetBlockHeight();
  const BlockSpan s = SpanOf(image, t.ImageRectCovering(band));
  const QonXKernelTable& k = GetKernels();
  for (int32_t row = s.r0; row <= s.r1; ++row) {
    for (int32_t col = s.c0; col <= s.c1; ++col) {
      BandBlock b;
      b.window = BlockWindowRect(image, t, col, row);
      b.part = b.window & band;
      if (b.part.IsEmpty()) continue;
      b.whole = b.part == b.window;
      b.sameSize = b.window.Width() == bw && b.window.Height() == bh;
      // Without blending, class 3 stands in, so the block is neither scanned nor skipped.
      const uint8_t alphaClass = blend ? GetBlockAlphaClass(image, col, row) : 3;
      // A fully transparent block would leave the images below unchanged, so it is passed over
      // before being locked, even when a table is in use.
      if (blend && alphaClass == 2) continue;
      BlockReader block(image, col, row);
      if (!block.Pixels()) continue;
      uint8_t* dst = view.GetRowPointer(b.part.top - band.top);
      if (!dst) continue;
      dst += int64_t{b.part.left - band.left} * bits / 8;
      // Offset of the visible part inside the scaled block: a window starting at -40 in a band
      // starting at 0 gives column 40.
      const int32_t fc = b.part.left - b.window.left, fr = b.part.top - b.window.top;
      const int32_t sw = b.window.Width(), sh = b.window.Height();
      // Conversion comes first, even for opaque blocks, since a plain copy would bypass the table.
      // After it, classes 0 and 1 blend, and only a known opaque block takes the copying kernels.
      if (converted) {
        k.convertSource(fc, fr, b.part.Width(), b.part.Height(), bw, bh, block.Pixels(), sw, sh, dst, rowBytes);
      } else if (blend && alphaClass != 3) {
        k.blendScaleBlockPart(fc, fr, b.part.Width(), b.part.Height(), bw, bh, block.Pixels(), sw, sh, dst,
                              rowBytes);
      } else if (b.whole && b.sameSize) {
        k.copyBlock(bw, bh, block.Pixels(), dst, rowBytes);
      } else if (b.whole) {
        k.scaleBlock(bw, bh, block.Pixels(), sw, sh, dst, rowBytes);
      } else {
        k.scaleBlockPart(fc, fr, b.part.Width(), b.part.Height(), bw, bh, block.Pixels(), sw, sh, dst, rowBytes);
      }
    }
  }
  *covered = band;
  // The covered area is the whole band and not just the image's part, so WalkBands moves on even
  // where the image does not reach.
  return 0;
}

int16_t QonXTccbDisp::ComposeBand(const QonZRect& band, QonZTccb* image, const QonZScaleOffset* placement,
                                  QonZRect* covered, QonZRect* imagePart, bool blend) {
  // The null table turns conversion off, which leaves blending, copying and scaling.
  return ComposeBandConverted(band, image, placement, covered, imagePart, blend, nullptr);
}
