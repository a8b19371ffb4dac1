// The view's splitter and panel slot without a screen: the splitter stops
// 100 pixels from either edge, on either side of the panel, and a saved
// panel rectangle that is not a valid one gives the default widths. Its
// drop target hands a dropped folder to the opener and refuses what comes
// while that is pending. Its menu commands send their function numbers and
// options to a controller double and take their menu state from the
// controller; the confirmations answer No on Enter.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "Brelmonte/BrelmonteFileData.h"
#include "Brelmonte/CBrelmonteView.h"
#include "Brelmonte/tests/BrelmonteLibraryFixture.h"
#include "Brelmonte/tests/CBrelmonteViewCommandsDouble.h"
#include "QonG/QonGDevelopParam.h"
#include "QonG/QonGGlobal.h"
#include "browser/QonNDropData.h"
#include "browser/QonNDropFilename.h"
#include "platform/tests/DialogTestUtil.h"
#include "platform/tests/TempFolder.h"

TEST(CBrelmonteView, SplitterStopsAHundredPixelsFromEitherEdge) {
  struct Case {
    int32_t wanted, width, expected;
  };
  for (const Case& c : {Case{50, 1000, 100}, Case{100, 1000, 100}, Case{500, 1000, 500}, Case{900, 1000, 900},
                        Case{950, 1000, 900}, Case{-20, 1000, 100}, Case{150, 150, 75}})
    EXPECT_EQ(CBrelmonteView::StopSplitter(c.wanted, c.width), c.expected) << c.wanted << " in " << c.width;
}

TEST(CBrelmonteView, APanelRectangleThatIsNotValidGivesTheDefaultWidth) {
  struct Case {
    int32_t l, t, r, b;
    bool detailed;
    int32_t expected;
  };
  for (const Case& c : {Case{-1, -1, 0, 0, false, 215}, Case{-5, 0, 200, 400, false, 215},
                        Case{0, 0, 0, 400, true, 320}, Case{-1, -1, 0, 0, true, 320},
                        Case{10, 20, 260, 500, false, 250}})
    EXPECT_EQ(CBrelmonteView::InitialPanelWidth(c.l, c.t, c.r, c.b, c.detailed), c.expected);
}

TEST(CBrelmonteView, TheSplitterMovesThePanelOnEitherSide) {
  CBrelmonteView view;
  ASSERT_TRUE(view.Create(0, "view", plat::kWsPopup, plat::Rect{0, 0, 1000, 600}, {}));
  const int32_t w = view.GetClientRect().Width();
  ASSERT_EQ(w, 1000);
  const int32_t g = CBrelmonteView::kSplitterWidth;
  // Panel on the right: the splitter's place is the dialog's width.
  view.MoveSplitter(40);
  EXPECT_EQ(view.SplitterX(), 100);
  EXPECT_EQ(view.DialogRect().right, 100);
  EXPECT_EQ(view.PanelRect().left, 100 + g);
  EXPECT_EQ(view.PanelRect().right, w);
  view.MoveSplitter(980);
  EXPECT_EQ(view.SplitterX(), 900);
  EXPECT_EQ(view.PanelWidth(), w - 900 - g);
  // Reversed: the panel on the left, its width the splitter's place.
  view.SetPanelOnRight(false);
  view.MoveSplitter(30);
  EXPECT_EQ(view.PanelWidth(), 100);
  EXPECT_EQ(view.PanelRect().right, 100);
  EXPECT_EQ(view.DialogRect().left, 100 + g);
  view.MoveSplitter(960);
  EXPECT_EQ(view.PanelRect().right, 900);
  view.DestroyWindow();
}

