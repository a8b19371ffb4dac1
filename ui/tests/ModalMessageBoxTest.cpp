// Tests of ModalMessageBox: a modal message box for a user interface.
#include "ui/ModalMessageBox.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "ui/SystemColors.h"
#include "ui/tests/WindowTestUtil.h"

namespace {

using namespace plat;
using plat_test::LayerScope;
using plat_test::Probe;

// The main window's timer runs inside the box's loop and plays the user.
struct BoxRun {
  // Declared before main, so it is set up first and torn down after the window is gone.
  LayerScope scope;
  Probe main;
  bool sawBox = false;
  int inkedPixels = 0;
  int32_t answer = 0;
  // Called inside the box's loop and has to lead to the box closing, or Run does not return. Set
  // it before Run: calling an empty std::function throws.
  std::function<void(Window& box)> user;

  explicit BoxRun(const Rect& place = Rect{0, 0, 640, 480}) {
    // The handler holds this, so a BoxRun must stay where it was built.
    main.handler = [this](Probe& self, uint32_t m, WParam w, LParam) -> std::optional<LResult> {
      if (m != kWmTimer || w != 1) return std::nullopt;
      // Makes the timer fire once. It goes first because DispatchPending below could otherwise
      // deliver it again and re-enter this handler.
      self.KillTimer(1);
      WindowHandle h = CurrentModalMessageBox();
      Window* box = Window::FromHandle(h);
      sawBox = box && box->IsVisible() && GetFocus() == h;
      if (box) {
        MessageQueue::Current().DispatchPending();  // let it paint
        auto img = box->Compose();
        // Counts every pixel that is not plain button face, as a rough sign that the box was
        // painted. Without an image the count stays 0.
        for (int32_t y = 0; img && y < img->Height(); ++y)
          for (int32_t x = 0; x < img->Width(); ++x) inkedPixels += img->GetPixel(x, y) != GetSysColor(kColorButtonFace);
        user(*box);
      }
      return 0;
    };
    EXPECT_TRUE(main.Create(0, "main", kWsVisible, place, {}));
  }
  void Run() {
    // Armed before the blocking call; the box's loop then delivers the timer, which gives the user
    // step its turn.
    main.SetTimer(1, 0);
    // The fallback is Cancel while a box closed by its button, Enter or Escape answers OK, so the
    // tests can tell the two apart.
    answer = RunModalMessageBox("The disk is nearly full.", "Warning", MessageIcon::Warning, kAnswerCancel);
  }
};

TEST(ModalMessageBox, EnterEscapeAndTheButtonCloseIt) {
  struct Case {
    const char* name;
    std::function<void(Window&)> user;
  } cases[] = {
      {"Enter", [](Window&) { InjectKey(kVkReturn, true); }},
      {"Escape", [](Window&) { InjectKey(kVkEscape, true); }},
      {"a letter, then Escape",
       [](Window&) {
         InjectKey('A', true);
         InjectKey('A', false);
         InjectKey(kVkEscape, true);
       }},
      {"OK clicked",
       [](Window& box) {
         Rect c = box.GetClientRect();
         // Aims at the OK button: the middle of the width, 12 pixels above the bottom. A client
         // area of 200 by 100 gives (100, 88), then turned into screen coordinates for the
         // injection.
         Point p = box.ClientToScreen({c.Width() / 2, c.bottom - 12});
         InjectMouseButton(p, kVkLButton, true);
         InjectMouseButton(p, kVkLButton, false);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BoxRun run;
    run.user = c.user;
    run.Run();
    EXPECT_TRUE(run.sawBox);
    EXPECT_GT(run.inkedPixels, 200);  // border, text, button and "OK"
    EXPECT_EQ(run.answer, kAnswerOk);
    EXPECT_FALSE(CurrentModalMessageBox());
    EXPECT_EQ(GetActiveWindow(), run.main.Handle());
  }
}

TEST(ModalMessageBox, InputForOtherWindowsIsDropped) {
  BoxRun run;
  int clicks = 0;
  // A copy of BoxRun's handler, taken before it is replaced. The wrapper passes messages on to it,
  // since the timer step that plays the user lives there.
  auto inner = run.main.handler;
  run.main.handler = [&](Probe& self, uint32_t m, WParam w, LParam l) -> std::optional<LResult> {
    if (m == kWmLButtonDown) ++clicks;
    return inner(self, m, w, l);
  };
  run.user = [](Window&) {
    InjectMouseButton({600, 400}, kVkLButton, true);  // on the main window
    InjectMouseButton({600, 400}, kVkLButton, false);
    // Closes the box after the clicks, which must neither reach main nor end the loop.
    InjectKey(kVkReturn, true);
  };
  run.Run();
  EXPECT_EQ(clicks, 0);
  EXPECT_EQ(run.answer, kAnswerOk);
}

// The box opens over the window it belongs to (the active one), not in the
// screen's middle, and stays inside the work area when that window is partly
// off it.
TEST(ModalMessageBox, OpensOverItsOwnerInsideTheWorkArea) {
  // The screen size is shared with other tests, so it is kept here and put back at the end.
  const int32_t screenW = GetSystemMetrics(kSmCxScreen), screenH = GetSystemMetrics(kSmCyScreen);
  SetScreenMetrics(1280, 1024);
  const struct Case {
    const char* name;
    Rect owner;
    bool centred;  // else only inside the screen
    bool active;   // else no window is active (a program's start)
  } cases[] = {
      {"at the top-left", Rect{0, 19, 640, 499}, true, true},
      {"at the bottom-right", Rect{700, 600, 1240, 1000}, true, true},
      {"mostly off the screen", Rect{1200, 960, 1840, 1440}, false, true},
      {"shown, none active", Rect{700, 600, 1240, 1000}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BoxRun run(c.owner);
    // A smaller window shown too: not the one the box belongs to.
    Probe tool;
    ASSERT_TRUE(tool.Create(0, "tool", kWsVisible, Rect{10, 10, 110, 60}, {}));
    // Activation is set explicitly, so a case does not depend on which window became active on
    // creation.
    SetActiveWindow(c.active ? run.main.Handle() : WindowHandle{});
    ASSERT_EQ(GetActiveWindow(), c.active ? run.main.Handle() : WindowHandle{});
    Rect box;
    run.user = [&](Window& b) {
      box = b.GetWindowRect();
      InjectKey(kVkReturn, true);
    };
    run.Run();
    ASSERT_TRUE(run.sawBox);
    EXPECT_TRUE(box.left >= 0 && box.top >= 0 && box.right <= 1280 && box.bottom <= 1024)
        << box.left << "," << box.top << " - " << box.right << "," << box.bottom;
    if (c.centred) {
      // Compares doubled centres to avoid halving. The 1 allows for rounding: over an owner from 0
      // to 640, a box 201 wide at 219 to 420 sums to 639 against 640.
      EXPECT_LE(std::abs((box.left + box.right) - (c.owner.left + c.owner.right)), 1);
      EXPECT_LE(std::abs((box.top + box.bottom) - (c.owner.top + c.owner.bottom)), 1);
    } else {
      // This owner's centre, (1520, 1200), is off the screen, so centring is impossible. The box
      // must still reach past x = 1200 and y = 960, where the owner's visible corner begins.
      EXPECT_TRUE(box.right > c.owner.left && box.bottom > c.owner.top) << "not over its owner's part on the screen";
    }
    LayerScope::Drain();
  }
  SetScreenMetrics(screenW, screenH);
}

TEST(ModalMessageBox, SuppressedOrWithoutWindowsAnswersAtOnce) {
  {
    BoxRun run;
    SetModalMessageBoxesSuppressed(true);
    run.user = [](Window&) { FAIL() << "no box expected"; };
    run.Run();
    // The switch is global and outlives this BoxRun, so it is turned back before the checks.
    SetModalMessageBoxesSuppressed(false);
    // With boxes suppressed, Run gets the fallback answer it passed in, not OK.
    EXPECT_EQ(run.answer, kAnswerCancel);
    EXPECT_FALSE(run.sawBox);
    LayerScope::Drain();
  }
  int32_t answer = 0;
  // A new thread has no windows of its own, so the call must return its fallback instead of
  // waiting for a user. The join comes before answer is read.
  std::thread([&] { answer = RunModalMessageBox("x", "y", MessageIcon::Stop, kAnswerNo); }).join();
  EXPECT_EQ(answer, kAnswerNo);
}

}  // namespace
