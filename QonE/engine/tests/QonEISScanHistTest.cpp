// The histogram scan against ImageMagick and libtiff, the Bayer cell routes
// and the failures.
#include <gtest/gtest.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "QonE/engine/QonEISScan.h"
#include "QonE/engine/tests/ScanTestSource.h"
#include "QonE/server/tests/EngineTestSupport.h"
#include "platform/tests/RequiredTool.h"

namespace {

using scantest::MemorySource;
constexpr int16_t kFail = -1;

// The outcome of one RunScan. status starts as a failure, and holder keeps the result reachable
// after the scan node is gone. Result() casts without a check and gives null if holder has no
// object, so tests of a failing scan look at it before they read channels.
struct Scanned {
  int16_t status = kFail;
  QonZObjRef holder;
  QonEISScanHistResult* Result() const { return static_cast<QonEISScanHistResult*>(holder.object); }
};

// Builds a fresh scan node, connects the source and drives a full scan of rect, or of the whole
// source when rect is null. The node and its hold on the source end on return, so callers work out
// their expected values from the source before the call and read just the result after it.
Scanned RunScan(QonEImageServer* source, int32_t bins = 256, const QonZRect* rect = nullptr) {
  Scanned out;
  QonZObjRef node(new QonEISScanHist());
  auto* scan = static_cast<QonEISScanHist*>(node.object);
  scan->Connect(QonZObjRef(source));
  // For 256 bins SetBinCount is left out, so tests with the default argument also check the bin
  // count a new node starts with.
  if (bins != 256) {
    EXPECT_EQ(scan->SetBinCount(bins), 0);
  }
  out.status = scan->Scan(rect, nullptr);
  // Fetched whatever the status was: a scan that fails after it began still has a result, which
  // the test of pattern 5 examines.
  scan->GetResult(&out.holder);
  return out;
}

class QonEISScanHistTest : public ::testing::Test {
protected:
  void SetUp() override { folder_ = qontest::MakeTempFolder(); }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::string folder_;
};

TEST_F(QonEISScanHistTest, EightBitBinsEqualImageMagickBytes) {
  const std::string png = folder_ + "/plasma.png", raw = folder_ + "/plasma.rgb";
  // The raw file is converted from the finished PNG, not from a second plasma, so both steps
  // describe the same pixels. The second command runs only if the first succeeded.
  if (!qontest::RunTool({"convert", "-seed", "7", "-size", "97x61", "plasma:red-blue", "-depth", "8", png}) ||
      !qontest::RunTool({"convert", png, "-depth", "8", "rgb:" + raw}))
    QON_SKIP_WITHOUT_TOOL("convert", "imagemagick");
  const std::vector<uint8_t> rgb = qontest::ReadAll(raw);
  // The raw file has no header: 97 x 61 x 3 = 17751 bytes. The loops below index by pixel and rely
  // on this size.
  ASSERT_EQ(rgb.size(), 97u * 61 * 3);
  for (int32_t format : {24, 32}) {
    auto* src = new MemorySource(97, 61, format);
    const int32_t bpp = format / 8;
    std::array<std::array<uint32_t, 256>, 3> want{};
    int32_t lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
    for (size_t i = 0; i < rgb.size() / 3; ++i) {
      for (int c = 0; c < 3; ++c) {
        const uint8_t v = rgb[i * 3 + 2 - c];  // channel 0 is blue
        src->Bytes()[i * bpp + c] = v;
        ++want[c][v];
        lo[c] = std::min<int32_t>(lo[c], v);
        hi[c] = std::max<int32_t>(hi[c], v);
      }
      // The fourth byte of a 32-bit pixel is set but left out of want, so a scan that stepped by 3
      // bytes or counted this byte would not match.
      if (bpp == 4) src->Bytes()[i * bpp + 3] = 0x5A;
    }
    Scanned s = RunScan(src);
    ASSERT_EQ(s.status, 0);
    ASSERT_NE(s.Result(), nullptr);
    for (int c = 0; c < 3; ++c) {
      const auto& ch = s.Result()->channels[c];
      EXPECT_EQ(ch.pixelCount, 97 * 61);
      ASSERT_EQ(ch.bins.GetCount(), 256);
      for (int v = 0; v < 256; ++v) ASSERT_EQ(*ch.bins.At(v), want[c][v]) << "channel " << c << " value " << v;
      EXPECT_EQ(s.Result()->minimum[c], lo[c]);
      EXPECT_EQ(s.Result()->maximum[c], hi[c]);
    }
    // Three-channel formats have no fourth component, so its minimum keeps the start value, the
    // largest int32_t. Bayer scans use that slot for the second kind of green.
    EXPECT_EQ(s.Result()->minimum[3], 0x7FFFFFFF);
  }
}

TEST_F(QonEISScanHistTest, SixteenBitTiffFromImageMagick) {
  const std::string tif = folder_ + "/ramp.tif";
  if (!qontest::RunTool({"convert", "-size", "64x40", "gradient:black-white", "-depth", "16", "-type", "TrueColor",
                         "-compress", "none", tif}))
    QON_SKIP_WITHOUT_TOOL("convert", "imagemagick");
  TIFF* t = TIFFOpen(tif.c_str(), "r");
  ASSERT_NE(t, nullptr);
  uint32_t w = 0, h = 0;
  uint16_t spp = 0, bits = 0;
  TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
  TIFFGetField(t, TIFFTAG_SAMPLESPERPIXEL, &spp);
  TIFFGetField(t, TIFFTAG_BITSPERSAMPLE, &bits);
  // These two checks protect the line buffer below: TIFFReadScanline writes a whole scanline,
  // which is w x 6 bytes only with three samples of 16 bits.
  ASSERT_EQ(bits, 16);
  ASSERT_EQ(spp, 3);
  auto* src = new MemorySource(w, h, 48);
  std::vector<uint16_t> line(static_cast<size_t>(w) * 3);
  std::array<std::vector<uint32_t>, 3> want;
  for (auto& v : want) v.assign(256, 0);
  for (uint32_t y = 0; y < h; ++y) {
    ASSERT_EQ(TIFFReadScanline(t, line.data(), y, 0), 1);
    for (uint32_t x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) {
        const uint16_t v = line[x * 3 + 2 - c];
        src->Set16(x, y, c, v);
        // The expected bin is v x (bins - 1) / full scale, rounded down: 32768 x 255 / 65535 gives
        // 127, and 65534 gives 254. Bin 255 is thus reached by 65535 alone.
        ++want[c][v >= 65535 ? 255 : v * 255u / 65535u];
      }
  }
  TIFFClose(t);
  Scanned s = RunScan(src);
  ASSERT_EQ(s.status, 0);
  for (int c = 0; c < 3; ++c) {
    for (int b = 0; b < 256; ++b) ASSERT_EQ(*s.Result()->channels[c].bins.At(b), want[c][b]) << b;
    EXPECT_GT(*s.Result()->channels[c].bins.At(255), 0u);  // the white rows: full scale in the last bin
    EXPECT_EQ(s.Result()->maximum[c], 65535);
  }
}

// Each pattern's layout as drawn (first row, second row), independent of the
// cell rule: R red, B blue, g green of a red row, G green of a blue row.
TEST_F(QonEISScanHistTest, BayerCellRoutesOfEachPattern) {
  const char* layouts[4] = {"RgGB", "gRBG", "GBRg", "BGgR"};
  for (int32_t p = 0; p < 4; ++p) {
    // 7 x 3 pixels scanned from column 1 (an odd start), value = kind base + x.
    auto* src = new MemorySource(8, 3, 17);
    src->pattern = p;
    src->SetMax(1023, 1023, 1023);
    int32_t counts[3] = {0, 0, 0};
    int32_t lo[4] = {9999, 9999, 9999, 9999}, hi[4] = {-1, -1, -1, -1};
    for (int32_t y = 0; y < 3; ++y)
      for (int32_t x = 0; x < 8; ++x) {
        const char kind = layouts[p][(y & 1) * 2 + (x & 1)];
        // The bases lie 100 apart while x + 10 * y adds at most 7 + 20 = 27, so the value ranges
        // of the four kinds never overlap. A pixel sent to the wrong component therefore shows up
        // in its minimum or maximum.
        const int32_t base = kind == 'R' ? 100 : kind == 'B' ? 200 : kind == 'g' ? 300 : 400;
        src->Set16(x, y, 0, static_cast<uint16_t>(base + x + 10 * y));
        // Column 0 is written to the source but lies outside the scanned rectangle, so it must not
        // enter the expected counts or extremes.
        if (x == 0) continue;
        // There are three histograms but four components: both greens share histogram 1, while
        // their extremes stay apart in components 1 (G) and 3 (g).
        const int32_t hist = kind == 'B' ? 0 : kind == 'R' ? 2 : 1;
        const int32_t comp = kind == 'B' ? 0 : kind == 'G' ? 1 : kind == 'R' ? 2 : 3;
        ++counts[hist];
        lo[comp] = std::min(lo[comp], base + x + 10 * y);
        hi[comp] = std::max(hi[comp], base + x + 10 * y);
      }
    const QonZRect rect(1, 0, 8, 3);
    Scanned s = RunScan(src, 1024, &rect);
    ASSERT_EQ(s.status, 0) << p;
    const QonEISScanHistResult* r = s.Result();
    for (int c = 0; c < 3; ++c) {
      EXPECT_EQ(r->channels[c].pixelCount, counts[c]) << "pattern " << p << " hist " << c;
      uint32_t binned = 0;
      for (int b = 0; b < 1024; ++b) binned += *r->channels[c].bins.At(b);
      EXPECT_EQ(binned, static_cast<uint32_t>(counts[c]));
    }
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(r->minimum[k], lo[k]) << "pattern " << p << " component " << k;
      EXPECT_EQ(r->maximum[k], hi[k]) << "pattern " << p << " component " << k;
    }
    // Value v lands in bin v (B - 1 = F = 1023).
    EXPECT_EQ(*r->channels[2].bins.At(lo[2]), 1u);
  }
}

