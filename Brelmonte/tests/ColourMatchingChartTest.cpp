// Colour matching on a real photographed chart: the bundled sample frame of a
// 24-patch colour checker is matched against the checker's published values
// by the controller's linear-matrix command, developed with the resulting
// parameters, and measured by the independent chart tool in the shared
// tools folder (CIEDE2000 per patch). The matched frame must come closer to
// the chart than the frame developed with the camera's defaults. Skipped
// when the sample, the tool or python3 with numpy are absent.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "Brelmonte/tests/BrelmonteMainBulkDouble.h"
#include "QonBasicLibs/QonY/QonYAbsolutePath.h"
#include "QonG/QonGDevelopParam.h"
#include "QonG/QonGDPCM.h"
#include "QonG/QonGDPWB.h"
#include "QonG/QonGDPDA.h"
#include "QonG/QonGEnvironment.h"
#include "platform/tests/RequiredTool.h"

namespace fs = std::filesystem;

namespace {

// The chart measuring tools shared beside the project (the test skips without them).
const char* kTools = QON_COLOUR_TOOLS;
const char* kKey = "canon_powershot_g2_CRW_0304/develop";

std::string Shell(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    if (::pclose(p) != 0) return "FAILED " + out;
  }
  return out;
}

// The chart reference data in the chart-file form: the published D50 Lab
// values of the tool, taken to D65 xyY by a Bradford adaptation (Y 0..100);
// the patch array spans the chart rectangle, the last row is grey.
std::string ChartText(const std::string& tools, const std::string& script) {
  const std::string py =
      "import sys; sys.path.insert(0, '" + tools + "'); import numpy as np, chart_de as c\n"
      "M = c.bradford(c.WHITE_D50, c.WHITE_D65)\n"
      "print('ChartName=ColorChecker D65\\nChartRect=0 0 600 400\\nPatchCount=6 4\\nPatchCenterTopLeft=50 50\\n'\n"
      "      'PatchCenterBottomRight=550 350\\nPatchWidthHeight=60 60\\nColorSpace=CIExyY')\n"
      "for i, lab in enumerate(c.REF_LAB):\n"
      "    X, Y, Z = M @ c.lab_to_xyz(lab)\n"
      "    s = X + Y + Z\n"
      "    print('TargetColor=%s %d %d %.6f %.6f %.4f' % ('GRAY' if i >= 18 else '1', i % 6, i // 6, X / s, Y / s, "
      "Y * 100))\n";
  std::ofstream(script, std::ios::binary) << py;
  return Shell(QON_TEST_PYTHON " '" + script + "' 2>&1");
}

// mean and max CIEDE2000 of a developed frame, by the tool.
bool Measure(const std::string& tools, const std::string& image, const std::string& json, double* mean,
             double* max) {
  const std::string r = Shell(QON_TEST_PYTHON " " + tools + "/chart_de.py '" + image + "' --corners-file " + tools +
                              "/corners.json --key " + kKey + " --quiet --json '" + json + "' 2>&1");
  const std::string figures = Shell(QON_TEST_PYTHON " -c \"import json; s = json.load(open('" + json +
                                    "'))['summary']; print(s['mean_de00'], s['max_de00'])\"");
  std::istringstream in(figures);
  if (in >> *mean >> *max) return true;
  std::fprintf(stderr, "%s\n%s\n", r.c_str(), figures.c_str());
  return false;
}

class ColourMatchingChart : public brelbulk::Fixture {};

