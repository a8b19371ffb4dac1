// A pen that keeps a 16-bit height field beside its 32-bit target.
#include "QonBasicLibs/drawing/QonZPenMetaBase.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "QonBasicLibs/colour/QonZColorLookupTables.h"

namespace {
// Draws by merging a round profile into a height field and then shading rows from the merged
// heights. DrawAt and Redraw stream the rows through a ring of eight line buffers, each with two
// margin samples at either end, and a row is shaded once its neighbours above and below are final.
// Heights live in a full array (mode 0), a half-size checkerboard (mode 1) or the target's alpha
// bytes (mode 2). Before drawing, set the target, then the height buffer, and set the pen size
// after the height parameters, since the profile is built from them.
constexpr int16_t kNoMemory = -10001;
constexpr int16_t kBadValue = -10002;

// Writes the intersection to out even when the answer is false; rectangles that only touch count
// as apart.
bool Overlap(const QonZRect& a, const QonZRect& b, QonZRect* out) {
  out->Set(std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom));
  return out->right > out->left && out->bottom > out->top;
}
}  // namespace

QonZPenMetaBase::~QonZPenMetaBase() {
  FreeProfile();
  // heights_ may point at a caller's buffer, so only the pen's own allocation is deleted.
  delete[] ownHeights_;
  ownHeights_ = nullptr;
  if (targetHeader_) DIBFree(targetHeader_);
}

int16_t QonZPenMetaBase::Reset() {
  QonZPenBase::Reset();
  InitColorLookupTables();
  InitBlendTables();
  storageMode_ = 0;
  shadingMode = 0;
  // Drops a caller's buffer too, so DrawAt does nothing until SetupHeightBuffer is called again.
  heights_ = nullptr;
  FreeHeightBuffer();
  return SetHeightParam(nullptr);
}

// The height buffer keeps its old dimensions; after a change of size SetupHeightBuffer has to run
// again.
int16_t QonZPenMetaBase::SetDrawTarget(uint32_t* pixels, int32_t width, int32_t height) {
  QonZPenBase::SetDrawTarget(pixels, width, height);
  if (targetHeader_) DIBFree(targetHeader_);
  targetHeader_ = DIBAllocate(width, -std::abs(height), 32 | 0x8000, 0, 0, nullptr, 0);
  if (!targetHeader_ || !targetBitmap_.Attach(targetHeader_)) {
    if (targetHeader_) DIBFree(targetHeader_);
    targetHeader_ = nullptr;
    targetBitmap_.SetBits(nullptr);
    return kNoMemory;
  }
  targetBitmap_.SetBits(pixels);
  return 0;
}

int16_t QonZPenMetaBase::SetHeightParam(const PenHeightParam* param) {
  if (!param) {
    active_ = &defaults_;
    return 0;
  }
  // Both are divisors of the merge and the shading.
  if (param->fullScale == 0 || int64_t{param->capHeight} + param->baseHeight == 0) return kBadValue;
  // A copy, so the caller's record need not outlive the call. The profile is not rebuilt here; it
  // follows the new values at the next SetPenSize.
  callerParam_ = *param;
  active_ = &callerParam_;
  return 0;
}

// The argument only gates the call; the allocation is profileSize_ squared, so that field must be
// set first, as SetPenSize does.
bool QonZPenMetaBase::AllocateProfile(int32_t size) {
  if (size < 1) return false;
  FreeProfile();
  if (profileSize_ < 1) return false;
  profile_ = new (std::nothrow) uint16_t[size_t(profileSize_) * size_t(profileSize_)]();
  return profile_ != nullptr;
}

void QonZPenMetaBase::FreeProfile() {
  delete[] profile_;
  profile_ = nullptr;
}

