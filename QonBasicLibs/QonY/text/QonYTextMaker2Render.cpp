// Painting a built outline into a rectangle of a 32-bit tiled image.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "QonBasicLibs/QonY/text/CountTextLines.h"
#include "QonBasicLibs/QonY/text/QonYTextMaker2.h"
#include "QonBasicLibs/core/QonZScaleOffset.h"
#include "QonBasicLibs/core/ui/QonZAsyncKeyState.h"
#include "QonBasicLibs/drawing/QonZArea.h"
#include "QonBasicLibs/drawing/TccbPaint.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/QonZTccbSequential.h"
#include "ui/Bitmap.h"
#include "ui/DeviceContext.h"
#include "ui/GlyphOutline.h"

namespace {

constexpr int32_t kCopyTransfer = 17;
constexpr int32_t kShiftKey = 16;

// Closes the writer when the scope ends, so an early return after a failed line still releases it.
// A null pointer is accepted and skipped.
struct SequentialCloser {
  QonZTccbSequential* s;
  ~SequentialCloser() {
    if (s) QonZTccb::CloseSequential(s);
  }
};

// Casting a double outside the int32_t range is undefined in C++, so the value is held to the
// limits first. The self-comparison fails only for NaN, which becomes 0.
int32_t TruncToInt(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// Rows from..to-1 of r.
QonZRect Rows(const QonZRect& r, int64_t from, int64_t to) {
  return QonZRect(r.left, static_cast<int32_t>(from), r.right, static_cast<int32_t>(to));
}

// The top bit of the 16-bit key state tells that the key is down at this moment; the other bits
// are masked away.
bool ShiftHeld() {
  static QonZAsyncKeyState reader;
  return (reader.GetKeyState(kShiftKey) & 0x8000) != 0;
}

}  // namespace

// Writes zero bytes over the rectangle, colour and opacity alike. A null image or an empty
// rectangle counts as done and returns 0, while a failed open or write returns its non-zero
// status.
int16_t QonYTextMaker2::ClearRect(QonZTccb* image, const QonZRect& rect) {
  if (!image || rect.IsEmpty()) return 0;
  QonZTccbSequential* w = image->OpenSequential(rect, true, 1, 0, kCopyTransfer, nullptr, nullptr);
  if (!w) return kTccbPaintNoAccess;
  SequentialCloser close{w};
  const std::vector<uint8_t> zero(size_t(rect.Width()) * 4, 0);
  for (int32_t y = rect.top; y < rect.bottom; ++y) {
    const int16_t st = w->WriteLine(zero.data());
    if (st != 0) return st;
  }
  return 0;
}

// Estimates how many target pixels one line gets and picks a larger factor for smaller text. Two
// lines placed 40 pixels high give c = 20, which is below 25, so the factor is 4. From 100 pixels
// up the factor is 1.
double QonYTextMaker2::ChooseOversampling(const QonZRect& placed, const char* text) const {
  const TextLineCount n = CountTextLines(text);
  const double e = std::fabs(1e-10 * 90);
  double c;
  // The angle is a double, so it is matched to 90 within a tiny tolerance. There the lines stand
  // upright, and the size is measured along the width instead of the height.
  if (90 - e <= angle && angle <= 90 + e)
    c = double(placed.Width()) / n.longest;
  else
    c = double(placed.Height()) / n.lines;
  if (c < 3) return 6;
  if (c < 10) return 5;
  if (c < 25) return 4;
  if (c < 50) return 3;
  if (c < 100) return 2;
  return 1;
}

// Maps a band of the target into the larger pixel grid of the supersampled mask. Render uses the
// result to size its passes and RenderBand to build the mask, so both must pass the same placement
// and placed rectangle.
QonYOversampling QonYTextMaker2::PrepareOversampling(const char* text, const QonZScaleOffset& placement,
                                                     const QonZRect& placed, const QonZRect& band) const {
  QonYOversampling o;
  o.full = o.band = band;
  const double f = oversample == 0 ? 1.0 : ChooseOversampling(placed, text);
  // The returned band is still the unscaled target band here, with supersampled not set by this
  // method, so callers can use o.band in either case.
  if (f <= 1.5) return o;
  const QonZRect q = placement.TransformRect(GetLayoutRect().IsEmpty() ? GetDrawRect() : GetInnerRect());
  // Without a reference rectangle there is nothing to supersample against.
  if (q.IsEmpty()) return o;
  const int64_t w = TruncToInt(placed.Width() * f), h = TruncToInt(placed.Height() * f);
  o.supersampled = true;
  o.factor = f;
  o.full = QonZRect(0, 0, static_cast<int32_t>(w), static_cast<int32_t>(h));
  const double qw = q.Width(), qh = q.Height();
  // Edges are measured from the reference rectangle and scaled by w / qw and h / qh. With q
  // starting at 10 and 100 wide, and w = 400, a band from 10 to 60 becomes 0 to 200. The 64-bit
  // subtraction keeps far-apart edges from overflowing.
  o.band = QonZRect(TruncToInt((int64_t{band.left} - q.left) * double(w) / qw),
                    TruncToInt((int64_t{band.top} - q.top) * double(h) / qh),
                    TruncToInt((int64_t{band.right} - q.left) * double(w) / qw),
                    TruncToInt((int64_t{band.bottom} - q.top) * double(h) / qh));
  return o;
}

// Cuts the target into passes whose mask stays within kPassPixels, then hands each to RenderPart.
// The result is 1 when every pass succeeded, and also when the area was merely cleared because
// nothing could be drawn at this size.
int32_t QonYTextMaker2::Render(const char* text, QonZTccb* image, const QonZRect& r,
                               const QonZScaleOffset& placement) {
  if (r.IsEmpty()) return 1;
  if (refWidth == 0 || refHeight == 0) {
    ClearRect(image, r);
    return 1;
  }
  const QonZRect t = placement.TransformRect(textRect);
  const QonYOversampling o = PrepareOversampling(text, placement, t, r);
  const int64_t sw = std::max<int64_t>(0, int64_t{o.band.right} - o.band.left);
  const int64_t sh = std::max<int64_t>(0, int64_t{o.band.bottom} - o.band.top);
  // Rows of an 8-bit bitmap are padded to four bytes, so the width is rounded up before the memory
  // is counted: 401 pixels take 404 bytes.
  const int64_t w4 = (sw + 3) / 4 * 4;
  if (w4 * sh <= kPassPixels) return RenderPart(text, image, r, placement);
  int64_t n = kPassPixels / w4;
  if (n < 5) {
    ClearRect(image, r);
    return 1;
  }
  // n rows of the supersampled band, as rows of the target.
  if (sh > r.Height()) n = n * r.Height() / sh;
  if (n < 1) {
    ClearRect(image, r);
    return 1;
  }
  int32_t result = 1;
  // A failed pass is remembered but does not stop the later ones, so the rest of the rectangle is
  // still painted.
  for (int64_t y = r.top; y < r.bottom; y += n)
    if (RenderPart(text, image, Rows(r, y, std::min<int64_t>(y + n, r.bottom)), placement) == 0) result = 0;
  return result;
}

// Splits a pass again so that one band covers about 2048 outline units in height. A drawing 300
// rows high for an outline of 6144 units gives 100 rows a band. Unlike Render, it stops at the
// first band that fails.
int32_t QonYTextMaker2::RenderPart(const char* text, QonZTccb* image, const QonZRect& r,
                                   const QonZScaleOffset& placement) {
  const QonZRect l = placement.TransformRect(GetDrawRect());
  const int64_t n = refHeight > 0 ? int64_t{l.Height()} * 2048 / refHeight : 0;
  // Catches a refHeight of zero or less as well, since n is then 0. The step must be positive for
  // the loop to end.
  if (n < 2) {
    ClearRect(image, r);
    return 1;
  }
  for (int64_t y = r.top; y < r.bottom; y += n)
    if (RenderBand(text, image, Rows(r, y, std::min<int64_t>(y + n, r.bottom)), placement) == 0) return 0;
  return 1;
}

// Draws the outline into an 8-bit mask, then turns the mask into the opacity of the band while
// writing the colour. Returns 0 for an image without four bytes per pixel or when a resource or a
// write fails; a band with nothing to draw is cleared and returns 1.
int32_t QonYTextMaker2::RenderBand(const char* text, QonZTccb* image, const QonZRect& b,
                                   const QonZScaleOffset& placement) {
  if (!image || b.IsEmpty()) return 1;
  if (image->GetBytesPerPixel() != 4) return 0;
  const QonZRect l = placement.TransformRect(GetDrawRect());
  if (l.IsEmpty() || refWidth <= 0 || refHeight <= 0) {
    ClearRect(image, b);
    return 1;
  }
  std::unique_ptr<plat::DeviceContext> dc = plat::DeviceContext::CreateMemory(nullptr);
  if (!dc) return 0;
  dc->SetMapMode(plat::kMmIsotropic);
  const QonZRect t = placement.TransformRect(textRect);
  const QonYOversampling o = PrepareOversampling(text, placement, t, b);
  const QonZRect& s = o.band;
  if (s.IsEmpty() || (!o.supersampled && t.IsEmpty()) || (o.supersampled && o.full.IsEmpty())) {
    ClearRect(image, b);
    return 1;
  }
  // In the isotropic mapping mode the window extent has to be set before the viewport extent,
  // because the viewport is adjusted to the window's proportions.
  dc->SetWindowExt(refWidth, refHeight);
  if (o.supersampled)
    dc->SetViewportExt(o.full.Width(), o.full.Height());
  else
    dc->SetViewportExt(t.Width(), t.Height());
  const QonZPoint p = placement.MapPoint(QonZPoint(layoutRect.left, layoutRect.top));
  // Moves the origin so that the band's top left corner falls on mask pixel 0, 0. With the layout
  // corner at row 100, the band at row 130 and a factor of 4, dy is -120, so the first 120 mask
  // rows of the drawing lie above this band.
  int32_t dx = p.x - b.left, dy = p.y - b.top;
  if (o.supersampled) {
    dx = TruncToInt(dx * o.factor);
    dy = TruncToInt(dy * o.factor);
  }
  dc->SetViewportOrg(dx, dy);

  // The band in outline units.
  int32_t w2 = refWidth, h2 = refHeight;
  // The draw rectangle can be larger than the inner one that refWidth and refHeight stand for, so
  // the unit counts grow in proportion. With l 300 wide, q 200 wide and refWidth 6000, w2 is 9000.
  if (!GetLayoutRect().IsEmpty()) {
    const QonZRect q = placement.TransformRect(GetInnerRect());
    if (!q.IsEmpty()) {
      w2 = TruncToInt(double(l.Width()) * refWidth / q.Width());
      h2 = TruncToInt(double(l.Height()) * refHeight / q.Height());
    }
  }
  const double lw = l.Width(), lh = l.Height();
  // DrawPath compares this rectangle with line numbers and figure boxes, so it must be in outline
  // units, not pixels.
  const QonZRect clip(TruncToInt((int64_t{b.left} - l.left) / lw * w2), TruncToInt((int64_t{b.top} - l.top) / lh * h2),
                      TruncToInt((int64_t{b.right} - l.left) / lw * w2),
                      TruncToInt((int64_t{b.bottom} - l.top) / lh * h2));

  // The 8-bit mask of the band.
  std::vector<uint8_t> info(sizeof(plat::BitmapInfoHeader) + 256 * sizeof(plat::RgbQuad));
  plat::BitmapInfoHeader header{};
  header.size = 40;
  header.width = s.Width();
  // A negative height makes the bitmap top-down, so mask row 0 is the top row of the band, as the
  // line loop below expects.
  header.height = -s.Height();
  header.planes = 1;
  header.bitCount = 8;
  header.compression = plat::kBitmapRgb;
  header.clrUsed = 255;
  std::memcpy(info.data(), &header, sizeof header);
  for (int i = 0; i < 256; ++i) {
    const plat::RgbQuad q{uint8_t(i), uint8_t(i), uint8_t(i), 0};
    std::memcpy(info.data() + sizeof header + size_t(i) * sizeof q, &q, sizeof q);
  }
  std::shared_ptr<plat::Bitmap> mask =
      plat::Bitmap::CreateSection(reinterpret_cast<const plat::BitmapInfo*>(info.data()), info.size());
  if (!mask || !mask->Bits()) return 0;
  dc->SelectBitmap(mask);
  std::memset(mask->Bits(), 0, size_t(mask->ImageBytes()));
  outlineValue = 0;
  DrawPath(dc.get(), pathPoints.data(), pathTypes.data(), pathCount, 1, clip);

  // Colour into bytes 0 to 2 and the covered opacity into byte 3, one
  // line at a time in a single pass over the band.
  int32_t mode = fillMode;
  QonZRect tr;
  // A missing texture or an empty one falls back to the plain colour. This also keeps the tile
  // size from being zero in the remainder operations below.
  if (mode == 2) {
    if (texture) texture->GetRect(&tr);
    if (!texture || tr.IsEmpty()) mode = 0;
  } else if (mode != 1) {
    mode = 0;  // an unknown mode (from a record) paints the colour
  }
  // The writer is opened only once the mask is complete, so a failure to create the mask leaves
  // the band's old pixels in place.
  QonZTccbSequential* writer = image->OpenSequential(b, true, 1, 0, kCopyTransfer, nullptr, nullptr);
  if (!writer) return 0;
  SequentialCloser closeWriter{writer};
  const int32_t mw = mask->Width(), mh = mask->Height();
  // The number of mask pixels along each side of the block that stands for one target pixel.
  const int32_t k = o.supersampled ? static_cast<int32_t>(std::ceil(o.factor)) : 1;
  const uint8_t a = textColour[3];
  std::vector<uint8_t> row(size_t(b.Width()) * 4);
  std::vector<int32_t> counts(size_t(b.Width()));
  // The plain colour is the same for each line, so it is filled in once and only the opacity byte
  // changes in the loop.
  if (mode == 0)
    for (size_t i = 0; i < row.size(); i += 4) std::memcpy(&row[i], textColour, 3);
  for (int32_t r = 0; r < b.Height(); ++r) {
    const int32_t y = b.top + r;
    for (int32_t x = b.left; mode != 0 && x < b.right; ++x) {
      uint8_t* px = &row[size_t(x - b.left) * 4];
      if (mode == 1) {
        // Blends down the left and right edges first, then across between them. Corners 0 and 2
        // form the left edge, 1 and 3 the right. With left 100, right 200 and sv 0.25 the byte is
        // 125. The clamp holds results that weights outside 0 to 1 would push out of byte range.
        const double tv = y / lh, sv = x / lw;
        for (int c = 0; c < 3; ++c) {
          const double left = corner[0][c] * (1 - tv) + corner[2][c] * tv;
          const double right = corner[1][c] * (1 - tv) + corner[3][c] * tv;
          const double v = std::trunc(left * (1 - sv) + right * sv);
          px[c] = static_cast<uint8_t>(std::clamp(v, 0.0, 255.0));
        }
      } else if (mode == 2) {
        const int64_t tw = tr.Width(), th = tr.Height();
        // The tile repeats from image coordinate 0, not from the band, so the pattern continues
        // across bands. Adding tw before the second remainder handles negative positions: x = -1
        // with a width of 8 gives 7.
        const int64_t mx = ((int64_t{x} % tw) + tw) % tw, my = ((int64_t{y} % th) + th) % th;
        uint8_t texel[4] = {0, 0, 0, 0};
        texture->GetPixel(static_cast<int32_t>(tr.left + mx), static_cast<int32_t>(tr.top + my), texel);
        std::memcpy(px, texel, 3);
      }
    }
    // Opacity: the covered share of the text colour's, else 0.
    if (k == 1) {
      const uint8_t* m = r < mh ? mask->Row(r) : nullptr;
      // Rounding can make the mask smaller than the band. Pixels beyond its last row or column get
      // opacity 0 instead of a read past the end.
      const size_t n = m ? size_t(std::min(b.Width(), mw)) : 0, all = size_t(b.Width());
      uint8_t* out = row.data() + 3;
      for (size_t c = 0; c < n; ++c) out[c * 4] = m[c] ? a : 0;
      for (size_t c = n; c < all; ++c) out[c * 4] = 0;
    } else {
      for (size_t i = 3; i < row.size(); i += 4) row[i] = 0;
      // Covered mask pixels of each k x k block of the line.
      const int32_t y0 = std::min<int64_t>(int64_t{r} * k, mh), y1 = std::min<int64_t>(int64_t{r} * k + k, mh);
      std::fill(counts.begin(), counts.end(), 0);
      for (int32_t yy = y0; yy < y1; ++yy) {
        const uint8_t* m = mask->Row(yy);
        int32_t xx = 0;
        for (int32_t c = 0; c < b.Width() && xx < mw; ++c) {
          const int32_t x1 = std::min<int64_t>(int64_t{c} * k + k, mw);
          int32_t n = 0;
          for (; xx < x1; ++xx) n += m[xx] != 0;
          counts[size_t(c)] += n;
        }
      }
      // Opacity follows the share of covered mask pixels. With a = 200, k = 4 and 8 of 16 covered,
      // the byte is 200 * 8 / 16 = 100.
      for (int32_t c = 0; c < b.Width(); ++c)
        if (counts[size_t(c)] > 0) row[size_t(c) * 4 + 3] = static_cast<uint8_t>(a * counts[size_t(c)] / (k * k));
    }
    if (writer->WriteLine(row.data()) != 0) return 0;
  }
  return 1;
}

// Replays the stored points of the figures near the clip as one path for each text line. Mode 3
// strokes the path and other modes fill it. Since lines are filled separately, a figure of one
// line cannot cut a hole into another.
int32_t QonYTextMaker2::DrawPath(plat::DeviceContext* dc, const plat::Point* points, const uint8_t* types,
                                 int32_t count, int32_t mode, const QonZRect& clip) {
  if (lineHeight < 1 || !dc) return 0;
  int32_t previousFill = 0;
  if (mode != 3) previousFill = dc->SetPolyFillMode(plat::kWinding);
  const int32_t nLines = static_cast<int32_t>(figureLines.size());
  int32_t firstLine = 0, lastLine = nLines - 1;
  if (angle == 0 && shape == -1) {
    firstLine = std::max(0, clip.top / lineHeight);
    lastLine = std::min(std::max(0, clip.bottom / lineHeight), nLines - 1);
  }
  const int32_t nFigures = static_cast<int32_t>(figures.size());
  const bool everyFigure = layoutRectSet != 0 || ShiftHeld();
  for (int32_t line = firstLine; line <= lastLine; ++line) {
    dc->BeginPath();
    const QonYTextFigureLine& fl = figureLines[size_t(line)];
    if (fl.first >= 0 && fl.last >= fl.first && fl.last < nFigures && points && types) {
      for (int32_t fi = fl.first; fi <= fl.last; ++fi) {
        const QonYTextFigureData& f = figures[size_t(fi)];
        if (f.first < 0 || f.last >= count || f.first > f.last) continue;
        if (!everyFigure) {
          // The box is widened by one and a half times its size on each side before the test: 100
          // to 300 becomes -200 to 600. A set layout rectangle or a held Shift key turns this test
          // off.
          const int64_t wx = (int64_t{f.right} - f.left) * 3 / 2, wy = (int64_t{f.bottom} - f.top) * 3 / 2;
          const int64_t l = f.left - wx, t = f.top - wy, r = f.right + wx, b = f.bottom + wy;
          if (clip.IsEmpty() || r <= l || b <= t) continue;
          if (r <= clip.left || l >= clip.right || b <= clip.top || t >= clip.bottom) continue;
        }
        plat::Point start = points[f.first];
        for (int32_t i = f.first; i <= f.last;) {
          const uint8_t type = types[i];
          if (type == plat::kPtMoveTo) {
            dc->MoveTo(points[i].x, points[i].y);
            start = points[i];
            ++i;
          } else if (type == 2 || type == 3) {
            // Bit 0 of a type marks the last point of a closed figure, so a line back to the start
            // is drawn explicitly.
            dc->LineTo(points[i].x, points[i].y);
            if (type & 1) dc->LineTo(start.x, start.y);
            // A curve needs three points, and its close bit sits on the third. An incomplete group
            // at the end of a figure is stepped over point by point.
            ++i;
          } else if ((type == 4 || type == 5) && i + 2 <= f.last) {
            dc->PolyBezierTo(points + i, 3);
            if (types[i + 2] & 1) dc->LineTo(start.x, start.y);
            i += 3;
          } else {
            ++i;
          }
        }
      }
    }
    dc->CloseFigure();
    dc->EndPath();
    if (mode == 3)
      dc->StrokePath();
    else
      dc->FillPath();
  }
  if (mode != 3) dc->SetPolyFillMode(previousFill);
  return 1;
}
