// The flat drawing of a made text into a rectangle of a 32-bit tiled image.
#include "QonBasicLibs/QonY/text/QonYMadeTextDraw.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "QonBasicLibs/QonY/text/CountTextLines.h"
#include "QonBasicLibs/QonY/text/QonYTextMakerTccbTool.h"
#include "QonBasicLibs/core/QonZScaleOffset.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/QonZTccbSequential.h"
#include "ui/Bitmap.h"
#include "ui/DeviceContext.h"

namespace {

constexpr int32_t kCopyTransfer = 17;

// Closes the sequential on every way out of a function, early returns included; a null one is
// skipped.
struct Closer {
  QonZTccbSequential* s;
  ~Closer() {
    if (s) QonZTccb::CloseSequential(s);
  }
};

// Casting a double outside the int32_t range is undefined, so large values stop at the limits and
// NaN becomes 0.
int32_t Trunc(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

QonZRect Rows(const QonZRect& r, int64_t from, int64_t to) {
  return QonZRect(r.left, static_cast<int32_t>(from), r.right, static_cast<int32_t>(to));
}

// Where a band of the destination lies in mask pixels.
struct Placement {
  bool supersampled = false;
  double factor = 1.0;
  QonZRect full;  // the whole supersampled text
  QonZRect band;  // the band in mask pixels
};

Placement Place(const QonYMadeText& m, const char* text, const QonZScaleOffset& q, const QonZRect& band) {
  Placement p;
  // Without supersampling both rectangles stay the destination band, and one mask pixel stands for
  // one destination pixel.
  p.full = p.band = band;
  const QonZRect t = q.TransformRect(m.textRect);
  const double f = m.oversample ? QonYMadeTextChooseSupersampling(m, t, text) : 1.0;
  // The factor is a whole number from 1 to 6, so this test separates 1 from 2 and above.
  if (f <= 1.5) return p;
  const QonZRect ref = q.TransformRect(m.layoutRect.IsEmpty() ? m.drawRect : m.textRect);
  // Without a reference rectangle there is nothing to supersample against.
  if (ref.IsEmpty() || t.IsEmpty()) return p;
  const int64_t w = Trunc(t.Width() * f), h = Trunc(t.Height() * f);
  p.supersampled = true;
  p.factor = f;
  p.full = QonZRect(0, 0, static_cast<int32_t>(w), static_cast<int32_t>(h));
  const double rw = ref.Width(), rh = ref.Height();
  // Edges are measured from the reference corner and scaled by full size over reference size. With
  // a reference 40 high and a mask 120 high, a band starting 10 rows down starts at mask row 30.
  p.band = QonZRect(Trunc((int64_t{band.left} - ref.left) * double(w) / rw),
                    Trunc((int64_t{band.top} - ref.top) * double(h) / rh),
                    Trunc((int64_t{band.right} - ref.left) * double(w) / rw),
                    Trunc((int64_t{band.bottom} - ref.top) * double(h) / rh));
  return p;
}

}  // namespace

void QonYMadeTextFillOutline(const QonYMadeText& m, plat::DeviceContext* dc) {
  if (m.lineHeight < 1 || !m.points || !m.types || m.count < 1) return;
  const int32_t previous = dc->SetPolyFillMode(plat::kWinding);
  dc->BeginPath();
  // Remembers where the current figure began, since a closing point draws a line back to it.
  plat::Point start = m.points[0];
  for (int32_t i = 0; i < m.count;) {
    const uint8_t type = m.types[i];
    // The low bit is the close flag. Without it, 2 is a line and 4 a Bezier point, as in GDI path
    // data.
    const uint8_t kind = type & ~uint8_t(1);
    if (type == plat::kPtMoveTo) {
      dc->MoveTo(m.points[i].x, m.points[i].y);
      start = m.points[i];
      ++i;
    } else if (kind == 2) {
      dc->LineTo(m.points[i].x, m.points[i].y);
      if (type & 1) dc->LineTo(start.x, start.y);
      // A curve takes three points and carries its close flag on the third. The bound keeps a
      // cut-off curve from reading past the arrays; its points are then skipped one at a time.
      ++i;
    } else if (kind == 4 && i + 2 < m.count) {
      dc->PolyBezierTo(m.points + i, 3);
      if (m.types[i + 2] & 1) dc->LineTo(start.x, start.y);
      i += 3;
    } else {
      // Unknown types are stepped over, so the loop moves on with any data.
      ++i;
    }
  }
  dc->CloseFigure();
  dc->EndPath();
  dc->FillPath();
  dc->SetPolyFillMode(previous);
}

std::shared_ptr<plat::Bitmap> QonYMadeTextMask(int32_t w, int32_t h) {
  std::vector<uint8_t> info(sizeof(plat::BitmapInfoHeader) + 256 * sizeof(plat::RgbQuad));
  plat::BitmapInfoHeader header{};
  header.size = 40;
  header.width = w;
  // A negative height makes the bitmap top-down, so mask row 0 is the top row that ApplyMask reads
  // first.
  header.height = -h;
  header.planes = 1;
  header.bitCount = 8;
  header.compression = plat::kBitmapRgb;
  header.clrUsed = 255;
  std::memcpy(info.data(), &header, sizeof header);
  for (int i = 0; i < 256; ++i) {
    const plat::RgbQuad c{uint8_t(i), uint8_t(i), uint8_t(i), 0};
    std::memcpy(info.data() + sizeof header + size_t(i) * sizeof c, &c, sizeof c);
  }
  std::shared_ptr<plat::Bitmap> mask =
      plat::Bitmap::CreateSection(reinterpret_cast<const plat::BitmapInfo*>(info.data()), info.size());
  if (!mask || !mask->Bits()) return nullptr;
  // Zero means outside the glyphs, and ApplyMask takes any other value as covered.
  std::memset(mask->Bits(), 0, size_t(mask->ImageBytes()));
  return mask;
}

namespace {

// Bytes 0 to 2 by the fill mode; 0 when the fill failed.
bool PaintInside(const QonYMadeText& m, QonZTccb* dest, const QonZRect& b, const QonZRect& drawn) {
  QonYTextMakerTccbTool* tool = m.fill;
  // The fill calls report differently: FillGradient and FillTexture return non-zero for success,
  // FillSolid returns 0.
  const int32_t mode = tool ? tool->fillMode : 0;
  if (mode == 1)
    return tool->FillGradient(dest, b.left, b.top, b.right, b.bottom, drawn.Height(), drawn.Width()) != 0;
  // A texture that cannot be painted falls through to the solid colour, while a failed gradient
  // fails the band.
  if (mode == 2 && tool->FillTexture(dest, b.left, b.top, b.right, b.bottom) != 0) return true;
  // The text colour, also for a texture fill without a usable texture.
  QonYTextMakerTccbTool plain;
  return (tool ? tool : &plain)->FillSolid(dest, b, m.colour[0], m.colour[1], m.colour[2]) == 0;
}

// Opacity from the mask over the sub-band.
bool ApplyMask(const QonYMadeText& m, QonZTccb* dest, const QonZRect& b, const plat::Bitmap& mask,
               const Placement& p) {
  // Reader and writer cover the same band: the painted rows are read back, only byte 3 is changed,
  // and they are written again. PaintInside must therefore have run before.
  QonZTccbSequential* reader = dest->OpenSequential(b, false, 0, 0, kCopyTransfer, nullptr, nullptr);
  Closer closeReader{reader};
  QonZTccbSequential* writer = dest->OpenSequential(b, true, 1, 0, kCopyTransfer, nullptr, nullptr);
  Closer closeWriter{writer};
  if (!reader || !writer) return false;
  const int32_t mw = mask.Width(), mh = mask.Height(), w = b.Width();
  // The side of the square of mask pixels behind one destination pixel.
  const int32_t k = p.supersampled ? static_cast<int32_t>(std::ceil(p.factor)) : 1;
  const uint8_t a = m.colour[3];
  std::vector<uint8_t> row(size_t(w) * 4);
  for (int32_t r = 0; r < b.Height(); ++r) {
    const uint8_t* in = reader->ReadLine();
    if (!in) return false;
    std::memcpy(row.data(), in, row.size());
    if (k == 1) {
      // Rows and columns beyond the mask keep the opacity the fill gave them.
      const uint8_t* line = r < mh ? mask.Row(r) : nullptr;
      for (int32_t x = 0; line && x < std::min(w, mw); ++x)
        if (line[x]) row[size_t(x) * 4 + 3] = a;
    } else {
      // At factor 3, destination row 5 covers mask rows 15 to 17.
      const int64_t y0 = static_cast<int64_t>(std::ceil(r * p.factor));
      for (int32_t x = 0; x < w; ++x) {
        const int64_t x0 = static_cast<int64_t>(std::ceil(x * p.factor));
        int32_t c = 0;
        for (int64_t yy = y0; yy < std::min<int64_t>(y0 + k, mh); ++yy) {
          const uint8_t* line = mask.Row(static_cast<int32_t>(yy));
          for (int64_t xx = x0; xx < std::min<int64_t>(x0 + k, mw); ++xx) c += line[xx] != 0;
        }
        // The covered share of the opacity: 4 of 9 mask pixels at opacity 255 give 1020 / 9 = 113.
        // The divisor stays k * k where the mask's edge cuts the square short.
        if (c > 0) row[size_t(x) * 4 + 3] = static_cast<uint8_t>(a * c / (k * k));
      }
    }
    if (writer->WriteLine(row.data()) != 0) return false;
  }
  return true;
}

int32_t DrawSubBand(const QonYMadeText& m, const char* text, QonZTccb* dest, const QonZRect& b,
                    const QonZScaleOffset& q) {
  const QonZRect t = q.TransformRect(m.textRect);
  const Placement p = Place(m, text, q, b);
  // With no mask area or no extent to map onto, the band is cleared and counts as drawn.
  if (p.band.IsEmpty() || (!p.supersampled && t.IsEmpty()) || (p.supersampled && p.full.IsEmpty())) {
    QonYMadeTextClear(dest, b);
    return 1;
  }
  std::unique_ptr<plat::DeviceContext> dc = plat::DeviceContext::CreateMemory(nullptr);
  if (!dc) return 0;
  // In GDI's isotropic mode the window extent has to be set before the viewport extent, which is
  // then adjusted to keep the units square.
  dc->SetMapMode(plat::kMmIsotropic);
  dc->SetWindowExt(m.refWidth, m.refHeight);
  if (p.supersampled)
    dc->SetViewportExt(p.full.Width(), p.full.Height());
  else
    dc->SetViewportExt(t.Width(), t.Height());
  const QonZPoint o = q.MapPoint(QonZPoint(m.layoutRect.left, m.layoutRect.top));
  // The origin is taken relative to the band, so each band's mask shows its own slice of the same
  // outline. An origin at y 100 and a band top of 130 give -30, or -90 at factor 3.
  int32_t dx = o.x - b.left, dy = o.y - b.top;
  if (p.supersampled) {
    dx = Trunc(dx * p.factor);
    dy = Trunc(dy * p.factor);
  }
  dc->SetViewportOrg(dx, dy);
  std::shared_ptr<plat::Bitmap> mask = QonYMadeTextMask(p.band.Width(), p.band.Height());
  if (!mask) return 0;
  dc->SelectBitmap(mask);
  QonYMadeTextFillOutline(m, dc.get());
  // The mask is complete before the destination is painted, so a failure to create it leaves the
  // band's pixels untouched.
  if (!PaintInside(m, dest, b, q.TransformRect(m.drawRect))) return 0;
  return ApplyMask(m, dest, b, *mask, p) ? 1 : 0;
}

int32_t DrawBand(const QonYMadeText& m, const char* text, QonZTccb* dest, const QonZRect& b,
                 const QonZScaleOffset& q) {
  const QonZRect l = q.TransformRect(m.drawRect);
  // The destination rows that 2048 outline units take up: a height of 300 with a refHeight of 6000
  // gives 102. QonYMadeTextDrawFlat has already refused a refHeight of 0 or less.
  const int64_t s = int64_t{l.Height()} * 2048 / m.refHeight;
  // This also keeps the step of the loop below positive.
  if (s < 2) {
    QonYMadeTextClear(dest, b);
    return 1;
  }
  for (int64_t y = b.top; y < b.bottom; y += s)
    if (DrawSubBand(m, text, dest, Rows(b, y, std::min<int64_t>(y + s, b.bottom)), q) == 0) return 0;
  return 1;
}

}  // namespace

double QonYMadeTextChooseSupersampling(const QonYMadeText& m, const QonZRect& placedText, const char* text) {
  const TextLineCount n = CountTextLines(text);
  double c;
  if (std::fabs(m.angle - 90.0) <= 9e-9)
    c = n.longest > 0 ? double(placedText.Width()) / n.longest : 0;
  else
    c = n.lines > 0 ? double(placedText.Height()) / n.lines : 0;
  // Smaller characters get more samples: 60 pixels for 3 lines is 20 per line, hence 4. A text
  // without lines counts as 0 and gets 6.
  if (c < 3) return 6;
  if (c < 10) return 5;
  if (c < 25) return 4;
  if (c < 50) return 3;
  if (c < 100) return 2;
  return 1;
}

int16_t QonYMadeTextClear(QonZTccb* dest, const QonZRect& rect) {
  if (!dest || rect.IsEmpty()) return 0;
  QonZTccbSequential* w = dest->OpenSequential(rect, true, 1, 0, kCopyTransfer, nullptr, nullptr);
  if (!w) return -1;
  Closer close{w};
  // One zeroed line serves all rows; four bytes a pixel is the layout the rest of the drawing
  // expects.
  const std::vector<uint8_t> zero(size_t(rect.Width()) * 4, 0);
  for (int32_t y = rect.top; y < rect.bottom; ++y) {
    const int16_t st = w->WriteLine(zero.data());
    if (st != 0) return st;
  }
  return 0;
}

int32_t QonYMadeTextDrawFlat(const QonYMadeText& m, const char* text, QonZTccb* dest, const QonZRect& rect,
                             const QonZScaleOffset& q) {
  if (!dest || rect.IsEmpty()) return 1;
  // ApplyMask puts the opacity in byte 3 of each pixel, so other pixel sizes are refused before
  // anything is written.
  if (dest->GetBytesPerPixel() != 4) return 0;
  if (!text || !*text || m.refWidth <= 0 || m.refHeight <= 0) {
    QonYMadeTextClear(dest, rect);
    return 1;
  }
  const Placement p = Place(m, text, q, rect);
  // A band turned inside out by the mapping counts as empty.
  const int64_t sw = std::max<int64_t>(0, int64_t{p.band.right} - p.band.left);
  const int64_t sh = std::max<int64_t>(0, int64_t{p.band.bottom} - p.band.top);
  // Bitmap rows are padded to four bytes, so a mask 1001 wide takes 1004 a row.
  const int64_t w4 = (sw + 3) / 4 * 4;
  if (w4 * sh <= kQonYMadeTextBandPixels) return DrawBand(m, text, dest, rect, q);
  // A padded width of 8192 allows 512 mask rows. The width cannot be 0 here, since the product
  // above exceeded the limit.
  int64_t n = kQonYMadeTextBandPixels / w4;
  if (n < 5) {
    QonYMadeTextClear(dest, rect);
    return 1;
  }
  // n rows of the mask, as rows of the destination: a supersampled band
  // stays within the limit too.
  if (sh > rect.Height()) n = n * rect.Height() / sh;
  if (n < 1) {
    QonYMadeTextClear(dest, rect);
    return 1;
  }
  // A failed band is remembered, but the bands after it are still drawn.
  int32_t result = 1;
  // The row is counted in 64 bits, so adding n near the largest int32_t does not wrap.
  for (int64_t y = rect.top; y < rect.bottom; y += n)
    if (DrawBand(m, text, dest, Rows(rect, y, std::min<int64_t>(y + n, rect.bottom)), q) == 0) result = 0;
  return result;
}