TEST_F(QonEISScanHistTest, OnePixelBayerLineAndUnhandledPattern) {
  // With a width of 1 a line holds just the first pixel of a Bayer pair, and two rows bring one
  // line of each row kind.
  auto* one = new MemorySource(1, 2, 17);
  one->pattern = 3;  // (0, 0) is blue, (0, 1) the green of a red row
  one->Set16(0, 0, 0, 500);
  one->Set16(0, 1, 0, 600);
  Scanned s = RunScan(one);
  ASSERT_EQ(s.status, 0);
  EXPECT_EQ(s.Result()->channels[0].pixelCount, 1);
  EXPECT_EQ(s.Result()->channels[1].pixelCount, 1);
  EXPECT_EQ(s.Result()->channels[2].pixelCount, 0);
  EXPECT_EQ(s.Result()->minimum[0], 500);
  EXPECT_EQ(s.Result()->minimum[3], 600);

  auto* five = new MemorySource(4, 4, 17);
  five->pattern = 5;
  Scanned f = RunScan(five);
  EXPECT_EQ(f.status, kFail);
  ASSERT_NE(f.Result(), nullptr);  // the scan had begun
  EXPECT_EQ(f.Result()->channels[0].pixelCount, 0);

  auto* rgb565 = new MemorySource(4, 4, 16);
  EXPECT_EQ(RunScan(rgb565).status, kFail);
}

