// Tiled-image sink; see QonBHJTccbWriter.h.
#include "codecs/jpeg/QonBHJTccbWriter.h"

#include <algorithm>
#include <vector>

#include "QonBasicLibs/tiles/QonZTccbSequential.h"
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
}

QonBHJTccbWriter::~QonBHJTccbWriter() { Finish(nullptr); }

void QonBHJTccbWriter::WriteRect(int32_t x, int32_t y, int32_t width, int32_t height, int32_t* const* planes) {
  int32_t w, h;
  if (!Clip(x, y, width, height, &w, &h)) return;
  QonZRect r(x, y, x + w, y + h);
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

void QonBHJTccbWriter::WriteMcuRect(int32_t x, int32_t y, int32_t width, int32_t height, int32_t* const* planes) {
  int32_t w, h;
  if (!Clip(x, y, width, height, &w, &h)) return;
  QonBHJConversion form = lanes ? QonBHJConversion::kLanes : QonBHJConversion::kTable;
  int32_t components = frame->componentCount;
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
      if (holding && (block.column != column || block.row != row)) {
        Note(tccb->UnlockBlock(&block, true));
        holding = false;
      }
      if (!holding) {
        int16_t st = tccb->LockBlockWrite(&block, column, row, false);
        if (st != 0) {
          Note(st);
          return;
        }
        holding = true;
      }
      uint8_t* base = static_cast<uint8_t*>(block.data);
      for (int32_t i = 0; i < rows; ++i) {
        const int32_t* p[3];
        RowPlanes(planes, components, int64_t{by - y + i} * width + (bx - x), p);
        uint8_t* out = base + (static_cast<int64_t>(oy + i) * blockWidth + ox) * 4;
        JpegConvertRun(frame, colourKind, form, p[0], p[1], p[2], cols, out, 4);
      }
      bx += cols;
    }
    by += rows;
  }
  Merge(&written, QonZRect(x, y, x + w, y + h));
}

void QonBHJTccbWriter::Finish(QonZRect* rect) {
  if (holding) {
    Note(tccb->UnlockBlock(&block, true));
    holding = false;
  }
  if (!written.IsEmpty()) tccb->ExtendRect(written);
  if (rect) *rect = written;
}
