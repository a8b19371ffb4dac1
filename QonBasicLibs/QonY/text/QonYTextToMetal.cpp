// Turns text already drawn as a glyph image (a 32-bit tiled image whose alpha
// marks the glyphs) into a metallic relief.
#include "QonBasicLibs/QonY/text/QonYTextToMetal.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string_view>

#include "QonBasicLibs/core/QonZDoubleMath.h"
#include "QonBasicLibs/core/QonZRectD.h"
#include "QonBasicLibs/core/QonZScaleOffset.h"
#include "QonBasicLibs/core/QonZSpinLock.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/QonZTccbSequential.h"

namespace {

// Builds the relief from the glyph image's alpha and writes it back over that image. RenderMetal
// leads: WorkRect picks the area, HeightField blurs the coverage into 16-bit heights, ApplyGamma
// bends them, the pen shades them into a 32-bit canvas and WriteResult stores it. Blur and relief
// depth follow the size of one character cell, estimated from the text, the angle and the
// destination. The filter pulls its input through ReadGlyphLine, which reads source_, workRect_
// and lineCounter_, so one object can run only one render at a time.
constexpr int32_t kCopyTransfer = 17;

int32_t Trunc(double v) { return QonZSaturateToInt(std::trunc(v)); }

// Closes the read or write pass on each way out of a scope. get() is null for a null image, an
// empty rectangle or a failed open, so callers test it first.
class Sequential {
public:
  Sequential(QonZTccb* t, const QonZRect& r, bool write)
      : s_(t && !r.IsEmpty() ? t->OpenSequential(r, write, 1, 0, kCopyTransfer, nullptr, nullptr) : nullptr) {}
  ~Sequential() {
    if (s_) QonZTccb::CloseSequential(s_);
  }
  Sequential(const Sequential&) = delete;
  Sequential& operator=(const Sequential&) = delete;
  QonZTccbSequential* get() const { return s_; }

private:
  QonZTccbSequential* s_;
};

// Code points of a line when it is well-formed UTF-8.
bool Utf8Count(std::string_view s, int32_t* count) {
  int32_t n = 0;
  for (size_t i = 0; i < s.size();) {
    const uint8_t b = uint8_t(s[i]);
    // The lead byte gives the length: 0xE3 starts three bytes. A stray continuation byte such as
    // 0x82 gives 0 and rejects the line.
    const size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > s.size()) return false;
    for (size_t k = 1; k < len; ++k)
      if ((uint8_t(s[i + k]) & 0xC0) != 0x80) return false;
    i += len;
    ++n;
  }
  *count = n;
  return true;
}

// Lead bytes of the two-byte characters in code page 932; 0xA1 to 0xDF between the ranges are
// single-byte katakana.
bool Cp932Lead(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// Tries UTF-8 first and falls back to code page 932 when the bytes are not well formed: 82 A0 41
// fails as UTF-8 and counts as 2 characters. A lead byte at the very end counts as one.
int32_t Characters(std::string_view line) {
  int32_t n = 0;
  if (Utf8Count(line, &n)) return n;
  n = 0;
  for (size_t i = 0; i < line.size(); ++i, ++n)
    if (Cp932Lead(uint8_t(line[i])) && i + 1 < line.size()) ++i;
  return n;
}

}  // namespace

// The widest line is chosen by bytes, the first one winning a tie, and only then counted in
// characters. The line feed stays part of its line: AB, line feed, C gives 3 columns and 2 lines.
// A line feed at the end opens no further line. Null or empty text gives 0 and 0.
void MeasureTextGrid(int32_t* columns, int32_t* lines, const char* text) {
  int32_t cols = 0, count = 0;
  if (text && *text) {
    const std::string_view all(text);
    size_t longestBytes = 0;
    std::string_view best;
    for (size_t at = 0; at < all.size();) {
      const size_t end = all.find('\n', at);
      const size_t stop = end == std::string_view::npos ? all.size() : end + 1;
      const std::string_view line = all.substr(at, stop - at);
      ++count;
      if (line.size() > longestBytes) {
        longestBytes = line.size();
        best = line;
      }
      at = stop;
    }
    cols = std::max(1, Characters(best));
  }
  if (columns) *columns = cols;
  if (lines) *lines = count;
}

