// Defect-list interpolation and the hot-pixel pass on the raw line window.
#include "QonE/rawstages/QonEISDevelopDefects.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "QonBasicLibs/core/QonZDoubleMath.h"
#include "QonE/develop/QonEDevelopPixels.h"
#include "QonE/rawstages/QonERawDefectInfo.h"
#include "QonE/server/QonEImageInfo.h"

// Corrects raw lines in two passes while they are read: listed defects are replaced by a mean of
// sites of their colour, then outlying pixels are pulled back towards their neighbours.
// SetDefectList turns the list into a per-row index that the lookups search. BeginRect requests
// the margins and works out the thresholds, so the list and hot-pixel settings belong before it.
// ReadLine then takes each line from the base class and patches it from the locked five-line
// window, with row_ tracking the image row.
void QonEISDevelopDefects::ClearList() {
  list_ = PixelPointList();
  rowStart_.clear();
  xs_.clear();
}

int16_t QonEISDevelopDefects::SetDefectList(const PixelPointList* list) {
  autoLoad_ = false;
  if (list == nullptr || list->GetCount() < 1) {
    ClearList();
    return 0;
  }
  // Maker notes fill the list: points beyond its limits are dropped and the
  // rest sorted, so the row index and the lookups can rely on the order.
  PixelPointList copy;
  if (copy.Init(list->GetLargestX(), list->GetLargestY(), list->GetCount()) != 0) {
    ClearList();
    return kFail;
  }
  for (int32_t i = 0; i < list->GetCount(); ++i) copy.AddPoint(list->GetPoint(i));
  if (copy.SortAndIndex() != 0) {
    ClearList();
    return kFail;
  }
  list_ = copy;
  const int32_t rows = list_.GetLargestY() + 1;
  // One entry more than there are rows, so that the last row also has an end position.
  rowStart_.assign(size_t(rows) + 1, 0);
  xs_.resize(size_t(list_.GetCount()));
  for (int32_t i = 0; i < list_.GetCount(); ++i) {
    const PixelPoint& p = list_.GetPoint(i);
    xs_[size_t(i)] = p.x;
    ++rowStart_[size_t(p.y) + 1];
  }
  // Running sums turn the counts into start positions. With points in rows 0, 0 and 2, the counts
  // {0, 2, 0, 1} become {0, 2, 2, 3}: row 0 owns entries 0 and 1, row 1 is empty, row 2 owns entry
  // 2.
  for (int32_t y = 0; y < rows; ++y) rowStart_[size_t(y) + 1] += rowStart_[size_t(y)];
  return 0;
}

int16_t QonEISDevelopDefects::SetAutoDefectList(bool on) {
  autoLoad_ = on;
  return 0;
}

bool QonEISDevelopDefects::IsAutoDefectList() { return autoLoad_; }

int16_t QonEISDevelopDefects::SetHotPixelParams(int32_t level, double blackFraction, double whiteFraction,
                                                double allowance) {
  // Without a threshold no pixel could qualify, and level 0 also spares the margins and the window
  // lock.
  level_ = (blackFraction < 0 && whiteFraction < 0) ? 0 : level;
  blackFraction_ = blackFraction;
  whiteFraction_ = whiteFraction;
  allowance_ = allowance;
  const double fixed = std::floor(allowance * 256 + 0.5);
  // The limit is applied before the cast, which would be undefined for an out-of-range double. It
  // also keeps the 32-bit product in HotPixelPass from overflowing: 65535 * 32767 still fits.
  allowanceFixed_ = fixed >= 32767 ? 32767 : (fixed >= 0 ? static_cast<int32_t>(fixed) : 0);
  return 0;
}

int16_t QonEISDevelopDefects::SetSource(QonEImageServer* source) {
  const int16_t st = QonEImageServerFilter::SetSource(source);
  if (st != 0 || !autoLoad_ || source == nullptr) return st;
  QonEImageInfo* info = source->GetImageInfo();
  if (info == nullptr || info->GetRawInfo() == nullptr) return st;
  const int16_t set = SetDefectList(QonERawDefectListOf(info->GetRawInfo()));
  // SetDefectList has just cleared the flag; unless it is set again, the next source linked would
  // not bring its own list.
  SetAutoDefectList(true);
  return set;
}

