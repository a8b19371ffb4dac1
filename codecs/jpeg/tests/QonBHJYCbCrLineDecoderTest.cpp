// Reduced-size decoding at one half, one quarter and one eighth: files made
// on the spot by cjpeg in every layout the reduced path takes, compared with
// djpeg's scaled decode; the output kernels on hand-set samples; restart
// recovery; and the frames the reduced path refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "codecs/jpeg/QonBHJDIBWriter.h"
#include "codecs/jpeg/QonBHJImageWriter.h"
#include "codecs/jpeg/QonBHJYCbCrLineDecoder.h"
#include "codecs/jpeg/QonBHJpegReadStorage.h"
#include "codecs/jpeg/tests/JpegEncodeSupport.h"
#include "codecs/jpeg/tests/JpegTestSupport.h"
#include "platform/tests/RequiredTool.h"

namespace {

// A smooth picture: gradients and a slow wave in each channel, the same
// slopes whatever the size (at one eighth one chroma value stands for a
// whole MCU, so steeper chroma slopes would show that by design).
Picture Smooth(int32_t w, int32_t h) {
  Picture p{w, h, std::vector<uint8_t>(size_t(w) * h * 3)};
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      uint8_t* q = &p.rgb[(size_t(y) * w + x) * 3];
      q[0] = uint8_t(30 + (x % 400) * 190 / 400);
      q[1] = uint8_t(40 + (y % 300) * 170 / 300);
      q[2] = uint8_t(128 + 70 * std::sin(x * 0.03) * std::cos(y * 0.025));
    }
  return p;
}

// Rows of the reduced decode, red, green, blue per pixel; the rows that came
// back false are counted in failed (and left black).
struct Reduced {
  bool attached = false;
  QonBHJImageInfo info;
  Picture px;
  int32_t failed = 0;
  std::vector<int32_t> failedRows;
};

Reduced DecodeReduced(const Bytes& file, int32_t scale) {
  Reduced r;
  QonZStorageMemBrowse storage(file.data(), static_cast<int32_t>(file.size()));
  QonBHJpegReadStorage decoder;
  r.attached = decoder.Attach(&storage, scale);
  if (!r.attached) return r;
  EXPECT_TRUE(decoder.ReadHeader(&r.info, false));
  const int32_t w = r.info.outputWidth, h = r.info.outputHeight;
  r.px = Picture{w, h, std::vector<uint8_t>(size_t(w) * h * 3)};
  std::vector<uint8_t> row(size_t(w) * 3 + 8);
  for (int32_t y = 0; y < h; ++y) {
    if (!decoder.DecodeNext(row.data())) {
      ++r.failed;
      r.failedRows.push_back(y);
      continue;
    }
    for (int32_t x = 0; x < w; ++x) {
      uint8_t* q = &r.px.rgb[(size_t(y) * w + x) * 3];
      q[0] = row[3 * x + 2];
      q[1] = row[3 * x + 1];
      q[2] = row[3 * x];
    }
  }
  uint8_t spare[8];
  EXPECT_FALSE(decoder.DecodeNext(spare)) << "a row past the end";
  return r;
}

struct Difference {
  double mean = 0;
  int max = 0;
};

// Over the area both pictures cover.
Difference Compare(const Picture& a, const Picture& b) {
  Difference d;
  const int32_t w = std::min(a.width, b.width), h = std::min(a.height, b.height);
  double sum = 0;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w * 3; ++x) {
      int v = std::abs(int(a.rgb[size_t(y) * a.width * 3 + x]) - int(b.rgb[size_t(y) * b.width * 3 + x]));
      sum += v;
      d.max = std::max(d.max, v);
    }
  d.mean = w * h > 0 ? sum / (double(w) * h * 3) : 0;
  return d;
}

