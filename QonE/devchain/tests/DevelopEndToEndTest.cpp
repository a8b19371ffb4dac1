// RAW files developed end to end through the manager, against dcraw_emu:
// DNGs of gradients, grey and colour patches (16-bit strips and lossless
// tiles) in linear 16-bit output, and at gamma 2.2 through the JPEG output,
// read back by djpeg.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "QonBasicLibs/core/QonZDebugTextFile.h"
#include "QonE/QonETest/QonETest.h"
#include "QonE/bayer/QonEISInputBayerChart.h"
#include "QonE/bayer/QonEISInputBayerFilter.h"
#include "QonE/chain/QonERawInfo.h"
#include "QonE/devchain/QonEDevelopChainStages.h"
#include "QonE/devchain/QonEDevelopISManager.h"
#include "QonE/devchain/tests/DevchainTestSupport.h"
#include "QonE/engine/QonEEngineStartup.h"
#include "QonE/inputs/tests/TiffTestSupport.h"
#include "QonE/outputs/QonEImageOutputJpeg.h"
#include "QonE/server/QonEEngineObjects.h"
#include "QonE/server/QonEImageServer.h"
#include "codecs/raw/param/QonBRawReadParam.h"

namespace {

using qontest::RunTool;

// An image as three planes of doubles, red, green, blue.
struct Rgb {
  int32_t w = 0, h = 0;
  std::vector<double> c[3];
};

// Every line of the node: format 64 (blue, green, red, alpha words) or 32.
Rgb Pull(QonEImageServer* node) {
  Rgb out;
  QonZRect r;
  if (!node || node->GetRect(&r) != 0 || node->BeginRect(&r, nullptr) != 0) return out;
  const int32_t bpp = node->GetBytesPerPixel();
  std::vector<uint8_t> line(size_t(r.Width()) * bpp);
  for (int32_t y = r.top; y < r.bottom; ++y) {
    if (node->ReadLine(line.data()) != 0) {
      node->EndRect();
      return {};
    }
    for (int32_t x = 0; x < r.Width(); ++x) {
      for (int k = 0; k < 3; ++k) {
        double v;
        if (bpp == 8) {
          uint16_t w;
          std::memcpy(&w, &line[size_t(x) * 8 + 2 * k], 2);
          v = w;
        } else {
          v = line[size_t(x) * 4 + k];
        }
        out.c[2 - k].push_back(v);
      }
    }
  }
  node->EndRect();
  out.w = r.Width();
  out.h = r.Height();
  return out;
}

Rgb ReadTiff16(const std::string& path) {
  qontest::LibtiffImage img;
  Rgb out;
  if (!qontest::ReadWithLibtiff(path, &img) || img.samples != 3 || img.bits != 16) return out;
  out.w = int32_t(img.width);
  out.h = int32_t(img.height);
  for (uint32_t y = 0; y < img.height; ++y)
    for (uint32_t x = 0; x < img.width; ++x)
      for (int k = 0; k < 3; ++k) {
        uint16_t v;
        std::memcpy(&v, img.rows[y].data() + 2 * (3 * x + k), 2);
        out.c[k].push_back(v);
      }
  return out;
}

// A binary PPM (8-bit) as djpeg writes it.
Rgb ReadPpm(const std::string& path) {
  Rgb out;
  std::ifstream f(path, std::ios::binary);
  std::string magic;
  int maxval = 0;
  f >> magic >> out.w >> out.h >> maxval;
  f.get();
  if (!f || magic != "P6" || maxval != 255) return {};
  std::vector<uint8_t> b(size_t(out.w) * out.h * 3);
  f.read(reinterpret_cast<char*>(b.data()), std::streamsize(b.size()));
  for (size_t i = 0; i < b.size(); ++i) out.c[i % 3].push_back(b[i]);
  return out;
}

// The comparison over the frame without a border of `margin` pixels: the
// mean absolute difference per channel after each of ours is scaled to the
// other's mean (scale true), as a fraction of `full`.
struct Difference {
  double channel[3] = {0, 0, 0};
  double worst() const { return std::max({channel[0], channel[1], channel[2]}); }
};
Difference Compare(const Rgb& a, const Rgb& b, int32_t margin, double full, bool scale) {
  Difference d;
  for (int k = 0; k < 3; ++k) {
    double sa = 0, sb = 0;
    int64_t n = 0;
    for (int32_t y = margin; y < a.h - margin; ++y)
      for (int32_t x = margin; x < a.w - margin; ++x, ++n) {
        sa += a.c[k][size_t(y) * a.w + x];
        sb += b.c[k][size_t(y) * b.w + x];
      }
    const double f = scale && sa > 0 ? sb / sa : 1.0;
    double diff = 0;
    for (int32_t y = margin; y < a.h - margin; ++y)
      for (int32_t x = margin; x < a.w - margin; ++x)
        diff += std::fabs(a.c[k][size_t(y) * a.w + x] * f - b.c[k][size_t(y) * b.w + x]);
    d.channel[k] = n ? diff / n / full : 1.0;
  }
  return d;
}

// The largest relative spread of the three channels over a rectangle's
// means.
double GreySpread(const Rgb& a, int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
  double m[3] = {0, 0, 0};
  for (int k = 0; k < 3; ++k) {
    for (int32_t y = y0; y < y1; ++y)
      for (int32_t x = x0; x < x1; ++x) m[k] += a.c[k][size_t(y) * a.w + x];
  }
  const double top = std::max({m[0], m[1], m[2]}), low = std::min({m[0], m[1], m[2]});
  return top > 0 ? (top - low) / top : 1.0;
}

// The settings of the comparison: as-shot white balance, the record's
// calibration-1 matrix as the block's matrix (colour space 0), MV16 with
// zipper correction, no sharpening.
QonBRawReadParam EndToEndBlock(const QonERawInfo* record, double gamma) {
  QonBRawReadParam p;
  p.SetWBParam(1, nullptr, nullptr, nullptr, nullptr);
  p.SetBrightnessParam(0, nullptr);
  const int32_t space = 0;
  const QonZMatrix3 m = record ? record->calibration1Matrix.matrix : QonZMatrix3::Identity;
  p.SetCMParam(2, m.m, &gamma, &space);
  p.SetTmcParam(0, nullptr, nullptr, nullptr);
  p.SetSharpParam(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                  nullptr);
  p.SetDAParam(202, nullptr, nullptr, nullptr, 0, 0);
  p.dcMode = 1;
  return p;
}

class DevelopEndToEnd : public qontest::DevchainTest {
protected:
  void SetUp() override {
    DevchainTest::SetUp();
    manager_.SetStageTable(MakeDevelopStageTable());
  }
  // Develops the file with the settings into format (64 or 32) at gamma;
  // the chain's end into end.
  int16_t Develop(const std::string& name, int32_t format, double gamma, QonZObjRef* end) {
    QonYPathSpecA path = PathSpec(name);
    manager_.SetDevelopParam(nullptr, format, true, 1);
    int16_t st = manager_.OpenSource(path, nullptr, 0);
    if (st != 0) return st;
    const QonBRawReadParam block = EndToEndBlock(manager_.GetRawInfoOfImage(), gamma);
    manager_.SetDevelopParam(&block, format, true, 1);
    return manager_.GetDevelopedImageServer(end, true);
  }
  QonEDevelopISManager manager_;
};

// Camera primaries equal to sRGB's at D65: both developers then take the
// identity as camera-to-sRGB matrix, and the white balance does the rest.
constexpr const char* kSrgbCamera =
    "--cm1 3.2406,-1.5372,-0.4986,-0.9689,1.8758,0.0415,0.0557,-0.2040,1.0570 --illum1 21 --neutral 0.5,1,0.7 ";

// Writes the developed 8-bit node as a 4:4:4 JPEG at quality 100.
bool WriteJpeg(QonEImageServer* node, const std::string& path) {
  QonEImageOutputJpeg output;
  output.SetSource(node);
  output.SetOutputFormat(30);
  output.SetExifKind(0);
  output.SetQuality(100, 1);
  int16_t st = output.OpenPath(path.c_str());
  if (st == 0) st = output.Write(nullptr, nullptr);
  const int16_t closed = output.Close();
  return st == 0 && closed == 0;
}

struct EndToEndCase {
  const char* name;
  std::string args;
  int32_t greyBands;  // the first bands that are grey after the white balance
  int32_t bands;
};

const EndToEndCase kEndToEndCases[] = {
    // Levels stay below 3/4 of the white: above that dcraw_emu takes the
    // data's maximum for its white (its automatic maximum).
    {"grey.dng", "--width 96 --height 48 --white 4095 --patches 900:1800:1260,300:600:420,1400:2800:1960", 3, 3},
    {"colour.dng",
     "--width 96 --height 48 --white 4095 --patches 1000:2000:1400,1600:1400:500,600:2800:700,500:1400:2100", 1,
     4},
    {"gradient.dng", "--width 96 --height 64 --white 4095 --gradient 1500:3000:2100", 0, 1},
    {"tiled.dng", "--width 96 --height 64 --white 4095 --tile 32,32 --gradient 1500:3000:2100", 0, 1},
    // As cameras write them: the raw image in IFD0, 12-bit lossless JPEG
    // whose stream rows hold two tile rows, a linearisation table and a
    // black level.
    {"camera.dng",
     "--width 96 --height 64 --in-ifd0 --bits 12 --order MM --tile 48,64 --ljpeg 1,2 --lin 4096 --white 4000 "
     "--black 64 --gradient 1500:3000:2100",
     0, 1},
};

class DevelopEndToEndFile : public DevelopEndToEnd, public ::testing::WithParamInterface<EndToEndCase> {};

TEST_P(DevelopEndToEndFile, LinearAndGammaOutputsMatchDcrawEmu) {
  const EndToEndCase& c = GetParam();
  ASSERT_TRUE(MakeDng(c.name, std::string(kSrgbCamera) + c.args));
  const std::string dng = Path(c.name);
  // Linear 16-bit.
  ASSERT_TRUE(RunTool({"dcraw_emu", "-w", "-o", "1", "-q", "3", "-4", "-T", dng}));
  const Rgb peer = ReadTiff16(dng + ".tiff");
  ASSERT_GT(peer.w, 0);
  QonZObjRef end;
  ASSERT_EQ(Develop(c.name, 64, 1.0, &end), 0);
  const Rgb ours = Pull(static_cast<QonEImageServer*>(end.object));
  ASSERT_EQ(ours.w, peer.w);
  ASSERT_EQ(ours.h, peer.h);
  const Difference d = Compare(ours, peer, 2, 65535.0, true);
  std::printf("%s linear: mean difference %.4f %.4f %.4f of full scale\n", c.name, d.channel[0], d.channel[1],
              d.channel[2]);
  std::fflush(stdout);
  EXPECT_LE(d.worst(), 0.01);
  for (int32_t k = 0; k < c.greyBands; ++k) {
    const int32_t x0 = k * ours.w / c.bands, x1 = (k + 1) * ours.w / c.bands, m = (x1 - x0) / 4;
    EXPECT_LE(GreySpread(ours, x0 + m, x1 - m, 2, ours.h - 2), 0.02) << "band " << k;
  }

  // Gamma 2.2 into a JPEG, read back by djpeg; exiftool sees its size.
  ASSERT_TRUE(RunTool({"dcraw_emu", "-w", "-o", "1", "-q", "3", "-g", "2.2", "0", "-W", dng}));
  ASSERT_TRUE(RunTool({"convert", dng + ".ppm", dng + ".peer.ppm"}));
  const Rgb peer8 = ReadPpm(dng + ".peer.ppm");
  ASSERT_GT(peer8.w, 0);
  ASSERT_EQ(Develop(c.name, 32, 2.2, &end), 0);
  const std::string jpg = dng + ".jpg";
  ASSERT_TRUE(WriteJpeg(static_cast<QonEImageServer*>(end.object), jpg));
  ASSERT_TRUE(RunTool({"djpeg", "-ppm", "-outfile", jpg + ".ppm", jpg}));
  const Rgb ours8 = ReadPpm(jpg + ".ppm");
  ASSERT_EQ(ours8.w, peer8.w);
  ASSERT_EQ(ours8.h, peer8.h);
  const std::string size = qontest::ToolText({"exiftool", "-s3", "-ImageSize", jpg}, dir_);
  EXPECT_EQ(size.substr(0, size.find('\n')), std::to_string(peer8.w) + "x" + std::to_string(peer8.h));
  const Difference d8 = Compare(ours8, peer8, 2, 1.0, false);
  std::printf("%s gamma 2.2 JPEG: mean difference %.2f %.2f %.2f levels\n", c.name, d8.channel[0], d8.channel[1],
              d8.channel[2]);
  std::fflush(stdout);
  EXPECT_LE(d8.worst(), 4.0);
}

INSTANTIATE_TEST_SUITE_P(Files, DevelopEndToEndFile, ::testing::ValuesIn(kEndToEndCases),
                         [](const ::testing::TestParamInfo<EndToEndCase>& i) {
                           std::string n = i.param.name;
                           return n.substr(0, n.find('.'));
                         });


TEST_F(DevelopEndToEnd, TheChartDevelopsAsTheBlockConvertsIt) {
  ASSERT_TRUE(MakeDng("@macbeth.dng", "--width 8 --height 8"));
  // The chart stands in for the source only where a test sets it.
  struct ChartSeam {
    QonEDevelopISManager::SourceReplacer previous = QonEDevelopISManager::SetSourceReplacer(ReplaceByChartSource);
    ~ChartSeam() { QonEDevelopISManager::SetSourceReplacer(previous); }
  } seam;
  // With the switch clear the file is the DNG it is.
  {
    QonYPathSpecA plain = PathSpec("@macbeth.dng");
    ASSERT_EQ(manager_.OpenSource(plain, nullptr, 0), 0);
    QonZObjRef input;
    ASSERT_EQ(manager_.GetSourceImageServer(&input), 0);
    EXPECT_NE(static_cast<QonEImageServer*>(input.object)->GetClassId(), QonEISInputBayerFilter::kClassId);
  }
  TestChartsEnabled() = true;
  QonBRawReadParam block;
  block.SetWBParam(0, nullptr, nullptr, nullptr, nullptr);
  block.SetBrightnessParam(0, nullptr);
  block.SetTmcParam(0, nullptr, nullptr, nullptr);
  block.SetSharpParam(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                      nullptr);
  manager_.SetDevelopParam(&block, 32, true, 1);
  QonYPathSpecA path = PathSpec("@macbeth.dng");
  const int16_t opened = manager_.OpenSource(path, nullptr, 0);
  TestChartsEnabled() = false;
  ASSERT_EQ(opened, 0);
  QonZObjRef source;
  ASSERT_EQ(manager_.GetSourceImageServer(&source), 0);
  ASSERT_EQ(static_cast<QonEImageServer*>(source.object)->GetClassId(), QonEISInputBayerFilter::kClassId);
  const QonERawInfo* record = manager_.GetRawInfoOfImage();
  ASSERT_NE(record, nullptr);
  const double gamma = 1.0;
  const int32_t space = 0;
  block.SetCMParam(2, record->calibration1Matrix.matrix.m, &gamma, &space);
  manager_.SetDevelopParam(&block, 32, true, 1);
  QonZObjRef end;
  ASSERT_EQ(manager_.GetDevelopedImageServer(&end, false), 0);
  auto* node = static_cast<QonEImageServer*>(end.object);
  const QonZColorConversionBlock* b = manager_.GetImageInfo()->GetDevelopState();

  // The generator as the chart test sets it up, for its lines.
  QonEISGenerateColorBar chart;
  const uint16_t levels[4] = {2047, 2047, 2047, 4095};
  chart.SetLevels(levels);
  const QonZMatrix3 identity = QonZMatrix3::Identity;
  chart.SetColorMatrix(&identity, nullptr);
  int32_t worst = 0, brightest = 0;
  for (int32_t k = 0; k < chart.GetPatchCount(); ++k) {
    const QonZRect p = chart.GetPatchRect(k);
    const int32_t x = (p.left + p.right) / 2, y = (p.top + p.bottom) / 2;
    const QonZRect one(x, y, x + 1, y + 1);
    uint16_t in[3];
    ASSERT_EQ(chart.BeginRect(&one, nullptr), 0);
    ASSERT_EQ(chart.ReadLine(in), 0);
    chart.EndRect();
    uint8_t out[4];
    ASSERT_EQ(node->BeginRect(&one, nullptr), 0);
    ASSERT_EQ(node->ReadLine(out), 0);
    node->EndRect();
    const double c[3] = {double(in[0]), double(in[1]), double(in[2])};
    double want[3];
    b->ConvertColor(want, c);
    for (int ch = 0; ch < 3; ++ch) {
      const double level = std::clamp(want[ch] / b->valueLimit * 255.0, 0.0, 255.0);
      worst = std::max(worst, int32_t(std::lround(std::fabs(level - out[ch]))));
      brightest = std::max(brightest, int32_t(out[ch]));
    }
  }
  EXPECT_LE(worst, 1);
  EXPECT_GT(brightest, 90);  // the white patch, at the chart's half level
}


// Rectangles of the lines of one rectangle of the node, format 32.
std::vector<uint8_t> PullRect(QonEImageServer* node, const QonZRect& r) {
  std::vector<uint8_t> out(size_t(r.Width()) * r.Height() * 4);
  if (node->BeginRect(&r, nullptr) != 0) return {};
  for (int32_t y = 0; y < r.Height(); ++y)
    if (node->ReadLine(&out[size_t(y) * r.Width() * 4]) != 0) {
      node->EndRect();
      return {};
    }
  node->EndRect();
  return out;
}

// The develop is the same whole and in random pieces, with the caches and
// the pipelining and splitting threads on and off.
TEST_F(DevelopEndToEnd, PiecesCachesAndThreadsGiveTheSameImage) {
  ASSERT_TRUE(MakeDng("r.dng", std::string(kSrgbCamera) +
                                   "--width 96 --height 64 --white 4095 --zigzag 24 --gradient 1500:3000:2100"));
  struct Mode {
    bool cache, threads;
  };
  std::vector<uint8_t> whole;
  QonZRect all;
  uint32_t state = 12345;
  auto next = [&state] {
    state = state * 214013u + 2531011u;
    return int32_t((state >> 16) & 0x7FFF);
  };
  for (const Mode m : {Mode{false, false}, Mode{false, true}, Mode{true, false}, Mode{true, true}}) {
    SCOPED_TRACE(::testing::Message() << "cache " << m.cache << " threads " << m.threads);
    manager_.SetCacheModes(m.cache ? 2 : 0, m.cache ? 2 : 0, m.cache ? 2 : 0);
    if (m.threads) {
      manager_.SetStagePoints();
      manager_.SetMultiThread();
    } else {
      manager_.ClearStagePoints();
      manager_.SetSingleThread();
    }
    QonZObjRef end;
    ASSERT_EQ(Develop("r.dng", 32, 2.2, &end), 0);
    auto* node = static_cast<QonEImageServer*>(end.object);
    if (whole.empty()) {
      ASSERT_EQ(node->GetRect(&all), 0);
      whole = PullRect(node, all);
      ASSERT_FALSE(whole.empty());
      continue;
    }
    for (int k = 0; k < 4; ++k) {
      const int32_t l = next() * (all.right - 1) / 32767, t = next() * (all.bottom - 1) / 32767;
      const int32_t r = l + 1 + next() * (all.right - l - 1) / 32767, b = t + 1 + next() * (all.bottom - t - 1) / 32767;
      const QonZRect piece(l, t, r, b);
      const std::vector<uint8_t> got = PullRect(node, piece);
      ASSERT_FALSE(got.empty());
      int32_t wrong = 0;
      for (int32_t y = t; y < b; ++y)
        for (int32_t x = l; x < r; ++x)
          for (int c = 0; c < 3; ++c)
            if (got[(size_t(y - t) * piece.Width() + (x - l)) * 4 + c] != whole[(size_t(y) * all.Width() + x) * 4 + c])
              ++wrong;
      EXPECT_EQ(wrong, 0) << "piece " << l << "," << t << "-" << r << "," << b;
    }
  }
}


// The engine's reliability self-test over the real manager: a noise DNG
// developed through every threaded stage of the default chain (MV16 on two
// threads, chroma noise reduction with its two-thread horizontal pass,
// SmartSharp2, the three pipelining nodes), whole and in random pieces,
// caches and threads on and off, twice; every comparison matches. Zipper
// correction stays off: its adaptive diagonal thresholds start afresh at
// the left end of every line, so a piece that starts further right comes out
// different on noise.
TEST_F(DevelopEndToEnd, TheReliabilitySelfTestPassesOnADng) {
  ASSERT_TRUE(MakeDng("n.dng", std::string(kSrgbCamera) + "--width 80 --height 56 --white 4095"));
  QonBRawReadParam block;
  block.SetWBParam(1, nullptr, nullptr, nullptr, nullptr);
  block.SetBrightnessParam(0, nullptr);
  const int32_t precision = 100, threshold = 150;
  const uint8_t flag = 0;
  block.SetDAParam(203, &precision, &flag, &threshold, 0, 8);
  block.dcMode = 0;
  QonZDebugSetFolder(dir_.c_str());
  SetDefaultStageTable(MakeDevelopStageTable());
  QonYPathSpecA path = PathSpec("n.dng");
  const int16_t st = RunDevelopReliabilityTest(path, &block, true, 1, false, 2);
  QonZDebugFlush();
  SetDefaultStageTable(MakeFrameStageTable());
  QonZDebugSetFolder(nullptr);
  ASSERT_EQ(st, 0);
  std::ifstream f(Path("QonZDebugLog.txt"));
  std::string line;
  int32_t matched = 0, reports = 0;
  while (std::getline(f, line)) {
    if (line.find("\t映像比較中") == 0) {
      EXPECT_NE(line.find("一致しました。"), std::string::npos) << line;
      ++matched;
    }
    if (line.find("\t\t異なる結果を示した回数:") == 0) {
      EXPECT_EQ(line, "\t\t異なる結果を示した回数:0");
      ++reports;
    }
  }
  // Four comparisons an iteration and the second's with the first.
  EXPECT_EQ(matched, 9);
  EXPECT_EQ(reports, 2);
}

// The engine start installs the whole chain for new managers.
TEST_F(DevelopEndToEnd, TheEngineStartInstallsTheWholeChain) {
  ASSERT_TRUE(MakeDng("s.dng", "--width 32 --height 16 --white 4095 --patches 800:800:800"));
  ASSERT_EQ(InitImageServerEngine(nullptr, nullptr, 0, nullptr, 0, nullptr, 0), 0);
  QonEDevelopISManager m;
  QonYPathSpecA path = PathSpec("s.dng");
  ASSERT_EQ(m.OpenSource(path, nullptr, 0), 0);
  QonZObjRef end;
  const int16_t built = m.GetDevelopedImageServer(&end, false);
  // Back to the state the other tests of the program start from.
  SetDefaultStageTable(MakeFrameStageTable());
  SetImageInfoPrototype(nullptr);
  SetTiffExifPrototype(nullptr);
  ASSERT_EQ(built, 0);
  EXPECT_NE(m.ChainState().nodes[backEndNode].object, nullptr);
  EXPECT_EQ(static_cast<QonEImageServer*>(end.object)->GetPixelFormat(), 32);
}

}  // namespace
