// Line-doubling stage.
#include "QonE/geometry/QonEISFilter2xV.h"

#include <cstring>

namespace {

// Floor of v / 2.
int32_t HalfDown(int32_t v) { return v >> 1; }


}  // namespace

int16_t QonEISFilter2xV::SetSource(QonEImageServer* source) {
  if (source != nullptr && source->GetPixelFormat() != 48) return -1;
  return QonEISFilterResizeBase::SetSource(source);
}

int16_t QonEISFilter2xV::SetMode(int32_t mode) {
  if (mode != 0 && mode != 1) return -1;
  mode_ = mode;
  return 0;
}

int16_t QonEISFilter2xV::GetMode(int32_t* mode) {
  if (mode == nullptr) return -1;
  *mode = mode_;
  return 0;
}

int16_t QonEISFilter2xV::MapFromSource(QonZRect* out, const QonZRect& s, const QonZRect&) {
  const int64_t top = int64_t{s.top} * 2, bottom = int64_t{s.bottom} * 2;
  // Doubling in 64 bits lets this test see the true value: a top of 1100000000 becomes 2200000000,
  // above INT32_MAX, and the call fails with out unchanged.
  if (top < INT32_MIN || bottom > INT32_MAX) return kFail;
  *out = QonZRect(s.left, int32_t(top), s.right, int32_t(bottom));
  return 0;
}

int16_t QonEISFilter2xV::MapToSource(QonZRect* out, const QonZRect& o, const QonZRect&) {
  *out = QonZRect(o.left, o.top / 2, o.right, o.bottom / 2);
  return 0;
}

uint16_t QonEISFilter2xV::Interpolate(const int32_t* s, int32_t mode, CubicSegment* cubic) {
  if (mode == 0 || CubicSegment::IsSmooth(s)) return uint16_t((s[2] + s[3]) / 2);
  cubic->Fit(s, false);
  const int64_t v = s[2] + ((((64 * cubic->a + cubic->b) * 64) / 128 + cubic->c) * 64) / 2097152;
  // A cubic can swing past its samples beside a steep edge, so the value is held to 0..65535
  // before it narrows; otherwise 65540 would wrap to 4.
  return v <= 0 ? 0 : uint16_t(v > 65535 ? 65535 : v);
}

int16_t QonEISFilter2xV::BeginRect(const QonZRect* rect, QonZProgress* progress) {
  ResolveRect(&outRect_, rect, false);
  // Mode 1 reads two lines above the window's centre and three below it, mode 0 just the next one;
  // the margin is the larger reach.
  int16_t st = SetMargins(0, mode_ == 1 ? 3 : 1);
  if (st != 0) return st;
  QonZRect bounds, source;
  GetBounds(&bounds);
  MapToSource(&source, outRect_, bounds);
  // Output line 2k + 1 needs source line k at the window's centre, so the
  // pull starts at source line floor(top / 2) and, for an odd top, moves one
  // line on first; it ends after the source line of the last output line.
  source.top = HalfDown(outRect_.top);
  source.bottom = HalfDown(outRect_.bottom) + (outRect_.bottom & 1);
  if (source.bottom <= source.top) source.bottom = source.top + 1;
  nextOutputLine_ = outRect_.top;
  st = QonEImageServerFilterBuffer::BeginRect(&source, progress);
  if (st != 0) return st;
  if (outRect_.top & 1) {
    if ((st = QonEImageServerFilterBuffer::ReadLine(nullptr)) != 0) {
      // The pull is already open here, so it is closed before the failure is reported.
      QonEImageServerFilterBuffer::EndRect();
      return st;
    }
  }
  return 0;
}

int16_t QonEISFilter2xV::ReadLine(void* line) {
  if (GetPixelFormat() != 48) return kFail;
  int16_t st;
  if ((nextOutputLine_ & 1) == 0) {
    // An even line moves the window on by one source line, even when line is null; the odd line
    // after it works from that same window without a pull.
    if ((st = QonEImageServerFilterBuffer::ReadLine(line)) != 0) return st;
  } else if (line != nullptr) {
    if ((st = LockWindow()) != 0) return st;
    uint8_t** p = GetWindowLines();
    const int32_t reach = mode_ == 1 ? 2 : 0;
    bool ok = p != nullptr;
    for (int32_t k = -reach; ok && k <= reach + 1; ++k) ok = p[k] != nullptr;
    if (!ok) {
      UnlockWindow();
      return kFail;
    }
    uint16_t* dst = static_cast<uint16_t*>(line);
    const int64_t words = int64_t{outRect_.Width()} * 3;
    const uint16_t* rows[6];
    // In mode 0 only p[0] and p[1] were checked, so the places outside its reach point at p[0];
    // the mean does not read them.
    for (int j = 0; j < 6; ++j) rows[j] = reinterpret_cast<const uint16_t*>(p[(j - 2 < -reach || j - 2 > reach + 1) ? 0 : j - 2]);
    if (mode_ == 0) {
      for (int64_t i = 0; i < words; ++i) dst[i] = uint16_t((uint32_t(rows[2][i]) + rows[3][i]) / 2);
    } else {
      for (int64_t i = 0; i < words; ++i) {
        const int32_t s[6] = {rows[0][i], rows[1][i], rows[2][i], rows[3][i], rows[4][i], rows[5][i]};
        dst[i] = Interpolate(s, 1, &cubic_);
      }
    }
    UnlockWindow();
  }
  ++nextOutputLine_;
  return 0;
}

int16_t QonEISFilter2xV::EndRect() {
  const int16_t st = QonEImageServerFilterBuffer::EndRect();
  nextOutputLine_ = 0;
  return st;
}
