// The chain holder: which nodes a build makes for a file or a tiled image,
// the reuse of a default conversion node, caller's filter nodes with their
// parameter blocks, skipping, a second build, and the band-by-band load into
// a tiled image.
#include "browser/QonNFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "QonBasicLibs/tiles/QonZTccb.h"
#include "browser/QonNFltSources.h"
#include "browser/QonNFltZoom.h"
#include "browser/tests/ThumbChainTestFiles.h"
#include "platform/tests/RequiredTool.h"

namespace {

using thumb_test::ChainTest;
using thumb_test::MemorySource;
using thumb_test::PullLines;

// A caller's filter node: inverts each 16-bit sample (4087 - v) when its
// parameter block says so, and records its releases.
class InvertNode : public ::QonNFilter {
public:
  uint8_t* ReadLines(int32_t count, int32_t* got, uint8_t* buffer) override {
    uint8_t* result = ::QonNFilter::ReadLines(count, got, buffer);
    if (result && invert_) {
      for (int32_t l = 0; l < *got; ++l) {
        auto* p = reinterpret_cast<uint16_t*>(buffer + size_t(l) * size_t(GetStride()));
        for (int32_t i = 0; i < GetWidth() * 3; ++i) p[i] = uint16_t(4087 - std::min<int32_t>(p[i], 4087));
      }
    }
    return result;
  }
  int16_t SetParams(const void* block) override {
    invert_ = block && *static_cast<const int32_t*>(block) != 0;
    return 0;
  }
  int16_t Release() override {
    ++releases;
    return ::QonNFilter::Release();
  }
  int32_t releases = 0;

private:
  bool invert_ = false;
};

TEST(QonNFilterBytes, ImageBytesAre64BitAndNeverNegative) {
  struct Case {
    int32_t stride, height;
    int64_t bytes;
  };
  for (const Case& c : {Case{1 << 20, 1 << 20, int64_t(1) << 40}, Case{INT32_MAX, INT32_MAX, int64_t(INT32_MAX) * INT32_MAX},
                        Case{60000 * 4, 50000, int64_t(12000000000)}, Case{-4, 5, 0}, Case{4, -5, 0}, Case{0, 9, 0}}) {
    EXPECT_EQ(QonNImageBytes(c.stride, c.height), c.bytes) << c.stride << " x " << c.height;
  }
}

class QonNFilter : public ChainTest {
protected:
  void SetUp() override {
    ChainTest::SetUp();
    if (!HaveTools()) QON_SKIP_WITHOUT_TOOL("convert, cjpeg, djpeg or jpegtran", "imagemagick libjpeg-turbo-progs");
  }
};

TEST_F(QonNFilter, AFileAtItsOwnSizeEndsInTheFileIOOrInAConversionNode) {
  const std::string bmp = Make("big.bmp", "-seed 2 -size 640x480 plasma:fractal -depth 8 -type TrueColor BMP3:");
  const std::vector<uint8_t> ref = thumb_test::MagickBgr(bmp, "");
  ASSERT_EQ(ref.size(), size_t(640 * 480 * 3));
  {
    ::QonNFilter holder;
    ASSERT_EQ(holder.BuildChainFromFile(bmp, -1, -1, nullptr, nullptr, 0, nullptr, 0, nullptr, nullptr), 1);
    EXPECT_EQ(holder.GetChainEnd(), holder.GetFileIO());
    EXPECT_EQ(holder.GetZoomNode(), nullptr);
    EXPECT_EQ(holder.GetConversionNode(), nullptr);
    EXPECT_EQ(holder.BuildChainFromFile(bmp, -1, -1, nullptr, nullptr, 0, nullptr, 0, nullptr, nullptr), 0)
        << "a second build without ReleaseChain";
    int32_t lines = 0;
    const std::vector<uint8_t> got = PullLines(&holder, &lines, 50);
    ASSERT_EQ(lines, 480);
    EXPECT_EQ(std::memcmp(got.data(), ref.data(), ref.size()), 0);
    EXPECT_EQ(holder.ReleaseChain(), 1);
    EXPECT_EQ(holder.GetFileIO(), nullptr);
    EXPECT_EQ(holder.BuildChainFromFile(bmp, -1, -1, nullptr, nullptr, 0, nullptr, 0, nullptr, nullptr), 1);
  }
  ::QonNFilter holder;
  ASSERT_EQ(holder.BuildChainFromFile(bmp, -1, -1, nullptr, nullptr, 0, nullptr, 1, nullptr, nullptr), 1);
  QonNFltZoom* zoom = holder.GetZoomNode();
  QonNFlt16to8* conversion = holder.GetConversionNode();
  ASSERT_NE(zoom, nullptr);
  ASSERT_NE(conversion, nullptr);
  EXPECT_EQ(zoom->GetSource(), holder.GetFileIO());
  EXPECT_EQ(conversion->GetSource(), zoom);
  EXPECT_EQ(holder.GetChainEnd(), conversion);
  EXPECT_EQ(zoom->GetWidth(), 640);
  EXPECT_EQ(zoom->GetHeight(), 480);
  plat::BitmapInfo info{};
  ASSERT_EQ(zoom->GetInfo(&info), 0);
  EXPECT_EQ(info.header.bitCount, 48);
  ASSERT_EQ(holder.GetInfo(&info), 0);
  EXPECT_EQ(info.header.bitCount, 32);
  EXPECT_EQ(holder.GetStride(), 640 * 4);
  EXPECT_EQ(holder.GetImageBytes(), int64_t(640) * 4 * 480);
  int32_t lines = 0;
  const std::vector<uint8_t> got = PullLines(&holder, &lines, 33);
  ASSERT_EQ(lines, 480);
  int32_t opaque = 0, worst = 0;
  for (size_t i = 0; i < size_t(640 * 480); ++i) {
    opaque += got[4 * i + 3] == 255;
    // Through 12-bit linear light and back: the mid and high tones return
    // to within a level.
    for (int c = 0; c < 3; ++c)
      if (ref[3 * i + size_t(c)] >= 32) worst = std::max(worst, std::abs(got[4 * i + size_t(c)] - ref[3 * i + size_t(c)]));
  }
  EXPECT_EQ(opaque, 640 * 480);
  EXPECT_LE(worst, 1);
}

TEST_F(QonNFilter, ADefaultConversionNodeIsBuiltUpon) {
  MemorySource source(24, 10, 24);
  for (int32_t y = 0; y < 10; ++y)
    for (int32_t i = 0; i < 72; ++i) source.Line(y)[i] = uint8_t(40 + y * 9 + i);
  InvertNode pass;  // no parameter block: passes its lines on
  ::QonNFilter* filters[] = {&pass};
  ::QonNFilter first;
  ASSERT_EQ(first.BuildChain(&source, -1, -1, filters, nullptr, 1, nullptr, 0), 1);
  QonNFlt16to8* earlier = first.GetConversionNode();
  ASSERT_NE(earlier, nullptr);
  EXPECT_TRUE(earlier->IsDefaultConversion());
  EXPECT_EQ(earlier->GetSource(), &pass);
  // A second holder over that node: no zoom, the same upstream, a new
  // conversion node (with alpha) as its end.
  ::QonNFilter second;
  ASSERT_EQ(second.BuildChain(earlier, -1, -1, nullptr, nullptr, 0, nullptr, 1), 1);
  EXPECT_EQ(second.GetZoomNode(), nullptr);
  ASSERT_NE(second.GetConversionNode(), nullptr);
  EXPECT_NE(second.GetConversionNode(), earlier);
  EXPECT_EQ(second.GetConversionNode()->GetSource(), &pass);
  EXPECT_EQ(second.GetChainEnd(), second.GetConversionNode());
  EXPECT_EQ(second.GetStride(), 24 * 4);
  // Not a default node any more: a zoom over it.
  const QonNFlt16to8Params deeper{{2.2, 2.2, 2.2}, {255, 255, 255}};
  earlier->SetParams(&deeper);
  EXPECT_FALSE(earlier->IsDefaultConversion());
  ::QonNFilter third;
  third.BuildChain(earlier, -1, -1, nullptr, nullptr, 0, nullptr, 1);
  EXPECT_NE(third.GetZoomNode(), nullptr);
  second.ReleaseChain();
  third.ReleaseChain();
  EXPECT_EQ(first.ReleaseChain(), 1);
  EXPECT_EQ(pass.releases, 1);
}

TEST_F(QonNFilter, CallersFilterNodesGetTheirParametersAndReleases) {
  MemorySource source(8, 6, 24);
  for (int32_t y = 0; y < 6; ++y)
    for (int32_t i = 0; i < 24; ++i) source.Line(y)[i] = uint8_t(200 - y * 20 - i);
  InvertNode invert;
  ::QonNFilter* filters[] = {nullptr, &invert};
  const int32_t on = 1;
  const void* params[] = {nullptr, &on};
  ::QonNFilter holder;
  EXPECT_EQ(holder.BuildChain(&source, -1, -1, filters, params, -1, nullptr, 0), 0) << "a negative count";
  EXPECT_EQ(holder.BuildChain(&source, -1, -1, nullptr, nullptr, 2, nullptr, 0), 0) << "a count without filters";
  ASSERT_EQ(holder.BuildChain(&source, -1, -1, filters, params, 2, nullptr, 0), 1);
  EXPECT_EQ(invert.GetSource(), holder.GetZoomNode());
  int32_t lines = 0;
  const std::vector<uint8_t> inverted = PullLines(&holder, &lines);
  ASSERT_EQ(lines, 6);
  EXPECT_EQ(holder.ReleaseChain(), 0) << "one filter entry was null";
  EXPECT_EQ(invert.releases, 1);
  // The same without inversion: the inversion took place in linear light.
  const int32_t off = 0;
  const void* plain[] = {nullptr, &off};
  ASSERT_EQ(holder.BuildChain(&source, -1, -1, filters, plain, 2, nullptr, 0), 1);
  source.Rewind();
  const std::vector<uint8_t> straight = PullLines(&holder, &lines);
  ASSERT_EQ(lines, 6);
  EXPECT_EQ(straight[0], 200);
  const double linear = std::floor(std::pow(200 / 255.0, 1.8) * 4087 + 0.5);
  const double back = std::floor(std::pow((4087 - linear) / 4087, 1 / 1.8) * 255 + 0.5);
  EXPECT_NEAR(inverted[0], back, 1.0);
}

TEST_F(QonNFilter, SkipLinesStopsAtTheHeight) {
  MemorySource source(5, 20, 24);
  for (int32_t y = 0; y < 20; ++y) source.Line(y)[0] = uint8_t(y);
  // A plain node over the source, and a holder whose chain end is the source.
  ::QonNFilter node;
  ASSERT_EQ(node.Connect(&source), 0);
  EXPECT_EQ(node.GetInputGeometry().bitsPerPixel, 24);
  EXPECT_EQ(node.GetOutputGeometry().bytesPerLine, 16);
  std::vector<uint8_t> lines(16 * 20);
  int32_t got = 0;
  ASSERT_NE(node.ReadLines(16, &got, lines.data()), nullptr);
  EXPECT_EQ(node.SkipLines(10), 4);
  EXPECT_EQ(node.GetLine(), 20);
  EXPECT_EQ(node.SkipLines(10), 0);
  EXPECT_EQ(node.Rewind(), 0);
  EXPECT_EQ(node.GetLine(), 0);
  EXPECT_EQ(node.SkipLines(3), 3);
  ASSERT_NE(node.ReadLines(1, &got, lines.data()), nullptr);
  EXPECT_EQ(lines[0], 3);
  EXPECT_EQ(node.Release(), 0);
  EXPECT_EQ(node.GetOutputGeometry().width, -1);

  source.Rewind();
  ::QonNFilter holder;
  ASSERT_EQ(holder.BuildChain(&source, -1, -1, nullptr, nullptr, 0, nullptr, 0), 1);
  EXPECT_EQ(holder.GetChainEnd(), &source);
  ASSERT_NE(holder.ReadLines(16, &got, lines.data()), nullptr);
  EXPECT_EQ(holder.SkipLines(10), 4);
  EXPECT_EQ(holder.GetLine(), 20);
  EXPECT_EQ(source.NextLine(), 20);
  // Over a zoom: the zoom skips its own output lines.
  source.Rewind();
  ::QonNFilter zoomed;
  ASSERT_EQ(zoomed.BuildChain(&source, 5, 10, nullptr, nullptr, 0, nullptr, 0), 1);
  ASSERT_NE(zoomed.GetZoomNode(), nullptr);
  ASSERT_NE(zoomed.ReadLines(6, &got, lines.data()), nullptr);
  EXPECT_EQ(zoomed.SkipLines(10), 4);
  EXPECT_EQ(zoomed.GetZoomNode()->GetLine(), 10);
}

// Loads of one band, of two bands (a JPEG above 4 MiB of 32-bit pixels)
// and of two one-line bands (a TIFF whose line is exactly 4 MiB) equal the
// chain read line by line; a line one pixel wider is refused and the tiled
// image is left empty.
TEST_F(QonNFilter, LoadImageIntoTccbGivesTheChainsPixels) {
  struct Case {
    std::string file;
    int32_t w, h, bands;  // bands 0: refused
  };
  // Two lines of w pixels (a pattern of the column), written as a PPM and
  // turned into an uncompressed TIFF by libtiff's ppm2tiff (ImageMagick's
  // policy refuses pictures this wide).
  auto wideTiff = [this](const std::string& name, int32_t w) {
    std::string ppm = "P6 " + std::to_string(w) + " 2 255\n";
    for (int32_t y = 0; y < 2; ++y)
      for (int32_t x = 0; x < w; ++x) {
        ppm += char(x % 251);
        ppm += char((x / 251 + y * 60) % 256);
        ppm += char((x * 7) % 256);
      }
    const std::string path = dir + "/" + name;
    EXPECT_TRUE(thumb_test::WriteBytes(path + ".ppm", std::vector<uint8_t>(ppm.begin(), ppm.end())));
    EXPECT_TRUE(qon_test::Sh("ppm2tiff -c none " + path + ".ppm " + path + ".tif"));
    return path + ".tif";
  };
  if (!qon_test::Sh("command -v ppm2tiff >/dev/null")) QON_SKIP_WITHOUT_TOOL("ppm2tiff", "libtiff-tools");
  const std::string jpg = MakeJpeg("load", 150, 97, "2x2");
  const Case cases[] = {
      {jpg, 150, 97, 1},
      {MakeJpeg("load2", 1200, 1000, "2x1"), 1200, 1000, 2},
      {wideTiff("wide", 1048576), 1048576, 2, 2},
      {wideTiff("wider", 1048577), 1048577, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ::QonNFilter holder;
    ASSERT_EQ(holder.BuildChainFromFile(c.file, -1, -1, nullptr, nullptr, 0, nullptr, 1, nullptr, nullptr), 1);
    ASSERT_EQ(holder.GetWidth(), c.w);
    ASSERT_EQ(holder.GetHeight(), c.h);
    const int32_t bandLines = QonNLoadBandLines(c.w, holder.GetStride(), c.h);
    EXPECT_EQ(bandLines == 0 ? 0 : (c.h + bandLines - 1) / bandLines, c.bands);
    QonZTccb* tccb = sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
    ASSERT_EQ(::QonNFilter::LoadImageIntoTccb(c.file, tccb, -1, -1, 0, nullptr, nullptr), c.bands ? 1 : 0);
    QonZRect r;
    tccb->GetRect(&r);
    if (c.bands == 0) {
      EXPECT_TRUE(r.IsEmpty()) << "nothing written";
      sec->DeleteTccb(tccb);
      continue;
    }
    ASSERT_EQ(r, QonZRect(0, 0, c.w, c.h));
    std::vector<uint32_t> pixels(size_t(c.w) * size_t(c.h));
    ASSERT_EQ(tccb->CopyRectPixels(r, r, pixels.data(), c.w, c.h), 0);
    sec->DeleteTccb(tccb);
    std::vector<uint8_t> line(size_t(c.w) * 4);
    for (int32_t y = 0; y < c.h; ++y) {
      int32_t got = 0;
      ASSERT_NE(holder.ReadLines(1, &got, line.data()), nullptr);
      ASSERT_EQ(std::memcmp(line.data(), pixels.data() + size_t(y) * size_t(c.w), line.size()), 0) << "line " << y;
    }
  }
  QonZTccb* tccb = sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
  EXPECT_EQ(::QonNFilter::LoadImageIntoTccb(dir + "/missing.jpg", tccb, -1, -1, 0, nullptr, nullptr), 0);
  EXPECT_EQ(::QonNFilter::LoadImageIntoTccb(jpg, nullptr, -1, -1, 0, nullptr, nullptr), 0);
  sec->DeleteTccb(tccb);
  // Without any chooser the chain cannot be built.
  QonNSetReaderChooser(nullptr);
  ::QonNFilter none;
  EXPECT_EQ(none.BuildChainFromFile(jpg, -1, -1, nullptr, nullptr, 0, nullptr, 1, nullptr, nullptr), 0);
  // A given chooser replaces the process-wide one.
  EXPECT_EQ(none.BuildChainFromFile(jpg, -1, -1, nullptr, nullptr, 0, nullptr, 1, &readers_, nullptr), 1);
  EXPECT_EQ(QonNGetReaderChooser(), &readers_);
}

TEST(QonNFilterBytes, LoadBandsHoldAtMostFourMebibytes) {
  struct Case {
    int32_t width, stride, height, lines;
  };
  const Case cases[] = {
      {150, 600, 97, 97},             // one band
      {1200, 4800, 1000, 873},        // 4 MiB / 4800 bytes
      {1048576, 4194304, 2, 1},       // a line of exactly 4 MiB
      {1048577, 4194308, 2, 0},       // one line above 4 MiB
      {150, 452, 97, 0},              // 3-byte pixels, padded
      {150, 604, 97, 0},              // a padded stride
      {0, 0, 10, 0},        {10, 40, 0, 0}, {-5, -20, 10, 0},
      {536870911, 2147483644, 1, 0},  // the largest stride: 2 GiB
      {16, 64, INT32_MAX, 65536},
  };
  for (const Case& c : cases)
    EXPECT_EQ(QonNLoadBandLines(c.width, c.stride, c.height), c.lines) << c.width << " " << c.stride << " " << c.height;
}

TEST_F(QonNFilter, ATiledImageChainReducesToTheTarget) {
  std::vector<uint32_t> px(64 * 48);
  for (int32_t i = 0; i < 64 * 48; ++i) px[size_t(i)] = 0xFF000000u | uint32_t((i % 64) * 4) << 8 | uint32_t(i / 64 * 5);
  QonZTccb* tccb = sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
  ASSERT_EQ(tccb->CopyBlocksFrom(QonZRect(0, 0, 64, 48), QonZRect(0, 0, 64, 48), px.data(), 64, 48), 0);
  ::QonNFilter holder;
  EXPECT_EQ(holder.BuildChainFromTccb(nullptr, 16, 12, nullptr, nullptr, 0, nullptr, 0, nullptr), 0);
  holder.ReleaseChain();
  ASSERT_EQ(holder.BuildChainFromTccb(tccb, 16, 12, nullptr, nullptr, 0, nullptr, 0, nullptr), 1);
  EXPECT_EQ(holder.GetWidth(), 16);
  EXPECT_EQ(holder.GetHeight(), 12);
  EXPECT_EQ(holder.GetStride(), 64);
  int32_t lines = 0;
  const std::vector<uint8_t> got = PullLines(&holder, &lines);
  ASSERT_EQ(lines, 12);
  // A 4 x 4 box average of the gradient: green rises by 16 a column.
  for (int32_t x = 1; x < 16; ++x) EXPECT_EQ(got[size_t(x) * 4 + 1] - got[size_t(x - 1) * 4 + 1], 16) << x;
  holder.ReleaseChain();
  sec->DeleteTccb(tccb);
}

}  // namespace
