// The drawer's data, smoothing, automatic scale and channel plots, checked
// byte for byte against an independent NumPy model (histogram_plot_model.py).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "QonBasicLibs/drawing/tests/TccbHostFixture.h"
#include "QonBasicLibs/drawing/ui/QonDrawHistogram.h"
#include "QonBasicLibs/tiles/QonYTccbSection.h"
#include "platform/tests/RequiredTool.h"

namespace {

// Feeds the same input to the drawer and to a NumPy script and compares their answers as text.
// Requests are lines starting with smooth, scale or plot, with bins written by Join; Ask runs the
// script on them and returns its answer lines in request order. MakeData wraps bins as shared
// data, RawDrawer leaves smoothing out, and Hex writes an image in the form the script answers
// with. Without NumPy the fixture skips its tests.
std::string Model() { return std::string(QON_DRAWING_TEST_DIR) + "/histogram_plot_model.py"; }

bool HaveNumpy() {
  // The static keeps the answer, so Python is started for this check at most once per process.
  static const bool ok =
      access(QON_TEST_PYTHON, X_OK) == 0 && std::system(QON_TEST_PYTHON " -c 'import numpy' >/dev/null 2>&1") == 0;
  return ok;
}

// The model's answer lines to the request lines.
std::vector<std::string> Ask(const std::string& requests) {
  // mkdtemp writes the final name over the X characters, so this has to be a writable array.
  char folder[] = "/tmp/qon-histplot-XXXXXX";
  std::vector<std::string> lines;
  // The empty result fails the size checks in the calling tests.
  if (!mkdtemp(folder)) return lines;
  const std::string in = std::string(folder) + "/in.txt", out = std::string(folder) + "/out.txt";
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the script reads it.
  std::ofstream(in) << requests;
  const std::string cmd = QON_TEST_PYTHON " '" + Model() + "' < '" + in + "' > '" + out + "'";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
  std::ifstream f(out);
  for (std::string line; std::getline(f, line);) lines.push_back(line);
  // The files go first because rmdir takes only an empty folder.
  std::remove(in.c_str());
  std::remove(out.c_str());
  rmdir(folder);
  return lines;
}

// Writes the count and then the values: 5 and 6 become "2 5 6", and an empty list becomes "0".
std::string Join(const std::vector<uint32_t>& v) {
  std::ostringstream s;
  s << v.size();
  for (uint32_t x : v) s << ' ' << x;
  return s.str();
}

// Data of three channels and a pixel count, by reference count.
QonZObjRef MakeData(const std::vector<uint32_t> bins[3], uint32_t pixels) {
  auto* d = new QonDrawHistogramData;
  d->pixelCount = pixels;
  for (int c = 0; c < 3; ++c) {
    d->bins[c].Alloc(int32_t(bins[c].size()), true);
    for (size_t i = 0; i < bins[c].size(); ++i) *d->bins[c].At(int32_t(i)) = bins[c][i];
  }
  return QonZObjRef(d);
}

// A drawer that plots the bins as given.
class RawDrawer : public QonDrawHistogram {
public:
  // SetHistogramData calls this virtually, so the channel copies stay raw; reference levels and
  // totals are still computed.
  void Smooth(uint32_t*, int32_t) override {}
};

std::string Hex(QonZTccb* t, const QonZRect& r) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (int32_t y = r.top; y < r.bottom; ++y)
    for (int32_t x = r.left; x < r.right; ++x) {
      // Starts at zero, so a pixel that GetPixel does not write shows as 00000000.
      uint8_t p[4] = {};
      t->GetPixel(x, y, p);
      for (uint8_t b : p) s += digits[b >> 4], s += digits[b & 15];
    }
  return s;
}

class QonDrawHistogramPlot : public TccbHostTest {
protected:
  void SetUp() override {
    TccbHostTest::SetUp();
    if (!HaveNumpy()) QON_SKIP_WITHOUT_TOOL("python3 with numpy", "python3-numpy");
  }
  // Lets a test see whether a refused call left an image behind.
  int32_t Images() { return QonXTccbHost::GetDefaultSection()->GetCount(); }
};

