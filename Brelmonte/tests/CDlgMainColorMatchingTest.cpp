// Colour matching from a chart over the program's library and a DNG frame:
// the file names by temperature and compensation, the files written for
// both spaces and read back by the parameter-file reader, the sRGB file
// kept when the Adobe RGB pass fails, cancelled dialogs, and the refusals
// without a standard panel or a single selected frame.
#include "Brelmonte/CDlgMainColorMatching.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "Brelmonte/BrelmonteControl.h"
#include "Brelmonte/tests/BrelmonteMainBulkDouble.h"
#include "QonBasicLibs/QonY/QonYAbsolutePath.h"
#include "QonG/QonGDPCM.h"
#include "QonG/QonGDPWB.h"
#include "QonG/QonGDPDA.h"
#include "QonG/QonGDevelopParam.h"
#include "platform/MessageBox.h"

namespace fs = std::filesystem;

namespace {

// The scripted measurement, failing from the given call on (0: never).
class MatchingController : public brelbulk::Controller {
public:
  int32_t calls = 0;
  // Calls are counted from 1, so 2 lets the first measurement through and fails the second and
  // those after it.
  int32_t failFrom = 0;
  int16_t MeasureColorMatching(BrelmonteFileData* r, double matrix[9], double* red, double* blue,
                               double* brightness, double* score, const QonZPoint* corners, const QonYPathSpecA& chart,
                               int32_t method, const double* params, bool nonLinear, int32_t space,
                               QonZStringEx2* report) override {
    // The call is counted and its arguments are kept before the failure check, so a scripted
    // failure also appears in the lists.
    ++calls;
    methods.push_back(method);
    spaces.push_back(space);
    charts.push_back(PathOf(chart));
    if (failFrom && calls >= failFrom) return -1;
    return brelbulk::Controller::MeasureColorMatching(r, matrix, red, blue, brightness, score, corners, chart, method,
                                                      params, nonLinear, space, report);
  }
  static std::string PathOf(const QonYPathSpecA& p) {
    QonZStringEx2 t;
    p.GetPathText(t);
    return t.GetString() ? t.GetString() : "";
  }
  // The panel's reset (function 30) is counted and left out: after the
  // reset the frame's set takes no further change in this double's library
  // start (its import answers 0xFFFF), which the controller's own tests own.
  int32_t resets = 0;
  // Other ids go on to the base controller; only the reset is answered here, with 0 for success.
  int16_t Function(int32_t id, int32_t a, int32_t b, int32_t c) override {
    if (id == 30) {
      ++resets;
      return 0;
    }
    return brelbulk::Controller::Function(id, a, b, c);
  }
  std::vector<int32_t> methods, spaces;
  std::vector<std::string> charts;
};

// Builds a controller with one shown DNG frame, a standard panel over it and scripted dialogs. A
// test sets the flags it needs, then makes the command object from Host().
class Matching : public brelbulk::Fixture {
protected:
  void SetUp() override {
    brelbulk::Fixture::SetUp();
    m = std::make_unique<MatchingController>();
    // The DNG is written once for the suite (one tool run) and copied.
    ASSERT_FALSE(Chart().empty());
    fs::copy_file(Chart() + "/chart.dng", Path("chart.dng"), fs::copy_options::overwrite_existing);
    // Each test works on its own copy of the chart, so what it does to the frame cannot reach the
    // next test.
    ASSERT_NE(m->Add({Path("chart.dng")}), nullptr);
    m->Show(0);
    ASSERT_NE(m->GetDevelopParam(0), nullptr);
    // The camera's "set" presets of the white balance, the linearisation
    // and the colour matrix made available, as a camera's definitions do.
    Change(m->GetFileData(0), [](QonGDevelopParam& s) {
      // Each preset is copied, marked valid and handed back through SetAt; altering the copy alone
      // would leave the set as it was.
      QonGDPWB w(*s.wb.GetAt(QonGDPSetWB::kSet));
      w.valid = 1;
      s.wb.SetAt(QonGDPSetWB::kSet, &w);
      QonGDPNonLinear n(*s.nonLinear.GetAt(QonGDPSetNonLinear::kSet));
      n.valid = 1;
      s.nonLinear.SetAt(QonGDPSetNonLinear::kSet, &n);
      QonGDPCM c(*s.cm.GetAt(QonGDPSetCM::kSet));
      c.valid = 1;
      c.colorSpace = 0;
      s.cm.SetAt(QonGDPSetCM::kSet, &c);
      // The frame starts on a method other than kSet, so finding kSet in the files read back shows
      // that the command switched it.
      s.cm.SetMethod(QonGDPSetCM::kPresetSRGB);
    });
    m->scriptMeasure = true;
    m->measureRed = 1.9;
    m->measureBlue = 1.4;
    // The panel's set is copied after the presets were made valid; taken earlier, it would lack
    // them.
    m->panelParam = std::make_unique<QonGDevelopParam>(*m->GetDevelopParam(0));
    // The panel is built on the controller's raw pointer, so the controller must outlive it.
    panel = std::make_unique<BrelmonteControl>(m.get());
  }
  static void TearDownTestSuite() {
    if (!Chart().empty()) fs::remove_all(Chart());
  }
  // The static text is initialised on the first call only, so the DNG tool runs once however many
  // tests ask. An empty text means that writing failed, and SetUp then stops each test. The
  // process id keeps test programs running at the same time apart.
  static std::string& Chart() {
    static std::string folder = [] {
      std::string f = (fs::temp_directory_path() / ("qon-chart-" + std::to_string(::getpid()))).string();
      fs::create_directories(f);
      return qontest::WriteDngs(f, {{"chart.dng", "--width 96 --height 64 --white 4095 --in-ifd0 --gradient "
                                                  "3000:3000:3000 --cm1 0.9,-0.3,0.05,-0.4,1.2,0.2,-0.05,0.15,0.6 "
                                                  "--illum1 21"}})
                 ? f
                 : std::string();
    }();
    return folder;
  }
  void TearDown() override {
    // The panel goes before the controller it points to, and both go before the base fixture is
    // torn down.
    panel.reset();
    m.reset();
    brelbulk::Fixture::TearDown();
  }
  // The callbacks capture this fixture and the pointers are borrowed, so the returned host must
  // not be used after TearDown.
  CDlgMainColorMatching::Host Host(bool withPanel = true) {
    CDlgMainColorMatching::Host h;
    h.controller = m.get();
    h.standardPanel = withPanel ? panel.get() : nullptr;
    h.installFolder = dir + "/install";
    h.askSettings = [this](CDlgMainColorMatching::Settings* s) {
      ++settingsAsked;
      // Only the method is set; the space keeps the value the caller's settings came with.
      s->method = 3;
      return settingsOk;
    };
    h.askChartFile = [this](std::string* path) {
      ++filesAsked;
      *path = dir + "/chart.txt";
      return fileOk;
    };
    return h;
  }
  std::vector<std::string> Results() {
    std::vector<std::string> names;
    // The folder is missing when nothing was written, which gives an empty list here where the
    // iterator would throw.
    if (fs::exists(Path("MatchingResult")))
      for (const auto& e : fs::directory_iterator(Path("MatchingResult"))) names.push_back(e.path().filename().string());
    // Directory order is unspecified, so the names are sorted before tests index them.
    std::sort(names.begin(), names.end());
    return names;
  }
  std::unique_ptr<MatchingController> m;
  std::unique_ptr<BrelmonteControl> panel;
  bool settingsOk = true, fileOk = true;
  int32_t settingsAsked = 0, filesAsked = 0;
};

}  // namespace

