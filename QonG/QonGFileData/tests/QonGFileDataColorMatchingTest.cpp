// Colour matching on a stand-in raw frame of a chart made with a known
// matrix and known gains: the fit recovers both; the report's lines; the
// failures before the chart is read.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "QonBasicLibs/colour/QonZMatrix3.h"
#include "QonBasicLibs/core/QonZStringEx2.h"
#include "QonE/devchain/QonEDevelopChainStages.h"
#include "QonE/geometry/QonEZoomPortPlain.h"
#include "QonE/server/QonEEngineObjects.h"
#include "QonG/QonGFileData/QonGFileData.h"
#include "QonG/QonGFileData/tests/FileDataTestSupport.h"
#include "QonG/QonGImageInfo.h"

namespace {

// The drawn frame is 112 x 80 samples: 6 x 4 cells of 16 inside a margin of 8. Margin and cell
// size are even, so each cell starts on a 2 x 2 Bayer block and holds whole blocks only.
constexpr int kColumns = 6, kRows = 4, kCell = 16, kLeft = 8, kTop = 8;

class QonGFileDataColorMatching : public qontest::FileDataTest {
protected:
  // The base comes first because it makes the folder and the global data. The stage table in place
  // is kept before it is replaced, and ownZoom_ notes whether this fixture registered the zoom, so
  // TearDown undoes only what was done here.
  void SetUp() override {
    qontest::FileDataTest::SetUp();
    previousTable_ = GetDefaultStageTable();
    SetDefaultStageTable(MakeDevelopStageTable());
    SetImageInfoPrototype(new QonGImageInfo());
    ownZoom_ = RegisterPlainFZoomIfNone();
  }
  void TearDown() override {
    SetDefaultStageTable(previousTable_);
    SetImageInfoPrototype(nullptr);
    if (ownZoom_) UnregisterPlainFZoom();
    qontest::FileDataTest::TearDown();
  }

