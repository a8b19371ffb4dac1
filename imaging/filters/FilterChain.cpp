// The filter chain drivers.
#include "imaging/filters/FilterChain.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "QonBasicLibs/core/QonZBlend.h"
#include "QonBasicLibs/core/QonZList.h"
#include "QonBasicLibs/core/QonZMemTemp.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/QonZTccbSequential.h"
#include "imaging/filters/QonFBase.h"
#include "imaging/filters/QonFBaseParamClass.h"

namespace {

// A missing accessor and an accessor that gives no line both come out as null, which ReadConverted
// turns into kChainNoLine.
const uint8_t* NextLine(FilterGammaContext* c) { return c->lineSource ? c->lineSource->ReadLine() : nullptr; }

// Closes a line accessor on scope exit.
struct Accessor {
  QonZTccbSequential* p = nullptr;
  Accessor() = default;
  Accessor(const Accessor&) = delete;
  Accessor& operator=(const Accessor&) = delete;
  ~Accessor() { Close(); }
  // Clearing p makes a second call harmless, so ApplyFilterToTccb can close by hand and the
  // destructor then does nothing.
  void Close() {
    if (p) QonZTccb::CloseSequential(p);
    p = nullptr;
  }
};

QonZTccbSequential* OpenReader(QonZTccb* image, const QonZRect& r) {
  return image->OpenSequential(r, false, 0, 0, 17, nullptr, nullptr);
}

// Buffers of the line path and the point path.
struct HeapBytes {
  std::unique_ptr<uint8_t[]> p;
  bool Alloc(size_t n) {
    // The trailing () zeroes the bytes, and nothrow turns a failed allocation into a null pointer
    // that the caller sees as false.
    p.reset(new (std::nothrow) uint8_t[n]());
    return p != nullptr;
  }
};

// Channel modes 1 and 2 on 8-byte pixels, which the line writer copies
// whole: the channels outside the mode take before's value.
void RestoreOutsideMode(uint8_t* row, const uint8_t* before, int32_t count, int32_t mode) {
  // Mode 1 puts back the fourth 16-bit channel (bytes 6 and 7); otherwise the first three (bytes 0
  // to 5) are put back.
  for (int32_t i = 0; i < count; ++i, row += 8, before += 8) {
    if (mode == 1)
      std::memcpy(row + 6, before + 6, 2);
    else
      std::memcpy(row, before, 6);
  }
}

// One run of pixels through the context's point filter with the masks of
// the same pixels (null: none).
int16_t ProcessPixelRun(void* context, uint8_t* pixels, int32_t count, int32_t bpp, const uint8_t* select,
                        const uint8_t* blend, uint8_t* work) {
  // Set by ApplyFilterToTccb just for the length of the block walk.
  QonFBase* f = static_cast<FilterGammaContext*>(context)->pointFilter;
  if (!select && !blend) return f->ProcessLine(pixels, count);
  const size_t bytes = size_t(count) * size_t(bpp);
  std::memcpy(work, pixels, bytes);
  if (!blend) {
    // With only a selection mask the filter runs in place and work keeps the old pixels for
    // restoring. The restore happens even when the filter fails.
    const int16_t st = f->ProcessLine(pixels, count);
    RestoreUnselected(pixels, work, select, count, bpp);
    return st;
  }
  // With a blend mask the roles swap: the copy is filtered and pixels stays as the blend base, so
  // a failure here leaves the block's run unchanged.
  const int16_t st = f->ProcessLine(work, count);
  if (st != 0) return st;
  // Unselected channels get their old value back before the blend, which then mixes two equal
  // values and changes nothing there.
  if (select) RestoreUnselected(work, pixels, select, count, bpp);
  BlendPixelsByMask(work, pixels, blend, count, bpp);
  return 0;
}

// Reads the mask pixels of the image rectangle at (x0, y0) of a block-sized
// buffer.
int16_t ReadMaskPart(QonZTccb* mask, const QonZRect& part, int32_t x0, int32_t y0, uint32_t* buffer, int32_t bw,
                     int32_t bh) {
  // The mask is addressed with the image's own coordinates. The target rectangle is relative to
  // the block, so a mask pixel lands at the same index as its image pixel.
  return mask->CopyRectPixels(part, QonZRect(x0, y0, x0 + part.Width(), y0 + part.Height()), buffer, bw, bh);
}

}  // namespace