class QonBHJYCbCrLineDecoderTools : public JpegTempFolder {
protected:
  void SetUp() override {
    JpegTempFolder::SetUp();
    if (!HaveTool("cjpeg") || !HaveTool("djpeg")) QON_SKIP_WITHOUT_TOOL("cjpeg or djpeg", "libjpeg-turbo-progs");
  }
  void TearDown() override {
    SetJpegLaneConversion(true);
    JpegTempFolder::TearDown();
  }
  Bytes Make(const Picture& p, const std::string& options) {
    WriteText(dir + "/src.ppm", p.Ppm());
    int status = 0;
    std::string log = RunTool("cjpeg " + options + " -outfile " + dir + "/t.jpg " + dir + "/src.ppm", &status);
    EXPECT_EQ(status, 0) << log;
    return ReadFileBytes(dir + "/t.jpg");
  }
  Picture Djpeg(const Bytes& file, int32_t scale, const std::string& extra = "") {
    WriteBytes(dir + "/in.jpg", file);
    std::string cmd = "djpeg -rgb " + extra + (scale > 1 ? " -scale 1/" + std::to_string(scale) : std::string()) +
                      " -ppm -outfile " + dir + "/out.ppm " + dir + "/in.jpg";
    int status = 0;
    std::string log = RunTool(cmd, &status);
    EXPECT_EQ(status, 0) << log;
    Picture p;
    EXPECT_TRUE(ReadPpm(dir + "/out.ppm", &p));
    return p;
  }
};

// Every layout at every scale, with and without restart markers, in both
// forms of the colour arithmetic: the output size follows the MCU grid at
// one eighth and the frame size otherwise, and the pixels of a smooth
// picture lie close to djpeg's scaled decode (whose reduced transforms and
// smoothed chroma differ from ours by design).
TEST_F(QonBHJYCbCrLineDecoderTools, MatchesDjpegScaledDecode) {
  struct Layout {
    const char* options;
    int32_t maxH, maxV;
  };
  const Layout layouts[] = {{"-sample 2x1", 2, 1},
                            {"-sample 1x2", 1, 2},
                            {"-sample 2x2", 2, 2},
                            {"-sample 1x1", 1, 1},
                            {"-grayscale", 1, 1}};
  const int32_t w = 203, h = 139;
  const Picture pic = Smooth(w, h);
  double worstMean = 0;
  int worstMax = 0;
  for (const Layout& l : layouts) {
    for (const char* restart : {"", " -restart 1"}) {
      const Bytes file = Make(pic, std::string("-quality 90 ") + l.options + restart);
      for (int32_t scale : {2, 4, 8}) {
        const Picture lib = Djpeg(file, scale);
        for (bool lanes : {true, false}) {
          SetJpegLaneConversion(lanes);
          SCOPED_TRACE(std::string(l.options) + restart + " scale " + std::to_string(scale) +
                       (lanes ? " lanes" : " table"));
          Reduced ours = DecodeReduced(file, scale);
          ASSERT_TRUE(ours.attached);
          EXPECT_EQ(ours.failed, 0);
          const int32_t mcuW = 8 * l.maxH, mcuH = 8 * l.maxV;
          if (scale == 8) {
            EXPECT_EQ(ours.info.outputWidth, (w + mcuW - 1) / mcuW * l.maxH);
            EXPECT_EQ(ours.info.outputHeight, (h + mcuH - 1) / mcuH * l.maxV);
          } else {
            EXPECT_EQ(ours.info.outputWidth, w / scale);
            EXPECT_EQ(ours.info.outputHeight, h / scale);
          }
          const Difference d = Compare(ours.px, lib);
          // 4:2:0 at one eighth has one chroma value per 16 x 16 area,
          // djpeg four.
          EXPECT_LT(d.mean, l.maxV == 2 && l.maxH == 2 && scale == 8 ? 3.0 : 2.0);
          EXPECT_LE(d.max, 16);
          worstMean = std::max(worstMean, d.mean);
          worstMax = std::max(worstMax, d.max);
        }
      }
    }
  }
  std::printf("reduced decode against djpeg -scale: worst mean %.3f, worst max %d\n", worstMean, worstMax);
}

// A frame two MCU rows high in 4:2:0 gives four rows at one eighth, the
// second row of each MCU row converted as well.
TEST_F(QonBHJYCbCrLineDecoderTools, TwoMcuRows420AtOneEighth) {
  const Bytes file = Make(Smooth(48, 32), "-sample 2x2");
  Reduced r = DecodeReduced(file, 8);
  ASSERT_TRUE(r.attached);
  EXPECT_EQ(r.info.outputWidth, 6);
  ASSERT_EQ(r.info.outputHeight, 4);
  EXPECT_EQ(r.failed, 0);
  const Difference d = Compare(r.px, Djpeg(file, 8));
  EXPECT_LT(d.mean, 3.0);
  EXPECT_LE(d.max, 12);
}