TEST(CBrelmonteView, ADropIsTakenOnceAndRefusedWhileItIsPending) {
  plat_test::DialogScope scope;
  qon_test::TempFolder dir;
  std::filesystem::create_directories(dir.File("raws"));
  std::filesystem::create_directories(dir.File("other"));
  CBrelmonteView view;
  ASSERT_TRUE(view.Create(0, "view", plat::kWsPopup | plat::kWsVisible, plat::Rect{0, 0, 400, 300}, {}));
  // The processing waits for the view's message: nothing opens here.
  int32_t scheduled = 0;
  view.Opener().SetScheduler([&] { ++scheduled; });
  ASSERT_TRUE(view.RegisterDropTarget(view.Handle()));
  QonNDropFilename* target = view.DropTarget();
  ASSERT_NE(target, nullptr);
  const plat::Point at = view.ClientToScreen(plat::Point{50, 50});
  const auto drop = [&](const std::string& path, uint32_t allowed) {
    std::unique_ptr<plat::DataObject> data(CreateHDropSource({path}, false));
    target->DragEnter(view.Handle(), *data, plat::kMkLButton, at, allowed);
    return target->Drop(view.Handle(), *data, 0, at, allowed);
  };
  // Move only: not taken.
  EXPECT_EQ(drop(dir.File("raws"), 2), 0u);
  EXPECT_FALSE(view.Opener().IsPending());
  // A folder dropped as a copy opens anew, later.
  EXPECT_EQ(drop(dir.File("raws"), 7), uint32_t(CDlgMainOpen::kEffectCopy));
  EXPECT_TRUE(view.Opener().IsPending());
  EXPECT_FALSE(view.Opener().PendingAddMode());
  EXPECT_EQ(scheduled, 1);
  // A second drop while the first is pending changes nothing.
  EXPECT_EQ(drop(dir.File("other"), 7), 0u);
  EXPECT_EQ(scheduled, 1);
  EXPECT_TRUE(view.Opener().IsPending());
  view.DestroyWindow();
}

namespace {

// The menu's forwarded commands: function, option, the function whose
// state the item takes, whether it takes a check, and its confirmation.
struct Row {
  uint32_t command;
  int32_t function, option, stateOf;
  bool check;
  int32_t confirmation;
};
constexpr Row kRows[] = {
    {32814, 1, 0, 1, false, 0},    {32813, 2, 0, 2, false, 0},    {32920, 4, 0, 4, false, 0},
    {32921, 5, 0, 5, false, 0},    {32819, 7, 0, 7, true, 0},     {32820, 8, 0, 8, true, 0},
    {32918, 9, 0, 9, true, 0},     {32836, 10, 0, 10, false, 0},  {32837, 11, 0, 11, false, 0},
    {32822, 19, 0, 19, true, 0},   {32967, 19, 0, 19, true, 0},   {32823, 20, 0, 20, true, 0},
    {32968, 20, 0, 20, true, 0},   {32824, 21, 0, 21, true, 0},   {32969, 21, 0, 21, true, 0},
    {32825, 22, 0, 22, true, 0},   {32970, 22, 0, 22, true, 0},   {32826, 23, 0, 23, true, 0},
    {32971, 23, 0, 23, true, 0},   {32972, 24, 0, 24, true, 0},   {32821, 25, 0, 25, true, 0},
    {32827, 26, 0, 26, true, 0},   {32868, 30, 0, 30, false, 0},  {32874, 31, 0, 31, false, 1},
    {32872, 32, 0, 32, false, 2},  {32931, 44, 0, 44, false, 0},  {32811, 45, 0, 45, false, 0},
    {32829, 46, 0, 46, false, 0},  {32867, 47, 0, 47, true, 0},   {32928, 47, 3, 47, true, 0},
    {32866, 48, 0, 1, false, 0},   {32861, 49, 0, 49, false, 0},  {32932, 51, 0, 51, false, 0},
    {32933, 52, 0, 52, false, 0},  {32934, 53, 0, 53, false, 0},  {32935, 54, 0, 54, false, 0},
    {32936, 55, 0, 55, false, 0},  {32937, 56, 0, 56, false, 0},  {32816, 58, 0, 58, true, 0},
    {32817, 59, 0, 59, true, 0},   {32879, 67, 0, 67, true, 0},   {32880, 68, 0, 68, true, 0},
    {32881, 69, 0, 69, true, 0},   {32882, 70, 0, 70, true, 0},   {32946, 71, 0, 71, false, 0},
    {32929, 72, 0, 72, false, 3},  {32947, 73, 0, 73, true, 0},   {32950, 76, 0, 76, false, 0},
    {32960, 77, 0, 77, false, 0},  {32966, 79, 0, 79, false, 0},  {32973, 80, 0, 80, false, 0},
    {32977, 82, 0, 82, true, 0},
};

int32_t AnswerYes(const plat::MessageBoxRequest&) { return plat::kAnswerYes; }

}  // namespace

