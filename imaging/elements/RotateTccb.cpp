// Turning tiled images: quarter turns, the nearest-pixel way and the rotate
// filter fed from a tiled image.
#include "imaging/elements/RotateTccb.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

namespace {

// Rectangles that do not meet give a result with right below left or bottom below top, so callers
// have to test it before use.
QonZRect Intersect(const QonZRect& a, const QonZRect& b) {
  return QonZRect(std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                  std::min(a.bottom, b.bottom));
}

int32_t Clamp32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

template <class T>
std::unique_ptr<T[]> Buffer(int64_t count) {
  // Null stands for a bad count as well as for failed memory, and callers treat both as failure.
  // The elements start uninitialised.
  if (count < 1 || count > (int64_t{1} << 40)) return nullptr;
  return std::unique_ptr<T[]>(new (std::nothrow) T[size_t(count)]);
}

// The band check after each written line.
struct Bands {
  // Held by reference, so the rectangle has to outlive the work; top is the first line not yet
  // reported.
  const QonZRect& w;
  int32_t top;
  void* userArg;
  ZoomBandCallback callback;
  int16_t* status;

  // False when the callback stops the work.
  bool After(int32_t k) {
    if (!callback || int64_t(w.top) + k - top <= 64) return true;
    const QonZRect band(w.left, top, w.right, top + 32);
    const int16_t st = callback(userArg, &band, &w);
    top += 32;
    if (st == 0) return true;
    if (status) *status = st;
    return false;
  }
};

// Lines of a quarter turn, copied from the source in strips of block width.
bool QuarterTurn(QonZTccb* source, const QonZRect& s, int32_t turn, QonZTccbSequential* writer, Bands& bands) {
  // The writer's rectangle must already have the turned size, because exactly lines lines of
  // lineLength pixels are written. RotateTccb checks this and refuses empty rectangles, which also
  // keeps lineLength from being zero in the division below.
  const int32_t w = s.Width(), h = s.Height();
  const int32_t lineLength = turn == 180 ? w : h;
  const int32_t lines = turn == 180 ? h : w;
  // A strip: up to a block of columns (or rows), at most 4M pixels.
  const int32_t block = turn == 180 ? source->GetBlockHeight() : source->GetBlockWidth();
  // The pixel cap bounds the work buffer for long lines: with blocks of 256 and lines of 50000
  // pixels, 4194304 / 50000 gives strips of 83. At least one column or row is taken.
  const int32_t stripMax = std::max(1, int32_t(std::min<int64_t>(std::max(block, 1), (int64_t{4} << 20) / lineLength)));
  auto line = Buffer<uint32_t>(lineLength);
  auto work = Buffer<uint32_t>(int64_t(stripMax) * lineLength);
  if (!line || !work) return false;
  int32_t k = 0;
  while (k < lines) {
    // Source columns (rows) of this strip: [a, b), walked in line order.
    int32_t a, b;
    if (turn == 270) {
      a = s.left + k;
      // A strip stops at the next block border, so it never straddles two blocks. With blocks of
      // 256 and a at 100 it ends at 256 at the latest, and the next one starts aligned.
      b = std::min(s.right, int32_t(std::min<int64_t>(int64_t(a) + stripMax, QonZFloorDiv(a, block) * block + block)));
    } else {
      const int32_t end = turn == 90 ? s.right - k : s.bottom - k;  // exclusive
      const int32_t lo = turn == 90 ? s.left : s.top;
      // These turns walk from the far edge back, so the strip is cut at the start of the block
      // holding end - 1. Columns 0 to 600 with blocks of 256 come as 512 to 600, 256 to 512 and 0
      // to 256.
      a = std::max({lo, end - stripMax, int32_t(QonZFloorDiv(end - 1, block) * block)});
      b = end;
    }
    const int32_t n = b - a;
    // The strip is packed without gaps: its rows are n pixels apart for 90 and 270 and w apart for
    // 180, which the index sums below rely on.
    const QonZRect from = turn == 180 ? QonZRect(s.left, a, s.right, b) : QonZRect(a, s.top, b, s.bottom);
    const QonZRect into = turn == 180 ? QonZRect(0, 0, w, n) : QonZRect(0, 0, n, h);
    if (source->CopyRectPixels(from, into, work.get(), into.right, into.bottom) != 0) return false;
    for (int32_t j = 0; j < n; ++j, ++k) {
      uint32_t* out = line.get();
      const uint32_t* p = work.get();
      if (turn == 90) {  // column b - 1 - j, top to bottom
        const int32_t c = n - 1 - j;
        for (int32_t i = 0; i < h; ++i) out[i] = p[int64_t(i) * n + c];
      } else if (turn == 270) {  // column a + j, bottom to top
        for (int32_t i = 0; i < h; ++i) out[i] = p[int64_t(h - 1 - i) * n + j];
      } else {  // row b - 1 - j, right to left
        const uint32_t* r = p + int64_t(n - 1 - j) * w;
        for (int32_t i = 0; i < w; ++i) out[i] = r[w - 1 - i];
      }
      if (writer->WriteLine(out) != 0) return false;
      // A stop by the callback is not a failure: the result stays true and the callback's answer
      // has already gone out through status.
      if (!bands.After(k)) return true;
    }
  }
  return true;
}

bool NearestPixels(QonZTccb* source, const QonZRect& s, const QonZRect& w, double centreX, double centreY,
                   int32_t pointX, int32_t pointY, double angle, bool preview, QonZTccbSequential* writer,
                   Bands& bands) {
  const int32_t width = w.Width(), height = w.Height();
  auto line = Buffer<uint32_t>(width);
  if (!line) return false;
  const double theta = AngleToRadians(angle);
  // Each destination pixel is turned back into the source. The factors carry 1024ths and the
  // distances 32nds, so their products are in 1/32768 pixel, the unit of cx and cy. At angle 0 a
  // step of one pixel gives 1024 * 32 = 32768, one source pixel.
  const int64_t cos1024 = TruncToInt64(std::cos(-theta) * 1024.0);
  const int64_t sin1024 = TruncToInt64(std::sin(-theta) * 1024.0);
  // 64 bits throughout: a centre past 65536 pixels leaves 32 bits at 1/32768.
  const int64_t cx = TruncToInt64(centreX * 32768.0), cy = TruncToInt64(centreY * 32768.0);
  bool ok = true;
  for (int32_t k = 0; k < height && ok; ++k) {
    // In a preview the three lines after a computed one write the same buffer again, giving blocks
    // of 4 by 4 pixels counted from the corner of w.
    if (!preview || k % 4 == 0) {
      const int64_t dy = (int64_t(w.top) + k - pointY) * 32;
      for (int32_t i = 0; i < width && ok; ++i) {
        if (preview && i % 4 != 0) {
          // The pixel copied lies to the left and is already set: i = 7 takes pixel 4.
          line[size_t(i)] = line[size_t(i - i % 4)];
          continue;
        }
        const int64_t dx = (int64_t(w.left) + i - pointX) * 32;
        const int64_t X = cos1024 * dx + sin1024 * dy + cx, Y = cos1024 * dy - sin1024 * dx + cy;
        // Floor division: a position left of or above the source is outside.
        const int64_t sx = QonZFloorDiv(X, 32768), sy = QonZFloorDiv(Y, 32768);
        // The background stays for positions outside s; GetPixel is asked only for positions
        // inside, so its failure is a real read error and ends the work.
        uint32_t px = kRotateBackgroundPixel;
        if (sx >= s.left && sx < s.right && sy >= s.top && sy < s.bottom &&
            source->GetPixel(int32_t(sx), int32_t(sy), &px) != 0)
          ok = false;
        line[size_t(i)] = px;
      }
      if (!ok) break;
    }
    if (writer->WriteLine(line.get()) != 0) return false;
    if (!bands.After(k)) break;
  }
  return ok;
}

}  // namespace