void QonZPenMetaBase::MakeBrushProfile() {
  if (!AllocateProfile(penSize_)) {
    FreeProfile();
    return;
  }
  // Pen size 10 with outer ratio 3 gives D = 30, R = 15 and r = 5.
  const int32_t D = profileSize_, R = D / 2, r = penSize_ / 2;
  const int64_t A = active_->capHeight, B = active_->baseHeight;
  for (int32_t j = 0; j < R; ++j) {
    uint16_t* row = profile_ + int64_t{j} * D;
    for (int32_t i = 0; i < R; ++i) {
      const int64_t dx = i - R, dy = j - R, q = dx * dx + dy * dy;
      uint16_t h = 0;
      if (q >= int64_t{R} * R) {
        h = 0;
      } else if (q < int64_t{r} * r) {
        // A dome falling from B + A towards B at radius r: with the default heights and r = 5, q =
        // 10 gives 6144 - 819 = 5325.
        h = uint16_t(B + A - (A * q) / (int64_t{r} * r));
      } else {
        // A squared fall from B to 0 between r and R: distance 10 gives f = 0.5 and height 1024.
        // One skirt alone does not rise above the shading threshold B, but overlapping skirts can
        // add up past it, which joins neighbouring stamps.
        const double f = 1.0 - (std::sqrt(double(q)) - r) / double(R - r);
        h = uint16_t(int32_t(std::trunc(double(B) * f * f)));
      }
      row[i] = h;
      row[D - 1 - i] = h;
    }
  }
  for (int32_t j = 0; j < R; ++j)
    std::memcpy(profile_ + int64_t(D - 1 - j) * D, profile_ + int64_t{j} * D, size_t(D) * 2);
}

int16_t QonZPenMetaBase::SetPenSize(int32_t size) {
  if (size < 0 || size > 255) return kBadValue;
  // Rounded up to even so that the mirrored halves of the profile meet exactly: 7 becomes 8, and
  // 24 samples across at ratio 3. Size 0 leaves no profile, and DrawAt then draws nothing.
  const int32_t s = (size + 1) & ~1;
  const int64_t d = int64_t{active_->outerRatio} * s;
  // The stamp's lines hold kLineSamples samples with their margins.
  if (d > kMaxProfile) return kBadValue;
  penSize_ = s;
  profileSize_ = d > 0 ? int32_t(d) : 0;
  MakeBrushProfile();
  return 0;
}

int16_t QonZPenMetaBase::SetOuterSize(int32_t total) {
  const int32_t div = active_->outerRatio + 1;
  if (div == 0) return kBadValue;
  // Total 80 at ratio 3 gives pen size 20 and a profile 60 across.
  return SetPenSize(total / div);
}

bool QonZPenMetaBase::AllocateHeightBuffer(int32_t width, int32_t height) {
  FreeHeightBuffer();
  const int64_t n = std::llabs(int64_t{width} * height);
  ownHeights_ = new (std::nothrow) uint16_t[size_t(n)]();
  return ownHeights_ != nullptr;
}

void QonZPenMetaBase::FreeHeightBuffer() {
  // Only a pointer to the pen's own buffer is cleared; a caller's stays in place.
  if (heights_ == ownHeights_) heights_ = nullptr;
  delete[] ownHeights_;
  ownHeights_ = nullptr;
}

// The size is in bytes. Mode 1 keeps half the samples at two bytes each, so 100 by 50 takes 5000
// against 10000 in mode 0.
int64_t QonZPenMetaBase::HeightBufferSize(int32_t width, int32_t height, int32_t mode) {
  if (mode == 0) return int64_t{width} * height * 2;
  if (mode == 1 || mode == 2) return int64_t{width} * height;
  return -1;
}

int16_t QonZPenMetaBase::SetupHeightBuffer(int32_t mode, uint16_t* buffer) {
  if (!target_) return kNoMemory;
  if (mode < 0 || mode > 2) return kBadValue;
  const int32_t w = mode == 1 ? targetRect_.Width() / 2 : targetRect_.Width();
  const int32_t h = targetRect_.Height();
  if (!buffer && mode != 2) {
    AllocateHeightBuffer(w, h);
    heights_ = ownHeights_;
  } else {
    FreeHeightBuffer();
    // A caller's buffer remains the caller's to free and must hold w * h samples.
    heights_ = mode == 2 ? nullptr : buffer;
  }
  storageMode_ = mode;
  heightWidth_ = w;
  heightHeight_ = h;
  return 0;
}