TEST(CBrelmonteView, EveryForwardedCommandSendsItsFunctionAndTakesItsState) {
  ViewCommandsDouble main;
  // Confirmed by a user who answers Yes.
  plat::SetMessageBoxRequestHandler(&AnswerYes);
  for (const Row& r : kRows) {
    main.calls.clear();
    EXPECT_TRUE(CBrelmonteView::ForwardCommand(main, r.command)) << r.command;
    ASSERT_EQ(main.calls.size(), 1u) << r.command;
    EXPECT_EQ(main.calls[0].id, r.function) << r.command;
    EXPECT_EQ(main.calls[0].a, -1);
    EXPECT_EQ(main.calls[0].b, -1);
    EXPECT_EQ(main.calls[0].c, r.option) << r.command;
    bool enabled = false;
    int32_t checked = -2;
    ASSERT_TRUE(CBrelmonteView::ForwardedCommandState(main, r.command, &enabled, &checked)) << r.command;
    uint8_t on = 0;
    EXPECT_EQ(enabled, main.GetFunctionState(r.stateOf, &on)) << r.command;
    EXPECT_EQ(checked, r.check ? int32_t(on != 0) : -1) << r.command;
  }
  plat::SetMessageBoxRequestHandler(nullptr);
  // Commands outside the table are not the table's.
  for (uint32_t other : {32808u, 32809u, 32930u, 1u}) {
    EXPECT_FALSE(CBrelmonteView::ForwardCommand(main, other)) << other;
    EXPECT_FALSE(CBrelmonteView::ForwardedCommandState(main, other, nullptr, nullptr)) << other;
  }
}

TEST(CBrelmonteView, ConfirmationsAnswerNoOnEnterAndABatchErrorIsReported) {
  ViewCommandsDouble main;
  // Enter takes the default button: every confirmation's is No.
  for (uint32_t command : {32874u, 32872u, 32929u}) {
    main.calls.clear();
    main.messageBoxes.clear();
    plat::ClearRecordedMessages();
    EXPECT_TRUE(CBrelmonteView::ForwardCommand(main, command));
    EXPECT_TRUE(main.calls.empty()) << command;
    ASSERT_EQ(main.messageBoxes.size(), 1u) << command;
  }
  {
    CBrelmonteView view;
    main.messageBoxes.clear();
    EXPECT_FALSE(view.ResetSettings());
    ASSERT_EQ(main.messageBoxes.size(), 1u);
    EXPECT_EQ(main.messageBoxes[0], CBrelmonteView::kConfirmTroubleshootingText);
  }
  // Batch develop: 5 is a normal end, anything else but 0 an error.
  struct Case {
    int16_t answer;
    bool reported;
  };
  for (const Case& c : {Case{0, false}, Case{5, false}, Case{-1, true}, Case{3, true}}) {
    main.answer = c.answer;
    main.messageBoxes.clear();
    EXPECT_TRUE(CBrelmonteView::ForwardCommand(main, 32813));
    EXPECT_EQ(!main.messageBoxes.empty(), c.reported) << c.answer;
    if (c.reported) {
      EXPECT_EQ(main.messageBoxes[0], CBrelmonteView::kBatchDevelopErrorText);
    }
  }
}