// Bounding size of a w x h grid turned by the angle. Quarter turns are handled apart, so that
// rounding in the sine and cosine cannot enlarge the box: 10 x 2 at 90 degrees is exactly 2 x 10.
void RotatedExtent(int32_t w, int32_t h, double angle, int32_t* outW, int32_t* outH) {
  double a = angle;
  // Written as a negated test so that NaN enters too and ends as 0. An angle of -90 becomes 270.
  if (!(a >= 0 && a < 360)) {
    a = std::isfinite(a) ? std::fmod(a, 360.0) : 0.0;
    if (a < 0) a += 360;
  }
  // The tolerance is relative to the target, so near(0) accepts exactly 0 only.
  auto near = [&](double target) { return std::fabs(a - target) <= std::fabs(1e-10 * target); };
  int32_t rw = w, rh = h;
  if (near(0) || near(180)) {
  } else if (near(90) || near(270)) {
    rw = h;
    rh = w;
  } else {
    const double r = a * 0.017453292519943295, c = std::cos(r), s = std::sin(r);
    // The grid's four corners after the turn, with the pivot at its first corner.
    const double xs[4] = {0, w * c, -h * s, w * c - h * s};
    const double ys[4] = {0, w * s, h * c, w * s + h * c};
    const QonZRectD box(*std::min_element(xs, xs + 4), *std::min_element(ys, ys + 4), *std::max_element(xs, xs + 4),
                        *std::max_element(ys, ys + 4));
    const QonZRect b = box.GetBoundingRect();
    rw = b.Width();
    rh = b.Height();
  }
  if (outW) *outW = rw;
  if (outH) *outH = rh;
}

// This image and the two below are made on first use and shared by all renders, which pass their
// address to the pen.
QonZDIB& QonYMetalEnvironmentA() {
  static QonZDIB d;
  return d;
}
QonZDIB& QonYMetalEnvironmentB() {
  static QonZDIB d;
  return d;
}
QonZDIB& QonYMetalEnvironmentC() {
  static QonZDIB d;
  return d;
}

QonYTextToMetal::QonYTextToMetal()
    : pen_(std::make_unique<QonZPenMetaEraser>()),
      filter_(std::make_unique<QonFLogoSharp>()),
      gammaTable_(new uint16_t[65536]) {
  material_.Reset();
  pen_->Reset();
  pen_->shadingMode = 0;
  filter_->SetDefaultParam(&filterParam_);
  // A first render with an index outside the presets maps heights to
  // themselves.
  for (int32_t i = 0; i < 65536; ++i) gammaTable_[size_t(i)] = uint16_t(i);
}

// Pen and filter are made anew, while settings and material are copied. The gamma table is copied
// by content, so a copy whose gammaIndex is outside the presets still uses the same curve.
QonYTextToMetal::QonYTextToMetal(const QonYTextToMetal& o)
    : QonYTextRotater(o),
      opacity(o.opacity),
      gammaIndex(o.gammaIndex),
      style(o.style),
      depth(o.depth),
      cellWidth(o.cellWidth),
      cellHeight(o.cellHeight),
      antialias(o.antialias),
      pen_(std::make_unique<QonZPenMetaEraser>()),
      filter_(std::make_unique<QonFLogoSharp>()),
      filterParam_(o.filterParam_),
      filterInfo_(o.filterInfo_),
      gammaTable_(new uint16_t[65536]) {
  std::copy_n(o.gammaValues, 6, gammaValues);
  material_.CopyFrom(o.material_);
  pen_->Reset();
  pen_->shadingMode = 0;
  std::copy_n(o.gammaTable_.get(), 65536, gammaTable_.get());
}

QonYTextToMetal::~QonYTextToMetal() {
  filter_.reset();
  pen_.reset();
}

// Integer steps from 64 at depth 0 to 806 at depth 255: 58 + 5 = 63, times 8192, divided by 640.
int32_t QonYTextToMetal::BlurStrength() const { return (((depth * 58) / 255 + 5) * 8192) / 640; }