  // The chart definition (targets in system order: blue, green, red; row 3
  // grey) and a stand-in raw frame whose cells hold the camera colours that
  // matrix m0 and gains g0 turn into the targets (the chain develops a
  // 12-bit sample v to 16 * v).
  void MakeChart(const QonZMatrix3& m0, const double g0[3]) {
    // The chart has its own units, 100 per patch. Laid over 96 pixels, 600 units give 0.16 pixel
    // each, so the 40-unit window covers 6.4 pixels in the middle of a 16-pixel cell and stays
    // clear of neighbouring colours.
    std::string text = "ChartName=Test\nChartRect=0 0 600 400\nPatchCount=6 4\nPatchCenterTopLeft=50 50\n"
                       "PatchCenterBottomRight=550 350\nPatchWidthHeight=40 40\n";
    targets_.assign(kColumns * kRows, {});
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kColumns; ++c) {
        std::array<double, 3>& t = targets_[r * kColumns + c];
        char line[160];
        // Grey patches run from 6000 to 36000 and carry a single number in the text, since the
        // three channels are equal.
        if (r == 3) {
          t.fill(6000.0 + 6000 * c);
          std::snprintf(line, sizeof line, "TargetColor=GRAY %d %d %.1f\n", c, r, t[0]);
        } else {
          // The three remainders step differently, so the channels do not rise and fall together.
          // Row 1, column 2 gives blue 28000, green 27000, red 26000.
          t = {8000.0 + 5000 * ((c + 2 * r) % 5), 9000.0 + 6000 * ((3 * c + r) % 4),
               8000.0 + 4500 * ((c * r + c) % 6)};
          // The text wants red first, the reverse of the order in t.
          std::snprintf(line, sizeof line, "TargetColor=1 %d %d %.1f %.1f %.1f\n", c, r, t[2], t[1], t[0]);
        }
        text += line;
      }
    std::ofstream(Path("chart.txt"), std::ios::binary) << text;
    // The chart's lower two rows alone with xyY targets (linear sRGB taken
    // to XYZ): few patches keep the slower fits short.
    std::string xyY = "ChartName=Test xyY\nChartRect=0 0 600 200\nPatchCount=6 2\nPatchCenterTopLeft=50 50\n"
                      "PatchCenterBottomRight=550 150\nPatchWidthHeight=40 40\nColorSpace=CIExyY\n";
    // Index 12 is the first patch of row 2. Rows are renumbered from 0 for the smaller chart, so
    // index 18 is written as GRAY, column 0, row 1.
    for (int i = 2 * kColumns; i < kColumns * kRows; ++i) {
      const std::array<double, 3>& t = targets_[size_t(i)];
      // Full scale 65535 becomes 100. The Y weights add up to 1, so a grey keeps its own value as
      // Y: 36000 gives about 54.93.
      const double R = t[2] / 655.35, G = t[1] / 655.35, B = t[0] / 655.35;
      const double X = 0.4124 * R + 0.3576 * G + 0.1805 * B, Y = 0.2126 * R + 0.7152 * G + 0.0722 * B,
                   Z = 0.0193 * R + 0.1192 * G + 0.9505 * B;
      char line[160];
      std::snprintf(line, sizeof line, "TargetColor=%s %d %d %.6f %.6f %.4f\n", i / kColumns == 3 ? "GRAY" : "1",
                    i % kColumns, i / kColumns - 2, X / (X + Y + Z), Y / (X + Y + Z), Y);
      xyY += line;
    }
    std::ofstream(Path("chartxyy.txt"), std::ios::binary) << xyY;
    QonZMatrix3 inverse;
    // The development is run backwards: the matrix is undone first, then the gain, then the factor
    // 16.
    ASSERT_EQ(m0.Invert(inverse), 0);
    std::vector<std::array<uint16_t, 3>> camera(targets_.size());
    for (size_t i = 0; i < targets_.size(); ++i) {
      double v[3];
      inverse.MultiplyVector(v, targets_[i].data());
      for (int k = 0; k < 3; ++k) {
        // Rounded to the nearest sample. The rows of m0 sum to 1, so the grey 36000 stays 36000
        // through the inverse and is stored as 2045 blue, 3214 green and 1607 red with the gains
        // 1.1, 0.7 and 1.4. This rounding is one reason the tests compare with a tolerance.
        const double x = std::floor(v[k] / g0[k] / 16.0 + 0.5);
        // A sample at either end of the 12-bit range could stand for a clipped value, which would
        // no longer follow the linear model the fit has to recover.
        ASSERT_TRUE(x > 0 && x < 4095) << i;
        camera[i][k] = uint16_t(x);
      }
    }
    const int32_t w = 2 * kLeft + kColumns * kCell, h = 2 * kTop + kRows * kCell;
    // DumpInput reads these statics when it is constructed, so they must be set before a record
    // opens the frame. The base TearDown restores 64 x 48.
    qontest::DumpInput::width = w;
    qontest::DumpInput::height = h;
    std::ofstream f(Path("chart.nef"), std::ios::binary);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        // Red at the top left of each 2 x 2 block, blue at the bottom right.
        const int k = (y & 1) == 0 ? ((x & 1) == 0 ? 2 : 1) : ((x & 1) == 0 ? 1 : 0);
        // Division truncates towards zero, so x = 0 to 7 also gives column 0. The next line
        // therefore tests the left and top margins separately.
        const int c = (x - kLeft) / kCell, r = (y - kTop) / kCell;
        const bool in = x >= kLeft && y >= kTop && c < kColumns && r < kRows;
        const uint16_t v = in ? camera[size_t(r * kColumns + c)][size_t(k)] : 500;
        f.put(static_cast<char>(v & 0xFF));
        f.put(static_cast<char>(v >> 8));
      }
  }
  std::vector<std::array<double, 3>> targets_;
  std::shared_ptr<const QonEDevelopStageTable> previousTable_;
  bool ownZoom_ = false;
};

// Image pixels, clockwise from the top left: (8, 8), (104, 8), (104, 72), (8, 72).
const QonZPoint kCorners[4] = {{kLeft, kTop},
                               {kLeft + kColumns * kCell, kTop},
                               {kLeft + kColumns * kCell, kTop + kRows * kCell},
                               {kLeft, kTop + kRows * kCell}};

