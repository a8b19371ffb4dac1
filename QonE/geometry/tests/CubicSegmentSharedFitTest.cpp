// The fine fit of the geometry stages and the zoom's spline evaluator share
// one elimination: on random windows of 8- and 12-bit samples both give the
// same coefficients.
#include <gtest/gtest.h>

#include <random>

#include "QonE/geometry/CubicSegment.h"
#include "codecs/raw/cpu/QonZAreaBase.h"

namespace {

TEST(CubicSegment, FineFitAgreesWithTheZoomSpline) {
  std::mt19937 rng(17);
  CubicSegment cubic;
  QonZRealZoom zoom;
  ASSERT_TRUE(zoom.Allocate());
  for (int32_t top : {255, 4087}) {
    std::uniform_int_distribution<int32_t> d(0, top);
    for (int i = 0; i < 20000; ++i) {
      int32_t s[6];
      for (int32_t& v : s) v = d(rng);
      ASSERT_EQ(cubic.Fit(s, false), 0);
      zoom.samples = s;
      zoom.Fit();
      ASSERT_EQ(cubic.a, zoom.words[0]);
      ASSERT_EQ(cubic.b, zoom.words[1]);
      ASSERT_EQ(cubic.c, zoom.words[2]);
    }
  }
  zoom.samples = nullptr;
}

}  // namespace