// Takes 60 percent of a cell, dividing first: 1000 pixels over 12 columns give 83, then 83 * 3 *
// 20 / 100 = 49. A side without cells gives 0.
void QonYTextToMetal::CellSize(const char* text, const QonZRect& dest, int32_t* cw, int32_t* ch) const {
  int32_t columns = 0, lines = 0;
  MeasureTextGrid(&columns, &lines, text);
  int32_t W = 0, H = 0;
  RotatedExtent(columns, lines, angle, &W, &H);
  const int64_t dw = dest.Width(), dh = dest.Height();
  if (cw) *cw = W > 0 ? int32_t((dw / W) * 3 * 20 / 100) : 0;
  if (ch) *ch = H > 0 ? int32_t((dh / H) * 3 * 20 / 100) : 0;
}

// Yields an odd size from 3 to 63. A larger cell side of 49 at strength 806 gives d = 2.41, so 2 *
// d + 1 truncates to 5; an even 6 would be raised to 7.
int32_t QonYTextToMetal::KernelSize(const char* text, const QonZRect& dest) const {
  int32_t cw = 0, ch = 0;
  CellSize(text, dest, &cw, &ch);
  double d = double(std::max(cw, ch)) * BlurStrength() / 16384.0;
  if (d < 1.0) d = 1.0;
  const double k = std::trunc(2 * d + 1);
  return int32_t(std::clamp(k, 3.0, 63.0)) | 1;
}

// Doubles the working size while the drawn text's longer side is at most 800 pixels; larger text
// keeps scale 1 and the requested rectangle, and the answer is false.
bool QonYTextToMetal::PrepareSupersampling(const char*, const QonZScaleOffset& transform, const QonZRect& textRect,
                                           const QonZRect& requested, double* scale, QonZRect* work,
                                           QonZRect* mapped) const {
  QonZRect draw;
  GetDrawRect(&draw);
  const QonZRect d = transform.TransformRect(draw);
  if (std::max(int64_t{d.right} - d.left, int64_t{d.bottom} - d.top) < 801) {
    if (scale) *scale = 2.0;
    const QonZRect w(0, 0, Trunc(2.0 * textRect.Width()), Trunc(2.0 * textRect.Height()));
    if (work) *work = w;
    QonZRect layout;
    GetLayoutRect(&layout);
    // Without a usable layout rectangle the draw rectangle serves as the reference.
    const QonZRect ref = (layout.right > layout.left && layout.bottom > layout.top) ? transform.TransformRect(layout) : d;
    const double rw = double(ref.right) - ref.left, rh = double(ref.bottom) - ref.top;
    // Maps from the reference onto the work area: with a reference of 0..400 and a work width of
    // 800, x = 100 becomes 200. A reference without extent gives 0 instead of a division by zero.
    auto mx = [&](int32_t x) { return rw != 0 ? Trunc((double(x) - ref.left) * w.Width() / rw) : 0; };
    auto my = [&](int32_t y) { return rh != 0 ? Trunc((double(y) - ref.top) * w.Height() / rh) : 0; };
    if (mapped) *mapped = QonZRect(mx(requested.left), my(requested.top), mx(requested.right), my(requested.bottom));
    return true;
  }
  if (scale) *scale = 1.0;
  if (work) *work = requested;
  if (mapped) *mapped = requested;
  return false;
}

// Intersects the image, widened by 32 pixels on each side, with the image moved by the offset: 200
// x 100 at offset (150, 0) gives 150..232 by 0..100. With wholeImage the offset plays no part.
QonZRect QonYTextToMetal::WorkRect(QonZTccb* glyph, const QonZPoint& offset, bool wholeImage) {
  QonZRect valid;
  {
    QonZRecursiveLockGuard guard(glyph->GetLock());
    glyph->GetRect(&valid);
  }
  QonZRect a(0, 0, valid.Width(), valid.Height());
  if (wholeImage) return a;
  const QonZRect b(offset.x, offset.y, a.right + offset.x, a.bottom + offset.y);
  a = QonZRect(-32, -32, a.right + 32, a.bottom + 32);
  QonZRect c(std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
             std::min(a.bottom, b.bottom));
  // Rectangles that do not meet become plain zeros, and RenderMetal then stops without drawing.
  if (c.IsEmpty()) c = QonZRect(0, 0, 0, 0);
  return c;
}

