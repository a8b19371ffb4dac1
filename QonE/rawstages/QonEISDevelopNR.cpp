// Raw noise reduction over the five-line window.
#include "QonE/rawstages/QonEISDevelopNR.h"

#include <cstring>

#include "QonE/develop/QonEDevelopPixels.h"

// Smooths each raw sample with its eight same-colour neighbours, read from a locked five-line
// window. BeginRect freezes the level and asks for margins only when filtering is on; ReadLine
// then either passes the line through or writes it wholly from the window. Both paths advance
// row_, which fixes the colour phase of the next line.
int16_t QonEISDevelopNR::SetLevel(int32_t level) {
  level_ = level;
  return 0;
}

int16_t QonEISDevelopNR::BeginRect(const QonZRect* rect, QonZProgress* progress) {
  ResolveRect(&rect_, rect, false);
  row_ = rect_.top;
  active_ = level_;
  if (active_ > 0) {
    const int16_t st = SetMargins(2, 2);
    if (st != 0) return st;
  }
  return QonERawStageBase::BeginRect(&rect_, progress);
}

int16_t QonEISDevelopNR::EndRect() {
  const int16_t st = QonERawStageBase::EndRect();
  row_ = 0;
  return st;
}

int16_t QonEISDevelopNR::ReadLine(void* line) {
  const int32_t L = active_;
  if (L < 1 || line == nullptr) {
    const int16_t st = QonERawStageBase::ReadLine(line);
    if (st == 0) ++row_;
    return st;
  }
  // No buffer is handed down, because every output sample is written from the window below.
  int16_t st = QonERawStageBase::ReadLine(nullptr);
  if (st != 0) return st;
  st = LockWindow();
  if (st != 0) return st;
  QonERawWindow w;
  if (!w.Take(GetWindowLines(), 2)) {
    UnlockWindow();
    return kFail;
  }
  uint16_t* out = static_cast<uint16_t*>(line);
  const int32_t width = rect_.Width();
  const int32_t pattern = source_ ? source_->GetBayerPattern() : -1;
  const int32_t p0 = QonEDevelopPhase(pattern, rect_.left, row_);
  if (p0 < 0 || p0 > 3) {
    // Other layouts are not filtered: the line is handed on as it is.
    std::memcpy(out, w[0], sizeof(uint16_t) * static_cast<size_t>(width));
  } else {
    const uint16_t* r[5] = {w[-2], w[-1], w[0], w[1], w[2]};
    for (int32_t x = 0; x < width; ++x) {
      const int32_t p = p0 ^ (x & 1);
      const int32_t q = r[2][x];
      int32_t n[8];
      if (p == 0 || p == 3) {
        n[0] = r[0][x - 2], n[1] = r[0][x], n[2] = r[0][x + 2];
        n[3] = r[2][x - 2], n[4] = r[2][x + 2];
        n[5] = r[4][x - 2], n[6] = r[4][x], n[7] = r[4][x + 2];
      } else {
        n[0] = r[1][x - 1], n[1] = r[1][x + 1], n[2] = r[3][x - 1], n[3] = r[3][x + 1];
        n[4] = r[2][x - 2], n[5] = r[2][x + 2], n[6] = r[0][x], n[7] = r[4][x];
      }
      int32_t k = 0, s = 0, all = q;
      for (int32_t i = 0; i < 8; ++i) {
        const int32_t d = q - n[i];
        all += n[i];
        // Both bounds are strict, so level 1 accepts only neighbours equal to the sample.
        if (d > -L && d < L) {
          ++k;
          s += n[i];
        }
      }
      // From here on the weight 512 - L would be zero or negative, so the plain mean is used
      // alone.
      if (L >= 512) {
        out[x] = static_cast<uint16_t>(all / 9);
      } else {
        const int32_t f = k >= 1 ? (q + s) / (k + 1) : q;
        // With q = 100, L = 64, seven neighbours of 110 and one of 400, f is 870 / 8 = 108 and all
        // is 1270; the blend (9031 + 448 * 108) / 512 gives 112.
        out[x] = static_cast<uint16_t>((all * L / 9 + (512 - L) * f) / 512);
      }
    }
  }
  UnlockWindow();
  ++row_;
  return 0;
}