TEST_F(QonGFileDataColorMatching, RecoversTheChartsMatrixAndGains) {
  // The frame depends only on the product of matrix and gains. Rows that each sum to 1 make the
  // split between them unique, so both can be checked apart.
  const QonZMatrix3 m0(0.82, 0.12, 0.06, 0.1, 0.78, 0.12, 0.08, 0.1, 0.82);
  const double g0[3] = {1.1, 0.7, 1.4};  // blue, green, red
  MakeChart(m0, g0);
  QonGFileData record;
  Open(record, {"chart.nef"});
  // The estimate starts negative, so the later check for at least 0 shows that it was written.
  double matrix[9], red = 0, blue = 0, brightness = 0, estimate = -5;
  // The old text must be replaced, not appended to: the report is later required to begin with its
  // title.
  QonZStringEx2 report("old");
  ASSERT_EQ(record.CalcColorMatching(matrix, &red, &blue, &brightness, &estimate, kCorners, Spec("chart.txt"), 0,
                                     nullptr, false, 0, &report),
            0)
      << report.GetString();
  // Gains are compared as ratios to green: 1.4 / 0.7 = 2 for red, about 1.571 for blue.
  EXPECT_NEAR(red, g0[2] / g0[1], 2e-3 * g0[2] / g0[1]);
  EXPECT_NEAR(blue, g0[0] / g0[1], 2e-3 * g0[0] / g0[1]);
  for (int e = 0; e < 9; ++e) EXPECT_NEAR(matrix[e], m0.m[e], 2e-3) << e;
  EXPECT_GE(estimate, 0.0);
  const std::string text = report.GetString();
  EXPECT_EQ(text.rfind("Color Matching Result\nbUseNonLinear=0\nEstimateMethod=RGB\nMatrix\n", 0), 0u) << text;
  EXPECT_NE(text.find("\n 0:ScanColor="), std::string::npos) << text;
  EXPECT_NE(text.find("\n23:ScanColor="), std::string::npos) << text;
  EXPECT_NE(text.find("RMS Diff(H,S,V)[カラーパッチのみ] = "), std::string::npos) << text;
  EXPECT_EQ(text.find("Scanning Error"), std::string::npos) << text;

  // Null outputs: only the report; no report: the same outputs.
  QonZStringEx2 again;
  ASSERT_EQ(record.CalcColorMatching(nullptr, nullptr, nullptr, nullptr, nullptr, kCorners, Spec("chart.txt"), 0,
                                     nullptr, false, 0, &again),
            0);
  EXPECT_EQ(std::string(again.GetString()), text);
  double red2 = 0;
  ASSERT_EQ(record.CalcColorMatching(nullptr, &red2, nullptr, nullptr, nullptr, kCorners, Spec("chart.txt"), 0,
                                     nullptr, false, 0, nullptr),
            0);
  // Exact equality is meant: asking for fewer outputs or no report must not change the
  // calculation.
  EXPECT_EQ(red2, red);
}

const QonZMatrix3 kM0(0.82, 0.12, 0.06, 0.1, 0.78, 0.12, 0.08, 0.1, 0.82);
const double kG0[3] = {1.1, 0.7, 1.4};

