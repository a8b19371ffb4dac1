// The curve graphs on the headless layer: mapping, handles and their ranges,
// presets, each kind's table (the Bézier one against a python3 model of the
// Bernstein sampling), the spline's limits and coincident handles, and
// golden pictures of every kind.
#include "Brelmonte/CGraphBase.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Brelmonte/CDlgCCGraph.h"
#include "platform/MessageBox.h"
#include "platform/tests/RequiredTool.h"
#include "ui/WindowMessages.h"
#include "ui/tests/DialogTestUtil.h"
#include "ui/tests/GoldenImage.h"

#ifndef QON_RESOURCES_DIR
#define QON_RESOURCES_DIR QON_GOLDEN_DIR "/../../../resources"
#endif

namespace {

// A shown top-level window holding one graph over its whole client area
// (plot margins of 8: a plot of 257 x 201 pixels) and its table.
template <class G>
class GraphHost {
public:
  // The default client size of 273 x 217 leaves, after 8 pixels of margin on each side, a plot
  // with 256 steps across and 200 down, so one pixel of height is worth 0.005. The graph writes
  // through the pointer given to SetTable, so the vector must keep its size afterwards.
  explicit GraphHost(uint32_t entries = 256, int32_t w = 273, int32_t h = 217) : table(entries) {
    // 0.25 marks an untouched entry: the direct graph's test relies on finding it just outside the
    // stretch it drew.
    for (uint32_t i = 0; i < entries; ++i) table[i] = 0.25;
    parent.Create(0, "graph", plat::kWsPopup | plat::kWsVisible, plat::Rect{40, 40, 40 + w, 40 + h}, {});
    // Counts only notices whose LParam is this graph's handle, and returns nullopt so that
    // counting does not answer the message. The lambda holds this, so a host must stay where it
    // was built.
    parent.handler = [this](plat_test::Probe&, uint32_t m, plat::WParam, plat::LParam l) -> std::optional<plat::LResult> {
      if (m == kChanged && l == graph.Handle().ToLParam()) ++changes;
      return std::nullopt;
    };
    graph.SetMargins(8, 8);
    graph.SetTable(table.data(), entries);
    graph.SetMessage(kChanged);
    graph.SetPresetCount(4);
    graph.CreateGraph(parent, plat::Rect{0, 0, w, h}, 103);
    plat_test::Pump();
  }
  // The graph goes before the window that holds it. Both calls run in the destructor's body, while
  // the table and the captured members still exist.
  ~GraphHost() {
    graph.DestroyWindow();
    parent.DestroyWindow();
  }
  static constexpr uint32_t kChanged = 5137;
  // Declared before the graph, so it is destroyed after it and the pointer the graph was given
  // never outlives the storage.
  std::vector<double> table;
  plat_test::Probe parent;
  G graph;
  int32_t changes = 0;
};

// Drags a handle with the pointer from its centre by (dx, dy).
void Drag(CPointContainer& h, int32_t dx, int32_t dy) {
  // The centre lies one radius in from the handle's own corner. The start is turned into screen
  // coordinates once, before the handle moves, because its client origin travels with it during
  // the drag.
  const plat::Point from = h.ClientToScreen({h.GetRadius(), h.GetRadius()});
  plat::InjectMouseMove(from);
  plat::InjectMouseButton(from, plat::kVkLButton, true);
  // The press is handled before the move is injected, so the move arrives as part of a drag
  // already begun.
  plat_test::Pump();
  plat::InjectMouseMove({from.x + dx, from.y + dy});
  plat_test::Pump();
  plat::InjectMouseButton({from.x + dx, from.y + dy}, plat::kVkLButton, false);
  plat_test::Pump();
}

// Entry i of n must be i / (n - 1): with 256 entries, entry 0 is 0, entry 51 is 0.2 and entry 255
// is 1.
void ExpectIdentity(const std::vector<double>& t, double tolerance) {
  for (size_t i = 0; i < t.size(); ++i) EXPECT_NEAR(t[i], double(i) / double(t.size() - 1), tolerance) << i;
}

// Returns what the script printed, errors included, since stderr is joined to stdout. ok is true
// only when the command ended with status 0, and stays false when no folder could be made.
std::string RunPython(const std::string& script, bool* ok) {
  // mkdtemp replaces the X's in place, which needs a writable array and not a pointer to a
  // literal.
  char folder[] = "/tmp/qon-graph-XXXXXX";
  *ok = false;
  if (!mkdtemp(folder)) return {};
  const std::string py = std::string(folder) + "/m.py", out = std::string(folder) + "/out";
  // The stream is a temporary, closed at the end of this statement, so the script is completely on
  // disk before python3 opens it.
  std::ofstream(py) << script;
  *ok = std::system((QON_TEST_PYTHON " '" + py + "' > '" + out + "' 2>&1").c_str()) == 0;
  std::ifstream f(out);
  std::stringstream s;
  s << f.rdbuf();
  std::remove(py.c_str());
  std::remove(out.c_str());
  // rmdir takes only an empty folder, so both files are removed first.
  rmdir(folder);
  return s.str();
}

class GraphTest : public ::testing::Test {
protected:
  // Built before each test's body and destroyed after it, so the layer outlasts every host made in
  // the body.
  plat_test::DialogScope scope;
};

}  // namespace

