// Tiled-image sink.
#include "codecs/jpeg/QonBHJTccbWriter.h"

#include <algorithm>
#include <vector>

#include "QonBasicLibs/tiles/QonZTccbSequential.h"
#include "QonBasicLibs/tiles/QonZTccbStatus.h"
#include "codecs/jpeg/QonBHError.h"

namespace {

void Merge(QonZRect* into, const QonZRect& r) {
  if (into->IsEmpty()) {
    *into = r;
    return;
  }
  if (r.left < into->left) into->left = r.left;
  if (r.top < into->top) into->top = r.top;
  if (r.right > into->right) into->right = r.right;
  if (r.bottom > into->bottom) into->bottom = r.bottom;
}

// Plane pointers at (x, y) of planes of the given row stride; missing planes
// repeat plane 0.
void RowPlanes(int32_t* const* planes, int32_t components, int64_t offset, const int32_t** p) {
  for (int i = 0; i < 3; ++i) p[i] = (i < components ? planes[i] : planes[0]) + offset;
}

}  // namespace

QonBHJTccbWriter::QonBHJTccbWriter(const QonBHJImageInfo* frameInfo, QonZTccb* image)
    : QonBHJImageWriter(frameInfo), tccb(image) {
  if (!frameInfo || !image || image->GetBytesPerPixel() != 4) ThrowJpegErr(QON_JPEG_ERR_TABLE);
  blockWidth = image->GetBlockWidth();
  blockHeight = image->GetBlockHeight();
  if (blockWidth < 1 || blockHeight < 1) ThrowJpegErr(QON_JPEG_ERR_TABLE);
  OfferSubsampled();
}

QonBHJTccbWriter::~QonBHJTccbWriter() { Finish(nullptr); }

uint8_t* QonBHJTccbWriter::Block(int32_t column, int32_t row) {
  if (heldCount_ > 0 && row != heldRow_) ReleaseBlocks();
  heldRow_ = row;
  if (column < 0) {  // frame positions are never left of the image
    Note(QON_TCCB_FAILED);
    return nullptr;
  }
  if (size_t(column) >= held_.size()) held_.resize(size_t(column) + 1);
  if (held_[size_t(column)].locked) return static_cast<uint8_t*>(held_[size_t(column)].ref.data);
  QonZTccbBlockRef ref;
  // With the image's lock until the row is let go: a reader of the image on
  // another thread waits for the row rather than see it half decoded.
  int16_t st = tccb->LockBlockWriteHeld(&ref, column, row, false);
  if (st != 0 && heldCount_ > 0) {
    // Perhaps short of memory: let the other blocks go and try once more.
    ReleaseBlocks();
    heldRow_ = row;
    st = tccb->LockBlockWriteHeld(&ref, column, row, false);
  }
  if (st != 0) {
    Note(st);
    return nullptr;
  }
  held_[size_t(column)].ref = ref;
  held_[size_t(column)].locked = true;
  ++heldCount_;
  return static_cast<uint8_t*>(ref.data);
}

void QonBHJTccbWriter::ReleaseBlocks() {
  int32_t first = -1, last = -1;
  for (size_t i = 0; i < held_.size(); ++i) {
    Held& h = held_[i];
    if (!h.locked) continue;
    Note(tccb->UnlockBlock(&h.ref, true));
    h.locked = false;
    if (first < 0) first = int32_t(i);
    last = int32_t(i);
  }
  heldCount_ = 0;
  if (mergeRow_ && first >= 0) {
    const QonZRect r(tccb->BlockToX(first), tccb->BlockToY(heldRow_), tccb->BlockToX(last + 1),
                     tccb->BlockToY(heldRow_) + blockHeight);
    tccb->Optimize(&r, 0, nullptr);
  }
  mergeRow_ = false;
}

void QonBHJTccbWriter::ConvertInto(uint8_t* base, int32_t ox, int32_t oy, int32_t rows, int32_t cols,
                                   int32_t* const* planes, int64_t offset, int32_t stride, QonBHJConversion form) {
  const int32_t* p[3];
  RowPlanes(planes, frame->componentCount, offset, p);
  JpegConvertRows(frame, colourKind, form, p[0], p[1], p[2], stride, rows, cols,
                  base + (static_cast<int64_t>(oy) * blockWidth + ox) * 4, int64_t{blockWidth} * 4, 4);
}

