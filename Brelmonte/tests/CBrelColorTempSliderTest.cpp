// The colour-temperature edit-slider: its table against an independent
// generator of the runs, stepping through the table, thumb positions and
// the end labels.
#include "Brelmonte/CBrelColorTempSlider.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Brelmonte/tests/CBrelTestSupport.h"

namespace {
constexpr uint32_t kPanelId = 2200;

// The runs as a python3 program writes them out (index: value per line).
std::vector<int32_t> PythonTable() {
  // QON_TEST_TMP names the folder for scratch files; without it /tmp is used.
  const std::string folder = std::getenv("QON_TEST_TMP") ? std::getenv("QON_TEST_TMP") : "/tmp";
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);  // the first test to write there makes it
  // The process id keeps test processes that run at the same time from overwriting each other's
  // script.
  const std::string script = folder + "/kelvin_runs_" + std::to_string(getpid()) + ".py";
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before python opens it. The script checks its own runs: each must start one of its steps above
  // the last entry so far. Entry 26 is 2000 + 26 * 25 = 2650, and the next run starts at 2650 + 50
  // = 2700.
  std::ofstream(script) << "runs = [(0, 26, 2000, 25), (27, 53, 2700, 50), (54, 83, 4100, 100),\n"
                           "        (84, 95, 7250, 250), (96, 105, 10500, 500), (106, 115, 16000, 1000),\n"
                           "        (116, 119, 27500, 2500), (120, 122, 40000, 5000), (123, 126, 60000, 10000)]\n"
                           "table = []\n"
                           "for first, last, start, step in runs:\n"
                           "    assert first == len(table)\n"
                           "    if table: assert start == table[-1] + step\n"
                           "    table += [start + step * k for k in range(last - first + 1)]\n"
                           "assert len(table) == 127 and table[-1] == 90000\n"
                           "print(' '.join(map(str, table)))\n";
  std::vector<int32_t> out;
  FILE* p = popen((QON_TEST_PYTHON " " + script).c_str(), "r");
  if (!p) return out;
  char buf[4096];
  std::string text;
  while (size_t n = fread(buf, 1, sizeof buf, p)) text.append(buf, n);
  // A failed assert in the script, or a python that cannot be started, ends with a status other
  // than 0. The empty table returned then fails the caller's size check.
  if (pclose(p) != 0) return {};
  std::remove(script.c_str());
  std::istringstream in(text);
  for (int32_t v; in >> v;) out.push_back(v);
  return out;
}

// The slider sits in a probe window that stands in for the panel and records the code of each
// value notification, in order of arrival, in codes.
class CBrelColorTempSliderTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(store.Ok());
    ASSERT_TRUE(parent.Create(0, "panel", 0, plat::Rect{40, 40, 400, 200}, plat::WindowHandle{}));
    parent.ShowWindow(plat::kSwShow);
    // Only listens: the code is the message's LParam, and the empty result leaves the message
    // unanswered here.
    parent.handler = [this](plat_test::Probe&, uint32_t m, plat::WParam, plat::LParam l) -> std::optional<plat::LResult> {
      if (m == CTLM_VALUENOTIFY) codes.push_back(l);
      return std::nullopt;
    };
    ASSERT_TRUE(slider.Create(kPanelId, parent.Handle(), nullptr, nullptr, "%1.0f", nullptr));
    slider.ShowWindow(plat::kSwShow);
  }
  void TearDown() override {
    // The child window goes before its parent.
    slider.DestroyWindow();
    parent.DestroyWindow();
  }
  plat_test::DialogScope scope;
  cbrel_test::TileStore store;
  plat_test::Probe parent;
  CBrelColorTempSlider slider;
  std::vector<plat::LParam> codes;
};
}  // namespace

TEST_F(CBrelColorTempSliderTest, TableEqualsTheGeneratedRuns) {
  const std::vector<int32_t> generated = PythonTable();
  // An assertion that ends the test, because without a generated table the comparison below would
  // say nothing about the slider's own.
  ASSERT_EQ(generated.size(), 127u) << QON_TEST_PYTHON " is needed";
  EXPECT_EQ(std::vector<int32_t>(kColorTempTable.begin(), kColorTempTable.end()), generated);
}

