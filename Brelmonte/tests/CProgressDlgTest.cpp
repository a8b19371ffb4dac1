// The progress windows: the percentage, Cancel seen once (and for good by
// the engine's progress object), the owner's enabled state, the browser
// threads' position notification, and reports from other threads.
#include "Brelmonte/CProgressDlg.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "browser/QonNBrowserDefs.h"
#include "ui/ControlMessages.h"
#include "ui/MessageQueue.h"
#include "ui/ProgressBar.h"
#include "ui/tests/WindowTestUtil.h"

namespace {

void Pump() { plat::MessageQueue::Current().DispatchPending(); }

// The members are built in declaration order, so the layer scope is in place before the window
// exists and is torn down only after the window is gone. The constructor body creates the window
// last, when both members are ready.
struct Owner {
  Owner() { EXPECT_TRUE(window.Create(0, "owner", plat::kWsOverlapped | plat::kWsVisible, plat::Rect{0, 0, 600, 400}, {})); }
  plat_test::LayerScope scope;
  plat::Window window;
};

// The cast is unchecked: it relies on the control under kBar being a progress bar, and on the
// dialog having been created first.
plat::ProgressBar* Bar(CProgressDlg& d) { return static_cast<plat::ProgressBar*>(d.Control(CProgressDlg::kBar)); }

TEST(CProgressDlg, PercentageOfPositions) {
  struct Case {
    int32_t lower, upper, position;
    const char* text;
  } cases[] = {{0, 100, 0, "0%"},     {0, 100, 37, "37%"},   {0, 100, 100, "100%"}, {0, 100, 150, "50%"},
               {0, 100, 200, "0%"},   {0, 200, 200, "100%"}, {0, 200, 100, "50%"},  {50, 150, 75, "25%"},
               {10, 10, 10, "0%"},    {10, 10, 99, "0%"},    {0, 3, 1, "33%"}};
  Owner o;
  for (const Case& c : cases) {
    // A new dialog for each case, so that no range or position carries over from the case before.
    CProgressDlg d;
    ASSERT_TRUE(d.Create(o.window.Handle()));
    d.SetRange(c.lower, c.upper);
    d.SetPos(c.position);
    EXPECT_EQ(d.PercentText(), c.text) << c.lower << ".." << c.upper << " at " << c.position;
    d.DestroyWindow();
  }
}

TEST(CProgressDlg, OneCancelIsSeenOnceAndTheWindowStays) {
  Owner o;
  CProgressDlg d;
  ASSERT_TRUE(d.Create(o.window.Handle()));
  EXPECT_EQ(d.Text(), "処理中...");
  d.SetStatus("IMG_0001.CRW");
  EXPECT_EQ(d.Control(CProgressDlg::kStatus)->Text(), "IMG_0001.CRW");
  EXPECT_FALSE(d.CheckCancelButton());
  // Escape while the dialog has the focus: a dialog key of the pump.
  plat::SetFocus(d.Control(plat::kIdCancel)->Handle());
  plat::InjectKey(plat::kVkEscape, true);
  plat::InjectKey(plat::kVkEscape, false);
  // The first query takes the press and clears it, so the second one finds nothing until Cancel is
  // used again.
  EXPECT_TRUE(d.CheckCancelButton());
  EXPECT_FALSE(d.CheckCancelButton());
  EXPECT_TRUE(d.IsAlive() && d.IsShown());
  // A click on the button.
  plat::Window* cancel = d.Control(plat::kIdCancel);
  // The injected mouse events take screen coordinates, hence the conversion from a point just
  // inside the button.
  const plat::Point p = cancel->ClientToScreen({5, 5});
  plat::InjectMouseMove(p);
  plat::InjectMouseButton(p, plat::kVkLButton, true);
  plat::InjectMouseButton(p, plat::kVkLButton, false);
  EXPECT_TRUE(d.CheckCancelButton());
  EXPECT_FALSE(d.CheckCancelButton());
}

// Create disables the owner and remembers whether it was enabled until then; DestroyWindow enables
// it again only in that case. An owner that was already disabled stays so throughout.
TEST(CProgressDlg, TheOwnerIsEnabledAgainOnlyWhenTheDialogDisabledIt) {
  for (bool disabledBefore : {false, true}) {
    Owner o;
    o.window.EnableWindow(!disabledBefore);
    {
      CProgressDlg d;
      ASSERT_TRUE(d.Create(o.window.Handle()));
      EXPECT_FALSE(o.window.IsWindowEnabled());
      EXPECT_EQ(d.OwnerDisabledByUs(), !disabledBefore);
      d.DestroyWindow();
      EXPECT_EQ(o.window.IsWindowEnabled(), !disabledBefore);
    }
    EXPECT_EQ(o.window.IsWindowEnabled(), !disabledBefore) << "the destructor changes nothing more";
  }
}

TEST(CProgressDlg, TheBrowserThreadsNotificationMovesTheBar) {
  Owner o;
  CProgressDlg d;
  ASSERT_TRUE(d.Create(o.window.Handle()));
  // The first parameter carries the code, the second the position. No range was set, so 64 reading
  // as "64%" also pins the default range at 0..100.
  EXPECT_EQ(d.SendMessage(QonNNotifyMessage(), plat::WParam(0x1001), plat::LParam(64)), 0);
  EXPECT_EQ(Bar(d)->Pos(), 64);
  EXPECT_EQ(d.PercentText(), "64%");
  d.SendMessage(QonNNotifyMessage(), plat::WParam(0x1002), plat::LParam(10));
  EXPECT_EQ(Bar(d)->Pos(), 64) << "other codes leave it";
  EXPECT_EQ(d.CProgressDlg::SetPos(70), 64) << "the previous position";
}

TEST(CBrelSProgressDlg, CancelStaysForEveryLaterQuery) {
  Owner o;
  CBrelSProgressDlg d;
  ASSERT_TRUE(d.Create(o.window.Handle()));
  QonZProgress& progress = d;
  EXPECT_FALSE(progress.IsCancelled());
  // The button's command is sent directly, with no mouse or focus involved.
  d.SendMessage(plat::kWmCommand, plat::MakeWParam(plat::kIdCancel, plat::kBnClicked), 0);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(progress.IsCancelled()) << i;
  // The first IsCancelled took the dialog's one-time flag and kept the answer in its own lasting
  // state, so this check must come after the loop.
  EXPECT_FALSE(d.CheckCancelButton()) << "the dialog's own flag was taken once";
  // The engine's reports reach the bar as percentages.
  CBrelSProgressDlg e;
  ASSERT_TRUE(e.Create(o.window.Handle()));
  QonZProgress& p2 = e;
  p2.Begin(400);
  // The position counts in the units given to Begin: 100 of 400 is 25 percent. End then fills the
  // bar although no further position was reported.
  p2.SetPos(100, false);
  EXPECT_EQ(Bar(e)->Pos(), 25);
  EXPECT_EQ(e.PercentText(), "25%");
  p2.End();
  EXPECT_EQ(e.PercentText(), "100%");
}

TEST(CBrelSProgressDlgThread, ReportsFromAnotherThreadChangeNothing) {
  Owner o;
  CBrelSProgressDlg d;
  ASSERT_TRUE(d.Create(o.window.Handle()));
  d.CProgressDlg::SetPos(10);
  EXPECT_EQ(CBrelSProgressDlg::CreatorThread(), std::this_thread::get_id());
  std::atomic<int> cancelledSeen{0};
  std::thread worker([&] {
    // The reports run through 0 to 100 over and over, so one that got through would nearly always
    // move the bar away from 10.
    for (int i = 0; i < 2000; ++i) {
      d.OnProgress(i % 101);
      if (d.IsCancelled()) ++cancelledSeen;
    }
  });
  // The user-interface thread goes on meanwhile.
  for (int i = 0; i < 200; ++i) Pump();
  // The join comes before the checks, so the worker has finished with the dialog and its count is
  // final.
  worker.join();
  EXPECT_EQ(Bar(d)->Pos(), 10);
  EXPECT_EQ(d.PercentText(), "10%");
  EXPECT_EQ(cancelledSeen.load(), 0);
  // Once the creating thread saw Cancel, other threads see it too.
  d.SendMessage(plat::kWmCommand, plat::MakeWParam(plat::kIdCancel, plat::kBnClicked), 0);
  // This query on the creating thread has to come first: it turns the pending press into the state
  // that the later thread reads.
  EXPECT_TRUE(d.IsCancelled());
  bool seen = false;
  std::thread later([&] { seen = d.IsCancelled(); });
  later.join();
  EXPECT_TRUE(seen);
}

}  // namespace