TEST_F(QonDrawHistogramPlot, SmoothingMatchesTheModel) {
  std::mt19937 rng(7);
  // Lists of zero, one and five bins have to come back unchanged. The values of 4000000000
  // overflow a 32-bit sum, so they show whether the filter adds in 64 bits.
  std::vector<std::vector<uint32_t>> cases = {
      {}, {5}, {1, 9, 3, 7, 2}, {0, 10, 20, 30, 40, 50, 60}, {4000000000u, 4000000000u, 4000000000u, 1, 2, 3, 4000000000u}};
  std::vector<uint32_t> wide(256);
  for (uint32_t& v : wide) v = rng() % 100000;
  cases.push_back(wide);
  std::string requests;
  for (const auto& c : cases) requests += "smooth " + Join(c) + "\n";
  const std::vector<std::string> want = Ask(requests);
  ASSERT_EQ(want.size(), cases.size());
  QonDrawHistogram drawer;
  for (size_t k = 0; k < cases.size(); ++k) {
    std::vector<uint32_t> got = cases[k];
    drawer.Smooth(got.data(), int32_t(got.size()));
    std::ostringstream s;
    for (size_t i = 0; i < got.size(); ++i) s << (i ? " " : "") << got[i];
    EXPECT_EQ(s.str(), want[k]) << "case " << k;
    if (got.size() <= 5) {
      EXPECT_EQ(got, cases[k]);
    }
  }
  std::vector<uint32_t> ramp = cases[3];
  drawer.Smooth(ramp.data(), 7);
  // The end bins keep 0 and 60, although the margins are padded with their neighbours 10 and 50.
  EXPECT_EQ(ramp.front(), 0u);
  EXPECT_EQ(ramp.back(), 60u);
}

TEST_F(QonDrawHistogramPlot, DataLevelsTotalsAndScale) {
  QonDrawHistogram drawer;
  EXPECT_EQ(drawer.GetDefaultScale(), 0.02);
  EXPECT_EQ(drawer.SetHistogramData(QonZObjRef()), int16_t(0xFFFF));
  EXPECT_EQ(drawer.MakeUpHistogramOnTccb(0, QonZRect(0, 0, 10, 10), 0.1), nullptr);

  std::mt19937 rng(3);
  std::vector<uint32_t> bins[3];
  for (int c = 0; c < 3; ++c) {
    bins[c].resize(256);
    // The ranges are 1000, 2000 and 4000, so the last channel has the largest reference level.
    for (uint32_t& v : bins[c]) v = rng() % (1000u << c);
  }
  const std::string channels = Join(bins[0]) + " | " + Join(bins[1]) + " | " + Join(bins[2]);
  // The mean of the last channel is near 2000 and its level near 8000. Over 1000 pixels that is
  // cut to 0.2; over 100000000 it stays far below, so both branches of the minimum are met.
  const std::vector<std::string> want =
      Ask("scale 1000 " + channels + "\nscale 100000000 " + channels + "\nsmooth " + Join(bins[2]) + "\n");
  ASSERT_EQ(want.size(), 3u);
  std::istringstream smoothed(want[2]);
  uint64_t total = 0;
  for (uint32_t v; smoothed >> v;) total += v;
  for (uint32_t pixels : {1000u, 100000000u}) {
    ASSERT_EQ(drawer.SetHistogramData(MakeData(bins, pixels)), 0);
    EXPECT_DOUBLE_EQ(drawer.GetDefaultScale(), std::stod(want[pixels == 1000u ? 0 : 1])) << pixels;
    EXPECT_EQ(drawer.GetTotal(2), total);
    // Holds because the total is far from saturating and there are 256 bins.
    EXPECT_EQ(drawer.channels[2].referenceLevel, uint32_t(total * 4 / 256));
  }
  EXPECT_EQ(drawer.GetDefaultScale(), std::min(double(drawer.channels[2].referenceLevel) / 100000000.0, 0.2));
  // The held data stays when an empty holder is given.
  EXPECT_EQ(drawer.SetHistogramData(QonZObjRef()), int16_t(0xFFFF));
  EXPECT_EQ(drawer.GetHistogramData().object, nullptr);
}