// Feeds the filter one line of three 16-bit channels, matching the 48 bits per pixel set in
// HeightField. Any alpha above 0 counts as full coverage, 32768. A null buffer skips the line, but
// the counter still advances.
int16_t QonYTextToMetal::ReadGlyphLine(void* context, void* buffer) {
  auto* self = static_cast<QonYTextToMetal*>(context);
  const QonZRect& a = self->workRect_;
  if (buffer) {
    auto* out = static_cast<uint16_t*>(buffer);
    const int32_t y = a.top + self->lineCounter_;
    for (int32_t x = 0; x < a.Width(); ++x) {
      uint8_t px[4] = {0, 0, 0, 0};
      self->source_->GetPixel(a.left + x, y, px);
      out[3 * size_t(x)] = px[3] > 0 ? 32768 : 0;
      out[3 * size_t(x) + 1] = px[1];
      out[3 * size_t(x) + 2] = px[2];
    }
  }
  ++self->lineCounter_;
  return 0;
}

int16_t QonYTextToMetal::HeightField(const char* text, QonZTccb* glyph, const QonZRect& dest, const QonZRect& work,
                                     std::vector<uint16_t>* heights) {
  const int32_t w = work.Width(), h = work.Height();
  int32_t cw = 0, ch = 0;
  CellSize(text, dest, &cw, &ch);
  FilterRunDescription run;
  run.Init();
  run.width = w;
  run.height = h;
  run.bitsPerPixel = 48;
  // The filter is told the character cell as its image size, not the picture's; KernelSize works
  // from the same pair.
  run.imageWidth = cw;
  run.imageHeight = ch;
  filterParam_.size = BlurStrength();
  filterParam_.centreDivisor = -1;
  filterParam_.negative = 0;
  filterParam_.thinPositive = filterParam_.thinNegative = 0;
  filterParam_.largestSize = 63;
  // These three must be set before the first line is processed, since ReadGlyphLine finds its
  // place through them.
  workRect_ = work;
  lineCounter_ = 0;
  source_ = glyph;
  filter_->Init(&filterInfo_);
  if (int16_t st = filter_->Execute(&run, nullptr, &ReadGlyphLine, &filterParam_)) {
    filter_->ResetRun();
    return st;
  }
  int16_t st = 0;
  // Running out of memory is caught here, so that the started run still reaches EndRun and
  // ResetRun below.
  try {
    heights->assign(size_t(w) * size_t(h), 0);
    std::vector<uint16_t> line(size_t(w) * 3);
    for (int32_t y = 0; y < h && st == 0; ++y) {
      st = filter_->ProcessNextLine(this, line.data());
      // Only the first channel, the blurred coverage, becomes the height.
      for (int32_t x = 0; st == 0 && x < w; ++x) (*heights)[size_t(y) * size_t(w) + size_t(x)] = line[3 * size_t(x)];
    }
  } catch (const std::bad_alloc&) {
    st = kFilterNoMemory;
  }
  filter_->EndRun();
  filter_->ResetRun();
  return st;
}

// Lifts every height to at least 4096 when a preset applies: with an exponent of 2, 32768 becomes
// 0.25 * 61440 + 4096 = 19456. An index outside 0..5 reuses the table as it was last filled.
void QonYTextToMetal::ApplyGamma(std::vector<uint16_t>* heights) {
  if (gammaIndex >= 0 && gammaIndex <= 5) {
    const double g = gammaValues[gammaIndex];
    for (int32_t i = 0; i < 65536; ++i) {
      const double v = std::trunc(std::pow(i / 65536.0, g) * 61440 + 4096);
      gammaTable_[size_t(i)] = uint16_t(std::clamp(v, 0.0, 65535.0));
    }
  }
  for (uint16_t& v : *heights) v = gammaTable_[v];
}