// Walks the blocks under rect row by row and hands fn either a whole block or one row piece at a
// time. A nonzero status from a mask read, a lock, fn or progress ends the walk, and blocks
// finished before that stay changed.
int16_t ApplyToBlocksInPlace(QonZTccb* image, const QonZRect& rect, PixelRunFunction fn, void* fnContext,
                             void* callbackContext, FilterProgressCallback progress, QonZTccb* selectMask,
                             QonZTccb* blendMask) {
  if (rect.IsEmpty()) return 0;
  const int32_t bw = image->GetBlockWidth(), bh = image->GetBlockHeight(), bpp = image->GetBytesPerPixel();
  const QonZRect range = image->GetBlockRange(rect);
  // The work and mask buffers are sized for one full block and reused, so fn must not be given
  // more pixels than that in one call.
  const size_t blockPixels = size_t(bw) * size_t(bh);
  HeapBytes work, selectBuffer, blendBuffer;
  if (!work.Alloc(blockPixels * size_t(bpp)) || (selectMask && !selectBuffer.Alloc(blockPixels * 4)) ||
      (blendMask && !blendBuffer.Alloc(blockPixels * 4)))
    return kChainNoBuffer;
  auto* sel = reinterpret_cast<uint32_t*>(selectBuffer.p.get());
  auto* bld = reinterpret_cast<uint32_t*>(blendBuffer.p.get());
  image->PrepareVirtualMemory(int64_t(range.Width()) * range.Height());
  int16_t status = 0;
  int32_t previousBottom = rect.top;
  for (int32_t row = range.top; row < range.bottom && status == 0; ++row) {
    image->PrepareVirtualMemory(range.Width());
    const int32_t by = image->BlockToY(row);
    // Clips the block to rect in block-relative rows. With 256-row blocks and a rect from 300 to
    // 400, the block at 256 gives y0 = 44 and y1 = 144.
    const int32_t y0 = std::max(rect.top - by, 0), y1 = std::min(rect.bottom - by, bh);
    for (int32_t col = range.left; col < range.right && status == 0; ++col) {
      const int32_t bx = image->BlockToX(col);
      const int32_t x0 = std::max(rect.left - bx, 0), x1 = std::min(rect.right - bx, bw);
      const QonZRect part(bx + x0, by + y0, bx + x1, by + y1);
      // The masks are read before the block is locked: the block's pixel
      // work holds the image's lock and takes no other image's.
      if (selectMask) status = ReadMaskPart(selectMask, part, x0, y0, sel, bw, bh);
      if (status == 0 && blendMask) status = ReadMaskPart(blendMask, part, x0, y0, bld, bw, bh);
      if (status != 0) break;
      QonZTccbBlockRef ref;
      // After a failed lock there is nothing to unlock, so the loop is left before the unlock
      // below.
      if ((status = image->LockBlockWriteHeld(&ref, col, row, false)) != 0) break;
      auto* data = static_cast<uint8_t*>(ref.data);
      // Keeps an absent mask null instead of offsetting a null pointer, because fn tells "no mask"
      // by null.
      auto maskAt = [](uint32_t* m, size_t i) { return m ? reinterpret_cast<const uint8_t*>(m + i) : nullptr; };
      // A fully covered block is one contiguous run and takes a single call. In a partly covered
      // one the rows are handed over separately, so pixels outside rect are not passed to fn.
      if (status == 0 && x0 == 0 && x1 == bw && y0 == 0 && y1 == bh) {
        status = fn(fnContext, data, bw * bh, bpp, maskAt(sel, 0), maskAt(bld, 0), work.p.get());
      } else {
        for (int32_t y = y0; y < y1 && status == 0; ++y) {
          // Index in pixels, valid for the block and both masks: with a block width of 256, row 2
          // and x0 = 10 give 522, which is byte 2088 at 4 bytes per pixel.
          const size_t at = size_t(y) * size_t(bw) + size_t(x0);
          status = fn(fnContext, data + at * size_t(bpp), x1 - x0, bpp, maskAt(sel, at), maskAt(bld, at),
                      work.p.get());
        }
      }
      // A block whose change cannot be kept (no page for a copy of a shared
      // block) ends the walk with that status; the change is dropped.
      const int16_t unlocked = image->UnlockBlock(&ref, true);
      // The block is unlocked even when fn failed, and the earlier error takes precedence over the
      // unlock status.
      if (status == 0) status = unlocked;
    }
    if (status != 0) break;
    // Each band starts where the last one ended, so the bands join without overlap. With 256-row
    // blocks, a rect from 300 to 600 is reported as 300 to 512 and then 512 to 600.
    const QonZRect band(rect.left, previousBottom, rect.right, by + y1);
    image->ExtendRect(band);
    image->Optimize(&band, 0, nullptr);
    // The callback can stop the work: a nonzero return becomes the status, and the row loop ends
    // with it.
    if (progress) status = progress(callbackContext, band, rect);
    previousBottom = by + y1;
  }
  // Also reached after an error, since blocks changed before it remain in the image.
  image->Optimize(&rect, 0, nullptr);
  return status;
}

