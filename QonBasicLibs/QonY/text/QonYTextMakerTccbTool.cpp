// How the inside of a text is coloured before the glyph mask gives it its
// opacity.
#include "QonBasicLibs/QonY/text/QonYTextMakerTccbTool.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "QonBasicLibs/QonY/text/QonYRecordBytes.h"
#include "QonBasicLibs/core/QonZRectD.h"
#include "QonBasicLibs/drawing/QonZArea.h"
#include "QonBasicLibs/drawing/TccbPaint.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/QonZTccbSequential.h"

namespace {

// Paints the colour bytes of a tiled image and moves the fill settings to and from a layout
// record. The gradient and the texture fill take the same path: the band is rounded to a pixel
// rectangle, a Writer opens it, and one row buffer is filled and written line by line until the
// end or the first failed line. Both compute their pattern from destination coordinates, not from
// the band's corner, so neighbouring bands continue each other. None of the fills looks at
// fillMode. The texture belongs to the tool and is a clone of the image it was given.
constexpr int32_t kCopyTransfer = 17;
// Corners 0 to 3 take four bytes each, directly after the 32-bit fill mode at 128.
constexpr int kCornerOffsets[4] = {132, 136, 140, 144};

// Keeps one write pass open for a scope, so that a fill returning early still closes it. get() is
// null for a null image, an empty rectangle or a failed open. Copying is barred because two owners
// would close the pass twice.
class Writer {
public:
  Writer(QonZTccb* dest, const QonZRect& r)
      : w_(dest && !r.IsEmpty() ? dest->OpenSequential(r, true, 1, 0, kCopyTransfer, nullptr, nullptr) : nullptr) {}
  ~Writer() {
    if (w_) QonZTccb::CloseSequential(w_);
  }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;
  QonZTccbSequential* get() const { return w_; }

private:
  QonZTccbSequential* w_;
};

// Cuts the fraction and holds the result to 0..255: 254.9 gives 254, 300 gives 255, -3 gives 0.
// The limits are needed because a band may reach past the text, where the blend weights leave
// 0..1.
uint8_t ToByte(double v) {
  const double t = std::trunc(v);
  return static_cast<uint8_t>(t >= 255 ? 255 : t > 0 ? t : 0);
}

// Remainder that stays in 0..m-1 for a positive m, so tiles also repeat left of and above the
// origin: Mod(-1, 10) is 9, where % alone gives -1.
int64_t Mod(int64_t a, int64_t m) {
  const int64_t r = a % m;
  return r < 0 ? r + m : r;
}

}  // namespace

QonYTextMakerTccbTool::QonYTextMakerTccbTool(const QonYTextMakerTccbTool& other) : fillMode(other.fillMode) {
  for (int i = 0; i < 4; ++i) std::copy_n(other.corner[i], 4, corner[i]);
  // Each tool deletes its own texture, so sharing the pointer would delete it twice.
  if (other.texture_) texture_ = other.texture_->Clone(-1, 0, nullptr);
}

QonYTextMakerTccbTool::~QonYTextMakerTccbTool() { ReleaseTexture(); }

void QonYTextMakerTccbTool::ReleaseTexture() {
  if (!texture_) return;
  texture_->DeleteSelf();
  texture_ = nullptr;
}

int32_t QonYTextMakerTccbTool::SetTexture(QonZTccb* image) {
  if (!image) return 0;
  // Cloned before the old texture goes, so passing in the tool's own GetTexture() works.
  QonZTccb* copy = image->Clone(-1, 0, nullptr);
  ReleaseTexture();
  texture_ = copy;
  return copy ? 1 : 0;
}

int16_t QonYTextMakerTccbTool::FillSolid(QonZTccb* dest, const QonZRect& rect, uint8_t c0, uint8_t c1, uint8_t c2) {
  QonZArea area;
  area.SetRect(QonZRectD(rect));
  const uint8_t colour[4] = {c0, c1, c2, 0};
  return PaintAreaToTccb(dest, &area, nullptr, colour, nullptr, nullptr, true, nullptr, 1);
}