// A restart interval of one MCU row, one interval damaged just before its
// marker: that MCU row reports once, and every other row is the undamaged
// file's.
TEST_F(QonBHJYCbCrLineDecoderTools, DamagedIntervalReportsOnceAndRecovers) {
  const Bytes good = Make(Smooth(160, 96), "-sample 2x1 -restart 1");
  // The fourth restart marker closes MCU row 3.
  std::vector<size_t> rst;
  for (size_t i = 0; i + 1 < good.size(); ++i) {
    if (good[i] == 0xFF && good[i + 1] >= 0xD0 && good[i + 1] <= 0xD7) rst.push_back(i);
  }
  ASSERT_GE(rst.size(), 6u);
  for (int32_t scale : {2, 4, 8}) {
    SCOPED_TRACE("scale " + std::to_string(scale));
    Bytes bad = good;
    for (size_t i = rst[3] - 6; i < rst[3]; ++i) bad[i] = 0x00;
    const Reduced clean = DecodeReduced(good, scale);
    const Reduced damaged = DecodeReduced(bad, scale);
    ASSERT_TRUE(clean.attached && damaged.attached);
    EXPECT_EQ(clean.failed, 0);
    const int32_t bandRows = 8 / scale;
    ASSERT_EQ(damaged.failed, 1);
    EXPECT_EQ(damaged.failedRows[0], 3 * bandRows);
    const int32_t rowBytes = clean.px.width * 3;
    for (int32_t y = 0; y < clean.px.height; ++y) {
      if (y >= 3 * bandRows && y < 4 * bandRows) continue;
      EXPECT_EQ(std::memcmp(&clean.px.rgb[size_t(y) * rowBytes], &damaged.px.rgb[size_t(y) * rowBytes], rowBytes), 0)
          << "row " << y;
    }
  }
}

// A baseline frame coded one component per scan: the reduced path refuses
// it, and the full-size row decode assembles all three components.
TEST_F(QonBHJYCbCrLineDecoderTools, ComponentPerScanBaseline) {
  WriteText(dir + "/scans.txt", "0;\n1;\n2;\n");
  const Picture pic = Smooth(75, 53);
  const Bytes file = Make(pic, "-sample 2x1 -scans " + dir + "/scans.txt");
  EXPECT_FALSE(DecodeReduced(file, 2).attached);

  QonZStorageMemBrowse storage(file.data(), static_cast<int32_t>(file.size()));
  QonBHJpegReadStorage decoder;
  ASSERT_TRUE(decoder.Attach(&storage, 1));
  QonBHJImageInfo info;
  ASSERT_TRUE(decoder.ReadHeader(&info, false));
  decoder.RewindStorage();
  QonBHJDIBWriter sink(&decoder.info);
  decoder.sink = &sink;
  Picture ours{info.width, info.height, std::vector<uint8_t>(size_t(info.width) * info.height * 3)};
  std::vector<uint8_t> row(size_t(info.width) * 3 + 16);
  int32_t y = 0;
  for (int32_t calls = 0; y < info.height && calls < 100000; ++calls) {
    const int32_t before = decoder.linesDelivered;
    if (!decoder.DecodeNext(row.data())) break;
    if (decoder.linesDelivered == before) continue;
    for (int32_t x = 0; x < info.width; ++x) {
      uint8_t* q = &ours.rgb[(size_t(y) * info.width + x) * 3];
      q[0] = row[3 * x + 2];
      q[1] = row[3 * x + 1];
      q[2] = row[3 * x];
    }
    ++y;
  }
  ASSERT_EQ(y, info.height);
  const Difference d = Compare(ours, Djpeg(file, 1, "-dct int -nosmooth"));
  std::printf("component-per-scan baseline against djpeg: mean %.3f, max %d\n", d.mean, d.max);
  EXPECT_LT(d.mean, 1.5);
  EXPECT_LE(d.max, 16);
}