void QonBHJTccbWriter::WriteRect(int32_t x, int32_t y, int32_t width, int32_t height, int32_t* const* planes) {
  int32_t w, h;
  if (!Clip(x, y, width, height, &w, &h)) return;
  QonZRect r(x, y, x + w, y + h);
  // A rectangle inside one block (the MCUs of a buffered image) goes
  // straight into the block with the conversion the line writer would use,
  // far cheaper than opening a line writer per MCU; the row's identical
  // blocks are merged when the row is let go, as the line writer does per
  // band.
  const int32_t row0 = static_cast<int32_t>(QonZFloorDiv(y, blockHeight));
  const int32_t column0 = static_cast<int32_t>(QonZFloorDiv(x, blockWidth));
  const int32_t ox = x - column0 * blockWidth, oy = y - row0 * blockHeight;
  if (ox + w <= blockWidth && oy + h <= blockHeight && column0 >= 0) {
    if (uint8_t* base = Block(column0, row0)) {
      const QonBHJConversion form =
          lanes && w == width ? QonBHJConversion::kLanesWideRest : QonBHJConversion::kTable;
      ConvertInto(base, ox, oy, h, w, planes, 0, width, form);
      Merge(&written, r);
      mergeRow_ = true;
    }
    return;
  }
  ReleaseBlocks();
  QonZTccbSequential* seq = tccb->OpenSequential(r, true, 1, 0, 17, nullptr, nullptr);
  if (!seq) return;
  QonBHJConversion form = QonBHJConversion::kTable;
  if (lanes) form = w == width ? QonBHJConversion::kLanesWideRest : QonBHJConversion::kTable;
  std::vector<uint8_t> line(static_cast<size_t>(w) * 4);
  int32_t components = frame->componentCount;
  for (int32_t row = 0; row < h; ++row) {
    const int32_t* p[3];
    RowPlanes(planes, components, int64_t{row} * width, p);
    JpegConvertRun(frame, colourKind, form, p[0], p[1], p[2], w, line.data(), 4);
    Note(seq->WriteLine(line.data()));
  }
  QonZTccb::CloseSequential(seq);
  tccb->ExtendRect(r);
}

template <typename F>
void QonBHJTccbWriter::ForMcuBlocks(int32_t x, int32_t y, int32_t width, int32_t height, F convert) {
  int32_t w, h;
  if (!Clip(x, y, width, height, &w, &h)) return;
  // The rectangle normally lies in one block; an MCU that crosses a block
  // edge is written block by block.
  for (int32_t by = y; by < y + h;) {
    int32_t row = static_cast<int32_t>(QonZFloorDiv(by, blockHeight));
    int32_t oy = by - row * blockHeight;
    int32_t rows = std::min(blockHeight - oy, y + h - by);
    for (int32_t bx = x; bx < x + w;) {
      int32_t column = static_cast<int32_t>(QonZFloorDiv(bx, blockWidth));
      int32_t ox = bx - column * blockWidth;
      int32_t cols = std::min(blockWidth - ox, x + w - bx);
      uint8_t* base = Block(column, row);
      if (!base) return;
      convert(base + (static_cast<int64_t>(oy) * blockWidth + ox) * 4, rows, cols, by - y, bx - x);
      bx += cols;
    }
    by += rows;
  }
  Merge(&written, QonZRect(x, y, x + w, y + h));
}

void QonBHJTccbWriter::WriteMcuRect(int32_t x, int32_t y, int32_t width, int32_t height, int32_t* const* planes) {
  const QonBHJConversion form = lanes ? QonBHJConversion::kLanes : QonBHJConversion::kTable;
  const int32_t* p[3];
  RowPlanes(planes, frame->componentCount, 0, p);
  ForMcuBlocks(x, y, width, height, [&](uint8_t* out, int32_t rows, int32_t cols, int32_t dy, int32_t dx) {
    const int64_t at = int64_t{dy} * width + dx;
    JpegConvertRows(frame, colourKind, form, p[0] + at, p[1] + at, p[2] + at, width, rows, cols, out,
                    int64_t{blockWidth} * 4, 4);
  });
}

void QonBHJTccbWriter::WriteMcuSubsampled(int32_t x, int32_t y, int32_t width, int32_t height,
                                          const QonBHJMcuPlanes& planes) {
  ForMcuBlocks(x, y, width, height, [&](uint8_t* out, int32_t rows, int32_t cols, int32_t dy, int32_t dx) {
    JpegConvertSubsampledRows(planes, dy, dx, rows, cols, out, int64_t{blockWidth} * 4, 4);
  });
}

void QonBHJTccbWriter::Finish(QonZRect* rect) {
  ReleaseBlocks();
  if (!written.IsEmpty()) tccb->ExtendRect(written);
  if (rect) *rect = written;
}