namespace {

// The point filter of the context in place over rect, block by block.
int16_t ApplyPointFilterToTccb(FilterGammaContext* c, QonZTccb* image, const QonZRect& rect, void* callbackContext,
                               FilterProgressCallback progress, QonZTccb* selectMask, QonZTccb* blendMask) {
  // The context travels as fnContext, and ProcessPixelRun casts it back to find the filter.
  return ApplyToBlocksInPlace(image, rect, ProcessPixelRun, c, callbackContext, progress, selectMask, blendMask);
}

}  // namespace

namespace {

// A line reader: the accessor's next line converted into the buffer.
template <void (*Convert)(const FilterGammaContext&, void*, const uint8_t*)>
int16_t ReadConverted(void* context, void* buffer) {
  auto* c = static_cast<FilterGammaContext*>(context);
  const uint8_t* line = NextLine(c);
  if (!line) return kChainNoLine;
  // A null buffer still consumes a line, so a caller can skip lines without converting them.
  if (buffer) Convert(*c, buffer, line);
  return 0;
}

// The one conversion that counts in bytes. lineBytes must therefore match the source row, while
// the others below rely on lineWidth.
void Copy(const FilterGammaContext& c, void* dst, const uint8_t* src) { std::memcpy(dst, src, size_t(c.lineBytes)); }
void As64(const FilterGammaContext& c, void* dst, const uint8_t* src) {
  DecodeLine32To64(*c.decodeTable, static_cast<uint16_t*>(dst), src, c.lineWidth);
}
void As48(const FilterGammaContext& c, void* dst, const uint8_t* src) {
  DecodeLine32To48(*c.decodeTable, static_cast<uint16_t*>(dst), src, c.lineWidth);
}
void As24(const FilterGammaContext& c, void* dst, const uint8_t* src) {
  DropAlpha32To24(static_cast<uint8_t*>(dst), src, c.lineWidth);
}
void As32(const FilterGammaContext& c, void* dst, const uint8_t* src) {
  EncodeLine64To32(*c.encodeTable, static_cast<uint8_t*>(dst), reinterpret_cast<const uint16_t*>(src), c.lineWidth);
}

}  // namespace

// These functions share one signature so that a filter can pull lines without knowing the image's
// depth. The context argument must be the FilterGammaContext whose lineSource is open.
int16_t ReadLineCopy(void* context, void* buffer) { return ReadConverted<Copy>(context, buffer); }
int16_t ReadLine32As64(void* context, void* buffer) { return ReadConverted<As64>(context, buffer); }
int16_t ReadLine32As48(void* context, void* buffer) { return ReadConverted<As48>(context, buffer); }
int16_t ReadLine32As24(void* context, void* buffer) { return ReadConverted<As24>(context, buffer); }
int16_t ReadLine64As32(void* context, void* buffer) { return ReadConverted<As32>(context, buffer); }