int16_t QonZPenMetaBase::ClearHeights(int32_t value) {
  if (storageMode_ == 2) {
    if (!target_) return kNoMemory;
    const int64_t n = int64_t{targetRect_.Width()} * targetRect_.Height();
    uint8_t* p = reinterpret_cast<uint8_t*>(target_);
    for (int64_t i = 0; i < n; ++i) p[i * 4 + 3] = 0;
    return 0;
  }
  if (!heights_) return kNoMemory;
  // The low byte of value fills both bytes of a sample, so 1 gives height 257.
  std::memset(heights_, value & 0xFF, size_t(heightWidth_) * size_t(heightHeight_) * 2);
  return 0;
}

void QonZPenMetaBase::CombineHeightLine(uint16_t* heights, const uint16_t* profile, int32_t count) {
  const int64_t K = active_->fullScale;
  for (int32_t i = 0; i < count; ++i) {
    const int64_t p = profile[i], h = heights[i];
    // The product term makes the sum level off near full scale: 3000 and 3000 give 6000 - 137 =
    // 5863. At K = 65536 two samples of 65535 reach 65536, which would wrap to 0 without the
    // clamp.
    heights[i] = uint16_t(std::clamp<int64_t>(p + h - (p * h) / K, 0, 65535));
  }
}

void QonZPenMetaBase::ShadeLine(int32_t, int32_t, const uint16_t*, const uint16_t* line, const uint16_t*,
                                int32_t count, uint32_t* pixels) {
  const int32_t B = active_->baseHeight;
  uint8_t* px = reinterpret_cast<uint8_t*>(pixels);
  for (int32_t i = 2; i <= count - 3; ++i) {
    const int32_t h = line[i];
    if (h <= B) continue;
    // Height 5632 over base 4096 gives grey 6. Lower samples are skipped, so their pixels keep
    // what was there.
    const uint8_t v = uint8_t(std::min(255, (h - B) / 256));
    uint8_t* p = px + int64_t(i - 2) * 4;
    p[0] = p[1] = p[2] = v;
  }
}

// Positions outside the field read as height 0, which lets lines run past the target's edges. In
// mode 1 the samples that are not stored also read as 0 until RebuildLine fills them.
int32_t QonZPenMetaBase::ReadSample(int32_t x, int32_t y) const {
  const int32_t tw = targetRect_.Width(), th = targetRect_.Height();
  if (x < 0 || y < 0) return 0;
  switch (storageMode_) {
    case 0:
      if (!heights_ || x >= heightWidth_ || y >= heightHeight_) return 0;
      return heights_[int64_t{y} * heightWidth_ + x];
    case 1: {
      // Only pixels whose column plus row is odd are stored, at entry y * w + x / 2 on every row.
      if (!heights_ || x >= tw || y >= heightHeight_ || ((x + y) & 1) == 0) return 0;
      const int32_t e = x / 2;
      if (e >= heightWidth_) return 0;
      return heights_[int64_t{y} * heightWidth_ + e];
    }
    case 2: {
      if (!target_ || x >= tw || y >= th) return 0;
      const uint8_t* row = reinterpret_cast<const uint8_t*>(target_ + int64_t{y} * tw);
      // An even column holds the low byte in its own alpha and the high byte in the next pixel's.
      // The value is stored inverted, so a fully opaque pair reads as height 0. Odd columns are
      // interpolated.
      auto even = [&](int32_t ex) {
        const int32_t hi = ex + 1 < tw ? row[(ex + 1) * 4 + 3] : 0;
        return 65535 - (256 * hi + row[ex * 4 + 3]);
      };
      if ((x & 1) == 0) return even(x);
      if (x + 1 < tw) return (even(x - 1) + even(x + 1)) / 2;
      return even(x - 1);
    }
    default:
      return 0;
  }
}