TEST_F(QonEISScanHistTest, BinCountsAndResultLifetime) {
  QonEISScanHist node;
  // One bin is refused, as the scale factor bins - 1 would be 0.
  EXPECT_EQ(node.SetBinCount(1), kFail);
  QonZObjRef none;
  // Before a scan has begun there is no result to hand out, and the call fails.
  EXPECT_EQ(node.GetResult(&none), kFail);

  // Two bins: everything below full scale in bin 0.
  auto* src = new MemorySource(3, 1, 48);
  const uint16_t values[3] = {0, 65534, 65535};
  for (int x = 0; x < 3; ++x)
    for (int c = 0; c < 3; ++c) src->Set16(x, 0, c, values[x]);
  Scanned two = RunScan(src, 2);
  ASSERT_EQ(two.status, 0);
  EXPECT_EQ(*two.Result()->channels[1].bins.At(0), 2u);
  EXPECT_EQ(*two.Result()->channels[1].bins.At(1), 1u);

  // A million bins: v x (B - 1) needs 64 bits.
  auto* big = new MemorySource(3, 1, 48);
  for (int x = 0; x < 3; ++x)
    for (int c = 0; c < 3; ++c) big->Set16(x, 0, c, values[x]);
  Scanned wide = RunScan(big, 1 << 20);
  ASSERT_EQ(wide.status, 0);
  // 65534 x 1048575 is about 6.9 x 10^10, beyond 32 bits. Divided by 65535 and rounded down it
  // gives bin 1048558, well apart from the last bin, 1048575, which full scale takes.
  const int64_t want = int64_t{65534} * ((1 << 20) - 1) / 65535;
  EXPECT_EQ(*wide.Result()->channels[0].bins.At(static_cast<int32_t>(want)), 1u);
  EXPECT_EQ(*wide.Result()->channels[0].bins.At((1 << 20) - 1), 1u);

  // The same result until the next scan begins; the old one stays valid.
  QonZObjRef node2(new QonEISScanHist());
  auto* scan = static_cast<QonEISScanHist*>(node2.object);
  auto* again = new MemorySource(2, 2, 24);
  scan->Connect(QonZObjRef(again));
  ASSERT_EQ(scan->Scan(nullptr, nullptr), 0);
  // a keeps the first result alive across the second scan, so the new result cannot reuse its
  // address and the comparison of a with c is meaningful.
  QonZObjRef a, b, c;
  scan->GetResult(&a);
  scan->GetResult(&b);
  EXPECT_EQ(a.object, b.object);
  ASSERT_EQ(scan->Scan(nullptr, nullptr), 0);
  scan->GetResult(&c);
  EXPECT_NE(c.object, a.object);
  // 2 x 2 pixels from the first scan. Had the second scan gone on counting in the same object,
  // this would be 8.
  EXPECT_EQ(static_cast<QonEISScanHistResult*>(a.object)->channels[0].pixelCount, 4);
}

