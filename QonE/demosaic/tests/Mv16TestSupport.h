// Shared by the MV16 tests: a mosaic's pre-pass pixels.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "DemosaicTestSupport.h"
#include "QonE/demosaic/QonEISDevelopDemosaicMV16Preprocess.h"

namespace qontest {

// The pre-pass pixels of mosaic m (w x h, Bayer code) at flatness
// threshold t.
inline std::vector<_QONEMV16PPIXEL> Mv16PrePass(const std::vector<uint16_t>& m, int32_t w, int32_t h, int32_t code,
                                                int32_t t = 150) {
  QonZObjRef s(new ArraySource(m, w, h, 17, code));
  auto* pre = new ::QonEISDevelopDemosaicMV16Preprocess();
  QonZObjRef hold(pre);
  EXPECT_EQ(pre->Connect(s), 0);
  EXPECT_EQ(pre->SetParam(t), 0);
  int16_t st = -2;
  std::vector<_QONEMV16PPIXEL> px = PullPixels<_QONEMV16PPIXEL>(pre, &st);
  EXPECT_EQ(st, 0);
  return px;
}

}  // namespace qontest