TEST(CBrelmonteView, AutoExposureIsEnabledWithTheFramesSetCheckedWhileAutomaticAndReportsAFailure) {
  ViewCommandsDouble main;
  // No frame: disabled, unchecked, and running it fails with its box.
  bool enabled = true;
  int32_t checked = -2;
  ASSERT_TRUE(CBrelmonteView::ForwardedCommandState(main, CBrelmonteView::kAutoExposureCommand, &enabled, &checked));
  EXPECT_FALSE(enabled);
  EXPECT_EQ(checked, 0);
  main.messageBoxes.clear();
  EXPECT_TRUE(CBrelmonteView::ForwardCommand(main, CBrelmonteView::kAutoExposureCommand));
  ASSERT_EQ(main.messageBoxes.size(), 1u);
  EXPECT_EQ(main.messageBoxes[0], CBrelmonteView::kAutoExposureFailedText);
  EXPECT_TRUE(main.calls.empty());
  // The current frame's set decides.
  QonYPathSpecA p;
  p.SetPath("/nonexistent/brelmonte-frames/a.nef");
  auto* frame = new BrelmonteFileData(&p, 1, 0);
  main.AddFileData(frame);
  main.SetCurrentIndex(0);
  struct Case {
    int32_t method;
    int32_t checked;
  };
  const QonGDevelopParam first;
  ASSERT_EQ(frame->SetDevelopParam(&first), 0);
  for (const Case& c : {Case{0, 0}, Case{1, 1}}) {
    ASSERT_EQ(frame->GetDevelopParam()->brightness.SetMethod(c.method), 0) << c.method;
    ASSERT_TRUE(
        CBrelmonteView::ForwardedCommandState(main, CBrelmonteView::kAutoExposureCommand, &enabled, &checked));
    EXPECT_TRUE(enabled) << c.method;
    EXPECT_EQ(checked, c.checked) << c.method;
  }
}

TEST(CBrelmonteView, TheSettingsResetSendsTheSettingsFilesToTheTrashAndClosesTheWindow) {
  plat_test::DialogScope scope;
  qon_test::TempFolder tmp;
  // The trash of a throwaway home.
  const char* was = std::getenv("XDG_DATA_HOME");
  const std::string saved = was ? was : "";
  ::setenv("XDG_DATA_HOME", tmp.File("data").c_str(), 1);
  {
    breltest::LibraryStart library(tmp.Path(), 16, false);
    ASSERT_TRUE(library.Ok());
    const std::string user = tmp.File("user/MVDUser0.ini"), install = tmp.File("user/MVD15.ini");
    for (const std::string& f : {user, install}) std::ofstream(f) << "[ENVIRONMENT]\n";
    CBrelmonteView view;
    ASSERT_TRUE(view.Create(0, "view", plat::kWsPopup | plat::kWsVisible, plat::Rect{0, 0, 400, 300}, {}));
    plat::SetMessageBoxRequestHandler(&AnswerYes);
    EXPECT_TRUE(view.ResetSettings());
    plat::SetMessageBoxRequestHandler(nullptr);
    EXPECT_EQ(GetQonGGlobal()->writeSettingsAtExit, 0);
    for (const std::string& f : {user, install}) {
      EXPECT_FALSE(std::filesystem::exists(f)) << f;
      const std::string name = std::filesystem::path(f).filename().string();
      EXPECT_TRUE(std::filesystem::exists(tmp.File("data/Trash/files/" + name))) << name;
    }
    plat_test::Pump();
    EXPECT_FALSE(view.IsAlive());
    GetQonGGlobal()->writeSettingsAtExit = 1;
  }
  if (was) ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
  else ::unsetenv("XDG_DATA_HOME");
}