TEST_F(ColourMatchingChart, MatchingTheSampleChartBringsTheDevelopedFrameCloserToThePublishedValues) {
  const std::string raw = qontest::SourceRoot() + "/resources/sample/canon_powershot_g2_CRW_0304.CRW";
  const std::string tools = kTools;
#if defined(__SANITIZE_ADDRESS__)
  // Three develops of the full frame take some 20 s under the sanitizers;
  // the figures are those of the normal build (the sanitizer run was clean).
  GTEST_SKIP() << "the full-frame chart check runs in the normal build";
#endif
  if (!fs::exists(raw) || !fs::exists(tools + "/chart_de.py") || !fs::exists(tools + "/corners.json"))
    GTEST_SKIP() << "the sample chart frame or the chart tool is absent";
  if (Shell(QON_TEST_PYTHON " -c 'import numpy' 2>&1 && echo ok").find("ok") == std::string::npos)
    QON_SKIP_WITHOUT_TOOL("python3 with numpy", "python3-numpy");
  const std::string chart = ChartText(tools, Path("chart.py"));
  ASSERT_EQ(chart.rfind("ChartName=", 0), 0u) << chart;
  std::ofstream(Path("macbeth_xyY_D65.txt"), std::ios::binary) << chart;

  brelbulk::Controller m;
  BrelmonteFileData* record = m.Add({raw});
  ASSERT_NE(record, nullptr);
  record->NoWrite = 1;  // nothing is written beside the sample
  m.Show(0);
  ASSERT_NE(m.GetDevelopParam(0), nullptr);
  // The camera's definition holds the frame's own "set" presets of the white
  // balance and the colour matrix, so the fit can be stored into them (a set
  // whose chosen preset is invalid is refused).
  {
    const QonGDevelopParam* own = m.GetDevelopParam(0);
    EXPECT_TRUE(own->wb.GetAt(QonGDPSetWB::kSet)->valid);
    EXPECT_TRUE(own->cm.GetAt(QonGDPSetCM::kSet)->valid);
  }
  m.panelParam = std::make_unique<QonGDevelopParam>(*m.GetDevelopParam(0));

  QonGEnvironment env;
  env.FileType = QonGEnvironment::EXIF_JPEG422;
  env.JpegQuality = 95;
  auto develop = [&](const std::string& name) {
    QonYPathSpecA out;
    EXPECT_EQ(out.SetPath(Path(name).c_str()), 0);
    EXPECT_EQ(m.GetFileData(0)->WriteDevelopedImage(out, env, nullptr, nullptr, nullptr), 0) << name;
  };
  double baseMean = 0, baseMax = 0;
  develop("base.jpg");
  ASSERT_TRUE(Measure(tools, Path("base.jpg"), Path("base.json"), &baseMean, &baseMax));

  // The chart's outer corners in the developed frame's pixels.
  const std::string cornerText = Shell(QON_TEST_PYTHON " -c \"import json; e = json.load(open('" + tools +
                                       "/corners.json'))['canon_powershot_g2_CRW_0304']['develop']; "
                                       "print(' '.join('%d %d' % (round(x), round(y)) for x, y in e['corners']))\"");
  std::istringstream in(cornerText);
  QonZPoint corners[4];
  for (QonZPoint& p : corners) ASSERT_TRUE(bool(in >> p.x >> p.y)) << cornerText;

  QonYPathSpecA chartFile;
  ASSERT_EQ(chartFile.SetPath(Path("macbeth_xyY_D65.txt").c_str()), 0);
  const double weights[3] = {0.5, 1.0, 1.0};
  double score = 1.0;
  QonZStringEx2 report;
  ASSERT_EQ(m.MakeLinearMatrixOfColorMatrix(corners, chartFile, 6, weights, false, 0, &score, &report), 0)
      << (report.GetString() ? report.GetString() : "");
  double mean = 0, max = 0;
  develop("matched.jpg");
  ASSERT_TRUE(Measure(tools, Path("matched.jpg"), Path("matched.json"), &mean, &max));
  std::printf("chart dE00 before: mean %.2f max %.2f; after matching: mean %.2f max %.2f (score %.4f)\n", baseMean,
              baseMax, mean, max, score);
  // Before: mean 6.0, max 12.7 (the camera's own matrix); the fit on the
  // chart takes a clear step towards the published values, the worst
  // patch included.
  EXPECT_LT(mean, baseMean - 1.0);
  EXPECT_LT(max, baseMax);
}

}  // namespace