TEST_F(QonEISScanHistTest, LinesPassUnchangedAndNullBuffersStillCount) {
  auto* src = new MemorySource(5, 3, 24);
  for (size_t i = 0; i < src->Bytes().size(); ++i) src->Bytes()[i] = static_cast<uint8_t>(i * 37);
  QonZObjRef node(new QonEISScanHist());
  auto* scan = static_cast<QonEISScanHist*>(node.object);
  scan->Connect(QonZObjRef(src));
  // Pulls the lines by hand in the order a scan needs: BeginRect, one ReadLine for each row,
  // EndRect, then GetResult.
  ASSERT_EQ(scan->BeginRect(nullptr, nullptr), 0);
  std::vector<uint8_t> line(15);
  ASSERT_EQ(scan->ReadLine(line.data()), 0);
  EXPECT_TRUE(std::equal(line.begin(), line.end(), src->Bytes().begin()));
  ASSERT_EQ(scan->ReadLine(nullptr), 0);
  ASSERT_EQ(scan->ReadLine(line.data()), 0);
  EXPECT_EQ(scan->EndRect(), 0);
  QonZObjRef res;
  ASSERT_EQ(scan->GetResult(&res), 0);
  // 5 x 3 pixels, including the row read into a null buffer; without that row the count would be
  // 10.
  EXPECT_EQ(static_cast<QonEISScanHistResult*>(res.object)->channels[0].pixelCount, 15);
}