TEST_F(QonDrawHistogramPlot, ShorterChannelsReadAsZeroWithoutOverrun) {
  // Channel 0 sets the length of 64; the others have 8 bins and none.
  std::vector<uint32_t> bins[3] = {std::vector<uint32_t>(64, 100), std::vector<uint32_t>(8, 100), {}};
  QonDrawHistogram drawer;
  ASSERT_EQ(drawer.SetHistogramData(MakeData(bins, 6400)), 0);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(drawer.channels[c].bins.GetCount(), 64);
  // Bin 40 lies beyond the 8 given bins and beyond the reach of 5 that smoothing adds.
  EXPECT_EQ(*drawer.channels[1].bins.At(40), 0u);
  EXPECT_EQ(drawer.GetTotal(2), 0u);
}

TEST_F(QonDrawHistogramPlot, PlotsEqualTheModelByteForByte) {
  struct Case {
    const char* what;
    int32_t mode, w, h;
    uint32_t pixels;
    double scale;
    bool raw;
    std::vector<uint32_t> bins;
  };
  std::mt19937 rng(11);
  std::vector<uint32_t> random256(256);
  for (uint32_t& v : random256) v = rng() % 900;
  // 2^26 counts times a height of 300 is 20132659200, which needs more than 32 bits.
  std::vector<uint32_t> tall(256, 1u << 26);
  for (size_t i = 0; i < tall.size(); i += 3) tall[i] = 1u << 20;
  std::vector<uint32_t> spikes(256, 10);
  // With 1000 pixels at scale 0.02, full height stands for about 20 counts, so these spikes must
  // stop at the top.
  spikes[0] = spikes[128] = spikes[255] = 1000000;
  const std::vector<Case> cases = {
      {"256 bins into 255 columns", 0, 255, 40, 256 * 450, 0.02, false, random256},
      {"256 bins into 100 columns", 1, 100, 40, 256 * 450, 0.01, false, random256},
      {"bins far above M", 2, 60, 30, 1000, 0.02, true, spikes},
      {"2^26 pixels a bin, 300 high", 0, 120, 300, 1u << 30, 0.2, true, tall},
      {"M of 0 becomes 1", 1, 30, 8, 3, 0.1, true, {0, 1, 2, 0, 5}},
      {"wider than the bins", 2, 37, 12, 100, 0.3, true, {3, 30, 1, 25}},
  };
  std::string requests;
  // std::to_string writes six decimals, so a case's scale must not need more, or the script would
  // work with another number than the drawer.
  for (const Case& c : cases)
    requests += "plot " + std::to_string(c.mode) + " " + std::to_string(c.w) + " " + std::to_string(c.h) + " " +
                std::to_string(c.pixels) + " " + std::to_string(c.scale) + " " + Join(c.bins) +
                (c.raw ? " raw\n" : "\n");
  const std::vector<std::string> want = Ask(requests);
  ASSERT_EQ(want.size(), cases.size());
  for (size_t k = 0; k < cases.size(); ++k) {
    const Case& c = cases[k];
    // The same bins go into all three channels, so the mode decides just the colour.
    std::vector<uint32_t> bins[3] = {c.bins, c.bins, c.bins};
    RawDrawer raw;
    QonDrawHistogram smoothing;
    QonDrawHistogram& drawer = c.raw ? raw : smoothing;
    ASSERT_EQ(drawer.SetHistogramData(MakeData(bins, c.pixels)), 0);
    // The shifted rectangle has the same size and must give the same bytes, which shows that the
    // plot does not depend on its position.
    for (const QonZRect& r : {QonZRect(0, 0, c.w, c.h), QonZRect(7, 3, 7 + c.w, 3 + c.h)}) {
      QonZTccb* t = drawer.MakeUpHistogramOnTccb(c.mode, r, c.scale);
      ASSERT_NE(t, nullptr) << c.what;
      QonZRect valid;
      t->GetRect(&valid);
      EXPECT_TRUE(valid.left == r.left && valid.top == r.top && valid.right == r.right && valid.bottom == r.bottom)
          << c.what;
      EXPECT_EQ(Hex(t, r), want[k]) << c.what;
      Delete(t);
    }
  }
}