int32_t QonYTextMakerTccbTool::FillGradient(QonZTccb* dest, double left, double top, double right, double bottom,
                                            double textHeight, double textWidth) {
  const QonZRect b = QonZRectD(left, top, right, bottom).GetBoundingRect();
  Writer w(dest, b);
  if (!w.get()) return 0;
  if (textHeight == 0) textHeight = 1;
  if (textWidth == 0) textWidth = 1;
  std::vector<uint8_t> row(size_t(b.Width()) * 4);
  for (int32_t y = 0; y < b.Height(); ++y) {
    // Adding b.top ties the weight to the text: with textHeight 100, a band starting at row 25
    // opens with ty 0.25, three parts top colour to one part bottom colour.
    const double ty = (double(y) + b.top) / textHeight;
    double L[3], R[3];
    for (int c = 0; c < 3; ++c) {
      L[c] = corner[2][c] * ty + corner[0][c] * (1 - ty);
      R[c] = corner[3][c] * ty + corner[1][c] * (1 - ty);
    }
    for (int32_t x = 0; x < b.Width(); ++x) {
      const double tx = (double(x) + b.left) / textWidth;
      uint8_t* px = &row[size_t(x) * 4];
      for (int c = 0; c < 3; ++c) px[c] = ToByte(R[c] * tx + L[c] * (1 - tx));
      px[3] = 0;
    }
    if (w.get()->WriteLine(row.data()) != 0) return 0;
  }
  return 1;
}

int32_t QonYTextMakerTccbTool::FillTexture(QonZTccb* dest, double left, double top, double right, double bottom) {
  if (!texture_) return 0;
  QonZRect tr;
  texture_->GetRect(&tr);
  // An empty texture has nothing to repeat: the caller paints the colour.
  if (tr.IsEmpty()) return 0;
  const QonZRect b = QonZRectD(left, top, right, bottom).GetBoundingRect();
  Writer w(dest, b);
  if (!w.get()) return 0;
  const int64_t tw = tr.Width(), th = tr.Height();
  std::vector<uint8_t> row(size_t(b.Width()) * 4);
  for (int32_t y = 0; y < b.Height(); ++y) {
    // The sum is made in 64 bits so it cannot overflow. For a texture 64 high, row 70 reads
    // texture row 6 and row -1 reads row 63.
    const int64_t ty = tr.top + Mod(int64_t{y} + b.top, th);
    for (int32_t x = 0; x < b.Width(); ++x) {
      const int64_t tx = tr.left + Mod(int64_t{x} + b.left, tw);
      uint8_t texel[4] = {0, 0, 0, 0};
      texture_->GetPixel(static_cast<int32_t>(tx), static_cast<int32_t>(ty), texel);
      uint8_t* px = &row[size_t(x) * 4];
      std::copy_n(texel, 3, px);
      px[3] = 0;
    }
    if (w.get()->WriteLine(row.data()) != 0) return 0;
  }
  return 1;
}

void QonYTextMakerTccbTool::SaveTo(TextLayoutBlock* record) const {
  if (!record) return;
  qon_record::PutI32(record->bytes + 128, fillMode);
  for (int i = 0; i < 4; ++i) {
    uint8_t* at = record->bytes + kCornerOffsets[i];
    // Bytes 0 and 2 change places: a corner {10, 20, 30, 40} is stored as 30, 20, 10, 40, and
    // LoadFrom swaps them back.
    at[0] = corner[i][2];
    at[1] = corner[i][1];
    at[2] = corner[i][0];
    at[3] = corner[i][3];
  }
}

void QonYTextMakerTccbTool::LoadFrom(const TextLayoutBlock& record) {
  fillMode = qon_record::GetI32(record.bytes + 128);
  for (int i = 0; i < 4; ++i) {
    const uint8_t* at = record.bytes + kCornerOffsets[i];
    corner[i][2] = at[0];
    corner[i][1] = at[1];
    corner[i][0] = at[2];
    corner[i][3] = at[3];
  }
}