namespace suites {
using CGraphBase = GraphTest;
using CGraphBezier = GraphTest;
using CGraphDirect = GraphTest;
using CGraphGamma = GraphTest;
using CGraphLine2 = GraphTest;
using CGraphSpline2 = GraphTest;
using CDlgCCGraph = GraphTest;

TEST_F(CGraphBase, MappingValuesAndInterpolation) {
  // The leading :: is needed: inside this namespace the bare name is the fixture alias, not the
  // graph class.
  GraphHost<::CGraphLine2> g;
  const plat::Rect p = g.graph.GetPlotRect();
  EXPECT_TRUE(p.left == 8 && p.top == 8 && p.Width() == 257 && p.Height() == 201);
  struct Case {
    int64_t index;
    double value;
    plat::Point point;
  };
  // x is 8 + i * 256 / 255 rounded, y is 208 - 200 * value. Index 128 gives 128.5, rounded up to
  // 129, so x = 137; a value of 0.25 gives y = 208 - 50 = 158. The way back must return the same
  // index and value.
  for (const Case& c : {Case{0, 0.0, {8, 208}}, Case{255, 1.0, {264, 8}}, Case{128, 0.5, {137, 108}},
                        Case{1, 0.25, {9, 158}}}) {
    const plat::Point at = g.graph.ValueToPoint(c.index, c.value);
    EXPECT_TRUE(at.x == c.point.x && at.y == c.point.y) << c.index << ": " << at.x << "," << at.y;
    int64_t i = -1;
    double v = -1;
    g.graph.PointToValue(at, &i, &v);
    EXPECT_EQ(i, c.index);
    EXPECT_DOUBLE_EQ(v, c.value);
  }
  // Points left and right of the plot are taken at the nearest entry, so a drag that leaves the
  // plot still yields a usable index.
  int64_t i = 0;
  double v = 0;
  g.graph.PointToValue({-50, 0}, &i, &v);
  EXPECT_EQ(i, 0);
  g.graph.PointToValue({5000, 0}, &i, &v);
  EXPECT_EQ(i, 255);

  // An index outside 0..255 or a NaN is refused with 0, while a finite value past the range is
  // accepted and stored at the near end: 7.0 becomes 1.0.
  EXPECT_EQ(g.graph.SetValue(256, 0.5), 0);
  EXPECT_EQ(g.graph.SetValue(-1, 0.5), 0);
  EXPECT_EQ(g.graph.SetValue(3, std::nan("")), 0);
  EXPECT_EQ(g.graph.SetValue(3, 7.0), 1);
  EXPECT_EQ(g.table[3], 1.0);
  g.graph.SetValue(10, 0.0);
  g.graph.SetValue(20, 1.0);
  // The ends are passed in falling order on purpose; the line between them must be the same, with
  // entry 15 at 0.5.
  g.graph.InterpolateRange(20, 10);
  for (int k = 10; k <= 20; ++k) EXPECT_NEAR(g.table[size_t(k)], (k - 10) / 10.0, 1e-12) << k;
}

// Right and bottom of a range are exclusive, left and top inclusive. The drags are far longer than
// the plot, so the handle can only end at a limit.
TEST_F(CGraphBase, AHandleStopsOnePixelInsideItsRangesRightAndBottom) {
  GraphHost<::CGraphLine2> g;
  CPointContainer& h = *g.graph.HandleAt(0);
  const plat::Rect range = h.GetMoveRange();
  Drag(h, 1000, 1000);
  EXPECT_EQ(h.GetHandleCenter().x, range.right - 1);
  EXPECT_EQ(h.GetHandleCenter().y, range.bottom - 1);
  Drag(h, -2000, -2000);
  EXPECT_EQ(h.GetHandleCenter().x, range.left);
  EXPECT_EQ(h.GetHandleCenter().y, range.top);
  EXPECT_GT(g.changes, 0);
}

TEST_F(CGraphBase, PresetsRestoreCountsColoursRangesAndCentres) {
  GraphHost<::CGraphLine2> g;
  g.graph.AddHandle();
  g.graph.MoveHandle(2, 100, 50);
  g.graph.HandleAt(2)->SetColor(plat::Rgb(1, 2, 3));
  g.graph.SetHandleRange(plat::Rect{20, 20, 200, 150}, 1);
  // Preset 2 is one of the four the host asked for. It is saved with three handles, one of them
  // recoloured and another with its own range, so a restore that drops any of these shows.
  g.graph.SavePreset(2);
  g.graph.Recalculate();
  // A copy, because later recalculations write into the same table.
  const std::vector<double> saved = g.table;
  g.graph.ResetHandles();
  ASSERT_EQ(g.graph.HandleCount(), 2);
  g.graph.LoadPreset(2);
  ASSERT_EQ(g.graph.HandleCount(), 3);
  EXPECT_EQ(g.graph.HandleAt(2)->GetColor(), plat::Rgb(1, 2, 3));
  EXPECT_EQ(g.graph.HandleAt(2)->GetHandleCenter().x, 100);
  EXPECT_EQ(g.graph.HandleAt(2)->GetHandleCenter().y, 50);
  const plat::Rect r = g.graph.HandleAt(1)->GetMoveRange();
  EXPECT_TRUE(r.left == 20 && r.top == 20 && r.right == 200 && r.bottom == 150);
  // Loading an empty preset removes every handle; the one saved comes back.
  g.graph.LoadPreset(0);
  EXPECT_EQ(g.graph.HandleCount(), 0);
  g.graph.LoadPreset(2);
  EXPECT_EQ(g.graph.HandleCount(), 3);
  g.graph.Recalculate();
  EXPECT_EQ(g.table, saved);
}

TEST_F(CGraphLine2, ANewGraphIsTheIdentityAndASecondaryClickRemovesAnyHandle) {
  GraphHost<::CGraphLine2> g;
  ExpectIdentity(g.table, 1e-12);
  // A press on the graph adds a handle there, dragged at once.
  plat::InjectMouseMove(g.graph.ClientToScreen({136, 40}));
  plat::InjectMouseButton(g.graph.ClientToScreen({136, 40}), plat::kVkLButton, true);
  plat_test::Pump();
  ASSERT_EQ(g.graph.HandleCount(), 3);
  plat::InjectMouseMove(g.graph.ClientToScreen({136, 60}));
  plat_test::Pump();
  plat::InjectMouseButton(g.graph.ClientToScreen({136, 60}), plat::kVkLButton, false);
  plat_test::Pump();
  EXPECT_EQ(g.graph.HandleAt(2)->GetHandleCenter().y, 60);
  EXPECT_NEAR(g.table[128], (208.0 - 60) / 200, 1e-12);
  // Index 0 is used in both rounds. The handle is fetched anew each time because the previous one
  // is gone, and the count falls from 3 to 2 to 1.
  for (int32_t end : {0, 0}) {
    CPointContainer* h = g.graph.HandleAt(end);
    const int32_t before = g.graph.HandleCount();
    const plat::Point p = h->ClientToScreen({2, 2});
    plat::InjectMouseMove(p);
    plat::InjectMouseButton(p, plat::kVkRButton, true);
    plat::InjectMouseButton(p, plat::kVkRButton, false);
    plat_test::Pump();
    EXPECT_EQ(g.graph.HandleCount(), before - 1);
  }
}

TEST_F(CGraphBezier, ANewGraphIsTheIdentityAndTheTableEqualsABernsteinModel) {
  GraphHost<::CGraphBezier> g;
  // The tolerance is one pixel of the plot's height.
  ExpectIdentity(g.table, 1.0 / 200);
  g.graph.MoveHandle(1, 30, 200);
  g.graph.MoveHandle(2, 140, 20);
  g.graph.MoveHandle(3, 220, 190);
  // The model's table starts at -1 too, so an entry written by only one side shows as a
  // difference.
  for (double& v : g.table) v = -1;
  g.graph.Recalculate();
  std::ostringstream s;
  s << "import math\nP = (8, 8, 265, 209)\nn = 256\nh = [";
  for (int i = 0; i < 5; ++i) s << "(" << g.graph.HandleAt(i)->GetHandleCenter().x << "," << g.graph.HandleAt(i)->GetHandleCenter().y << "),";
  // The model turns each handle into an entry index and a height, then walks u from 0 to exactly 1
  // in steps of 0.5 / span. The span leaves out the middle handle; 255 entries give a step of
  // about 0.002. Where two samples land more than one entry apart, the entries between are filled
  // along a straight line.
  s << "]\n"
       "w1, h1 = P[2] - P[0] - 1, P[3] - P[1] - 1\n"
       "xs = [min(max(math.trunc((x - P[0]) * (n - 1) / w1 + 0.5), 0), n - 1) for x, y in h]\n"
       "ys = [(P[1] + h1 - y) / h1 for x, y in h]\n"
       "t = [-1.0] * n\n"
       "span = max(xs[0], xs[1], xs[3], xs[4]) - min(xs[0], xs[1], xs[3], xs[4])\n"
       "step = 0.5 / span\n"
       "u, prev = 0.0, -1\n"
       "while True:\n"
       "    u = min(u, 1.0)\n"
       "    s = 1 - u\n"
       "    wt = [s**4, 4*u*s**3, 6*u*u*s*s, 4*u**3*s, u**4]\n"
       "    x = sum(a * b for a, b in zip(wt, xs))\n"
       "    y = min(max(sum(a * b for a, b in zip(wt, ys)), 0.0), 1.0)\n"
       "    if x >= 0 and int(x) < n:\n"
       "        i = int(x)\n"
       "        t[i] = y\n"
       "        if prev >= 0 and abs(i - prev) > 1:\n"
       "            a, b = sorted((prev, i))\n"
       "            for k in range(a + 1, b):\n"
       "                t[k] = min(max(((b - k) * t[a] + (k - a) * t[b]) / (b - a), 0.0), 1.0)\n"
       "        prev = i\n"
       "    if u >= 1.0:\n"
       "        break\n"
       "    u += step\n"
       "print(' '.join('%.12f' % v for v in t))\n";
  bool ok = false;
  const std::string want = RunPython(s.str(), &ok);
  if (!ok) QON_SKIP_WITHOUT_TOOL("python3", "python3");
  std::istringstream in(want);
  // The model prints 12 decimals, fine enough for the tolerance of 1e-9.
  for (size_t i = 0; i < g.table.size(); ++i) {
    double v = 0;
    in >> v;
    EXPECT_NEAR(g.table[i], v, 1e-9) << i;
  }
}

TEST_F(CGraphGamma, TheMiddleHandleSetsTheExponent) {
  GraphHost<::CGraphGamma> g;
  EXPECT_DOUBLE_EQ(g.graph.GetGamma(), 1.0);
  ExpectIdentity(g.table, 1e-12);
  const plat::Rect p = g.graph.GetPlotRect();
  // Its range is the vertical line through the middle.
  EXPECT_EQ(g.graph.HandleAt(2)->GetMoveRange().Width(), 1);
  // The scale is not one straight line over the height: the bottom gives 5, yet a quarter of the
  // way down, 50 of 200 pixels, gives 0.5 and not 1.25.
  for (auto [y, gamma] : {std::pair{p.top, 0.0}, std::pair{p.bottom - 1, 5.0}, std::pair{p.top + 50, 0.5}}) {
    g.graph.MoveHandle(2, 0, y);
    g.graph.Recalculate();
    EXPECT_DOUBLE_EQ(g.graph.GetGamma(), gamma) << y;
  }
  // Depends on the last case above having left the exponent at 0.5: the square root of 128 / 255
  // is about 0.708.
  EXPECT_NEAR(g.table[128], std::pow(128.0 / 255, 0.5), 1e-12);
  // With the ends locked, handle 0 is at the plot's left edge and handle 1 at its top.
  g.graph.LockEnds(true);
  EXPECT_EQ(g.graph.HandleAt(0)->GetHandleCenter().x, p.left);
  EXPECT_EQ(g.graph.HandleAt(1)->GetHandleCenter().y, p.top);
}

TEST_F(CGraphDirect, TheHeldButtonWritesTheTable) {
  GraphHost<::CGraphDirect> g;
  const plat::Point a = g.graph.ClientToScreen(g.graph.ValueToPoint(10, 0.0));
  const plat::Point b = g.graph.ClientToScreen(g.graph.ValueToPoint(60, 1.0));
  plat::InjectMouseMove(a);
  plat::InjectMouseButton(a, plat::kVkLButton, true);
  plat_test::Pump();
  // A single move jumps 50 entries, so those between must be filled in: entry 35 is halfway and
  // gets 0.5, while 9 and 61 keep the host's 0.25.
  plat::InjectMouseMove(b);
  plat_test::Pump();
  plat::InjectMouseButton(b, plat::kVkLButton, false);
  plat_test::Pump();
  EXPECT_EQ(g.table[10], 0.0);
  EXPECT_EQ(g.table[60], 1.0);
  EXPECT_NEAR(g.table[35], 0.5, 1e-12);
  EXPECT_EQ(g.table[9], 0.25);
  EXPECT_EQ(g.table[61], 0.25);
  // -1 stands for no drag in progress once the button is up.
  EXPECT_EQ(g.graph.m_dragIndex, -1);
  EXPECT_GE(g.changes, 3);
}

TEST_F(CGraphSpline2, The22ndHandleIsRefusedWithTheMessage) {
  GraphHost<::CGraphSpline2> g;
  // The record may hold messages from before, and the test expects exactly one.
  plat::ClearRecordedMessages();
  // The graph starts with two handles, so 19 of the 20 presses bring it to 21 and the last one is
  // refused. The presses are 11 pixels apart, from x = 20 to 229.
  for (int32_t k = 0; k < 20; ++k) {
    const plat::Point p = g.graph.ClientToScreen({20 + 11 * k, 100});
    plat::InjectMouseMove(p);
    plat::InjectMouseButton(p, plat::kVkLButton, true);
    plat_test::Pump();
    plat::InjectMouseButton(p, plat::kVkLButton, false);
    plat_test::Pump();
  }
  EXPECT_EQ(g.graph.HandleCount(), 21);
  EXPECT_EQ(plat::RecordedMessageCount(), 1);
  EXPECT_STREQ(plat::RecordedMessage(0), ::CGraphSpline2::kTooManyHandles);
  for (double v : g.table) EXPECT_TRUE(std::isfinite(v));
}

TEST_F(CGraphSpline2, CoincidentHandlesGiveNoNaNAndAShortTableIsNotOverrun) {
  // 100 entries under a plot 257 pixels wide, so several pixels share one entry.
  GraphHost<::CGraphSpline2> g(100);
  g.graph.AddHandle();
  g.graph.AddHandle();
  g.graph.MoveHandle(2, 100, 80);
  // Two handles on one point have no distance between them, which a spline would otherwise divide
  // by.
  g.graph.MoveHandle(3, 100, 80);
  g.graph.Recalculate();
  for (size_t i = 0; i < g.table.size(); ++i) EXPECT_TRUE(std::isfinite(g.table[i])) << i;
  EXPECT_EQ(g.table.size(), 100u);
  // Every handle on one spot: still numbers.
  for (int32_t i = 0; i < g.graph.HandleCount(); ++i) g.graph.MoveHandle(i, 50, 50);
  g.graph.Recalculate();
  for (size_t i = 0; i < g.table.size(); ++i) EXPECT_TRUE(std::isfinite(g.table[i])) << i;
}

TEST_F(CGraphSpline2, ThreeHandlesGiveASmoothTableThroughThem) {
  GraphHost<::CGraphSpline2> g;
  ExpectIdentity(g.table, 1.0 / 100);
  g.graph.AddHandle();
  // Entry 128 at 0.75 is the point (137, 58). The tolerance of 0.01 below is two pixels of height.
  const plat::Point mid = g.graph.ValueToPoint(128, 0.75);
  g.graph.MoveHandle(2, mid.x, mid.y);
  g.graph.Recalculate();
  EXPECT_NEAR(g.table[128], 0.75, 0.01);
  // Only entries up to 199 must not fall; 1e-9 allows for rounding.
  for (size_t i = 1; i < 200; ++i) EXPECT_GE(g.table[i] + 1e-9, g.table[i - 1]) << i;
}

TEST_F(CDlgCCGraph, EachKindIsAChildAndOneIsShownAtATime) {
  ::CDlgCCGraph dlg;
  ASSERT_TRUE(dlg.CreateFromTemplate(::CDlgCCGraph::Template(), plat::WindowHandle{}));
  dlg.ShowWindow(plat::kSwShow);
  for (int32_t k = 0; k < ::CDlgCCGraph::kKindCount; ++k) {
    ASSERT_NE(dlg.Graph(k), nullptr);
    EXPECT_EQ(dlg.Graph(k)->GetDlgCtrlID(), 103 + k);
    EXPECT_EQ(dlg.Graph(k)->GetPresetCount(), 4);
    EXPECT_EQ(dlg.Graph(k)->GetPlotRect().left, 8);
  }
  dlg.ShowGraph(::CDlgCCGraph::kSpline);
  for (int32_t k = 0; k < ::CDlgCCGraph::kKindCount; ++k)
    EXPECT_EQ(dlg.Graph(k)->IsVisible(), k == ::CDlgCCGraph::kSpline) << k;
  // Earlier steps may already have been counted, so only the growth caused by the reset is
  // checked.
  const int32_t before = dlg.ChangeCount();
  dlg.Graph(::CDlgCCGraph::kSpline)->ResetHandles();
  EXPECT_GT(dlg.ChangeCount(), before);
}

TEST_F(CGraphBase, GoldenPicturesOfEveryKind) {
  std::vector<double> underlay(256);
  // A bell with its peak of 0.3 at entry 90; 40 entries to either side it has dropped to 0.3 / e,
  // about 0.11.
  for (size_t i = 0; i < underlay.size(); ++i) underlay[i] = 0.3 * std::exp(-std::pow((double(i) - 90) / 40, 2));
  // Generic because each GraphHost is a type of its own. The underlay is declared before every
  // host and so outlives them, and the pump lets the repaint finish before the picture is taken.
  auto shoot = [&](auto& host, const char* name) {
    host.graph.SetUnderlay(underlay.data(), int32_t(underlay.size()));
    host.graph.ShowUnderlay(true);
    host.graph.InvalidateRect(nullptr, true);
    plat_test::Pump();
    EXPECT_EQ(plat_test::CompareWithGolden(name, *host.parent.Compose()), "") << name;
  };
  {
    // Each host has its own block, so its windows are gone before the next kind opens.
    GraphHost<::CGraphBezier> g;
    g.graph.MoveHandle(2, 180, 150);
    g.graph.Recalculate();
    shoot(g, "CGraphBezier");
  }
  {
    GraphHost<::CGraphDirect> g;
    // This kind has no handles to move here, so the test writes the table itself; the values stay
    // within 0.1 to 0.9.
    for (int i = 0; i < 256; ++i) g.table[size_t(i)] = 0.5 + 0.4 * std::sin(i / 20.0);
    shoot(g, "CGraphDirect");
  }
  {
    GraphHost<::CGraphGamma> g;
    g.graph.MoveHandle(2, 0, 160);
    g.graph.Recalculate();
    shoot(g, "CGraphGamma");
  }
  {
    GraphHost<::CGraphLine2> g;
    g.graph.AddHandle();
    // (100, 40) is entry 92 at (208 - 40) / 200 = 0.84, well above the diagonal, so the bend is
    // plain in the picture. The spline below uses the same point.
    g.graph.MoveHandle(2, 100, 40);
    g.graph.Recalculate();
    shoot(g, "CGraphLine2");
  }
  {
    GraphHost<::CGraphSpline2> g;
    g.graph.AddHandle();
    g.graph.MoveHandle(2, 100, 40);
    g.graph.Recalculate();
    shoot(g, "CGraphSpline2");
  }
}

}  // namespace suites