TEST_F(QonDrawHistogramPlot, ColumnsOfAHundredShowEveryThirdBinAndFullColumnsStopAtH) {
  // Bin i holds i + 1, so a column's height names its bin.
  std::vector<uint32_t> bins[3];
  for (uint32_t i = 0; i < 256; ++i) bins[0].push_back(i + 1);
  bins[1] = bins[2] = bins[0];
  RawDrawer drawer;
  // 256 pixels at scale 1.0 make full height stand for 256 counts; with H also 256, a column is as
  // high as its value.
  ASSERT_EQ(drawer.SetHistogramData(MakeData(bins, 256)), 0);
  const int32_t H = 256;
  QonZTccb* t = drawer.MakeUpHistogramOnTccb(0, QonZRect(0, 0, 100, H), 1.0);
  ASSERT_NE(t, nullptr);
  // Counts coloured pixels from the bottom row up to the first empty one.
  auto height = [&](int32_t x) {
    int32_t h = 0;
    while (h < H && Get(t, x, H - 1 - h) != 0) ++h;
    return h;
  };
  // Bins 0 and 1 both map to x range 0 to 0 and give no column; bin 2 is the first whose range
  // ends at 1.
  EXPECT_EQ(height(0), 3);   // bin 2
  EXPECT_EQ(height(1), 6);   // bin 5
  EXPECT_EQ(height(99), 255);  // bin 254
  // The height is (x + 1) * 255 / 100 rounded up: 2.55 gives 3 for column 0, and column 99 gives
  // 255.
  for (int32_t x = 0; x < 100; ++x) EXPECT_EQ(height(x), (x + 1) * 255 / 100 + ((x + 1) * 255 % 100 != 0)) << x;
  Delete(t);
  // A tenth of the scale: most bins stand above M and fill the column, no more.
  t = drawer.MakeUpHistogramOnTccb(0, QonZRect(0, 10, 100, 10 + H), 0.1);
  ASSERT_NE(t, nullptr);
  QonZRect valid;
  t->GetRect(&valid);
  EXPECT_EQ(valid.top, 10);
  // The top row of the last column is blue with alpha 255, so the column fills the height; the row
  // above it must stay empty.
  EXPECT_EQ(Get(t, 99, 10), 0xFF0000FFu);
  EXPECT_EQ(Get(t, 99, 9), 0u);
  Delete(t);
}

TEST_F(QonDrawHistogramPlot, ModeThreeAndOthersMakeNoImage) {
  std::vector<uint32_t> bins[3] = {{1, 2, 3}, {1, 2, 3}, {1, 2, 3}};
  QonDrawHistogram drawer;
  ASSERT_EQ(drawer.SetHistogramData(MakeData(bins, 6)), 0);
  // Taken before the refused modes, so an image made and then lost would raise the count.
  const int32_t before = Images();
  for (int32_t mode : {3, -1, 4}) EXPECT_EQ(drawer.MakeUpHistogramOnTccb(mode, QonZRect(0, 0, 10, 10), 0.1), nullptr);
  EXPECT_EQ(Images(), before);
  // An empty rectangle: an image without plot.
  QonZTccb* t = drawer.MakeUpHistogramOnTccb(0, QonZRect(0, 0, 0, 10), 0.1);
  ASSERT_NE(t, nullptr);
  QonZRect valid;
  t->GetRect(&valid);
  // The image exists but has no valid width, and the caller still has to delete it.
  EXPECT_TRUE(valid.right <= valid.left);
  Delete(t);
}

}  // namespace
