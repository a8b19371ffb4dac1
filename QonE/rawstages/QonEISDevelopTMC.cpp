// Green balance on the raw line window.
#include "QonE/rawstages/QonEISDevelopTMC.h"

#include "QonE/develop/QonEDevelopPixels.h"

int16_t QonEISDevelopTMC::SetFactors(int32_t first, int32_t second) {
  if (first < 0 || second < 0) return kFail;
  first_ = first;
  second_ = second;
  return 0;
}

int16_t QonEISDevelopTMC::BeginRect(const QonZRect* rect, QonZProgress* progress) {
  ResolveRect(&rect_, rect, false);
  row_ = rect_.top;
  if (first_ > 0 || second_ > 0) {
    const int16_t st = SetMargins(1, 1);
    if (st != 0) return st;
  }
  return QonERawStageBase::BeginRect(&rect_, progress);
}

int16_t QonEISDevelopTMC::EndRect() {
  const int16_t st = QonERawStageBase::EndRect();
  row_ = 0;
  return st;
}

int16_t QonEISDevelopTMC::ReadLine(void* line) {
  int16_t st = QonERawStageBase::ReadLine(line);
  if (st != 0) return st;
  const int32_t row = row_++;
  if ((first_ < 1 && second_ < 1) || line == nullptr) return 0;
  st = LockWindow();
  if (st != 0) return st;
  QonERawWindow w;
  if (!w.Take(GetWindowLines(), 1)) {
    UnlockWindow();
    return kFail;
  }
  const int32_t pattern = source_ ? source_->GetBayerPattern() : -1;
  const int32_t p = QonEDevelopPhase(pattern, rect_.left, row);
  if (p >= 0 && p <= 3) {
    uint16_t* out = static_cast<uint16_t*>(line);
    const int32_t width = rect_.Width();
    // Rows of the red sites move their greens towards the reds by the
    // second factor; rows of the blue sites the other way round.
    const int64_t a = p <= 1 ? second_ : first_;
    const int64_t b = p <= 1 ? first_ : second_;
    const uint16_t* up = w[-1];
    const uint16_t* mid = w[0];
    const uint16_t* dn = w[1];
    for (int32_t x = (p == 0 || p == 3) ? 1 : 0; x < width; x += 2) {
      const int32_t c = mid[x];
      const int32_t d = up[x - 1];
      const int32_t h = mid[x - 1] + mid[x + 1];
      const int32_t v = up[x] + dn[x];
      if (c > 4063 || d > 4063 || h > 8126 || v > 8126) {
        out[x] = static_cast<uint16_t>((c + d) / 2);
        continue;
      }
      // Wide products keep factors beyond the parameter range exact.
      const int64_t k = a * h - b * v;
      out[x] = QonEClampSample(c + k / 16384);
    }
  }
  UnlockWindow();
  return 0;
}
