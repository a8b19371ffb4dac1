// The histogram window and the spline graph on a private Xvfb, driven
// through the X server by XTest: the pointer over the histogram's plot puts
// the column's percentages into the window's title (as xprop reads it), a
// spline handle dragged changes the table. The same script runs on the
// headless back end with injected input: the outcome must be the same, and
// import's screenshot of the X window must equal the headless picture.
// Skipped, saying so, when Xvfb, import or xprop is not installed.
#if QON_HAVE_X11_BACKEND && QON_HAVE_XTEST

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Brelmonte/CDlgHistogram.h"
#include "Brelmonte/CGraphBase.h"
#include "Brelmonte/tests/CBrelTestSupport.h"
#include "ui/Bitmap.h"
#include "ui/tests/WindowTestUtil.h"
#include "ui/x11/tests/XvfbFixture.h"

// Xlib (through the driver header) last: its macros must not reach our headers.
#include "Brelmonte/tests/X11DriverSupport.h"
#include "platform/tests/RequiredTool.h"

namespace {
using plat::Point;
using x11_drive::Differing;
using x11_drive::Driver;
using x11_drive::InjectingDriver;
using x11_drive::XTestDriver;

QonZObjRef Data() {
  auto* d = new QonDrawHistogramData;
  d->pixelCount = 200000;
  for (int c = 0; c < 3; ++c) {
    d->bins[c].Alloc(256, true);
    for (int32_t i = 0; i < 256; ++i) *d->bins[c].At(i) = uint32_t((i * (3 + 2 * c)) % 997 + 3);
  }
  return QonZObjRef(d);
}

struct HistogramOutcome {
  std::string caption, expected;
  std::shared_ptr<plat::Bitmap> picture;
};

// The histogram window placed and filled; the pointer moved onto the
// middle of the plot.
struct HistogramRun {
  CDlgHistogram frame;
  ~HistogramRun() {
    if (frame.IsAlive()) frame.DestroyWindow();
  }
  bool Make() {
    if (!frame.CreateFromTemplate(CDlgHistogram::Template(), plat::WindowHandle{})) return false;
    frame.SetWindowPos(plat::WindowHandle{}, 50, 60, 400, 200, plat::kSwpNoZOrder);
    frame.ShowWindow(plat::kSwShow);
    frame.SetHistogramData(Data());
    return true;
  }
  HistogramOutcome Drive(Driver& d) {
    d.Move({5, 5});
    d.Settle();
    const int32_t x = frame.Child().m_plotRect.Width() / 2;
    d.Move(frame.Child().ClientToScreen({x, 20}));
    d.Settle();
    HistogramOutcome r;
    r.caption = frame.Text();
    r.expected = frame.Child().CaptionAt(x);
    r.picture = plat_test::Picture(frame);
    return r;
  }
};

struct GraphOutcome {
  std::vector<double> table;
  int32_t changes = 0;
  std::shared_ptr<plat::Bitmap> picture;
};

// A spline graph over a window's client area with a middle handle, which
// the script drags up and to the left.
struct GraphRun {
  std::vector<double> table = std::vector<double>(256, 0.25);
  plat_test::Probe parent;
  CGraphSpline2 graph;
  int32_t changes = 0, added = -1;
  static constexpr uint32_t kChanged = 5137;
  ~GraphRun() {
    graph.DestroyWindow();
    parent.DestroyWindow();
  }
  bool Make() {
    if (!parent.Create(0, "graph", plat::kWsPopup | plat::kWsVisible, plat::Rect{40, 40, 313, 257}, {})) return false;
    parent.handler = [this](plat_test::Probe&, uint32_t m, plat::WParam, plat::LParam l) -> std::optional<plat::LResult> {
      if (m == kChanged && l == graph.Handle().ToLParam()) ++changes;
      return std::nullopt;
    };
    graph.SetMargins(8, 8);
    graph.SetTable(table.data(), uint32_t(table.size()));
    graph.SetMessage(kChanged);
    graph.SetPresetCount(4);
    graph.CreateGraph(parent, plat::Rect{0, 0, 273, 217}, 103);
    added = graph.AddHandle() - 1;  // the count: the new one is the last
    graph.Recalculate();
    return graph.HandleAt(added) != nullptr;
  }
  GraphOutcome Drive(Driver& d) {
    d.Move({5, 5});
    d.Settle();
    changes = 0;
    CPointContainer& h = *graph.HandleAt(added);
    Point p = h.ClientToScreen({h.GetRadius(), h.GetRadius()});
    d.Move(p);
    d.Settle();
    d.Button(true);
    d.Settle();
    for (Point step : {Point{-9, -12}, Point{-14, -20}, Point{-6, -11}}) {
      p.x += step.x;
      p.y += step.y;
      d.Move(p);
      d.Settle();
    }
    d.Button(false);
    d.Settle();
    d.Move({5, 5});
    d.Settle();
    GraphOutcome r;
    r.table = table;
    r.changes = changes;
    r.picture = plat_test::Picture(parent);
    return r;
  }
};

class GraphWindowsX11 : public plat_test::XvfbFixture<800, 600> {
protected:
  Display* Dpy() { return static_cast<Display*>(backend_->NativeDisplay()); }
  // The headless run of a script: the back end out while it runs.
  template <class Run, class Outcome>
  bool Headless(Outcome* out) {
    backend_->Uninstall();
    bool made = false;
    {
      Run h;
      made = h.Make();
      InjectingDriver d;
      if (made) *out = h.Drive(d);
    }
    plat::MessageQueue::Current().DispatchPending();
    backend_->Install();
    plat::ResetKeyStates();
    return made;
  }
  std::string Shot(plat::Window& w) {
    backend_->Sync();
    return plat_test::RunAndRead(
        {"import", "-display", server_->Display(), "-window", Id(w.Handle()), "-depth", "8", "rgb:-"});
  }
};

TEST_F(GraphWindowsX11, ThePointerOverTheHistogramPutsItsColumnIntoTheTitle) {
  if (plat_test::FindOnPath("import").empty() || plat_test::FindOnPath("xprop").empty())
    QON_SKIP_WITHOUT_TOOL("xprop or import", "x11-utils imagemagick");
  cbrel_test::TileStore store;
  ASSERT_TRUE(store.Ok());
  HistogramOutcome headless;
  ASSERT_TRUE((Headless<HistogramRun>(&headless)));
  EXPECT_EQ(headless.caption, headless.expected);
  EXPECT_EQ(headless.caption.rfind("ﾋｽﾄｸﾞﾗﾑ [", 0), 0u) << headless.caption;

  HistogramRun x;
  ASSERT_TRUE(x.Make());
  Pump();
  XTestDriver d(Dpy(), backend_.get());
  const HistogramOutcome real = x.Drive(d);
  EXPECT_EQ(real.caption, headless.caption);
  backend_->Sync();
  const std::string props =
      plat_test::RunAndRead({"env", "LC_ALL=C.UTF-8", "xprop", "-display", server_->Display(), "-id",
                             Id(x.frame.Handle()), "_NET_WM_NAME"});
  EXPECT_NE(props.find("\"" + headless.caption + "\""), std::string::npos) << props;
  ASSERT_TRUE(headless.picture && real.picture);
  EXPECT_EQ(Differing(Shot(x.frame), *headless.picture), 0) << "import against the headless picture";
}

TEST_F(GraphWindowsX11, ADraggedSplineHandleChangesTheTableAsHeadless) {
  if (plat_test::FindOnPath("import").empty()) QON_SKIP_WITHOUT_TOOL("import", "imagemagick");
  GraphOutcome headless;
  ASSERT_TRUE((Headless<GraphRun>(&headless)));
  EXPECT_GT(headless.changes, 0);
  // Dragged up: the middle of the table rose above the identity.
  ASSERT_EQ(headless.table.size(), 256u);
  EXPECT_GT(headless.table[100], 100.0 / 255 + 0.05);

  GraphRun x;
  ASSERT_TRUE(x.Make());
  Pump();
  XTestDriver d(Dpy(), backend_.get());
  const GraphOutcome real = x.Drive(d);
  EXPECT_EQ(real.changes, headless.changes);
  EXPECT_EQ(real.table, headless.table);
  ASSERT_TRUE(headless.picture && real.picture);
  EXPECT_EQ(Differing(Shot(x.parent), *headless.picture), 0) << "import against the headless picture";
}

}  // namespace

#endif  // QON_HAVE_X11_BACKEND && QON_HAVE_XTEST