void QonZPenMetaBase::ReadLine(uint16_t* line, int32_t x0, int32_t y, int32_t count) const {
  if (storageMode_ == 0 && heights_ && y >= 0 && y < heightHeight_ && x0 >= 0 && x0 + count <= heightWidth_) {
    std::memcpy(line, heights_ + int64_t{y} * heightWidth_ + x0, size_t(count) * 2);
    return;
  }
  for (int32_t i = 0; i < count; ++i) line[i] = uint16_t(ReadSample(x0 + i, y));
}

// Fills the unstored half of the checkerboard with the mean of the four direct neighbours, all of
// them stored samples, so working in place is order-independent. It needs the line below, and
// therefore runs one line behind the reading.
void QonZPenMetaBase::RebuildLine(uint16_t* line, const uint16_t* above, const uint16_t* below, int32_t x0, int32_t y,
                                  int32_t count) const {
  if (storageMode_ != 1 || y < 0 || y >= heightHeight_) return;
  const int32_t tw = targetRect_.Width();
  for (int32_t i = 0; i < count; ++i) {
    const int32_t x = x0 + i;
    if (x < 0 || x >= tw || ((x + y) & 1) != 0) continue;
    const int32_t left = i > 0 ? line[i - 1] : 0;
    const int32_t right = i + 1 < count ? line[i + 1] : 0;
    line[i] = uint16_t((left + right + above[i] + below[i]) / 4);
  }
}

void QonZPenMetaBase::WriteLine(const uint16_t* samples, int32_t x0, int32_t y, int32_t count) {
  const int32_t tw = targetRect_.Width();
  if (y < 0) return;
  switch (storageMode_) {
    case 0:
      if (!heights_ || y >= heightHeight_) return;
      for (int32_t i = 0; i < count; ++i) {
        const int32_t x = x0 + i;
        if (x >= 0 && x < heightWidth_) heights_[int64_t{y} * heightWidth_ + x] = samples[i];
      }
      return;
    case 1:
      if (!heights_ || y >= heightHeight_) return;
      for (int32_t i = 0; i < count; ++i) {
        const int32_t x = x0 + i;
        if (x < 0 || x >= tw || ((x + y) & 1) == 0 || x / 2 >= heightWidth_) continue;
        heights_[int64_t{y} * heightWidth_ + x / 2] = samples[i];
      }
      return;
    case 2: {
      if (!target_ || y >= targetRect_.Height()) return;
      uint8_t* row = reinterpret_cast<uint8_t*>(target_ + int64_t{y} * tw);
      for (int32_t i = 0; i < count; ++i) {
        const int32_t x = x0 + i;
        if (x < 0 || x >= tw || (x & 1) != 0) continue;
        // Height 4096 becomes 61439, written as low byte 255 and high byte 239; ReadSample turns
        // that back into 4096.
        const int32_t v = 65535 - samples[i];
        row[x * 4 + 3] = uint8_t(v & 0xFF);
        if (x + 1 < tw) row[(x + 1) * 4 + 3] = uint8_t(v >> 8);
      }
      return;
    }
    default:
      return;
  }
}

bool QonZPenMetaBase::PrepareLines(int32_t count) {
  lineStride_ = count;
  // DrawAt and Redraw use at most five consecutive rows at once, k - 4 to k, so eight slots never
  // collide. Resizing can move the storage, so this runs before Line is used.
  const size_t need = size_t(count) * 8;
  if (lines_.size() < need) lines_.resize(need);
  return true;
}

void QonZPenMetaBase::ReadFirstLines(const QonZRect& q, int32_t count) {
  const int32_t x0 = q.left - 2;
  for (int32_t k = q.top - 2; k <= q.top + 2; ++k) {
    ReadLine(Line(k), x0, k, count);
    // Row k - 1 can be rebuilt only once row k is in; the topmost line has no line above it and
    // stays as read.
    if (k >= q.top) RebuildLine(Line(k - 1), Line(k - 2), Line(k), x0, k - 1, count);
  }
}