void RestoreUnselected(uint8_t* row, const uint8_t* before, const uint8_t* mask, int32_t count,
                       int32_t bytesPerPixel) {
  // With 4-byte pixels, mask and pixel bytes match one to one. Only a zero byte counts as
  // unselected; a mask value of 1 keeps the filtered value just as 255 does.
  if (bytesPerPixel == 4) {
    const size_t n = size_t(count) * 4;
    for (size_t j = 0; j < n; ++j)
      if (mask[j] == 0) row[j] = before[j];
    return;
  }
  // Here one mask byte governs a 16-bit channel, so the mask advances 4 bytes while the rows
  // advance 8.
  for (int32_t i = 0; i < count; ++i, row += 8, before += 8, mask += 4)
    for (int ch = 0; ch < 4; ++ch)
      if (mask[ch] == 0) std::memcpy(row + 2 * ch, before + 2 * ch, 2);
}

void BlendPixelsByMask(const uint8_t* top, uint8_t* base, const uint8_t* mask, int32_t count, int32_t bytesPerPixel) {
  if (bytesPerPixel == 4) {
    QonZBlendRow(reinterpret_cast<const uint32_t*>(top), reinterpret_cast<uint32_t*>(base),
                 reinterpret_cast<const uint32_t*>(mask), count, 0xFFFFFFFFu);
    return;
  }
  for (int32_t i = 0; i < count; ++i, top += 8, base += 8, mask += 4) {
    const uint32_t a = mask[3];
    for (int ch = 0; ch < 4; ++ch) {
      // A colour channel's weight is its mask byte scaled by the mask's fourth byte; the fourth
      // channel uses that byte alone. For 128 and 128 the weight is 16384 / 255 = 64.
      const uint32_t w = ch == 3 ? a : mask[ch] * a / 255;
      uint16_t t, b;
      std::memcpy(&t, top + 2 * ch, 2);
      std::memcpy(&b, base + 2 * ch, 2);
      // Weight 0 gives the base exactly and 255 gives the top exactly. With w = 64, base 1000 and
      // top 3000 the result is 383000 / 255 = 1501, rounded down. The largest sum, 255 * 65535,
      // fits in 32 bits.
      const uint16_t v = uint16_t(((255 - w) * b + w * t) / 255);
      std::memcpy(base + 2 * ch, &v, 2);
    }
  }
}

FilterRunDescription DescribeRun(QonZTccb* image, const QonZRect& rect, int32_t bitsPerPixel, uint8_t channelMode) {
  QonZRect valid;
  // The image size comes from the image's own rectangle and not from rect, so a filter can tell a
  // partial run from a full one.
  image->GetRect(&valid);
  FilterRunDescription d;
  d.Init();
  d.x = rect.left;
  d.y = rect.top;
  d.width = rect.Width();
  d.height = rect.Height();
  d.bitsPerPixel = bitsPerPixel;
  d.imageWidth = valid.Width();
  d.imageHeight = valid.Height();
  d.channelMode = channelMode;
  return d;
}