int16_t QonEISDevelopDefects::BeginRect(const QonZRect* rect, QonZProgress* progress) {
  // Both passes look two rows and two columns beyond the pixel, so the margins must be in place
  // before the base class opens the rectangle.
  if (list_.GetCount() > 0 || level_ != 0) {
    const int16_t st = SetMargins(2, 2);
    if (st != 0) return st;
  }
  ResolveRect(&rect_, rect, false);
  row_ = rect_.top;
  const int16_t st = QonERawStageBase::BeginRect(&rect_, progress);
  if (st != 0) return st;
  // These defaults lie outside the 16-bit sample range, so a threshold that is not set below never
  // selects a pixel.
  dark_ = -1;
  bright_ = INT32_MAX;
  if (level_ != 0) {
    uint16_t white[4] = {0, 0, 0, 0};
    if (source_) source_->GetMaxPixel(white);
    if (blackFraction_ >= 0) dark_ = QonZRoundToInt(white[0] * blackFraction_);
    if (whiteFraction_ >= 0) bright_ = QonZRoundToInt(white[0] * whiteFraction_);
  }
  return 0;
}

int16_t QonEISDevelopDefects::EndRect() {
  const int16_t st = QonERawStageBase::EndRect();
  row_ = 0;
  return st;
}

bool QonEISDevelopDefects::IsListed(int32_t x, int32_t y) const {
  if (y < 0 || y > list_.GetLargestY() || rowStart_.empty()) return false;
  const auto b = xs_.begin() + rowStart_[size_t(y)], e = xs_.begin() + rowStart_[size_t(y) + 1];
  // The search relies on the sorted columns. Usable has already refused negative x, which the cast
  // would wrap to a large column.
  return std::binary_search(b, e, static_cast<uint16_t>(x));
}

bool QonEISDevelopDefects::Usable(int32_t x, int32_t y) const {
  if (x < 0 || x > list_.GetLargestX() || y < 0 || y > list_.GetLargestY()) return false;
  // The window lines reach only two columns past each side: for left 100 and right 200, columns 98
  // to 201 may be read.
  if (x < rect_.left - 2 || x > rect_.right + 1) return false;
  return !IsListed(x, y);
}

int32_t QonEISDevelopDefects::InterpolatePoint(uint16_t* out, const QonERawWindow& w, int32_t x, int32_t row) const {
  int64_t sum = 0;
  int32_t count = 0;
  auto take = [&](int32_t sx, int32_t dy) {
    if (!Usable(sx, row + dy)) return;
    sum += w[dy][sx - rect_.left];
    ++count;
  };
  // Steps of two stay on the same colour of the 2 x 2 tile. The centre is visited too, but Usable
  // refuses it because it is listed itself.
  for (int32_t dy = -2; dy <= 2; dy += 2)
    for (int32_t dx = -2; dx <= 2; dx += 2) take(x + dx, dy);
  const int32_t width = rect_.Width();
  // With fewer than four sites the search widens sideways in steps of two, own row first, and
  // stops as soon as four are found.
  if (count < 4 && width >= 5) {
    for (int32_t d = 4; d < width && count < 4; d += 2) {
      const int32_t sites[6][2] = {{d, 0}, {-d, 0}, {d, -2}, {d, 2}, {-d, -2}, {-d, 2}};
      for (int32_t i = 0; i < 6 && count < 4; ++i) take(x + sites[i][0], sites[i][1]);
    }
  }
  if (count == 0) return -1;
  out[x - rect_.left] = static_cast<uint16_t>(sum / count);
  return 0;
}

