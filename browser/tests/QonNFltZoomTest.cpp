// The resize and depth nodes: the targets the zoom node takes, the resampling
// kind each mode selects, widening into 12-bit linear light, reductions
// against ImageMagick's box filter, rewinding and skipping; the depth node's
// mapping, its gamma settings, and both gamma tables against a numpy model.
#include "browser/QonNFltZoom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "browser/tests/ThumbChainTestFiles.h"
#include "platform/tests/TempFolder.h"
#include "platform/tests/RequiredTool.h"

namespace {

using thumb_test::MemorySource;
using thumb_test::PullLines;

// A 24-bit source of a smooth pattern.
void Fill(MemorySource* source, int32_t w, int32_t h) {
  // Neighbouring pixels differ by 3, rows by 2 and channels by 50, so a shifted line or swapped
  // channel changes the bytes. The mask wraps the ramp at 256: x = 60, y = 38, c = 0 gives 180 +
  // 76 = 256, stored as 0. Three bytes are written per pixel, so the source has to be 24-bit.
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      for (int32_t c = 0; c < 3; ++c) source->Line(y)[x * 3 + c] = uint8_t((x * 3 + y * 2 + c * 50) & 0xFF);
}

TEST(QonNFltZoom, TargetsItTakes) {
  MemorySource source(40, 30, 24);
  Fill(&source, 40, 30);
  QonNFltZoom zoom;
  // Before Prepare nothing starts.
  EXPECT_EQ(zoom.SetTarget(20, 15, -1, 0), -1);
  EXPECT_FALSE(zoom.IsStarted());
  EXPECT_EQ(zoom.Prepare(), 1) << "no upstream";
  ASSERT_EQ(zoom.Connect(&source), 0);
  struct Case {
    int32_t bits, status, outBits, stride;
  };
  // One zoom serves all the cases, so the refused 16 and 32 must leave it able to start on the 24
  // that follows. A depth of -1 keeps the upstream's 24 bits. The strides are 20 * 3 = 60 and 20 *
  // 6 = 120 bytes, both already multiples of 4.
  for (const Case& c : {Case{16, -1, 0, 0}, Case{32, -1, 0, 0}, Case{24, 0, 24, 60}, Case{-1, 0, 24, 60},
                        Case{48, 0, 48, 120}}) {
    SCOPED_TRACE(c.bits);
    const int16_t st = zoom.SetTarget(20, 15, c.bits, 0);
    EXPECT_EQ(st, c.status);
    // After a refusal there is no new geometry to check.
    if (st != 0) continue;
    EXPECT_TRUE(zoom.IsStarted());
    plat::BitmapInfo info{};
    ASSERT_EQ(zoom.GetInfo(&info), 0);
    EXPECT_EQ(info.header.bitCount, c.outBits);
    EXPECT_EQ(info.header.width, 20);
    // A negative height in a bitmap header means that the top line comes first, which is the order
    // the lines are pulled in.
    EXPECT_EQ(info.header.height, -15);
    EXPECT_EQ(zoom.GetStride(), c.stride);
    EXPECT_EQ(zoom.GetImageBytes(), int64_t(c.stride) * 15);
    EXPECT_FALSE(zoom.IsSameSize());
  }
  EXPECT_EQ(zoom.SetTarget(0, 15, -1, 0), -1) << "a target without pixels";
  // A started zoom takes another target without a release in between. This one equals the 40 x 30
  // source, which turns IsSameSize from false to true.
  EXPECT_EQ(zoom.SetTarget(40, 30, -1, 0), 0);
  EXPECT_TRUE(zoom.IsSameSize());
  EXPECT_EQ(zoom.SetParams(nullptr), -1);
  // Depths the zoom cannot take.
  MemorySource deep(4, 4, 48);
  // The 48-bit upstream is already turned down at Connect, with its own code, before any target is
  // named.
  QonNFltZoom other;
  EXPECT_EQ(other.Connect(&deep), kQonNZoomBadDepth);
}

TEST(QonNFltZoom, ModesSelectTheResamplingKinds) {
  MemorySource source(400, 300, 24);
  Fill(&source, 400, 300);
  struct Case {
    int32_t mode, kind;
    bool halving;  // the chain of halving sub-zooms of the alternate start
  };
  // All four cases reduce 400 x 300 to 20 x 15, a factor of 20 on both axes, so the mode alone
  // decides the kind. Mode 3 is the one expected to own a sub-zoom.
  for (const Case& c : {Case{0, 10, false}, Case{1, 2, false}, Case{2, 4, false}, Case{3, 16, true}}) {
    SCOPED_TRACE(c.mode);
    // The source outlives each zoom and the previous case has read it to its end, so it has to go
    // back to its first line before the next zoom starts.
    source.Rewind();
    QonNFltZoom zoom;
    ASSERT_EQ(zoom.Connect(&source), 0);
    ASSERT_EQ(zoom.SetTarget(20, 15, -1, c.mode), 0);
    EXPECT_EQ(zoom.GetMode(), c.mode);
    EXPECT_EQ(zoom.GetZoomParams().mode, c.kind);
    EXPECT_EQ(zoom.GetZoom().GetSubZoom() != nullptr, c.halving);
    int32_t lines = 0;
    // Pulling the whole picture shows that the selected kind also delivers its 15 lines, not just
    // that it was chosen.
    PullLines(&zoom, &lines);
    EXPECT_EQ(lines, 15);
  }
  // The flags: fine before smooth; the parameter block's smooth flag.
  struct Flags {
    int32_t smooth, fine, mode;
  };
  // With both flags set the mode is 2, the same as for fine alone, so smooth counts only when fine
  // is 0.
  for (const Flags& f : {Flags{0, 0, 0}, Flags{1, 0, 1}, Flags{0, 1, 2}, Flags{1, 1, 2}}) {
    source.Rewind();
    QonNFltZoom zoom;
    ASSERT_EQ(zoom.Connect(&source), 0);
    ASSERT_EQ(zoom.SetTargetFlags(100, 75, -1, f.smooth, f.fine), 0);
    EXPECT_EQ(zoom.GetMode(), f.mode) << f.smooth << f.fine;
  }
  source.Rewind();
  QonNFltZoom zoom;
  ASSERT_EQ(zoom.Connect(&source), 0);
  // The block carries width, height, depth and the smooth flag. The 1 at the end gives mode 1, and
  // 50 pixels of 6 bytes give the stride of 300.
  const QonNFltZoomParams block{50, 40, 48, 1};
  ASSERT_EQ(zoom.SetParams(&block), 0);
  EXPECT_EQ(zoom.GetMode(), 1);
  EXPECT_EQ(zoom.GetWidth(), 50);
  EXPECT_EQ(zoom.GetStride(), 300);
}

TEST(QonNFltZoom, WideningMapsThroughTheDecodeTable) {
  // At the same size the zoom copies; 48 and 64 bits widen each 8-bit sample
  // s to 16 s + 7 and then through decode entry min(v >> 4, 255) = s.
  const uint8_t samples[] = {0, 1, 16, 100, 128, 254, 255};
  for (int32_t bits : {48, 64}) {
    SCOPED_TRACE(bits);
    // bpp does two jobs: it is the bytes per pixel of the input and, since each 8-bit sample
    // becomes one 16-bit sample, also the samples per pixel of the output.
    const int32_t inBits = bits == 48 ? 24 : 32, bpp = inBits / 8;
    MemorySource source(7, 2, inBits);
    for (int32_t x = 0; x < 7; ++x)
      for (int32_t c = 0; c < bpp; ++c) source.Line(0)[x * bpp + c] = source.Line(1)[x * bpp + c] = samples[x];
    QonNFltZoom zoom;
    ASSERT_EQ(zoom.Connect(&source), 0);
    ASSERT_EQ(zoom.SetTarget(7, 2, bits, 0), 0);
    int32_t lines = 0;
    const std::vector<uint8_t> got = PullLines(&zoom, &lines);
    ASSERT_EQ(lines, 2);
    const auto* v = reinterpret_cast<const uint16_t*>(got.data());
    for (int32_t x = 0; x < 7; ++x) {
      // For s = 100 the widened value is 16 * 100 + 7 = 1607, and 1607 >> 4 is 100 again, so the
      // result is decode entry 100 of that channel.
      for (int32_t c = 0; c < 3; ++c) EXPECT_EQ(v[x * bpp + c], zoom.GetDecodeTable().Get(c, samples[x])) << x;
      if (bits == 64) {
        // This sample is widened but does not pass through the table: 100 stays 1607, and 255
        // becomes 255 * 16 + 7 = 4087.
        EXPECT_EQ(v[x * 4 + 3], std::min(samples[x] * 16 + 7, 4087)) << "the fourth sample is kept";
      }
    }
    EXPECT_EQ(zoom.GetDecodeTable().Get(0, 255), 4087);
    // Full 16-bit samples, as a 48- or 64-bit zoom output may hold them:
    // 0xFFFF goes through entry 255 (clamped), 0x0100 through entry 16.
    struct Wide {
      uint16_t in;
      uint8_t entry;
    };
    // The entry is the sample shifted right by 4 and capped at 255. 0x0FF7 >> 4 is exactly 255,
    // 0x1000 >> 4 would be 256 and is capped, 0x00FF gives 15 and 0x0017 gives 1.
    const Wide wide[] = {{0xFFFF, 255}, {0x0100, 16}, {0x1000, 255}, {0x0FF7, 255}, {0x00FF, 15}, {0, 0}, {0x0017, 1}};
    std::vector<uint8_t> line(size_t(zoom.GetStride()));
    auto* w = reinterpret_cast<uint16_t*>(line.data());
    for (int32_t x = 0; x < 7; ++x)
      for (int32_t c = 0; c < bpp; ++c) w[x * bpp + c] = wide[x].in;
    // Called directly, because widened 8-bit samples end at 4087 and would never reach the cap.
    // The line is converted in place, so the expected values come from the wide array and not from
    // the buffer.
    zoom.WidenLines(line.data(), 1);
    for (int32_t x = 0; x < 7; ++x) {
      for (int32_t c = 0; c < 3; ++c) EXPECT_EQ(w[x * bpp + c], zoom.GetDecodeTable().Get(c, wide[x].entry)) << x;
      if (bits == 64) {
        EXPECT_EQ(w[x * 4 + 3], wide[x].in) << "the fourth sample is kept";
      }
    }
  }
}

// Reductions of a picture: an exact 4 x 4 average against ImageMagick's box
// filter, and non-integer factors against a numpy model of exact coverage,
// within a level.
// The source zoomed to w x h in the mode (empty when the zoom refuses or
// delivers fewer lines), and the zoom's stride.
std::vector<uint8_t> Zoomed(MemorySource* source, int32_t w, int32_t h, int32_t mode, int32_t* stride) {
  // Callers pass the same source several times, so each call starts it again from the first line.
  source->Rewind();
  QonNFltZoom zoom;
  // On this early return the stride is left untouched, so callers test the result for being empty
  // before they use it.
  if (zoom.Connect(source) != 0 || zoom.SetTarget(w, h, -1, mode) != 0) return {};
  int32_t lines = 0;
  std::vector<uint8_t> got = PullLines(&zoom, &lines);
  *stride = zoom.GetStride();
  return lines == h ? got : std::vector<uint8_t>();
}

TEST(QonNFltZoom, ReductionsAgreeWithBoxAndCoverageModels) {
  if (!qon_test::HaveJpegTools()) QON_SKIP_WITHOUT_TOOL("convert", "imagemagick");
  qon_test::TempFolder dir;
  ASSERT_TRUE(dir.Ok());
  const std::string ppm = dir.File("src.ppm");
  // The fixed seed makes the random picture repeatable, so the measured differences do not change
  // from run to run.
  ASSERT_TRUE(qon_test::Sh("convert -seed 4 -size 120x88 plasma:fractal -blur 0x1 -depth 8 ppm:" + ppm));
  auto source = thumb_test::MagickSource(ppm, 120, 88);
  ASSERT_NE(source, nullptr);
  struct Case {
    int32_t w, h, tolerance;
  };
  for (const Case& c : {Case{30, 22, 1}}) {
    SCOPED_TRACE(c.w);
    int32_t stride = 0;
    const std::vector<uint8_t> got = Zoomed(source.get(), c.w, c.h, 1, &stride);
    ASSERT_FALSE(got.empty());
    // The exclamation mark makes ImageMagick take the exact size instead of fitting the aspect
    // ratio. The reference rows are packed at c.w * 3 bytes, while the zoom's rows lie a stride
    // apart, hence the two different row offsets below.
    const std::vector<uint8_t> ref = thumb_test::MagickBgr(
        ppm, "-filter box -resize " + std::to_string(c.w) + "x" + std::to_string(c.h) + "!");
    ASSERT_EQ(ref.size(), size_t(c.w) * size_t(c.h) * 3);
    int32_t worst = 0;
    for (int32_t y = 0; y < c.h; ++y)
      for (int32_t i = 0; i < c.w * 3; ++i)
        worst = std::max(worst, std::abs(got[size_t(y) * size_t(stride) + size_t(i)] -
                                         ref[size_t(y) * size_t(c.w) * 3 + size_t(i)]));
    EXPECT_LE(worst, c.tolerance);
  }
  // This second check for a tool comes after the box comparison, so that part still runs where
  // numpy is not installed.
  if (!thumb_test::HaveNumpy()) QON_SKIP_WITHOUT_TOOL("python3 with numpy", "python3-numpy");
  const std::string raw = dir.File("src.bgr");
  ASSERT_TRUE(thumb_test::WriteBytes(raw, thumb_test::MagickBgr(ppm, "")));
  std::string args;
  // The factors are 120 / 48 = 2.5 and 88 / 35, about 2.51, then about 3.24 and 3.03, so output
  // pixels cover fractions of source pixels. The widths must differ, because they name the output
  // files.
  for (const Case& c : {Case{48, 35, 1}, Case{37, 29, 1}}) {
    SCOPED_TRACE(c.w);
    int32_t stride = 0;
    const std::vector<uint8_t> got = Zoomed(source.get(), c.w, c.h, 1, &stride);
    ASSERT_FALSE(got.empty());
    const std::string ours = dir.File("ours" + std::to_string(c.w) + ".bgr");
    ASSERT_TRUE(thumb_test::WriteBytes(ours, got));
    // Each target adds seven arguments: the source file with its size, then the zoomed file with
    // its size and stride. One run of the model handles both targets and answers with one line for
    // each.
    args += " " + raw + " 120 88 " + ours + " " + std::to_string(c.w) + " " + std::to_string(c.h) + " " +
            std::to_string(stride);
  }
  const std::vector<std::string> worst = thumb_test::RunModelLines("area" + args);
  ASSERT_EQ(worst.size(), 2u);
  for (const std::string& d : worst) EXPECT_LE(std::stoi(d), 1);
}

TEST(QonNFltZoom, RewindAndSkip) {
  MemorySource source(60, 45, 24);
  Fill(&source, 60, 45);
  QonNFltZoom zoom;
  ASSERT_EQ(zoom.Connect(&source), 0);
  // Being connected is not enough for a rewind; a target must have been set.
  EXPECT_EQ(zoom.Rewind(), kQonNFail) << "not started";
  ASSERT_EQ(zoom.SetTarget(24, 18, -1, 1), 0);
  int32_t lines = 0;
  // This pass uses 5, which does not divide 18, and the pass after the rewind uses 18. Both must
  // yield the same bytes, so the result may not depend on how the lines are asked for.
  const std::vector<uint8_t> all = PullLines(&zoom, &lines, 5);
  ASSERT_EQ(lines, 18);
  EXPECT_EQ(zoom.GetLine(), 18);
  int32_t got = 0;
  std::vector<uint8_t> line(size_t(zoom.GetStride()));
  // Reading past the end returns null and also sets the count to 0, so a caller can go by either.
  EXPECT_EQ(zoom.ReadLines(1, &got, line.data()), nullptr) << "past the last line";
  EXPECT_EQ(got, 0);
  // The rewind goes through the upstream.
  ASSERT_EQ(zoom.Rewind(), 0);
  EXPECT_GE(source.Rewinds(), 1);
  EXPECT_EQ(zoom.GetLine(), 0);
  EXPECT_EQ(PullLines(&zoom, &lines, 18), all);
  ASSERT_EQ(zoom.Rewind(), 0);
  EXPECT_EQ(zoom.SkipLines(5), 5);
  EXPECT_EQ(zoom.GetLine(), 5);
  ASSERT_NE(zoom.ReadLines(1, &got, line.data()), nullptr);
  EXPECT_EQ(std::memcmp(line.data(), all.data() + size_t(5) * line.size(), line.size()), 0);
  EXPECT_EQ(zoom.Release(), 0);
  EXPECT_FALSE(zoom.IsStarted());
}

// A source of 16-bit linear samples.
std::unique_ptr<MemorySource> LinearSource(const std::vector<uint16_t>& samples, int32_t bits) {
  // Samples per pixel: 3 at 48 bits, 4 at 64 and 1 at 16. The sample count must be a multiple of
  // it, since the width is rounded down while the copy takes every sample.
  const int32_t per = bits / 16;
  auto source = std::make_unique<MemorySource>(int32_t(samples.size()) / per, 1, bits);
  std::memcpy(source->Line(0), samples.data(), samples.size() * 2);
  return source;
}

TEST(QonNFlt16to8, MapsLinearSamplesByDepth) {
  QonNFlt16to8 node;
  // The expected values come from a separate node that is never prepared, which relies on every
  // new node starting with the same default table.
  const GammaEncodeTable& t = node.GetEncodeTable();
  // 48 bits, with and without an added fourth byte; 4088 and above are 255.
  for (int32_t alpha : {0, 1}) {
    SCOPED_TRACE(alpha);
    // The table has 4088 entries, 0 to 4087, so 4087 is the last sample looked up; 4088 and 65535
    // must become 255 without indexing it.
    auto source = LinearSource({0, 100, 2000, 4087, 4088, 65535}, 48);
    QonNFlt16to8 conv;
    conv.SetSource(source.get());
    ASSERT_EQ(conv.Prepare16to8(alpha), 0);
    // Without the fourth byte two pixels take 6 bytes, padded to 8; with it they take 8 and need
    // no padding.
    EXPECT_EQ(conv.GetStride(), alpha ? 8 : 8) << "two pixels, rounded up to 4 bytes";
    EXPECT_EQ(conv.IsDefaultConversion(), alpha == 0);
    plat::BitmapInfo info{};
    ASSERT_EQ(conv.GetInfo(&info), 0);
    EXPECT_EQ(info.header.bitCount, alpha ? 32 : 24);
    uint8_t out[8] = {};
    int32_t got = 0;
    // Five lines are requested of a one-line source while the buffer holds just one line, so the
    // node must stop at the source's height.
    ASSERT_NE(conv.ReadLines(5, &got, out), nullptr);
    ASSERT_EQ(got, 1);
    const int32_t bpp = alpha ? 4 : 3;
    EXPECT_EQ(out[0], t.Get(0, 0));
    EXPECT_EQ(out[1], t.Get(1, 100));
    EXPECT_EQ(out[2], t.Get(2, 2000));
    EXPECT_EQ(out[bpp + 0], t.Get(0, 4087));
    EXPECT_EQ(out[bpp + 1], 255);
    EXPECT_EQ(out[bpp + 2], 255);
    if (alpha) {
      // A 48-bit pixel has no fourth sample to convert, so the added byte is filled with 255.
      EXPECT_EQ(out[3], 255);
    }
  }
  // 64 bits: the fourth sample becomes its high byte; 16 bits likewise.
  auto deep = LinearSource({4000, 5000, 300, 0x0A40}, 64);
  QonNFlt16to8 conv64;
  conv64.SetSource(deep.get());
  ASSERT_EQ(conv64.Prepare16to8(1), 0);
  uint8_t out[4] = {};
  int32_t got = 0;
  conv64.ReadLines(1, &got, out);
  ASSERT_EQ(got, 1);
  EXPECT_EQ(out[0], t.Get(0, 4000));
  EXPECT_EQ(out[1], 255);
  EXPECT_EQ(out[2], t.Get(2, 300));
  // The high byte is that of a 12-bit value, not of the 16-bit word: 0x0A40 >> 4 is 0xA4, whereas
  // the word's upper byte would be 0x0A.
  EXPECT_EQ(out[3], 0xA4);
  auto grey = LinearSource({0x0234, 0x1234}, 16);
  QonNFlt16to8 conv16;
  conv16.SetSource(grey.get());
  ASSERT_EQ(conv16.Prepare16to8(0), 0);
  uint8_t g[4] = {};
  conv16.ReadLines(1, &got, g);
  // Grey samples are shifted and do not use the gamma table: 0x0234 >> 4 is 0x23. The second
  // sample, 0x1234 or 4660, lies above 4087 and saturates to 255.
  EXPECT_EQ(g[0], 0x23);
  EXPECT_EQ(g[1], 255);
  // Depths it does not take; no upstream.
  MemorySource plain(4, 1, 24);
  QonNFlt16to8 refused;
  refused.SetSource(&plain);
  // A depth that is not taken gives kQonNFail, while a missing upstream gives 1, so callers can
  // tell the two apart.
  EXPECT_EQ(refused.Prepare16to8(0), kQonNFail);
  QonNFlt16to8 alone;
  EXPECT_EQ(alone.Prepare16to8(0), 1);
  plat::BitmapInfo none{};
  EXPECT_EQ(alone.GetInfo(&none), kQonNFail);
  char name[32] = {};
  EXPECT_EQ(alone.GetClassName(name), 0);
  EXPECT_STREQ(name, "QonNFlt16to8");
}

TEST(QonNFlt16to8, GammaSettings) {
  QonNFlt16to8 node;
  // A copy is needed, because changing the gamma rewrites the node's own table and a kept pointer
  // would compare it with itself.
  std::vector<uint8_t> before(node.GetEncodeTable().GetTable(0), node.GetEncodeTable().GetTable(0) + 4088);
  EXPECT_EQ(node.SetGammaTenths(18), 0);
  EXPECT_TRUE(node.IsDefaultConversion());
  EXPECT_TRUE(std::equal(before.begin(), before.end(), node.GetEncodeTable().GetTable(0)));
  // Null parameters succeed here and leave the conversion at its default, unlike the zoom's
  // SetParams, which returns -1 for null.
  EXPECT_EQ(node.SetParams(nullptr), 0);
  EXPECT_TRUE(node.IsDefaultConversion());
  node.SetGammaTenths(22);
  EXPECT_FALSE(node.IsDefaultConversion());
  EXPECT_FALSE(std::equal(before.begin(), before.end(), node.GetEncodeTable().GetTable(0)));
  // Setting the default values explicitly must bring back both the flag and the same table bytes
  // after the change to 2.2.
  const QonNFlt16to8Params back{{1.8, 1.8, 1.8}, {255, 255, 255}};
  node.SetParams(&back);
  EXPECT_TRUE(node.IsDefaultConversion());
  EXPECT_TRUE(std::equal(before.begin(), before.end(), node.GetEncodeTable().GetTable(0)));
  // One gain other than 255 is enough to end the default conversion, even with all three gammas at
  // 1.8.
  const QonNFlt16to8Params gains{{1.8, 1.8, 1.8}, {255, 200, 255}};
  node.SetParams(&gains);
  EXPECT_FALSE(node.IsDefaultConversion());
}

// Both tables of gamma 1.8 with gains 255 equal an independent numpy model,
// entry by entry.
TEST(QonNFlt16to8, TablesEqualTheNumpyModel) {
  if (!thumb_test::HaveNumpy()) QON_SKIP_WITHOUT_TOOL("python3 with numpy", "python3-numpy");
  // The script's exit status is not checked here; a failed run shows up as a missing line in the
  // two getline assertions.
  const std::string out = qon_test::OutputAnyStatus(thumb_test::Python() + " '" + QON_BROWSER_SOURCE_DIR +
                                                    "/tests/thumb_chain_model.py' tables");
  std::istringstream lines(out);
  std::string decodeLine, encodeLine;
  ASSERT_TRUE(std::getline(lines, decodeLine));
  ASSERT_TRUE(std::getline(lines, encodeLine));
  std::istringstream d(decodeLine), e(encodeLine);
  // Neither node gets a source or a target, so both tables must be complete after construction.
  QonNFltZoom zoom;
  QonNFlt16to8 conv;
  for (int32_t i = 0; i < 256; ++i) {
    // If the model's line is too short, the extraction leaves v at -1, so a missing number cannot
    // pass for an entry of 0.
    int32_t v = -1;
    d >> v;
    for (int32_t c = 0; c < 3; ++c) ASSERT_EQ(zoom.GetDecodeTable().Get(c, uint8_t(i)), v) << i;
  }
  for (int32_t i = 0; i < 4088; ++i) {
    int32_t v = -1;
    e >> v;
    // The model gives one value per index, and all three channels must match it because their
    // gamma and gain are equal.
    for (int32_t c = 0; c < 3; ++c) ASSERT_EQ(conv.GetEncodeTable().Get(c, i), v) << i;
  }
}

}  // namespace
