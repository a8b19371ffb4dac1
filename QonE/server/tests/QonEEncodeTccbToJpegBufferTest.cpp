// The outputs' JPEG-to-buffer helper: box fitting, the byte limit and its
// two quality windows, checked with libjpeg's djpeg.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "QonBasicLibs/core/QonZBuffer.h"
#include "QonBasicLibs/core/QonZPoint.h"
#include "QonE/server/QonEConvertLine.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonE/server/QonEEngineObjects.h"
#include "QonE/server/tests/EngineTestSupport.h"
#include "platform/tests/RequiredTool.h"

namespace {

class EncodeTccbToJpegBufferTest : public qontest::EngineTest {
protected:
  // w x h pixels of noise (smooth = 0) or of a gentle gradient.
  static QonZTccb* Picture(int32_t w, int32_t h, bool smooth) {
    QonZTccb* t = CreateEngineTccb(4);
    std::mt19937 rng(7);
    uint8_t px[4] = {0, 0, 0, 0};
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        for (int b = 0; b < 3; ++b)
          px[b] = smooth ? static_cast<uint8_t>((x + y * 2 + b * 40) / 4) : static_cast<uint8_t>(rng());
        t->SetPixel(x, y, px);
      }
    return t;
  }
  // The size djpeg reads from the bytes ("" when it refuses them).
  static std::string DjpegSize(const QonZBuffer<uint8_t>& jpeg) {
    const std::string in = Folder() + "/b.jpg", out = Folder() + "/b.pnm";
    FILE* f = fopen(in.c_str(), "wb");
    if (!f) return "";
    fwrite(jpeg.GetData(), 1, jpeg.GetCount(), f);
    fclose(f);
    if (!qontest::RunTool({"djpeg", "-pnm", "-outfile", out, in})) return "";
    FILE* p = fopen(out.c_str(), "rb");
    if (!p) return "";
    int w = 0, h = 0;
    const int n = fscanf(p, "P6 %d %d", &w, &h);
    fclose(p);
    return n == 2 ? std::to_string(w) + "x" + std::to_string(h) : "";
  }
};

TEST_F(EncodeTccbToJpegBufferTest, FitsTheBoxWithoutALimit) {
  if (!qontest::RunTool({"djpeg", "-version"})) QON_SKIP_WITHOUT_TOOL("djpeg", "libjpeg-turbo-progs");
  QonZTccb* t = Picture(640, 480, true);
  const QonZPoint box(160, 160);
  struct Case {
    const QonZPoint* box;
    const char* size;
  } cases[] = {{nullptr, "200x150"}, {&box, "160x120"}};
  for (const Case& c : cases) {
    QonZBuffer<uint8_t> out;
    ASSERT_EQ(EncodeTccbToJpegBuffer(t, &out, c.box, 0, 75), 0);
    EXPECT_EQ(DjpegSize(out), c.size);
  }
  t->DeleteSelf();
}

TEST_F(EncodeTccbToJpegBufferTest, ByteLimitFallsBackToTheLowWindow) {
  if (!qontest::RunTool({"djpeg", "-version"})) QON_SKIP_WITHOUT_TOOL("djpeg", "libjpeg-turbo-progs");
  // Noise needs far more than 4096 bytes at quality 61, so only the second
  // window (1..60) can fit it; a smooth picture fits in the first.
  QonZTccb* noise = Picture(200, 150, false);
  QonZTccb* smooth = Picture(200, 150, true);
  QonZBuffer<uint8_t> out;
  QonZBuffer<uint8_t> q61;
  ASSERT_EQ(EncodeTccbToJpegBuffer(noise, &q61, nullptr, 0, 61), 0);
  ASSERT_GT(q61.GetCount(), 8192);
  ASSERT_EQ(EncodeTccbToJpegBuffer(noise, &out, nullptr, 8192, 75), 0);
  EXPECT_LE(out.GetCount(), 8192);
  EXPECT_EQ(DjpegSize(out), "200x150");
  ASSERT_EQ(EncodeTccbToJpegBuffer(smooth, &out, nullptr, 40960, 75), 0);
  EXPECT_LE(out.GetCount(), 40960);
  EXPECT_EQ(DjpegSize(out), "200x150");
  // Nothing fits in 300 bytes, not even at quality 1.
  EXPECT_NE(EncodeTccbToJpegBuffer(noise, &out, nullptr, 300, 75), 0);
  noise->DeleteSelf();
  smooth->DeleteSelf();
}

}  // namespace