int32_t QonEISDevelopDefects::InterpolateRow(uint16_t* out, const QonERawWindow& w, int32_t row) const {
  int32_t result = 1;
  for (int32_t i = rowStart_[size_t(row)]; i < rowStart_[size_t(row) + 1]; ++i) {
    const int32_t x = xs_[size_t(i)];
    if (x < rect_.left || x >= rect_.right) continue;
    // Once -1, the result stays there, since only a result still at 1 can move to 0.
    if (InterpolatePoint(out, w, x, row) != 0)
      result = -1;
    else if (result == 1)
      result = 0;
  }
  return result;
}

void QonEISDevelopDefects::HotPixelPass(uint16_t* out, const QonERawWindow& w, int32_t row) const {
  const int32_t pattern = source_ ? source_->GetBayerPattern() : -1;
  const int32_t p0 = QonEDevelopPhase(pattern, rect_.left, row);
  if (p0 < 0 || p0 > 3) return;
  const int32_t ranks[2] = {level_ / 10, level_ % 10};  // red/blue sites, greens
  const int32_t width = rect_.Width();
  const uint16_t* r[5] = {w[-2], w[-1], w[0], w[1], w[2]};
  for (int32_t x = 0; x < width; ++x) {
    const int32_t v = out[x];
    if (v > dark_ && v < bright_) continue;
    const int32_t p = p0 ^ (x & 1);
    const bool green = p == 1 || p == 2;
    const int32_t k = ranks[green ? 1 : 0];
    // Level 23 gives rank 2 to red and blue and rank 3 to greens. A rank outside 1..3 leaves that
    // kind of site alone and would index outside the sorted array.
    if (k < 1 || k > 3) continue;
    int32_t s[8];
    // Red and blue find their colour only two steps away, while greens also have four diagonal
    // neighbours one step away.
    if (!green) {
      s[0] = r[0][x - 2], s[1] = r[0][x], s[2] = r[0][x + 2], s[3] = r[2][x - 2];
      s[4] = r[2][x + 2], s[5] = r[4][x - 2], s[6] = r[4][x], s[7] = r[4][x + 2];
    } else {
      s[0] = r[0][x], s[1] = r[1][x - 1], s[2] = r[1][x + 1], s[3] = r[2][x - 2];
      s[4] = r[2][x + 2], s[5] = r[3][x - 1], s[6] = r[3][x + 1], s[7] = r[4][x];
    }
    std::sort(s, s + 8);
    // With sorted neighbours 100, 110, 120, 130, 140, 150, 160, 900 and rank 2, lo is 110 and hi
    // 160, so the stray 900 has no say. Allowance 128 gives m = 25, and a pixel of 4000 becomes
    // 185.
    const int32_t lo = s[k - 1], hi = s[8 - k];
    const int32_t m = ((hi - lo) * allowanceFixed_) / 256;
    if (v < lo - m)
      out[x] = QonEClampSample(lo - m);
    else if (v > hi + m)
      out[x] = QonEClampSample(int64_t{hi} + m);
  }
}

int16_t QonEISDevelopDefects::ReadLine(void* line) {
  int16_t st = QonERawStageBase::ReadLine(line);
  if (st != 0) return st;
  // The row advances even when the caller passes no buffer, otherwise later lines would be matched
  // with the wrong defects.
  const int32_t row = row_++;
  if (line == nullptr) return 0;
  uint16_t* out = static_cast<uint16_t*>(line);
  const bool listed = list_.GetCount() > 0 && row >= 0 && row <= list_.GetLargestY() &&
                      rowStart_[size_t(row) + 1] > rowStart_[size_t(row)];
  if (!listed && level_ == 0) return 0;
  st = LockWindow();
  if (st != 0) return st;
  QonERawWindow w;
  if (!w.Take(GetWindowLines(), 2)) {
    UnlockWindow();
    return kFail;
  }
  // Listed pixels go first, so the hot-pixel pass tests their replaced values.
  if (listed) InterpolateRow(out, w, row);
  if (level_ != 0) HotPixelPass(out, w, row);
  UnlockWindow();
  return 0;
}