// After Init and a depth the filter accepts, the work takes one of two paths. A point filter at
// the image's own depth runs in place, block by block. Other runs go line by line: the filter
// pulls rows from a clone through the reader, and the finished rows are written to the image.
int16_t FilterGammaContext::ApplyFilterToTccb(QonZTccb* image, QonFBase* filter, const void* params,
                                              const QonZRect* rect, void* callbackContext,
                                              FilterProgressCallback progress, int32_t channelMode,
                                              QonZTccb* selectMask, uint8_t widen, QonZTccb* blendMask) {
  if (!image || !filter) return kFilterFailed;
  int16_t status = filter->Init(nullptr);
  // The early returns up to here leave without EndRun and ResetRun; later failures only set
  // status, so that the calls at the end are reached.
  if (status != 0) return status;
  QonZRect valid;
  image->GetRect(&valid);
  const QonZRect r = rect ? *rect : valid;
  QonZRect work = r;
  const int32_t bpp = image->GetBytesPerPixel();
  // channelMode is translated twice: for the filter 1 becomes 3, 2 becomes 5 and the rest 4, and
  // for the line writer they become 1, 16 and 17.
  FilterRunDescription d = DescribeRun(image, r, bpp * 8, channelMode == 1 ? 3 : channelMode == 2 ? 5 : 4);
  const int32_t writeMode = channelMode == 1 ? 1 : channelMode == 2 ? 16 : 17;

  QonZRect area;
  filter->GetAreaOfEffect(&area, &d, params);
  bool widened = false;
  // The run is widened only for a given rect and a filter that reaches beyond a single pixel, so
  // that it sees real neighbours at the edges.
  if (rect && widen && (area.Width() > 1 || area.Height() > 1)) {
    const QonZRect bounds = valid.GetUnionRect(r);
    // The area of effect may depend on the run's size, which in turn depends on the area. The loop
    // repeats until the area stops changing, with 64 rounds as a limit against one that does not
    // settle.
    for (int32_t guard = 0; guard < 64; ++guard) {
      // With r from 100 to 200 and an area from -3 to 4, the work runs from 97 to 204, clipped to
      // the bounds.
      work = QonZRect(r.left + area.left, r.top + area.top, r.right + area.right, r.bottom + area.bottom) & bounds;
      d.x = work.left;
      d.y = work.top;
      d.width = work.Width();
      d.height = work.Height();
      QonZRect next;
      filter->GetAreaOfEffect(&next, &d, params);
      if (next == area) break;
      area = next;
    }
    widened = true;
  }

  // Masks are 32-bit images; a filter needs the 4- or 8-byte pixels the
  // conversions know.
  if ((selectMask && selectMask->GetBytesPerPixel() != 4) || (blendMask && blendMask->GetBytesPerPixel() != 4) ||
      (bpp != 4 && bpp != 8))
    status = kFilterFailed;

  int32_t agreed = bpp * 8;
  FilterLineReader reader = ReadLineCopy;
  if (status == 0 && filter->CheckBitsPerPixel(agreed) != 0) {
    if (bpp == 4) {
      // For a 32-bit image 64 bits is tried first. The 24- and 48-bit forms carry no fourth
      // channel, so they are tried only in channel mode 1, which leaves that channel alone.
      if ((status = filter->CheckBitsPerPixel(64)) == 0) {
        agreed = 64, reader = ReadLine32As64;
      } else if (channelMode == 1) {
        if ((status = filter->CheckBitsPerPixel(24)) == 0)
          agreed = 24, reader = ReadLine32As24;
        else if ((status = filter->CheckBitsPerPixel(48)) == 0)
          agreed = 48, reader = ReadLine32As48;
      } else {
        status = kFilterFailed;
      }
    } else {
      agreed = 32, reader = ReadLine64As32;
    }
  }
  if (status == 0 && agreed != bpp * 8 && (!decodeTable || !encodeTable)) status = kFilterFailed;
  d.bitsPerPixel = agreed;
  // The reader is only handed over here. The lines it delivers come from the accessor set in
  // lineSource further down, so the filter must not pull any before ProcessNextLine.
  if (status == 0) status = filter->Execute(&d, nullptr, reader, params);

  // In-place work needs no clone and no line conversion, but it requires that each output pixel
  // depends on its own input pixel and that the depths match.
  if (status == 0 && !work.IsEmpty() && agreed == bpp * 8 && filter->IsPointFilter()) {
    pointFilter = filter;
    status = ApplyPointFilterToTccb(this, image, r, callbackContext, progress, selectMask, blendMask);
    // The context does not own the filter, so the pointer is dropped as soon as the walk ends.
    pointFilter = nullptr;
  } else if (status == 0 && !work.IsEmpty()) {
    // Input comes from a clone because the image is overwritten row by row, and a filter that
    // looks at neighbouring rows would otherwise read its own output.
    QonZTccb* copy = image->Clone(-1, 0, nullptr);
    if (!copy) status = kChainNoCopy;
    const int32_t width = work.Width(), height = work.Height();
    const bool restoreMode = bpp == 8 && writeMode != 17;
    Accessor selectLines, beforeLines, inputLines, outputLines, blendLines;
    HeapBytes blendWork;
    if (status == 0) {
      if (selectMask && !(selectLines.p = OpenReader(selectMask, work))) status = kChainNoAccessor;
      // A second reader on the same clone: the filter may pull lines ahead through inputLines,
      // while this one stays level with the row being written.
      if (status == 0 && (selectMask || widened || blendMask || restoreMode) &&
          !(beforeLines.p = OpenReader(copy, work)))
        status = kChainNoAccessor;
      if (status == 0 && !(inputLines.p = OpenReader(copy, work))) status = kChainNoAccessor;
      // The line writer copies 8-byte pixels whole: their channel modes are
      // kept by restoring from the unfiltered row.
      if (status == 0 &&
          !(outputLines.p = image->OpenSequential(work, true, 0, 0, bpp == 8 ? 17 : writeMode, nullptr, nullptr)))
        status = kChainNoAccessor;
      if (status == 0 && blendMask) {
        if (!(blendLines.p = OpenReader(blendMask, work)))
          status = kChainNoAccessor;
        else if (!blendWork.Alloc(size_t(width) * size_t(bpp)))
          status = kChainNoBuffer;
      }
    }
    lineSource = inputLines.p;
    lineWidth = width;
    // Counted at the depth agreed with the filter, not the image's: 100 pixels at 64 bits are 800
    // bytes. It also sizes the filter's part of the buffer below.
    lineBytes = int32_t(int64_t(width) * agreed / 8);
    workLine = reinterpret_cast<uint32_t*>(blendWork.p.get());
    // The original rect expressed inside the widened one. With work starting at column 97 and r
    // from 100 to 200, left is 3 and right is 103.
    const int32_t left = widened ? r.left - work.left : 0, right = widened ? r.right - work.left : width;
    const int32_t top = widened ? r.top - work.top : 0, bottom = widened ? r.bottom - work.top : height;
    const size_t filterBytes = size_t(lineBytes), imageBytes = size_t(width) * size_t(bpp);
    uint8_t* buffer = nullptr;
    if (status == 0) {
      // One allocation holds two rows: the filter's output first, then room for the row converted
      // back to the image's depth.
      buffer = static_cast<uint8_t*>(QonZMemTemp::Alloc(filterBytes + imageBytes));
      if (!buffer)
        status = kChainNoBuffer;
      else
        std::memset(buffer, 0, filterBytes + imageBytes);
    }
    QonZRect band(work.left, work.top, work.right, work.top);
    const int32_t blockHeight = image->GetBlockHeight();
    for (int32_t y = 0; y < height && status == 0; ++y) {
      uint8_t* filtered = buffer;
      // Without a depth change the filter's row is already in image form, so both pointers name
      // the same bytes.
      uint8_t* out = agreed == bpp * 8 ? buffer : buffer + filterBytes;
      if ((status = filter->ProcessNextLine(this, filtered)) != 0) break;
      if (bpp == 4 && agreed == 64)
        EncodeLine64To32(*encodeTable, out, reinterpret_cast<const uint16_t*>(filtered), width);
      else if (agreed == 24)
        ExpandLine24To32(out, filtered, width, nullptr, 0);
      else if (agreed == 48)
        EncodeLine48To32(*encodeTable, out, reinterpret_cast<const uint16_t*>(filtered), width);
      else if (bpp == 8 && agreed == 32)
        DecodeLine32To64(*decodeTable, reinterpret_cast<uint16_t*>(out), filtered, width);
      const uint8_t* row = out;
      const uint8_t* before = nullptr;
      if (beforeLines.p) {
        // Each open reader advances by exactly one line per row, also in rows outside the original
        // rect. Skipping a read there would shift the masks against the image.
        before = beforeLines.p->ReadLine();
        const uint8_t* sel = selectLines.p ? selectLines.p->ReadLine() : nullptr;
        const uint8_t* bld = blendLines.p ? blendLines.p->ReadLine() : nullptr;
        if (!before || (selectLines.p && !sel) || (blendLines.p && !bld)) {
          status = kChainNoLine;
          break;
        }
        // The order matters: channel mode, selection and side margins are put back in out first,
        // so the blend that follows mixes a row in which excluded values already equal the old
        // ones.
        if (restoreMode) RestoreOutsideMode(out, before, width, writeMode == 1 ? 1 : 2);
        if (sel) RestoreUnselected(out, before, sel, width, bpp);
        if (widened) {
          std::memcpy(out, before, size_t(left) * size_t(bpp));
          std::memcpy(out + size_t(right) * size_t(bpp), before + size_t(right) * size_t(bpp),
                      size_t(width - right) * size_t(bpp));
        }
        if (bld) {
          // The blend writes into its base, and before is read-only accessor memory, so the old
          // row is copied first.
          std::memcpy(blendWork.p.get(), before, imageBytes);
          BlendPixelsByMask(out, blendWork.p.get(), bld, width, bpp);
          row = blendWork.p.get();
        }
      }
      // Rows above and below the original rect were processed only to feed the filter, so the old
      // row is written back. before is set here because a widened run opens beforeLines.
      if (widened && (y < top || y >= bottom)) row = before;
      if ((status = outputLines.p->WriteLine(row)) != 0) break;
      const int32_t finished = work.top + y;
      // Progress lags behind the writing by more than a block height plus 32 rows and moves in
      // 32-row strips. With 256-row blocks and band.top at 0, the first strip is reported at row
      // 289.
      if (progress && finished - band.top > blockHeight + 32) {
        const QonZRect part(band.left, band.top, band.right, band.top + 32);
        if ((status = progress(callbackContext, part, work)) != 0) break;
        band.top += 32;
      }
    }
    QonZMemTemp::Free(buffer);
    // The readers on the clone must be closed before the clone itself is deleted.
    selectLines.Close();
    beforeLines.Close();
    inputLines.Close();
    outputLines.Close();
    blendLines.Close();
    workLine = nullptr;
    // The accessor and the work row belong to this call, so the context must not keep pointers to
    // them.
    lineSource = nullptr;
    lineWidth = lineBytes = 0;
    if (copy) copy->DeleteSelf();
    if (status == 0 && progress) {
      // Reports what the lag held back, as one more 32-row strip and then the rest. For 300 rows
      // and 256-row blocks the loop reports 0 to 32, and then 32 to 64 and 64 to 300 follow here.
      if (work.bottom - band.top > 32) {
        status = progress(callbackContext, QonZRect(band.left, band.top, band.right, band.top + 32), work);
        band.top += 32;
      }
      if (status == 0) status = progress(callbackContext, QonZRect(band.left, band.top, band.right, work.bottom), work);
    }
  }
  // Both paths and the failed checks above meet here, so a filter whose Init succeeded has its run
  // ended and reset.
  filter->EndRun();
  filter->ResetRun();
  return status;
}