// Every format and a range of bin counts and full scales against a count
// made sample by sample, on noise and on a ramp with an odd offset.
TEST_F(QonEISScanHistTest, BinsAndExtremesEqualADirectCount) {
  struct Case {
    int32_t format, w, h, left, bins;
    uint16_t full;
    int32_t pattern;
  };
  const Case cases[] = {
      {24, 301, 37, 0, 256, 255, 0},  {24, 77, 5, 1, 3, 200, 0},        {32, 129, 11, 0, 256, 255, 0},
      {48, 613, 41, 0, 256, 65535, 0}, {48, 97, 13, 3, 1000, 40000, 0}, {48, 50, 3, 0, 1 << 20, 65535, 0},
      {48, 50, 3, 0, 2, 0, 0},         {64, 211, 17, 1, 4096, 65535, 0}, {17, 401, 31, 1, 256, 16383, 2},
      {17, 300, 8, 0, 65536, 65535, 3},
  };
  static constexpr int32_t kHist[4] = {2, 1, 1, 0}, kComponent[4] = {2, 3, 1, 0};
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << "format " << k.format << " bins " << k.bins << " full " << k.full);
    for (bool noise : {true, false}) {
      auto* src = new MemorySource(k.left + k.w, k.h, k.format);
      src->SetMax(k.full, k.full, k.full);
      src->pattern = k.pattern;
      uint32_t seed = 99;
      // Fills raw bytes whatever the format, so samples can exceed the full scale of a case, such
      // as 200 for bytes or 16383 for Bayer.
      for (size_t i = 0; i < src->Bytes().size(); ++i) {
        seed = seed * 1103515245u + 12345u;
        src->Bytes()[i] = static_cast<uint8_t>(noise ? seed >> 24 : (i * 7 + i / 5) & 0xFF);
      }
      const bool wide = k.format == 48 || k.format == 64 || k.format == 17;
      std::vector<std::vector<uint32_t>> bins(3, std::vector<uint32_t>(k.bins));
      int32_t lo[4], hi[4], count[3] = {0, 0, 0};
      for (int i = 0; i < 4; ++i) {
        // The same start values as in the result: the comparison at the end covers all four slots,
        // and formats without a fourth component leave slot 3 untouched.
        lo[i] = 0x7FFFFFFF;
        hi[i] = static_cast<int32_t>(0x80000000u);
      }
      auto put = [&](int32_t h, int32_t comp, uint32_t v) {
        const int64_t last = k.bins - 1;
        // The comparison with full comes first for two reasons: samples above full scale go into
        // the last bin, and a full scale of 0 never reaches the division. With 3 bins and full
        // 200, 150 x 2 / 200 gives bin 1, and 200 to 255 go to bin 2.
        ++bins[h][v >= k.full ? last : int64_t{v} * last / k.full];
        ++count[h];
        // The extremes take the sample as it is, not clamped to full scale.
        lo[comp] = std::min(lo[comp], static_cast<int32_t>(v));
        hi[comp] = std::max(hi[comp], static_cast<int32_t>(v));
      };
      for (int32_t y = 0; y < k.h; ++y)
        for (int32_t x = k.left; x < k.left + k.w; ++x) {
          const uint8_t* p = src->At(x, y);
          // Joins two bytes with the low one first: 0x34, 0x12 becomes 0x1234.
          auto sample = [&](int c) -> uint32_t { return wide ? p[2 * c] | (p[2 * c + 1] << 8) : p[c]; };
          if (k.format == 17) {
            // Uses the source's own coordinates, not offsets from left, so an odd left does not
            // shift the pattern. With pattern 2 the pixel at x = 1, y = 0 is cell 1 ^ 2 = 3, blue:
            // histogram 0, component 0.
            const int32_t cell = (((y & 1) * 2) + (x & 1)) ^ k.pattern;
            put(kHist[cell], kComponent[cell], sample(0));
          } else {
            for (int c = 0; c < 3; ++c) put(c, c, sample(c));
          }
        }
      const QonZRect rect(k.left, 0, k.left + k.w, k.h);
      Scanned s = RunScan(src, k.bins, &rect);
      ASSERT_EQ(s.status, 0);
      for (int h = 0; h < 3; ++h) {
        EXPECT_EQ(s.Result()->channels[h].pixelCount, k.format == 17 ? count[h] : k.w * k.h);
        for (int32_t b = 0; b < k.bins; ++b)
          ASSERT_EQ(*s.Result()->channels[h].bins.At(b), bins[h][b]) << "histogram " << h << " bin " << b;
      }
      for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(s.Result()->minimum[i], lo[i]) << i;
        EXPECT_EQ(s.Result()->maximum[i], hi[i]) << i;
      }
    }
  }
}

}  // namespace