// Frames and scales the reduced path does not take fail the binding; a
// full-size binding of the same storage still works.
TEST_F(QonBHJYCbCrLineDecoderTools, RefusedFrames) {
  struct Case {
    const char* options;
    int32_t scale;
  } cases[] = {
      {"-sample 2x1", 3},                   // no kernels for this reduction
      {"-sample 2x1", 16},
      {"-sample 2x1 -progressive", 2},      // progressive frames
      {"-sample 4x1,2x1,2x1", 2},           // chroma of two blocks per MCU
      {"-sample 2x1 -rgb", 4},              // RGB-labelled components
  };
  const Picture pic = Smooth(64, 48);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.options) + " scale " + std::to_string(c.scale));
    const Bytes file = Make(pic, c.options);
    QonZStorageMemBrowse storage(file.data(), static_cast<int32_t>(file.size()));
    QonBHJpegReadStorage decoder;
    EXPECT_FALSE(decoder.Attach(&storage, c.scale));
    decoder.RewindStorage();
    EXPECT_TRUE(decoder.Attach(&storage, 1));
  }
  // After Detach a reduced binding delivers nothing more (the storage's
  // memory may be gone).
  const Bytes file = Make(pic, "-sample 2x1");
  QonZStorageMemBrowse storage(file.data(), static_cast<int32_t>(file.size()));
  QonBHJpegReadStorage decoder;
  ASSERT_TRUE(decoder.Attach(&storage, 2));
  uint8_t row[3 * 32 + 8];
  EXPECT_TRUE(decoder.DecodeNext(row));
  EXPECT_TRUE(decoder.Detach());
  EXPECT_FALSE(decoder.DecodeNext(row));
}

// A decoder of one MCU whose band rows are a plain array, for the kernels.
class KernelBench : public QonBHJYCbCr422Decoder {
public:
  KernelBench() {
    const QonBHJYccTableSet t = GetJpegYccTables();
    const int32_t* p[5] = {t.y, t.cbG, t.crG, t.crR, t.cbB};
    std::copy(p, p + 5, ycc);
    stride = 3 * 16;
    bandRows = rows;
  }
  uint8_t* GetLine(int32_t n) override { return rows + (n & 15) * stride; }
  uint8_t rows[16 * 48] = {};
};

// A uniform 4:2:2 MCU of zero samples is mid-grey: 128, 127, 128 (blue,
// green, red) in the table form and 128, 128, 128 in the lane form.
TEST(QonBHJYCbCrLineDecoder, ZeroMcuIsMidGrey) {
  for (int32_t scale : {2, 4}) {
    for (bool lanes : {false, true}) {
      KernelBench d;
      JpegReducedKernel(QON_JPEG_LAYOUT_422, scale, lanes)(&d, 0, 0);
      const uint8_t want[3] = {128, uint8_t(lanes ? 128 : 127), 128};
      for (int32_t j = 0; j < 8 / scale; ++j)
        for (int32_t i = 0; i < 16 / scale; ++i)
          EXPECT_EQ(std::memcmp(d.GetLine(j) + 3 * i, want, 3), 0) << scale << lanes << " " << j << "," << i;
    }
  }
}

// At scale 4 the mean takes rows 4j and 4j + 1 of a block only: a pattern
// in rows 2, 3, 6 and 7 leaves the output as it is without it.
TEST(QonBHJYCbCrLineDecoder, ScaleFourSkipsRowsTwoThreeSixSeven) {
  for (int32_t layout : {QON_JPEG_LAYOUT_422, QON_JPEG_LAYOUT_444, QON_JPEG_LAYOUT_GREY}) {
    KernelBench plain, patterned;
    for (int r = 0; r < 8; ++r)
      for (int c = 0; c < 8; ++c) {
        const bool hidden = r == 2 || r == 3 || r == 6 || r == 7;
        for (int k = 0; k < 2; ++k) {
          plain.samples[k][8 * c + r] = int16_t(40 * c - 100);
          patterned.samples[k][8 * c + r] = int16_t(hidden ? ((c & 1) ? 400 : -400) : 40 * c - 100);
        }
      }
    JpegReducedKernel(layout, 4, false)(&plain, 0, 0);
    JpegReducedKernel(layout, 4, false)(&patterned, 0, 0);
    EXPECT_EQ(std::memcmp(plain.rows, patterned.rows, sizeof plain.rows), 0) << layout;
    EXPECT_NE(plain.rows[0], 0) << layout;
  }
}