namespace suites {
using CDlgMainColorMatching = Matching;

TEST(CDlgMainColorMatchingNames, TemperatureSuffixes) {
  struct Case {
    bool known;
    double kelvin, compensation;
    const char* text;
  };
  // Both numbers are cut towards zero, not rounded: 5200.9 gives 5200 and -3.7 gives -3. A
  // compensation of -0.5 becomes +0, so the sign follows the cut number. An unknown temperature
  // and a NaN both give the x form.
  for (const Case& c : {Case{true, 5200.9, -3.7, "(5200K-3C)"}, Case{true, 5200, 4.2, "(5200K+4C)"},
                        Case{true, 6500, 0.0, "(6500K+0C)"}, Case{true, 6500, -0.5, "(6500K+0C)"},
                        Case{false, 5200, 4, "(xxxxK+xxC)"}, Case{true, std::nan(""), 1, "(xxxxK+xxC)"}})
    EXPECT_EQ(::CDlgMainColorMatching::TemperatureSuffix(c.known, c.kelvin, c.compensation), c.text) << c.text;
  EXPECT_EQ(::CDlgMainColorMatching::ChartReferencePath("/opt/qon"),
            "/opt/qon/StandardChartData/New/macbeth_xyY_D65.txt");
  // A trailing slash on the installation folder must not be doubled in the path.
  EXPECT_EQ(::CDlgMainColorMatching::ChartReferencePath("/opt/qon/"),
            "/opt/qon/StandardChartData/New/macbeth_xyY_D65.txt");
}


// The suite's alias hides the program's class of the same name in this namespace, so the class
// itself is written with a leading :: in these tests.
TEST_F(CDlgMainColorMatching, TheAutomaticCommandWritesBothSpacesThatReadBackEqual) {
  ::CDlgMainColorMatching c(Host());
  ASSERT_EQ(c.AutoColorMatching(), 0) << (m->Texts().empty() ? "" : m->Texts().back());
  // One automatic command measures twice with method 6, first for space 0 and then for space 1,
  // with one panel reset counted for each.
  EXPECT_EQ(m->methods, (std::vector<int32_t>{6, 6}));
  EXPECT_EQ(m->resets, 2);
  EXPECT_EQ(m->spaces, (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(m->charts.front(), dir + "/install/StandardChartData/New/macbeth_xyY_D65.txt");
  const std::vector<std::string> files = Results();
  ASSERT_EQ(files.size(), 2u);
  // The name's temperature is the panel set's white balance through its matrix.
  QonGDevelopParam* set = m->GetPanelDevelopParam();
  const QonGDPWB* wb = set->wb.GetAt(set->wb.GetMethod());
  double kelvin = 0, deviation = 0;
  const bool known = set->cm.WBToKelvin(&kelvin, wb->WBR, wb->WBB, &deviation) == 0;
  // The compensation in the name is the deviation times 3000, so a deviation of 0.001 would appear
  // as +3C.
  const std::string suffix = ::CDlgMainColorMatching::TemperatureSuffix(known, kelvin, deviation * 3000);
  EXPECT_EQ(files[0], "chart" + suffix + "_D65_adobeRGB.mvd");
  EXPECT_EQ(files[1], "chart" + suffix + "_D65_sRGB.mvd");
  for (int32_t space : {0, 1}) {
    // The sorted list has adobeRGB before sRGB, while space 0 is sRGB, so the index is turned
    // round.
    EXPECT_EQ(c.WrittenFile(space), Path("MatchingResult/" + files[space == 0 ? 1 : 0]));
    QonGDevelopParam back;
    QonYPathSpecA p;
    ASSERT_EQ(p.SetPath(c.WrittenFile(space).c_str()), 0);
    ASSERT_EQ(back.ReadFile(p), 0) << c.WrittenFile(space);
    EXPECT_EQ(back.cm.GetMethod(), QonGDPSetCM::kSet);
    EXPECT_NEAR(back.wb.GetWBR(), set->wb.GetWBR(), 1e-9);
    // Each file must carry the colour space its name states, not the one the frame was left in.
    EXPECT_EQ(back.cm.GetAt(QonGDPSetCM::kSet)->colorSpace, space == 0 ? 0 : 1) << space;
  }
}

TEST_F(CDlgMainColorMatching, TheSRGBFileStaysWhenTheAdobeRGBPassFails) {
  // The first measurement is the sRGB pass and succeeds; the second, for Adobe RGB, fails.
  m->failFrom = 2;
  ::CDlgMainColorMatching c(Host());
  // The command as a whole reports failure although its first file was written and is kept.
  EXPECT_EQ(c.AutoColorMatching(), -1);
  const std::vector<std::string> files = Results();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_NE(files[0].find("_D65_sRGB.mvd"), std::string::npos);
  ASSERT_FALSE(m->Texts().empty());
  EXPECT_EQ(m->Texts().back(), "カラーマッチングに失敗しました。");
}

TEST_F(CDlgMainColorMatching, WithoutAStandardPanelOrOneSelectedFrameNothingIsWritten) {
  {
    ::CDlgMainColorMatching c(Host(false));
    EXPECT_EQ(c.AutoColorMatching(), -1);
  }
  // The panel is present this time, so the empty selection alone causes the refusal.
  m->Select({});
  {
    ::CDlgMainColorMatching c(Host());
    EXPECT_EQ(c.AutoColorMatching(), -1);
  }
  EXPECT_EQ(m->calls, 0);
  EXPECT_TRUE(Results().empty());
  // Each of the two refusals shows exactly one message.
  EXPECT_EQ(m->Texts().size(), 2u);
}

TEST_F(CDlgMainColorMatching, ACancelledDialogComputesNothing) {
  settingsOk = false;
  EXPECT_EQ(::CDlgMainColorMatching(Host()).ShowColorMatching(), -1);
  // Cancelling the settings must end the command before a chart file is asked for.
  EXPECT_EQ(filesAsked, 0);
  settingsOk = true;
  fileOk = false;
  EXPECT_EQ(::CDlgMainColorMatching(Host()).ShowColorMatching(), -1);
  EXPECT_EQ(m->calls, 0);
  fileOk = true;
  // The earlier runs' messages are dropped so that the three texts counted below belong to the
  // completed run.
  m->boxes.clear();
  EXPECT_EQ(::CDlgMainColorMatching(Host()).ShowColorMatching(), 0);
  // The command with dialogs measures one space only, unlike the automatic one, which measures
  // two.
  EXPECT_EQ(m->calls, 1);
  EXPECT_EQ(m->methods.back(), 3);
  EXPECT_EQ(m->charts.back(), dir + "/chart.txt");
  // The points, the step for CIE methods, the outcome.
  const std::vector<std::string> texts = m->Texts();
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_NE(texts[0].find("    [0]："), std::string::npos);
  EXPECT_EQ(texts[1], ::CDlgMainColorMatching::StepText(3));
  // Searching backwards from position 0 is a test for the beginning only; whatever follows the
  // score is left open.
  EXPECT_EQ(texts[2].rfind("カラーマッチングを完了しました。\nマッチング評価点=0.250000\n", 0), 0u);
}

}  // namespace suites