RotateLineSource::~RotateLineSource() {
  // Only a completed Begin sets running_, so a failed one leaves nothing to end here. The source
  // itself is not deleted; it stays the caller's.
  if (source_ && reader_) QonZTccb::CloseSequential(reader_);
  reader_ = nullptr;
  if (running_) {
    rotate_.EndRun();
    rotate_.ResetRun();
  }
  source_ = nullptr;
  running_ = 0;
}

bool RotateLineSource::Begin(QonZTccb* source, const QonZRect& s, int32_t side, double centreX, double centreY,
                             double angle, int32_t mode) {
  // One object serves one run: a second Begin after a successful one is refused.
  if (!source || source_ || running_) return false;
  rotate_.SetDefaultParam(&params_);
  params_.destWidth = params_.destHeight = side;
  // The filter takes the centre as a distance from the middle of the rectangle: left 10, width 100
  // and centreX 60 give 0.
  params_.originX = (centreX - s.left) - s.Width() * 0.5;
  params_.originY = (centreY - s.top) - s.Height() * 0.5;
  params_.angle = angle;
  params_.mode = mode == 1 ? 10 : 2;
  params_.callbackContext = this;
  run_.Init();
  run_.width = run_.imageWidth = s.Width();
  run_.height = run_.imageHeight = s.Height();
  run_.bitsPerPixel = 32;
  run_.x = run_.y = 0;
  if (rotate_.Execute(&run_, nullptr, &RotateLineSource::ReadSourceLine, &params_) != 0) return false;
  reader_ = source->OpenSequential(s, false, 0, 0, 17, nullptr, nullptr);
  if (!reader_) {
    // running_ is still 0 here, so the destructor would not end the run that Execute has started.
    rotate_.EndRun();
    return false;
  }
  source_ = source;
  running_ = 1;
  lineBytes_ = s.Width() * 4;
  side_ = side;
  return true;
}

