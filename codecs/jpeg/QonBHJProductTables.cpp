// The eight RGB-to-YCbCr product tables of the encoder's source.
#include "codecs/jpeg/QonBHJProductTables.h"

#include <cmath>
#include <mutex>

namespace {

int32_t gTables[kProductCount][256] = {{-1}};
QonBHJProductForm gForms[kProductCount] = {};
bool gFormsExact = false;
std::once_flag gOnce;

constexpr float kCoefficients[kProductCount] = {0.299f, 0.587f, 0.114f, -0.16874f, -0.33126f, 0.5f, -0.41869f, -0.08131f};

}  // namespace

void BuildProductTables() {
  std::call_once(gOnce, [] {
    for (int32_t t = 0; t < kProductCount; ++t)
      for (int32_t v = 0; v < 256; ++v)
        gTables[t][v] = static_cast<int32_t>(static_cast<double>(kCoefficients[t]) * v * 256.0);
    // A single-precision coefficient is m / 2^k with m below 2^24: the
    // truncated product is then a multiply and a shift of its magnitude.
    bool exact = true;
    for (int32_t t = 0; t < kProductCount; ++t) {
      const double a = std::fabs(static_cast<double>(kCoefficients[t]));
      int32_t k = 0;
      while (k < 60 && std::ldexp(a, k) != std::floor(std::ldexp(a, k))) ++k;
      if (k < 8) k = 8;
      const double m = std::ldexp(a, k);
      QonBHJProductForm& f = gForms[t];
      f.multiplier = m < 16777216.0 ? static_cast<uint32_t>(m) : 0;
      f.shift = static_cast<uint32_t>(k - 8);
      f.negate = kCoefficients[t] < 0 ? -1 : 0;
      for (uint32_t v = 0; v < 256; ++v) {
        const int32_t p = static_cast<int32_t>((f.multiplier * v) >> f.shift);
        if (f.shift > 31 || f.multiplier == 0 || ((p ^ f.negate) - f.negate) != gTables[t][v]) exact = false;
      }
    }
    gFormsExact = exact;
  });
}

const int32_t* GetProductTable(int32_t t) { return gTables[t]; }

bool GetProductForm(int32_t t, QonBHJProductForm* form) {
  *form = gForms[t];
  return gFormsExact;
}
