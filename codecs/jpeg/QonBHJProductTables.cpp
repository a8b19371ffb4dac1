#include "codecs/jpeg/QonBHJProductTables.h"

#include <mutex>

namespace {

int32_t gTables[kProductCount][256] = {{-1}};
std::once_flag gOnce;

constexpr float kCoefficients[kProductCount] = {0.299f, 0.587f, 0.114f, -0.16874f, -0.33126f, 0.5f, -0.41869f, -0.08131f};

}  // namespace

void BuildProductTables() {
  std::call_once(gOnce, [] {
    for (int32_t t = 0; t < kProductCount; ++t)
      for (int32_t v = 0; v < 256; ++v)
        gTables[t][v] = static_cast<int32_t>(static_cast<double>(kCoefficients[t]) * v * 256.0);
  });
}

const int32_t* GetProductTable(int32_t t) { return gTables[t]; }