// A value need not be a table entry. From 5150, between 5100 and 5200, a step goes to the
// neighbour on that side, not by a fixed amount. Where two runs meet the step changes: 7000 goes
// up to 7250. At either end the value stays.
TEST_F(CBrelColorTempSliderTest, StepsThroughTheTable) {
  struct Case {
    double from;
    bool up;
    double want;
  } cases[] = {
      {5150, true, 5200}, {5150, false, 5100}, {5100, false, 5000}, {5100, true, 5200},
      {90000, true, 90000}, {2000, false, 2000}, {2000, true, 2025}, {7000, true, 7250},
      {7250, false, 7000}, {89999, true, 90000}, {89999, false, 80000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + (c.up ? " up" : " down"));
    slider.SetValue(c.from);
    // The edit must hold the value as given, not rounded to an entry, or the cases that start
    // between two entries would test something else.
    ASSERT_EQ(slider.Edit().GetValue(true), c.from);
    // Drops anything SetValue may have sent, so that only the step's own notification is compared.
    codes.clear();
    if (c.up) slider.m_editCtrl.OnIncrement();
    else slider.m_editCtrl.OnDecrement();
    plat_test::Pump();
    EXPECT_EQ(slider.Edit().GetValue(true), c.want);
    // Exactly one notification for each step, also at the ends of the table where the value does
    // not change.
    EXPECT_EQ(codes, std::vector<plat::LParam>{3});
    EXPECT_EQ(slider.m_slider.GetPos(), slider.ValueToPos(c.want));
  }
  // Typed between two entries: the thumb shows the entry below.
  slider.Edit().SetText("5150");
  EXPECT_EQ(slider.ValueToPos(5150.9), slider.ValueToPos(5100));
  // The two sides differ: a value above the last entry has no position and gives -1, while one
  // below the first gives position 0.
  EXPECT_EQ(slider.ValueToPos(95000), -1);
  EXPECT_EQ(slider.ValueToPos(1500), 0);
  double none = 0;
  // The return value tells whether there was a value to step: 0 for a null pointer, 1 otherwise.
  EXPECT_EQ(slider.OnStepUp(nullptr), 0);
  EXPECT_EQ(slider.OnStepUp(&none), 1);
}

TEST_F(CBrelColorTempSliderTest, ThumbPositionsAndLabels) {
  // One thumb position for each table entry, so positions run from 0 to 126 and the labels show
  // the first and the last entry.
  EXPECT_EQ(slider.m_sliderPositions, 127);
  EXPECT_EQ(slider.m_slider.GetRangeMin(), 0);
  EXPECT_EQ(slider.m_slider.GetRangeMax(), 126);
  EXPECT_EQ(slider.m_slider.GetLineSize(), 1);
  EXPECT_EQ(slider.m_slider.GetPageSize(), 5);
  EXPECT_EQ(slider.m_leftLabel.Text(), "2000K");
  EXPECT_EQ(slider.m_rightLabel.Text(), "90000K");
  EXPECT_EQ(slider.m_minValue, 2000);
  EXPECT_EQ(slider.m_maxValue, 90000);
  // Tracking to position 84, then a key step and a page.
  slider.SendMessage(plat::kWmHScroll, plat::MakeWParam(plat::kTbThumbTrack, 84), slider.m_slider.Handle().ToLParam());
  // Position 84 is the first entry of the run in steps of 250.
  EXPECT_EQ(slider.Edit().Text(), "7250");
  EXPECT_EQ(slider.m_slider.GetPos(), 84);
  plat::SetFocus(slider.m_slider.Handle());
  plat_test::Press(plat::kVkRight);
  // One line is one entry, from 84 to 85: 7250 + 250.
  EXPECT_EQ(slider.Edit().GetValue(true), 7500);
  plat_test::Press(plat::kVkNext);
  // A page is five entries, from 85 to 90, whatever the values between them.
  EXPECT_EQ(slider.Edit().GetValue(true), kColorTempTable[90]);
  plat_test::Pump();
  // The tracking, then each key's move and its end of tracking.
  EXPECT_EQ(codes, (std::vector<plat::LParam>{4, 4, 4, 4, 4}));
  // The ends and both sides of two run boundaries, where an index off by one would show.
  for (int32_t pos : {0, 26, 27, 83, 84, 126}) EXPECT_EQ(slider.ValueToPos(slider.PosToValue(pos)), pos);
  // Positions outside the table are held to its last or first entry.
  EXPECT_EQ(slider.PosToValue(200), 90000);
  EXPECT_EQ(slider.PosToValue(-3), 2000);
}
