// Points carried by an orientation code, against ImageMagick's own turning
// of a small image whose pixels are all different.
#include "Brelmonte/BrelmonteOrientation.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "QonBasicLibs/metadata/QonZExifOrientation.h"
#include "QonE/server/tests/EngineTestSupport.h"
#include "platform/tests/RequiredTool.h"

namespace {

// The point as the one-pixel rectangle the landed rectangle mapping turns,
// in the frame moved to (0, 0).
QonZPoint ByRect(const QonZPoint& p, const QonZRect& frame, int32_t code, const QonZPoint& origin) {
  const int32_t x = p.x - frame.left, y = p.y - frame.top;
  QonZRect out;
  MapRectForExifOrientation(&out, QonZRect(x, y, x + 1, y + 1), QonZRect(0, 0, frame.Width(), frame.Height()), code);
  return QonZPoint(out.left + origin.x, out.top + origin.y);
}

}  // namespace

TEST(BrelmonteOrientation, CodesMirrorAndExchangeTheAxesInsideTheFrame) {
  // A 5 x 3 frame at (10, 20); the point (11, 20) is 1 right of its corner.
  const QonZRect frame(10, 20, 15, 23);
  const QonZPoint p(11, 20), origin(100, 200);
  struct Case {
    int32_t code;
    QonZPoint want;
  };
  for (const Case& c : {Case{1, {101, 200}}, Case{2, {103, 200}}, Case{3, {103, 202}}, Case{4, {101, 202}},
                        Case{5, {100, 201}}, Case{6, {102, 201}}, Case{7, {102, 203}}, Case{8, {100, 203}},
                        Case{0, {101, 200}}, Case{9, {101, 200}}}) {
    EXPECT_EQ(MapPointByOrientation(p, frame, c.code, origin), c.want) << c.code;
    if (c.code >= 1 && c.code <= 8) {
      EXPECT_EQ(ByRect(p, frame, c.code, origin), c.want) << c.code;
    }
  }
  // Far corners saturate instead of wrapping.
  const QonZRect huge(INT32_MIN, 0, INT32_MAX, 1);
  EXPECT_EQ(MapPointByOrientation(QonZPoint(INT32_MIN, 0), huge, 2, QonZPoint(INT32_MAX, 0)).x, INT32_MAX);
}

TEST(BrelmonteOrientation, EveryPixelGoesWhereImageMagickTurnsIt) {
  const std::string dir = qontest::MakeTempFolder();
  ASSERT_FALSE(dir.empty());
  // 4 x 3 pixels, pixel i (row by row) of red 20 i + 10.
  constexpr int32_t kW = 4, kH = 3;
  {
    std::ofstream f(dir + "/in.ppm", std::ios::binary);
    f << "P6\n" << kW << " " << kH << "\n255\n";
    for (int32_t i = 0; i < kW * kH; ++i) f.put(char(20 * i + 10)).put(0).put(0);
  }
  static const char* const kNames[8] = {"TopLeft",  "TopRight", "BottomRight", "BottomLeft",
                                        "LeftTop",  "RightTop", "RightBottom", "LeftBottom"};
  const QonZRect frame(0, 0, kW, kH);
  for (int32_t code = 1; code <= 8; ++code) {
    SCOPED_TRACE(kNames[code - 1]);
    const std::string tif = dir + "/o" + std::to_string(code) + ".tif", txt = dir + "/o.txt";
    if (!qontest::RunTool({"convert", dir + "/in.ppm", "-orient", kNames[code - 1], tif}) ||
        !qontest::RunTool({"convert", tif, "-auto-orient", "-depth", "8", "txt:-"}, txt)) {
      std::filesystem::remove_all(dir);
      QON_SKIP_WITHOUT_TOOL("convert", "imagemagick");
    }
    // "x,y: (r,g,b)" lines: where each red value ended up.
    std::map<int32_t, QonZPoint> at;
    std::ifstream in(txt);
    for (std::string line; std::getline(in, line);) {
      int32_t x = 0, y = 0, r = 0;
      if (std::sscanf(line.c_str(), "%d,%d: (%d,", &x, &y, &r) == 3) at[r] = QonZPoint(x, y);
    }
    ASSERT_EQ(at.size(), size_t(kW * kH));
    for (int32_t i = 0; i < kW * kH; ++i) {
      const QonZPoint p(i % kW, i / kW);
      EXPECT_EQ(MapPointByOrientation(p, frame, code, QonZPoint()), at[20 * i + 10]) << p.x << "," << p.y;
    }
  }
  std::filesystem::remove_all(dir);
}
