// The histogram window on the headless layer: data changes, scale, sizing,
// markers, strip, caption, tip, the resource file and the settings that
// survive a restart (read back by python3's configparser).
#include "Brelmonte/CDlgHistogram.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

#include "Brelmonte/CBrelLayerFile.h"
#include "Brelmonte/tests/BrelmonteLibraryFixture.h"
#include "Brelmonte/tests/CBrelTestSupport.h"
#include "QonBasicLibs/drawing/LookUpTableHolder.h"
#include "QonBasicLibs/drawing/QonZBSBitmap.h"
#include "QonBasicLibs/drawing/QonZLayer.h"
#include "QonBasicLibs/drawing/TccbPaint.h"
#include "QonBasicLibs/tiles/QonYTccbSection.h"
#include "QonE/engine/QonEISScan.h"
#include "QonG/QonGEnvironment.h"
#include "QonG/QonGGlobal.h"
#include "platform/tests/RequiredTool.h"
#include "ui/DeviceContext.h"
#include "ui/TrackBar.h"
#include "ui/WindowMessages.h"

namespace fs = std::filesystem;

namespace {

// mkdtemp replaces the X characters in place, so it gets a writable copy that ends in a zero byte
// instead of the string itself. On failure the result is an empty string. The caller removes the
// folder.
std::string TempFolder(const char* tag) {
  std::string f = (fs::temp_directory_path() / (std::string("qon-") + tag + "-XXXXXX")).string();
  std::vector<char> buf(f.begin(), f.end());
  buf.push_back(0);
  return mkdtemp(buf.data()) ? std::string(buf.data()) : std::string();
}

// Runs a python3 script; its output, ok false when it failed.
std::string Python(const std::string& folder, const std::string& script, bool* ok) {
  // Script and output both stay in the given folder, so they go when the caller removes it. stderr
  // is sent to the same file, so after a failure the returned text holds Python's error message.
  const std::string py = folder + "/t.py", out = folder + "/t.out";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // script before python3 opens it.
  std::ofstream(py) << script;
  *ok = std::system((QON_TEST_PYTHON " '" + py + "' > '" + out + "' 2>&1").c_str()) == 0;
  std::ifstream f(out);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Copies three channels of counts into a new histogram object; changing the vectors afterwards
// leaves the object as it was. Each channel takes its length from its own vector, so unequal
// channels can be built. Channel 0 is blue, 1 green and 2 red, as the caption and tip tests read
// them.
QonZObjRef Data(const std::vector<uint32_t> bins[3], uint32_t pixels) {
  auto* d = new QonDrawHistogramData;
  d->pixelCount = pixels;
  for (int c = 0; c < 3; ++c) {
    d->bins[c].Alloc(int32_t(bins[c].size()), true);
    for (size_t i = 0; i < bins[c].size(); ++i) *d->bins[c].At(int32_t(i)) = bins[c][i];
  }
  return QonZObjRef(d);
}

// Counts from 3 to 999, so no bin is empty. A different k gives a different channel: bin 1 holds 6
// for k = 3 and 8 for k = 5. The remainder wraps the ramp, as at bin 200 for k = 5: 1000 % 997 + 3
// = 6.
std::vector<uint32_t> Ramp(uint32_t n, uint32_t k) {
  std::vector<uint32_t> v(n);
  for (uint32_t i = 0; i < n; ++i) v[i] = (i * k) % 997 + 3;
  return v;
}

// The cast is unchecked, so the index must name a bitmap element of the child's layer.
QonZBSBitmap* Element(CDlgHistogramChild& c, int32_t i) { return static_cast<QonZBSBitmap*>(c.m_layer->GetElement(i)); }

// The value starts at 0, so a read that writes nothing gives 0, which also stands for an unpainted
// pixel in the marker test.
uint32_t Pixel(QonZTccb* t, int32_t x, int32_t y) {
  uint32_t v = 0;
  t->GetPixel(x, y, &v);
  return v;
}

// Members are destroyed in reverse order: the frame goes first, while the tile store and the
// dialog scope still exist. Keep the frame declared last.
class HistogramWindow : public ::testing::Test {
protected:
  void SetUp() override {
    // A failed ASSERT here skips the test body, but TearDown still runs, possibly with a frame
    // that was never created; hence its IsAlive check.
    ASSERT_TRUE(store.Ok());
    ASSERT_TRUE(frame.CreateFromTemplate(CDlgHistogram::Template(), plat::WindowHandle{}));
    // The child's plot and strip rectangles depend on the window's size, so it is set before any
    // test reads them.
    frame.SetWindowPos(plat::WindowHandle{}, 50, 60, 400, 200, plat::kSwpNoZOrder);
    frame.ShowWindow(plat::kSwShow);
    plat_test::Pump();
  }
  void TearDown() override {
    if (frame.IsAlive()) frame.DestroyWindow();
  }
  CDlgHistogramChild& child() { return frame.Child(); }
  plat_test::DialogScope scope;
  cbrel_test::TileStore store;
  CDlgHistogram frame;
};

}  // namespace

namespace suites {
using CDlgHistogramChild = HistogramWindow;
using CDlgHistogram = HistogramWindow;

// The aliases above give one fixture two suite names equal to the dialog classes. Inside this
// namespace those names mean the fixture, so the real classes need a leading "::".
TEST_F(CDlgHistogramChild, TheSameDataTwiceAnswersZeroAndRebuildsNothing) {
  std::vector<uint32_t> bins[3] = {Ramp(256, 3), Ramp(256, 5), Ramp(256, 7)};
  ASSERT_EQ(frame.SetHistogramData(Data(bins, 100000)), 0);
  // The address of the plot's picture serves as the sign of a rebuild: it must stay the same for
  // equal data and change for new data.
  QonZTccb* plot = Element(child(), 1)->GetTccb(-1);
  EXPECT_EQ(Element(child(), 1)->GetDisplayFlag(), 1);
  EXPECT_EQ(frame.SetHistogramData(Data(bins, 100000)), 0);
  EXPECT_EQ(Element(child(), 1)->GetTccb(-1), plot);
  // An image-server scan of the same bins is the same data.
  auto* scan = new QonEISScanHistResult;
  // This result type keeps a pixel count in each channel, where the drawing data has a single one,
  // so all three get the same 100000 to count as equal.
  for (int c = 0; c < 3; ++c) {
    scan->channels[c].pixelCount = 100000;
    scan->channels[c].bins.Alloc(256, true);
    std::copy(bins[c].begin(), bins[c].end(), scan->channels[c].bins.GetData());
  }
  EXPECT_EQ(frame.SetHistogramData(QonZObjRef(scan)), 0);
  EXPECT_EQ(Element(child(), 1)->GetTccb(-1), plot);
  // One count raised by one in the last channel must be enough to rebuild the plot of channel 0
  // too.
  bins[2][100] += 1;
  EXPECT_EQ(frame.SetHistogramData(Data(bins, 100000)), 0);
  EXPECT_NE(Element(child(), 1)->GetTccb(-1), plot);
  // No data: the plots are hidden.
  EXPECT_EQ(frame.SetHistogramData(QonZObjRef()), int16_t(0xFFFF));
  // The answer to missing data is 0xFFFF as a signed 16-bit value, that is -1, and all three plot
  // elements are switched off.
  for (int e = 1; e <= 3; ++e) EXPECT_EQ(Element(child(), e)->GetDisplayFlag(), 0);
}

TEST_F(CDlgHistogramChild, DifferentBinCountsInAnyChannelAreDifferent) {
  // With the same k the shorter ramp equals the first 8 bins of the full one, so in the cases that
  // use it the length alone makes the difference.
  const std::vector<uint32_t> full = Ramp(16, 3), shorter = Ramp(8, 3);
  struct Case {
    const char* what;
    std::vector<uint32_t> a[3], b[3];
    bool different;
  };
  // The third case holds the same numbers on both sides and still counts as different, because
  // channel 2 has 8 bins where the others have 16. In the last case bin 0 is 3 on both sides and
  // bin 1 is 6 against 7.
  const std::vector<Case> cases = {
      {"equal", {full, full, full}, {full, full, full}, false},
      {"channel 1 shorter in b", {full, full, full}, {full, shorter, full}, true},
      {"channel 2 shorter in both", {full, full, shorter}, {full, full, shorter}, true},
      {"one bin differs", {full, full, full}, {full, full, Ramp(16, 4)}, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(::CDlgHistogramChild::IsHistogramDataDifferent(Data(c.a, 10), Data(c.b, 10)), c.different) << c.what;
  // Two empty references count as different, so missing data is not taken for unchanged data.
  EXPECT_TRUE(::CDlgHistogramChild::IsHistogramDataDifferent(QonZObjRef(), QonZObjRef()));
}

TEST_F(CDlgHistogramChild, MarkersSitAtTheEndsOfThePlotInTheirChannelsColours) {
  const int32_t W = child().m_plotRect.Width();
  ASSERT_GT(W, 100);
  struct Case {
    uint8_t bgr[3];
    double x5, x6, x7;
  };
  // A marker sits at W * value / 255 in whole pixels: with W = 300 the values 51, 102 and 204 give
  // 60, 120 and 240. Element 5 follows blue, 6 red and 7 green, so the last two are not in byte
  // order. The value 255 gives W itself, one past the plot's last column.
  for (const Case& c : {Case{{0, 0, 0}, 0, 0, 0}, Case{{255, 255, 255}, double(W), double(W), double(W)},
                        Case{{51, 102, 204}, double(W * 51 / 255), double(W * 204 / 255), double(W * 102 / 255)}}) {
    child().SetPickedColor(c.bgr);
    EXPECT_EQ(Element(child(), 5)->GetOffset().x, c.x5);
    EXPECT_EQ(Element(child(), 6)->GetOffset().x, c.x6);
    EXPECT_EQ(Element(child(), 7)->GetOffset().x, c.x7);
    EXPECT_EQ(Element(child(), 5)->GetOffset().y, child().m_stripRect.top);
  }
  child().SetCenterMarker(0.25);
  // The fraction is cut to a whole pixel: with W = 301 the marker stands at 75.
  EXPECT_EQ(Element(child(), 8)->GetOffset().x, double(W / 4));
  // Blue, red, green and white bars, BGRA in memory.
  const uint32_t want[4] = {cbrel_test::Argb(0, 0, 255), cbrel_test::Argb(255, 0, 0), cbrel_test::Argb(0, 255, 0),
                            cbrel_test::Argb(255, 255, 255)};
  // Column 0 carries the colour and column 1 is empty, so the visible bar is one pixel wide.
  for (int e = 5; e <= 8; ++e) {
    EXPECT_EQ(Pixel(Element(child(), e)->GetTccb(-1), 0, 5), want[e - 5]) << e;
    EXPECT_EQ(Pixel(Element(child(), e)->GetTccb(-1), 1, 5), 0u) << e;
  }
}

TEST_F(CDlgHistogramChild, TheStripIsAGreyRampAndAWindowNarrowerThanItsPlaceholderHasNone) {
  const QonZRect strip = child().m_stripRect;
  const int32_t W = strip.Width();
  QonZTccb* t = Element(child(), 4)->GetTccb(-1);
  for (int32_t x : {0, W / 3, W - 1}) {
    // The division is by W and not W - 1, so the last column stays just short of white: with W =
    // 300, column 299 gives 254. Row top + 9 is the last of the strip's ten rows.
    const uint32_t g = uint32_t(x * 255 / W);
    EXPECT_EQ(Pixel(t, x, strip.top + 9), cbrel_test::Argb(g, g, g)) << x;
  }
  EXPECT_EQ(strip.Height(), 10);
  // Narrower than the placeholder's origin: nothing of the ramp.
  ASSERT_GT(frame.m_placeholderOrigin.x, 1);
  // The size message is sent directly with a client width one less than the placeholder's left
  // edge, which leaves no width for the strip.
  frame.SendMessage(plat::kWmSize, 0, plat::MakeLParam(uint32_t(frame.m_placeholderOrigin.x - 1), 80));
  EXPECT_LE(child().m_stripRect.Width(), 0);
  QonZRect valid;
  Element(child(), 4)->GetTccb(-1)->GetRect(&valid);
  // Either empty direction will do, since a rectangle without width or without height holds no
  // pixels.
  EXPECT_TRUE(valid.right <= valid.left || valid.bottom <= valid.top);
}

TEST_F(CDlgHistogramChild, TheCaptionAtAColumnEqualsPython) {
  // The fixed seed gives the same counts in each run.
  std::mt19937 rng(9);
  std::vector<uint32_t> bins[3];
  for (auto& b : bins) {
    b.resize(256);
    for (uint32_t& v : b) v = rng() % 5000;
  }
  frame.SetHistogramData(Data(bins, 1000000));
  const QonZRect plot = child().m_plotRect;
  // The first two columns, the middle and the last one cover both ends of the mapping from column
  // to bin.
  const std::vector<int32_t> columns = {0, 1, plot.Width() / 2, plot.Width() - 1};
  std::ostringstream script;
  script << "import sys\nsys.path.insert(0, '" << qontest::SourceRoot() << "/QonBasicLibs/drawing/tests')\n"
         << "from histogram_plot_model import smooth\n"
         << "w = " << plot.Width() << "\nch = []\n";
  for (auto& b : bins) {
    script << "ch.append([int(v) for v in smooth([";
    for (uint32_t v : b) script << v << ",";
    script << "])])\n";
  }
  script << "for x in [";
  for (int32_t x : columns) script << x << ",";
  // The bin is count * x / width rounded down: with 256 bins and a width of 300, column 150 gives
  // bin 128 and column 299 gives bin 255. Percentages are shares of the smoothed channel's sum,
  // not of the pixel count, and an empty channel gives 0. The order 2, 1, 0 turns the blue-first
  // channels into R, G, B.
  script << "]:\n"
         << "    i = len(ch[0]) * x // w\n"
         << "    p = [ch[c][i] * 100 / sum(ch[c]) if sum(ch[c]) else 0.0 for c in (2, 1, 0)]\n"
         << "    print('ﾋｽﾄｸﾞﾗﾑ [%d] R:%0.2f%%, G:%0.2f%%, B:%0.2f%%' % (i, p[0], p[1], p[2]))\n";
  const std::string dir = TempFolder("histcap");
  bool ok = false;
  const std::string want = Python(dir, script.str(), &ok);
  // Removed before the result is checked, so the folder is gone whichever way the test goes on.
  fs::remove_all(dir);
  if (!ok) QON_SKIP_WITHOUT_TOOL("python3 with numpy", "python3-numpy");
  std::string got;
  // The added line break matches the one print writes after each caption.
  for (int32_t x : columns) got += child().CaptionAt(x) + "\n";
  EXPECT_EQ(got, want);

  // The mouse inside puts it into the frame's caption, outside the plain title.
  const plat::Point inside = child().ClientToScreen({columns[2], 20});
  plat::InjectMouseMove(inside);
  plat_test::Pump();
  EXPECT_EQ(frame.Text(), child().CaptionAt(columns[2]));
  // Element 10 is the bar that follows the mouse; it stands at the mouse's own column and is
  // switched on by the move.
  EXPECT_EQ(Element(child(), 10)->GetOffset().x, columns[2]);
  EXPECT_EQ(Element(child(), 10)->GetDisplayFlag(), 1);
}

TEST(CHistogramToolTip, TheTipIsTheTextsWidthPlusFourPlusItsBorder) {
  plat_test::DialogScope scope;
  CHistogramToolTip tip;
  ASSERT_TRUE(tip.CreateFromTemplate(CHistogramToolTip::Template(), plat::WindowHandle{}));
  // The border is measured from the window itself, so the expected width does not depend on a
  // fixed frame size.
  const int32_t border = tip.GetWindowRect().Width() - tip.GetClientRect().Width();
  const int32_t borderY = tip.GetWindowRect().Height() - tip.GetClientRect().Height();
  EXPECT_GT(border, 0);
  plat::FontDescription d;
  d.height = 100;
  d.faceName = "Arial";
  auto dc = plat::DeviceContext::CreateMemory();
  dc->SelectFont(plat::Font::CreatePointFont(d));
  // The longer text comes second and the empty one last, so the same tip has to grow and then
  // shrink to its 4 pixels plus the border.
  for (const char* text : {"R:0, G:0, B:0", "R:123456, G:78, B:9000000", ""}) {
    tip.SetText(text);
    const plat::Size size = dc->GetTextExtent(text);
    EXPECT_EQ(tip.GetWindowRect().Width(), border + size.cx + 4) << text;
    EXPECT_EQ(tip.GetWindowRect().Height(), size.cy + 4) << text;
    EXPECT_EQ(tip.GetText(), text);
  }
  (void)borderY;
}

TEST_F(CDlgHistogramChild, AClickShowsTheTipWithTheValuesBesideTheMouse) {
  std::vector<uint32_t> bins[3] = {Ramp(256, 3), Ramp(256, 5), Ramp(256, 7)};
  frame.SetHistogramData(Data(bins, 100000));
  const plat::Point p{30, 15};
  // Called directly, without a mouse click; true shows the tip for this client position and false
  // hides it.
  child().UpdateToolTip(true, p);
  const plat::Point screen = child().ClientToScreen(p);
  EXPECT_TRUE(child().m_tip.IsVisible());
  EXPECT_EQ(child().m_tip.GetWindowRect().left, screen.x + 8);
  EXPECT_EQ(child().m_tip.GetWindowRect().top, screen.y - 20);
  char want[80];
  const QonDrawHistogram& h = child().m_drawer;
  // The expected text takes the counts from the drawer at the same column, with channel 2 first
  // because red is stored last.
  std::snprintf(want, sizeof want, "R:%u, G:%u, B:%u", h.GetCountAt(2, 30, child().m_plotRect),
                h.GetCountAt(1, 30, child().m_plotRect), h.GetCountAt(0, 30, child().m_plotRect));
  EXPECT_EQ(child().m_tip.GetText(), want);
  child().UpdateToolTip(false, p);
  EXPECT_FALSE(child().m_tip.IsVisible());
}

TEST_F(CDlgHistogramChild, AResourceFileReplacesPicturesAndOpacityAndAMissingOneKeepsTheDefaults) {
  const std::string dir = TempFolder("histres");
  frame.LoadResources(dir);  // no file
  EXPECT_EQ(Pixel(Element(child(), 10)->GetTccb(-1), 0, 3), cbrel_test::Argb(128, 128, 128));
  // Without a file no replacement picture is held, and the mouse bar keeps its default grey.
  for (QonZTccb* t : child().m_resource) EXPECT_EQ(t, nullptr);

  fs::create_directories(dir + "/res");
  auto layer = std::make_unique<QonZLayer>();
  for (int i = 0; i < 11; ++i) {
    // The colour depends on the index, so a picture put into the wrong element shows: 5 gives (50,
    // 200, 205) and 10 gives (100, 200, 155).
    const uint32_t colour = cbrel_test::Argb(uint8_t(10 * i), 200, uint8_t(255 - 10 * i));
    std::vector<uint32_t> pixels(3 * 4, colour);
    QonZBSBitmap* b = cbrel_test::MakeBitmap(3, 4, pixels);
    ASSERT_NE(b, nullptr);
    // Just the last picture gets its own opacity; element 5 must then still report 255, which
    // shows that the value is taken per picture.
    if (i == 10) b->GetLookUpTableHolder()->SetOpacity(77);
    layer->InsertElement(b, layer->GetCount(), nullptr, nullptr, false, 0);
  }
  ASSERT_EQ(CBrelWriteLayerFile((dir + "/res/histres.qlf").c_str(), layer.get()), 0);
  frame.LoadResources(dir);
  for (int e : {5, 6, 7, 8, 10})
    EXPECT_EQ(Pixel(Element(child(), e)->GetTccb(-1), 2, 3), cbrel_test::Argb(uint8_t(10 * e), 200, uint8_t(255 - 10 * e)))
        << e;
  EXPECT_EQ(Element(child(), 10)->GetLookUpTableHolder()->GetOpacity(), 77);
  EXPECT_EQ(Element(child(), 5)->GetLookUpTableHolder()->GetOpacity(), 255);
  // The pictures survive a rebuild of the layer's pictures.
  child().UpdateLayers();
  EXPECT_EQ(Pixel(Element(child(), 10)->GetTccb(-1), 2, 3), cbrel_test::Argb(100, 200, 155));
  fs::remove_all(dir);
}

TEST_F(CDlgHistogram, TheSliderSetsTheManualScaleFromAQuarterToFivePercent) {
  ASSERT_NE(frame.m_slider, nullptr);
  EXPECT_EQ(frame.m_slider->GetRangeMax(), 20);
  // The scale is (position + 1) * 0.0025, so position 0 still gives a scale above zero and
  // position 9 gives 0.025.
  for (auto [pos, scale] : {std::pair{0, 0.0025}, std::pair{20, 0.0525}, std::pair{9, 0.025}}) {
    frame.m_slider->SetPos(pos, false);
    frame.SendMessage(plat::kWmHScroll, 0, frame.m_slider->Handle().ToLParam());
    EXPECT_DOUBLE_EQ(child().m_manualScale, scale) << pos;
  }
  // Without the settings: mode 0, the slider disabled until manual is chosen.
  EXPECT_EQ(frame.GetMode(), 0);
  EXPECT_FALSE(frame.m_slider->IsWindowEnabled());
  plat_test::ClickAt(*plat::Window::FromHandle(frame.GetDlgItem(::CDlgHistogram::kIdManual)), 5, 5);
  EXPECT_EQ(frame.GetMode(), 1);
  // The mode has to reach the child as well as the frame, because the child does the drawing.
  EXPECT_EQ(child().m_scaleMode, 1);
  EXPECT_TRUE(frame.m_slider->IsWindowEnabled());
}

TEST_F(CDlgHistogram, SizingKeepsTheMinimumWidthAndHeight) {
  const plat::Rect now = frame.GetWindowRect();
  const int32_t minH = frame.m_minHeight;
  using E = ::CDlgHistogram::SizingEdge;
  struct Case {
    int32_t edge;
    plat::Rect proposed, want;
  };
  const int32_t L = now.left, T = now.top;
  // A drag below 200 wide or the minimum height is corrected at the dragged edge. Right and bottom
  // move out to the minimum: L + 150 becomes L + 200. Left and top return to the window's present
  // position: L + 300 becomes L, not L + 200.
  const std::vector<Case> cases = {
      {E::kEdgeRight, {L, T, L + 150, T + minH + 50}, {L, T, L + 200, T + minH + 50}},
      {E::kEdgeLeft, {L + 300, T, L + 400, T + minH + 50}, {L, T, L + 400, T + minH + 50}},
      {E::kEdgeBottom, {L, T, L + 300, T + 5}, {L, T, L + 300, T + minH}},
      {E::kEdgeTop, {L, T + 90, L + 300, T + 95}, {L, T, L + 300, T + 95}},
      {E::kEdgeTopRight, {L, T + 90, L + 100, T + 95}, {L, T, L + 200, T + 95}},
      {E::kEdgeBottomLeft, {L + 250, T, L + 300, T + 5}, {L, T, L + 300, T + minH}},
      {E::kEdgeBottomRight, {L, T, L + 300, T + minH + 1}, {L, T, L + 300, T + minH + 1}},
  };
  for (const Case& c : cases) {
    // The handler corrects the rectangle through the pointer in the message, so it gets a copy and
    // the case stays unchanged.
    plat::Rect r = c.proposed;
    frame.SendMessage(::CDlgHistogram::kWmSizing, plat::WParam(c.edge), plat::LParam(&r));
    EXPECT_TRUE(r.left == c.want.left && r.top == c.want.top && r.right == c.want.right && r.bottom == c.want.bottom)
        << "edge " << c.edge << ": " << r.left << "," << r.top << "," << r.right << "," << r.bottom;
  }
}

TEST_F(CDlgHistogram, AKeyOfTheFramesTableGoesToTheParent) {
  ::CDlgHistogram::SetKeyLookup([](uint32_t vk, uint32_t) { return vk == 'Z' ? 7 : -1; });
  // The lookup belongs to the class, not to this frame, so it is reset at the end of the test. It
  // answers 7 for Z, which counts as a table key and is consumed; -1 lets the key pass.
  plat::Message m{};
  m.window = frame.Handle();
  m.message = plat::kWmKeyDown;
  m.wParam = 'Z';
  EXPECT_TRUE(frame.PreTranslateMessage(m));
  m.wParam = 'Q';
  EXPECT_FALSE(frame.PreTranslateMessage(m));
  ::CDlgHistogram::SetKeyLookup(nullptr);
}

}  // namespace suites

namespace {

TEST(CDlgHistogramSettings, PlaceModeAndSliderSurviveARestart) {
  const std::string dir = TempFolder("histset");
  plat_test::DialogScope scope;
  {
    // The block ends this library run before the ini file is read and before a second run starts
    // in the same folder.
    breltest::LibraryStart lib(dir, 64, false);
    ASSERT_TRUE(lib.Ok());
    ::CDlgHistogram frame;
    ASSERT_TRUE(frame.CreateFromTemplate(::CDlgHistogram::Template(), plat::WindowHandle{}));
    frame.SetWindowPos(plat::WindowHandle{}, 40, 50, 300, 150, plat::kSwpNoZOrder);
    frame.ShowWindow(plat::kSwShow);
    plat_test::Pump();
    frame.m_slider->SetPos(3, false);
    frame.SendMessage(plat::kWmHScroll, 0, 0);
    plat_test::ClickAt(*plat::Window::FromHandle(frame.GetDlgItem(::CDlgHistogram::kIdManual)), 5, 5);
    ASSERT_EQ(frame.GetMode(), 1);
    // The window is destroyed while the library still runs, since the environment checked next
    // must still exist to receive the settings.
    frame.DestroyWindow();
    EXPECT_EQ(GetQonGGlobal()->environment.HistogramSliderPos, 3);
  }
  bool ok = false;
  const std::string out = Python(dir,
                                 "import configparser\n"
                                 "c = configparser.ConfigParser(interpolation=None)\n"
                                 "c.optionxform = str\n"
                                 "c.read('" + dir + "/user/MVDUser0.ini', encoding='utf-8')\n"
                                 "e = c['ENVIRONMENT']\n"
                                 "print(e['RectHistgramDialog'], e['HistogramMode'], e['HistogramSliderPos'])\n",
                                 &ok);
  ASSERT_TRUE(ok) << out;
  // The place is stored as edges, not as a size: 40 + 300 = 340 and 50 + 150 = 200. Mode 1 and
  // slider position 3 follow. The script keeps the case of the key names, which configparser would
  // otherwise turn to lower case.
  EXPECT_EQ(out, "40, 50, 340, 200 1 3\n");
  {
    breltest::LibraryStart lib(dir, 64, false);
    ASSERT_TRUE(lib.Ok());
    ::CDlgHistogram frame;
    ASSERT_TRUE(frame.CreateFromTemplate(::CDlgHistogram::Template(), plat::WindowHandle{}));
    // Nothing is set by hand between creation and these checks, so place, mode and slider must
    // come from the saved settings. The child must get them too: position 3 gives the scale 4 *
    // 0.0025 = 0.01.
    const plat::Rect r = frame.GetWindowRect();
    EXPECT_TRUE(r.left == 40 && r.top == 50 && r.right == 340 && r.bottom == 200);
    EXPECT_EQ(frame.GetMode(), 1);
    EXPECT_EQ(frame.m_slider->GetPos(), 3);
    EXPECT_DOUBLE_EQ(frame.Child().m_manualScale, 0.01);
    EXPECT_EQ(frame.Child().m_scaleMode, 1);
    // Moved while hidden and never shown at this start: the place saved
    // before stays (the one it was made at is none of the user's).
    frame.SetWindowPos(plat::WindowHandle{}, 1, 20, 0, 0, plat::kSwpNoZOrder | plat::kSwpNoSize);
    frame.DestroyWindow();
    const QonZRect kept = GetQonGGlobal()->environment.RectHistgramDialog;
    EXPECT_TRUE(kept.left == 40 && kept.top == 50 && kept.right == 340 && kept.bottom == 200)
        << kept.left << "," << kept.top << "," << kept.right << "," << kept.bottom;
  }
  fs::remove_all(dir);
}

}  // namespace