int16_t ApplyFilterParamClass(QonZTccb* image, QonFBaseParamClass* paramClass, const QonZRect* rect,
                              void* callbackContext, FilterProgressCallback progress, int32_t channelMode,
                              QonZTccb* selectMask, uint8_t widen) {
  if (!paramClass) return kFilterFailed;
  // A disabled entry counts as success, so a list goes on to its next filter.
  if (!paramClass->IsEnabled()) return 0;
  std::unique_ptr<QonFBase> filter(paramClass->CreateFilter());
  if (!filter) return kFilterFailed;
  const int32_t size = paramClass->GetParamSize();
  if (size < 1) return kFilterFailed;
  std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[size_t(size)]);
  if (!block) return kFilterFailed;
  // GetParam fills a plain byte block of the size the class reports. The block must outlive the
  // call below, which passes it to the filter untyped.
  int16_t st = paramClass->GetParam(block.get());
  if (st != 0) return st;
  // A context of this call's own over the shared read-only tables: the
  // per-run fields are never shared between threads.
  FilterGammaContext& shared = GetFilterGammaContext();
  FilterGammaContext context(shared.decodeTable, shared.encodeTable);
  return context.ApplyFilterToTccb(image, filter.get(), block.get(), rect, callbackContext, progress, channelMode,
                                   selectMask, widen, nullptr);
}

// Applies the entries in list order, each to the result of the one before. The first failure stops
// the list, and the changes of earlier filters stay in the image.
int16_t ApplyFilterParamList(QonZTccb* image, QonZList* list, const QonZRect* rect, void* callbackContext,
                             FilterProgressCallback progress, int32_t channelMode, QonZTccb* selectMask,
                             uint8_t widen) {
  if (!list) return 0;
  for (const QonZListElement* e = list->GetHead(); e && e != list->End(); e = e->next) {
    // The cast is unchecked, so the list must hold only QonFBaseParamClass elements.
    auto* c = static_cast<QonFBaseParamClass*>(const_cast<QonZListElement*>(e));
    const int16_t st = ApplyFilterParamClass(image, c, rect, callbackContext, progress, channelMode, selectMask, widen);
    if (st != 0) return st;
  }
  return 0;
}
