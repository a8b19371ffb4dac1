// The engine's area-mean zoom: means over the covered source area for
// reductions, repeated pixels for enlargements, in every depth it takes,
// the refusals, and a registration that never replaces another zoom.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "QonE/geometry/QonEZoomPortPlain.h"

namespace {

// Source lines handed out in order from a block of bytes.
struct Lines {
  std::vector<uint8_t> bytes;
  size_t lineBytes = 0;
  size_t next = 0;
  int32_t reads = 0;
  static int16_t Read(void* context, void* line) {
    auto* self = static_cast<Lines*>(context);
    if ((self->next + 1) * self->lineBytes > self->bytes.size()) return -1;
    std::memcpy(line, self->bytes.data() + self->next * self->lineBytes, self->lineBytes);
    ++self->next;
    ++self->reads;
    return 0;
  }
};

QonEZoomPortParam Param(int32_t bits, int32_t sw, int32_t sh, int32_t ow, int32_t oh) {
  QonEZoomPortParam p;
  p.bitsPerPixel = bits;
  p.sourceRect = QonZRect(0, 0, sw, sh);
  p.outputRect = QonZRect(0, 0, ow, oh);
  p.outputWidth = ow;
  p.outputHeight = oh;
  p.stepX = double(sw) / ow;
  p.stepY = double(sh) / oh;
  return p;
}

QonEZoomPort* MakeOther() { return new QonEZoomPortPlain(); }

}  // namespace

TEST(QonEZoomPortPlain, MeansOfTheCoveredAreaInEveryDepth) {
  struct {
    const char* name;
    int32_t bits, sw, sh, ow, oh;
    std::vector<uint8_t> source, expected;
  } cases[] = {
      // 2 x 2 grey to one pixel: (10 + 20 + 30 + 41) / 4 = 25.25.
      {"halved grey", 8, 2, 2, 1, 1, {10, 20, 30, 41}, {25}},
      // Doubled: each pixel repeated on two columns and two lines.
      {"doubled grey", 8, 2, 1, 4, 2, {7, 9}, {7, 7, 9, 9, 7, 7, 9, 9}},
      // Three columns to two (1.5 a step): the columns [0, 1) and [1, 3).
      {"two thirds", 24, 3, 1, 2, 1, {0, 0, 0, 10, 20, 30, 20, 40, 61}, {0, 0, 0, 15, 30, 46}},
      {"halved 32-bit", 32, 2, 1, 1, 1, {1, 2, 3, 255, 3, 4, 5, 255}, {2, 3, 4, 255}},
      // 16-bit words, low byte first: (0x0100 + 0x0300) / 2 and (0xFFFF + 0xFFFD) / 2.
      {"halved 48-bit", 48, 2, 1, 1, 1, {0, 1, 0xFF, 0xFF, 0, 0, 0, 3, 0xFD, 0xFF, 0, 0}, {0, 2, 0xFE, 0xFF, 0, 0}},
      {"halved 64-bit", 64, 1, 2, 1, 1, {4, 0, 0, 0, 0, 0, 0xFF, 0xFF, 8, 0, 0, 0, 0, 0, 0xFF, 0xFF},
       {6, 0, 0, 0, 0, 0, 0xFF, 0xFF}},
  };
  for (const auto& c : cases) {
    Lines lines;
    lines.bytes = c.source;
    lines.lineBytes = size_t(c.sw) * size_t(c.bits / 8);
    QonEZoomPortPlain zoom;
    ASSERT_EQ(zoom.Start(Param(c.bits, c.sw, c.sh, c.ow, c.oh), &Lines::Read, &lines), 0) << c.name;
    std::vector<uint8_t> out;
    std::vector<uint8_t> line(size_t(c.ow) * size_t(c.bits / 8));
    for (int32_t y = 0; y < c.oh; ++y) {
      ASSERT_EQ(zoom.NextLine(line.data()), 0) << c.name;
      out.insert(out.end(), line.begin(), line.end());
    }
    EXPECT_EQ(out, c.expected) << c.name;
    // Every source line is read once, even when enlarging repeats it.
    EXPECT_EQ(lines.reads, c.sh) << c.name;
    // No line past the output.
    EXPECT_NE(zoom.NextLine(line.data()), 0) << c.name;
    zoom.End();
    zoom.FreeBuffers();
  }
}

TEST(QonEZoomPortPlain, RefusesWhatItCannotZoom) {
  Lines lines;
  QonEZoomPortPlain zoom;
  QonEZoomPortParam p = Param(16, 2, 2, 1, 1);
  EXPECT_NE(zoom.Start(p, &Lines::Read, &lines), 0);
  p = Param(8, 2, 2, 1, 1);
  EXPECT_NE(zoom.Start(p, nullptr, &lines), 0);
  p.outputWidth = 0;
  EXPECT_NE(zoom.Start(p, &Lines::Read, &lines), 0);
  p = Param(8, 2, 2, 1, 1);
  p.stepY = 0;
  EXPECT_NE(zoom.Start(p, &Lines::Read, &lines), 0);
  // A source that runs out of lines fails the output line.
  p = Param(8, 2, 2, 1, 1);
  lines.lineBytes = 2;
  lines.bytes = {1, 2};
  ASSERT_EQ(zoom.Start(p, &Lines::Read, &lines), 0);
  uint8_t out = 0;
  EXPECT_NE(zoom.NextLine(&out), 0);
}

TEST(QonEZoomPortPlain, RegistrationLeavesAnotherZoomInPlace) {
  RegisterFZoomMaker(nullptr);
  EXPECT_TRUE(RegisterPlainFZoomIfNone());
  QonEZoomPort* made = CreateFZoom();
  EXPECT_NE(dynamic_cast<QonEZoomPortPlain*>(made), nullptr);
  delete made;
  UnregisterPlainFZoom();
  EXPECT_EQ(CreateFZoom(), nullptr);
  // Another layer's zoom is neither replaced nor removed.
  RegisterFZoomMaker(&MakeOther);
  EXPECT_FALSE(RegisterPlainFZoomIfNone());
  UnregisterPlainFZoom();
  made = CreateFZoom();
  EXPECT_NE(made, nullptr);
  delete made;
  RegisterFZoomMaker(nullptr);
}