void QonZPenMetaBase::ShadeRow(int32_t row, int32_t x0, int32_t count) {
  uint8_t* p = targetBitmap_.GetRowPointer(row);
  if (!p) return;
  // Sample 2 of the line belongs to the first pixel of the rectangle, hence the offset of 2.
  ShadeLine(x0, row, Line(row - 1), Line(row), Line(row + 1), count, reinterpret_cast<uint32_t*>(p) + x0 + 2);
}

int16_t QonZPenMetaBase::DrawAt(int32_t x, int32_t y, QonZRect* changed) {
  if (changed) *changed = QonZRect();
  // Without a profile or heights there is nothing to merge.
  if (!profile_ || profileSize_ < 1 || !target_ || (!heights_ && storageMode_ != 2)) return 0;
  const int32_t D = profileSize_, R = D / 2;
  QonZRect q;
  if (!Overlap(QonZRect(x - R, y - R, x + R, y + R), targetRect_, &q)) return 0;
  const int32_t W = q.Width(), H = q.Height(), count = W + 4, x0 = q.left - 2;
  PrepareLines(count);
  ReadFirstLines(q, count);
  // Skips the profile columns cut off at the left edge: with x = 5 and R = 15 the copy starts at
  // profile column 10.
  const uint16_t* prof = profile_ + (q.left + R - x);
  auto merge = [&](int32_t row) {
    CombineHeightLine(Line(row) + 2, prof + int64_t(row + R - y) * D, W);
    WriteLine(Line(row) + 2, q.left, row, W);
  };
  // The first row is merged ahead of the loop, whose first pass merges the second row and then
  // shades the first.
  merge(q.top);
  for (int32_t k = q.top + 3; k <= q.top + H + 1; ++k) {
    ReadLine(Line(k), x0, k, count);
    // Rebuilding must precede the merge of row k - 2. It then averages old heights only; otherwise
    // the rebuilt samples would already contain part of the stamp and receive it again in their
    // own merge.
    RebuildLine(Line(k - 1), Line(k - 2), Line(k), x0, k - 1, count);
    merge(k - 2);
    ShadeRow(k - 3, x0, count);
  }
  if (changed) *changed = q;
  return 0;
}

// Runs the same row pipeline without merging, so the heights stay unchanged. A null rectangle
// means the whole target and reversed corners are put in order. Unlike DrawAt, it leaves changed
// untouched when nothing overlaps.
int16_t QonZPenMetaBase::Redraw(const QonZRect* rect, QonZRect* changed) {
  if (!target_ || (!heights_ && storageMode_ != 2)) return 0;
  QonZRect q = targetRect_;
  if (rect) {
    const QonZRect ordered(std::min(rect->left, rect->right), std::min(rect->top, rect->bottom),
                           std::max(rect->left, rect->right), std::max(rect->top, rect->bottom));
    if (!Overlap(ordered, targetRect_, &q)) return 0;
  } else if (q.IsEmpty()) {
    return 0;
  }
  const int32_t W = q.Width(), H = q.Height(), count = W + 4, x0 = q.left - 2;
  PrepareLines(count);
  ReadFirstLines(q, count);
  for (int32_t k = q.top + 3; k <= q.top + H + 1; ++k) {
    ReadLine(Line(k), x0, k, count);
    RebuildLine(Line(k - 1), Line(k - 2), Line(k), x0, k - 1, count);
    ShadeRow(k - 3, x0, count);
  }
  if (changed) *changed = q;
  return 0;
}

int16_t QonZPenMetaBase::Terminate() {
  // The profile goes too, so drawing again needs SetPenSize as well as a target and heights.
  FreeProfile();
  FreeHeightBuffer();
  if (targetHeader_) DIBFree(targetHeader_);
  targetHeader_ = nullptr;
  targetBitmap_.SetBits(nullptr);
  return 0;
}