TEST_F(QonGFileDataColorMatching, MethodNamesAndEarlyFailures) {
  const struct {
    int32_t method;
    const char* name;
  } names[] = {{0, "RGB"}, {1, "HUEDIFF"}, {2, "EQUAL_ENERGY"}, {3, "CIE_UV"}, {4, "CIE_LUV"},
               {5, "CIE_LUV_LCH"}, {6, "CIE_LAB"}, {7, "CIE_LAB_LCH"}, {8, "Unknown"}, {-1, "Unknown"}};
  for (const auto& n : names) EXPECT_STREQ(QonGFileData::GetEstimateMethodName(n.method), n.name);

  MakeChart(kM0, kG0);
  QonGFileData record;
  Open(record, {"chart.nef"});
  // The 7 is a marker: a failed call must leave the caller's value alone.
  double red = 7;
  // Working space 2 fails before the chart file is read: a missing file
  // gives the same -1.
  for (const char* chart : {"chart.txt", "missing.txt"})
    EXPECT_EQ(record.CalcColorMatching(nullptr, &red, nullptr, nullptr, nullptr, kCorners, Spec(chart), 0, nullptr,
                                       false, 2, nullptr),
              QON_FD_FAIL);
  EXPECT_EQ(red, 7);
  // A missing chart file fails in a good working space too.
  EXPECT_NE(record.CalcColorMatching(nullptr, &red, nullptr, nullptr, nullptr, kCorners, Spec("missing.txt"), 0,
                                     nullptr, false, 0, nullptr),
            0);
  EXPECT_EQ(red, 7);

  // A record that is not raw.
  ASSERT_TRUE(qontest::RunTool({"convert", "-size", "16x16", "xc:gray", Path("a.jpg")}));
  QonGFileData jpeg;
  // The chart file exists and the working space is 0, as in the successful call, which leaves the
  // record's kind as the cause of the failure.
  Open(jpeg, {"a.jpg"});
  EXPECT_EQ(jpeg.CalcColorMatching(nullptr, &red, nullptr, nullptr, nullptr, kCorners, Spec("chart.txt"), 0, nullptr,
                                   false, 0, nullptr),
            QON_FD_FAIL);
}

TEST_F(QonGFileDataColorMatching, ReportNamesTheLabMethod) {
  MakeChart(kM0, kG0);
  QonGFileData record;
  Open(record, {"chart.nef"});
  // The corners enclose only rows 2 and 3, y from 40 to 72, to match the 600 x 200 chart of
  // chartxyy.txt at the same 0.16 pixel per unit. Its 12 patches end at number 11 in the report.
  const QonZPoint lower[4] = {{kLeft, kTop + 2 * kCell},
                              {kLeft + kColumns * kCell, kTop + 2 * kCell},
                              {kLeft + kColumns * kCell, kTop + kRows * kCell},
                              {kLeft, kTop + kRows * kCell}};
  QonZStringEx2 report;
  ASSERT_EQ(record.CalcColorMatching(nullptr, nullptr, nullptr, nullptr, nullptr, lower, Spec("chartxyy.txt"), 6,
                                     nullptr, false, 1, &report),
            0);
  const std::string text = report.GetString();
  EXPECT_NE(text.find("\nEstimateMethod=CIE_LAB\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\n11:ScanColor="), std::string::npos) << text;
  EXPECT_EQ(text.find("Scanning Error"), std::string::npos) << text;
}

TEST_F(QonGFileDataColorMatching, PatchesCutByTheImageEdgeAreScanningErrors) {
  MakeChart(kM0, kG0);
  QonGFileData record;
  Open(record, {"chart.nef"});
  // The shift of 48 pixels is three cells, so the window centres of columns 0 to 3 fall at x =
  // -32, -16, 0 and 16. Column 3 thus reads the colours drawn for column 0, and no fitted values
  // are checked here.
  const QonZPoint shifted[4] = {{-40, kTop}, {-40 + kColumns * kCell, kTop},
                                {-40 + kColumns * kCell, kTop + kRows * kCell}, {-40, kTop + kRows * kCell}};
  QonZStringEx2 report;
  // Method 99 has no name, yet the call succeeds and the report says Unknown.
  ASSERT_EQ(record.CalcColorMatching(nullptr, nullptr, nullptr, nullptr, nullptr, shifted, Spec("chart.txt"), 99,
                                     nullptr, false, 0, &report),
            0)
      << report.GetString();
  // Report numbers are row * 6 + column, so 20 is row 3, column 2, and 23 is the last patch.
  const std::string text = report.GetString();
  EXPECT_NE(text.find("\nEstimateMethod=Unknown\n"), std::string::npos);
  // The windows of columns 0 and 1 lie left of the image, that of column 2
  // is cut in half; columns 3 to 5 are whole.
  for (const char* line : {"\n 0:Scanning Error\n", "\n 1:Scanning Error\n", "\n 2:Scanning Error\n",
                           "\n20:Scanning Error\n", "\n 3:ScanColor=", "\n 5:ScanColor=", "\n23:ScanColor="})
    EXPECT_NE(text.find(line), std::string::npos) << line << text;
}

}  // namespace