// Grey at scale 8: DC d with quantiser q gives ((d x q) >> 1 >> 2) + 128,
// clamped; and a mean far above white stays white in the colour tables.
TEST(QonBHJYCbCrLineDecoder, DcValuesAtOneEighth) {
  struct Case {
    int16_t dc;
    uint16_t q;
    int want;
  } cases[] = {{10, 16, 148}, {-3, 1, 127}, {100, 4, 178}, {-100, 16, 0}, {200, 16, 255}, {32767, 65535, 255}};
  for (const Case& c : cases) {
    KernelBench d;
    d.blockCount = 1;
    d.mcusPerRow = 1;
    d.mcuHeight = 1;
    d.dcLines[0].reset(new int16_t[1]());
    d.coefficients[0][0] = c.dc;
    d.dcMultiplier[0] = c.q;
    JpegReducedKernel(QON_JPEG_LAYOUT_GREY, 8, false)(&d, 0, 0);
    JpegReducedRowEnd(QON_JPEG_LAYOUT_GREY)(&d, 0);
    EXPECT_EQ(d.rows[0], c.want) << c.dc << " x " << c.q;
    EXPECT_EQ(d.rows[1], c.want);
  }
  // 4:4:4 luminance far above white (a mean of 2300 would wrap to a dark
  // index of the tables).
  KernelBench d;
  d.blockCount = 3;
  d.mcusPerRow = 1;
  d.mcuHeight = 1;
  for (int k = 0; k < 3; ++k) {
    d.dcLines[k].reset(new int16_t[1]());
    d.blockComponent[k] = k;
    d.dcMultiplier[k] = 2;
  }
  d.coefficients[0][0] = 2300;
  JpegReducedKernel(QON_JPEG_LAYOUT_444, 8, false)(&d, 0, 0);
  JpegReducedRowEnd(QON_JPEG_LAYOUT_444)(&d, 0);
  EXPECT_EQ(d.rows[0], 255);
  EXPECT_EQ(d.rows[1], 255);
  EXPECT_EQ(d.rows[2], 255);
}

// A block of the DC term alone is flat at (dc x multiplier) >> 8, held to
// 16 bits, on both sides of the range where the transform leaves 32-bit
// lanes for 64-bit steps; extreme coefficients and multipliers neither
// overflow nor wrap round.
TEST(QonBHJYCbCrLineDecoder, TransformOfFlatBlocks) {
  struct Case {
    int16_t dc;
    int32_t multiplier;
    int16_t want;
  } cases[] = {{10, 65535, 2559}, {-10, 65535, -2560}, {100, 65535, 25599}, {32767, 65535, 32767},
               {-32768, 65535, -32768}, {0, 65535, 0}};
  for (const Case& c : cases) {
    alignas(16) int16_t coef[64] = {};
    alignas(32) int32_t mult[48] = {};
    for (int r = 0; r < 6; ++r)
      for (int k = 0; k < 6; ++k) mult[8 * r + k] = c.multiplier;
    coef[0] = c.dc;
    alignas(16) int16_t out[64];
    JpegTransform6(coef, mult, out);
    for (int i = 0; i < 64; ++i) ASSERT_EQ(out[i], c.want) << c.dc << " sample " << i;
  }
  // Every coefficient at its extreme: no overflow (the sanitizer build
  // checks), every sample held within 16 bits.
  alignas(16) int16_t coef[64];
  alignas(32) int32_t mult[48] = {};
  for (int i = 0; i < 64; ++i) coef[i] = int16_t(i % 3 == 0 ? -32768 : 32767);
  for (int r = 0; r < 6; ++r)
    for (int k = 0; k < 6; ++k) mult[8 * r + k] = 65535;
  alignas(16) int16_t out[64];
  JpegTransform6(coef, mult, out);
  EXPECT_NE(out[0], 0);
}

}  // namespace