int16_t RotateLineSource::ReadSourceLine(void* lineSource, void* buffer) {
  auto* self = static_cast<RotateLineSource*>(lineSource);
  return CopyNextTccbLine(self->reader_, buffer, self->lineBytes_);
}

int32_t QuarterTurnOf(double angle) {
  double a = std::fmod(angle, 360.0);
  // fmod keeps the sign, so -90 becomes 270, while 450 has already become 90. Angles of 0 and 360
  // match no quarter and go the general way.
  if (a < 0) a += 360.0;
  for (int32_t q : {90, 180, 270}) {
    const double t = std::fabs(1e-10 * q);
    if (q - t <= a && a <= q + t) return q;
  }
  return 0;
}

bool RotateTccb(QonZTccb* source, const QonZRect* sourceRect, double centreX, double centreY, QonZTccb* dest,
                const QonZRect* destRect, int32_t pointX, int32_t pointY, double angle, int32_t mode, void* userArg,
                ZoomBandCallback callback, int16_t* status) {
  if (status) *status = 0;
  if (!source || !dest || source->GetBytesPerPixel() != 4 || dest->GetBytesPerPixel() != 4) return false;
  // A centre beyond 2^40 pixels (or not a number) is no place in an image.
  auto placeable = [](double v) { return std::fabs(v) < 1099511627776.0; };
  // The centre is checked only with a sourceRect, since otherwise it is replaced below. A centre
  // that is not a number fails the comparison too.
  if (!std::isfinite(angle) || (sourceRect && (!placeable(centreX) || !placeable(centreY)))) return false;
  QonZRect sr;
  source->GetRect(&sr);
  const int32_t turn = QuarterTurnOf(angle);
  // The rectangle is widened by this many source pixels on each side and then clipped to the
  // image. Quarter turns take no margin, because their destination must match the asked rectangle
  // exactly.
  const int32_t margin = turn ? 0 : mode == 1 ? 1 : 3;
  QonZRect s;
  if (!sourceRect) {
    s = sr;
    centreX = sr.Width() * 0.5 + sr.left;
    centreY = sr.Height() * 0.5 + sr.top;
  } else {
    s = Intersect(QonZRect(Clamp32(int64_t(sourceRect->left) - margin), Clamp32(int64_t(sourceRect->top) - margin),
                           Clamp32(int64_t(sourceRect->right) + margin), Clamp32(int64_t(sourceRect->bottom) + margin)),
                  sr);
    // A rectangle wholly outside the image comes back inverted; made empty, it ends in the false
    // return for an empty w.
    if (int64_t(s.right) - s.left < 0 || int64_t(s.bottom) - s.top < 0) s = QonZRect();
  }
  // The filter renders a square whose side is the diagonal of s, rounded up: 300 by 400 gives 500.
  const int32_t side = CeilHypot(s.Width(), s.Height());
  const int32_t half = side / 2;
  const int32_t ix = Clamp32(TruncToInt64(centreX)), iy = Clamp32(TruncToInt64(centreY));
  QonZRect dr;
  if (!destRect) {
    dr = turn ? RotateRectQuarterTurns(s, ix, iy, turn) : TransformedBoundingRect(s, centreX, centreY, angle);
    pointX = ix;
    pointY = iy;
  } else {
    dr = *destRect;
  }
  QonZRect w = dr;
  int32_t skipBytes = 0, skipLines = 0;
  if (turn) {
    // Turns by 90 and 270 swap the sides: a 300 by 200 source needs a destination of 200 by 300.
    // pointX and pointY play no part in placing a quarter turn.
    const int64_t tw = turn == 180 ? s.Width() : s.Height(), th = turn == 180 ? s.Height() : s.Width();
    if (dr.Width() != tw || dr.Height() != th) return false;
  } else {
    if (!(dr.left <= pointX && pointX < dr.right && dr.top <= pointY && pointY < dr.bottom)) return false;
    // The square is centred on the point, and only its overlap with dr is written. With side 500,
    // pointX 100 and dr.left 0 it starts at -150, so 600 bytes of each filter line are skipped;
    // lines above dr.top are skipped likewise.
    const int64_t sqLeft = int64_t(pointX) - half, sqTop = int64_t(pointY) - half;
    w = Intersect(dr, QonZRect(Clamp32(sqLeft), Clamp32(sqTop), Clamp32(sqLeft + side), Clamp32(sqTop + side)));
    skipBytes = int32_t(std::max<int64_t>(0, 4 * (dr.left - sqLeft)));
    skipLines = int32_t(std::max<int64_t>(0, dr.top - sqTop));
  }
  if (w.IsEmpty()) return false;

  // The filter's run starts before anything is written.
  std::unique_ptr<RotateLineSource> lines;
  const bool filtered = !turn && mode != 0 && mode != 3;
  if (filtered) {
    lines.reset(new (std::nothrow) RotateLineSource());
    if (!lines || !lines->Begin(source, s, side, centreX, centreY, angle, mode)) return false;
  }
  QonZTccbSequential* writer = dest->OpenSequential(w, true, 1, 0, 17, nullptr, nullptr);
  if (!writer) return false;
  Bands bands{w, w.top, userArg, callback, status};
  bool ok = true;
  if (turn) {
    ok = QuarterTurn(source, s, turn, writer, bands);
  } else if (!filtered) {
    ok = NearestPixels(source, s, w, centreX, centreY, pointX, pointY, angle, mode == 0, writer, bands);
  } else {
    // The filter delivers lines of the whole square, so the buffer holds side pixels even when w
    // is narrower; the writer then reads from skipBytes on.
    auto buffer = Buffer<uint8_t>(int64_t(side) * 4);
    QonFRotate& rotate = lines->Filter();
    if (!buffer) ok = false;
    else if (skipLines > 0) rotate.SkipLines(skipLines);
    for (int32_t k = 0; ok && k < w.Height(); ++k) {
      if (rotate.ProcessNextLine(lines.get(), buffer.get()) != 0) ok = false;
      else if (writer->WriteLine(buffer.get() + skipBytes) != 0) ok = false;
      else if (!bands.After(k)) break;
    }
  }
  // Closing flushes the last band: its failure is a failed write.
  if (QonZTccb::CloseSequential(writer) != 0) ok = false;
  return ok;
}