void QonYTextToMetal::FillTextureBitmap(QonZTccb* texture, double textureScale, const QonZPoint& offset, int32_t w,
                                        int32_t h, std::vector<uint32_t>* out) {
  // Sized and cleared first, so an early return still leaves w x h transparent pixels for the pen
  // to read.
  out->assign(size_t(std::max(w, 0)) * size_t(std::max(h, 0)), 0);
  if (!texture || !(textureScale > 0) || w < 1 || h < 1) return;
  // Texture pixels per output pixel: a scale of 2 gives 0.5, so each texel spans two columns.
  const double step = 1.0 / textureScale;
  const int32_t ox = offset.x, oy = offset.y;
  QonZRect valid;
  texture->GetRect(&valid);
  const QonZRect r(valid.left, valid.top, valid.left + Trunc((w - ox) * step), valid.top + Trunc((h - oy) * step));
  Sequential reader(texture, r, false);
  if (!reader.get()) return;
  const int32_t rw = r.Width();
  const uint8_t* line = nullptr;
  double row = 0;
  for (int32_t y = oy; y < h - oy; ++y, row += step) {
    if (!line || Trunc(row) != Trunc(row + step)) {
      const uint8_t* next = reader.get()->ReadLine();
      // Once the reader gives no more lines, the last one is repeated.
      if (next) line = next;
    }
    if (!line) break;
    double col = 0;
    uint32_t* dst = out->data() + size_t(y) * size_t(w);
    for (int32_t x = ox; x < w - ox; ++x, col += step) {
      const int32_t c = Trunc(col);
      // Columns past the part read stay transparent.
      if (c < 0 || c >= rw) continue;
      const uint8_t* p = line + size_t(c) * 4;
      dst[x] = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | 0xFF000000u;
    }
  }
}

int16_t QonYTextToMetal::WriteResult(QonZTccb* glyph, int32_t w, int32_t h, const uint32_t* pixels) const {
  Sequential writer(glyph, QonZRect(0, 0, w, h), true);
  if (!writer.get()) return kFilterFailed;
  std::vector<uint32_t> line(static_cast<size_t>(w));
  const uint32_t op = uint32_t(std::clamp(opacity, 0, 255));
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      uint32_t p = pixels[size_t(y) * size_t(w) + size_t(x)];
      // Scales alpha by the opacity: 200 at opacity 128 gives 200 * 128 / 255 = 100.
      uint32_t a = (p >> 24) * op / 255;
      // A visible pure white pixel gets 254 in byte 0, so 0xFFFFFF is written only with alpha 0.
      if (a != 0 && (p & 0xFFFFFF) == 0xFFFFFF) p = (p & ~0xFFu) | 254;
      // Without antialiasing, whatever alpha is left after scaling becomes 255.
      if (antialias != 1) a = a > 0 ? 255 : 0;
      line[size_t(x)] = (p & 0xFFFFFF) | a << 24;
    }
    if (int16_t st = writer.get()->WriteLine(line.data())) return st;
  }
  return 0;
}

// Empty work (no characters or no area) counts as success and leaves the glyph image alone; only
// real failures return a status other than 0.
int16_t QonYTextToMetal::RenderMetal(const char* text, QonZTccb* glyph, const QonZRect& dest,
                                     const QonZPoint& windowOffset, const QonZScaleOffset*, bool wholeImage,
                                     QonZTccb* texture, double textureScale, const QonZPoint& textureOffset) {
  if (!glyph) return kFilterFailed;
  int32_t columns = 0, lines = 0;
  MeasureTextGrid(&columns, &lines, text);
  // Without characters there is no cell to blur by.
  if (columns < 1 || lines < 1) return 0;
  const QonZRect a = WorkRect(glyph, windowOffset, wholeImage);
  placedRect_ = a;
  const int32_t wA = a.Width(), hA = a.Height();
  if (wA < 1 || hA < 1) return 0;
  int32_t W = 0, H = 0;
  RotatedExtent(columns, lines, angle, &W, &H);
  // The full cell, without the 60 percent of CellSize; the larger side divided by 16 sets the pen
  // size.
  cellWidth = W > 0 ? dest.Width() / W : 0;
  cellHeight = H > 0 ? dest.Height() / H : 0;

  std::vector<uint16_t> heights;
  std::vector<uint32_t> canvas, textureBits;
  try {
    if (int16_t st = HeightField(text, glyph, dest, a, &heights)) return st;
    canvas.assign(size_t(wA) * size_t(hA), 0);
  } catch (const std::bad_alloc&) {
    return kFilterNoMemory;
  }

  QonZPenMetaEraser& pen = *pen_;
  pen.shadingMode = 2;
  pen.SetDrawTarget(canvas.data(), wA, hA);
  pen.SetupHeightBuffer(0, heights.data());
  pen.SetPenSize(std::max(cellWidth, cellHeight) / 16);
  // Other styles keep the material from before.
  if (style >= 0 && style <= 5) material_.SetPreset(style);
  material_.enabled = 0;
  pen.SetEnvironmentOffset(QonZPoint(10, 10));
  // Styles 4 to 7 without a texture take the plain branch below.
  const bool textured = style >= 4 && style <= 7 && texture;
  if (textured) {
    struct Look {
      int32_t p[5];
      double reflection[3];
      int32_t first[3], second[3];
    };
    static const Look looks[3] = {
        {{100, 230, 38, 72, 0}, {0.8, 0.8, 0.8}, {255, 255, 255}, {64, 64, 64}},
        {{213, 192, 73, 60, 0}, {0.4, 1.0, 1.5}, {255, 255, 255}, {0, 0, 0}},
        {{192, 210, 84, 96, 64}, {1.0, 1.0, 1.0}, {255, 255, 255}, {0, 0, 0}},
    };
    // Style 7 has no look of its own and draws with the material as it stands; 4 and 5 override
    // the preset just set.
    if (style <= 6) {
      const Look& l = looks[style - 4];
      material_.SetLensAttribute(l.p[0], l.p[1], l.p[2], l.p[3], l.p[4]);
      material_.SetAttribute(l.reflection[0], l.reflection[1], l.reflection[2], l.first[0], l.first[1], l.first[2],
                             l.second[0], l.second[1], l.second[2]);
    }
    material_.enabled = 1;
    pen.SetEnvironmentOffset(QonZPoint(0, 0));
    pen.SetLensMaterial(&material_);
    pen.SetEnvironment(style == 5 ? &QonYMetalEnvironmentA() : style == 6 ? &QonYMetalEnvironmentC()
                                                                         : &QonYMetalEnvironmentB());
    try {
      FillTextureBitmap(texture, textureScale, textureOffset, wA, hA, &textureBits);
    } catch (const std::bad_alloc&) {
      return kFilterNoMemory;
    }
    pen.SetSourceImage(textureBits.data(), wA, hA, 0, 0, 0, 0);
  } else {
    pen.SetLensMaterial(&material_);
    pen.SetEnvironment(style == 2 ? &QonYMetalEnvironmentA() : &QonYMetalEnvironmentB());
  }
  // Changes the values inside the buffer the pen was given, so it must come before Redraw and must
  // not resize the vector.
  ApplyGamma(&heights);
  const int32_t k = KernelSize(text, dest);
  // These styles use a fixed depth, with or without a texture. The others follow the kernel: k = 5
  // gives a depth of 0.417 and a factor of 1706.
  if (style >= 4 && style <= 7) {
    pen.depth = 1.0;
    pen.depthFactor = 4096;
  } else {
    pen.depth = k / 12.0;
    pen.depthFactor = Trunc(k / 12.0 * 4096);
  }
  pen.Redraw(nullptr, nullptr);
  // Clears the alpha of the bottom row, so it comes out transparent; hA is at least 1 here.
  for (int32_t x = 0; x < wA; ++x) canvas[size_t(hA - 1) * size_t(wA) + size_t(x)] &= 0x00FFFFFFu;
  // The status is held back so that the pen is detached from the heights even when writing fails.
  const int16_t st = WriteResult(glyph, wA, hA, canvas.data());
  // The pen lets go of the heights that end here.
  pen.SetupHeightBuffer(2, nullptr);
  return st;
}
