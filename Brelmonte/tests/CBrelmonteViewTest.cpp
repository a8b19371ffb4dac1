// The view's splitter and panel slot without a screen: the splitter stops
// 100 pixels from either edge, on either side of the panel, and a saved
// panel rectangle that is not a valid one gives the default widths. Its
// drop target hands a dropped folder to the opener and refuses what comes
// while that is pending. Its menu commands send their function numbers and
// options to a controller double and take their menu state from the
// controller; the confirmations answer No on Enter. Its own commands: the
// develop-time report's lines follow from scripted timings, the timing
// modes toggle and enable the timed develops, the panel switch sets the
// panel's width and how several frames open, and the file list is written
// through a fresh name and opened in the editor.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Brelmonte/BrelmonteDevelopTimer.h"
#include "Brelmonte/BrelmonteFileData.h"
#include "Brelmonte/CBrelmonteView.h"
#include "Brelmonte/tests/BrelmonteLibraryFixture.h"
#include "Brelmonte/tests/CBrelmonteViewCommandsDouble.h"
#include "QonBasicLibs/core/QonZStringEx2.h"
#include "QonE/devchain/QonEDevelopChainDefaults.h"
#include "QonE/server/QonEThread.h"
#include "QonG/QonGDevelopParam.h"
#include "QonG/QonGGlobal.h"
#include "browser/QonNDropData.h"
#include "browser/QonNDropFilename.h"
#include "platform/tests/TempFolder.h"
#include "ui/tests/DialogTestUtil.h"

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
  // Commands outside the table, and the view's own, are not the
  // controller's.
  for (uint32_t other : {32930u, 32841u, 32815u, 1u}) {
    EXPECT_FALSE(CBrelmonteView::ForwardCommand(main, other)) << other;
    EXPECT_FALSE(CBrelmonteView::ForwardedCommandState(main, other, nullptr, nullptr)) << other;
  }
}

TEST(CBrelmonteView, OpenFileAndFolderRunTheFunctionsOfTheirKeysAndAreAlwaysEnabled) {
  ViewCommandsDouble main;
  for (const auto& [command, function] : {std::pair<uint32_t, int32_t>{32808, 15}, {32809, 16}}) {
    main.calls.clear();
    EXPECT_TRUE(CBrelmonteView::ForwardCommand(main, command));
    ASSERT_EQ(main.calls.size(), 1u) << command;
    EXPECT_EQ(main.calls[0].id, function) << command;
    bool enabled = false;
    int32_t checked = -2;
    ASSERT_TRUE(CBrelmonteView::ForwardedCommandState(main, command, &enabled, &checked));
    EXPECT_TRUE(enabled) << command;
    EXPECT_EQ(checked, -1) << command;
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

namespace {

CBrelmonteView::TimedDevelop Develop(int64_t ticks, int32_t width, int32_t height) {
  CBrelmonteView::TimedDevelop run;
  run.ticks = ticks;
  run.width = width;
  run.height = height;
  return run;
}

}  // namespace

TEST(CBrelmonteView, TheDevelopTimeReportLinesFollowFromTheTimings) {
  // A counter of microseconds: 1.5 s for 3000 x 2000, 999 us for 10 x 3.
  const std::string report = CBrelmonteView::DevelopTimeReport({Develop(1500000, 3000, 2000), Develop(999, 10, 3)}, 1000000);
  EXPECT_EQ(report,
            "---- 現像処理時間 ----\n"
            "現像サイズ 3000 x 2000  現像時間:1500 ms １ラインあたりの実質処理時間:750 μsec "
            "１ピクセルあたりの実質処理時間:250 ns\n"
            "現像サイズ 10 x 3  現像時間:0 ms １ラインあたりの実質処理時間:333 μsec "
            "１ピクセルあたりの実質処理時間:33300 ns\n"
            "---- パイプラインマルチスレッド情報 ----\n"
            "●[終段処理] 処理時間:1500 ms ウエイト時間を除く実質処理時間:1500 ms １ラインの実質処理時間:749 μsec\n"
            "---- パラレルマルチスレッド情報 ----\n");
  // A counter of nanoseconds over 2^32 ticks stays exact.
  const std::string ns = CBrelmonteView::DevelopTimeReport({Develop(5000000000, 4000, 2500)}, 1000000000);
  EXPECT_NE(ns.find("現像サイズ 4000 x 2500  現像時間:5000 ms １ラインあたりの実質処理時間:2000 μsec "
                    "１ピクセルあたりの実質処理時間:500 ns\n"),
            std::string::npos)
      << ns;
}

TEST(CBrelmonteView, TheDevelopTimeReportSumsTheChainsStatistics) {
  // Two develops of 10 x 100 in 60 ms each; the reader (point 0) and one
  // later point pass lines, point 3 passes none; stage 2 runs on two
  // threads, stage 4 on one.
  CBrelmonteView::TimedDevelop run = Develop(60000, 10, 100);
  run.hasStatistics = true;
  run.points[0] = {50, 2, 4, 500, 50, 1, 3, 1000, 25000};
  run.points[5] = {50, 0, 0, 0, 50, 0, 0, 0, 40000};
  run.points[3].consumerLines = 7;
  run.stages[2].jobTime[0] = 15000;
  run.stages[2].jobTime[1] = 10000;
  run.stages[2].startDelay[1] = 2500;
  run.stages[2].endWait[0] = 500;
  run.stages[2].jobCount = 5;
  run.threads[2] = 2;
  run.splitModes[2] = 1;
  run.stages[4].jobCount = 5;
  run.threads[4] = 1;
  const std::string report = CBrelmonteView::DevelopTimeReport({run, run}, 1000000);
  const std::string develop = "現像サイズ 10 x 100  現像時間:60 ms １ラインあたりの実質処理時間:600 μsec "
                              "１ピクセルあたりの実質処理時間:60000 ns\n";
  EXPECT_EQ(report,
            "---- 現像処理時間 ----\n" + develop + develop +
                "---- パイプラインマルチスレッド情報 ----\n"
                "●[リーダー] 処理時間:50 ms ウエイト時間を除く実質処理時間:47 ms １ラインの実質処理時間:470 μsec\n"
                "\t↓(Write) 2 ラインウエイト / 100 ライン中 (スリープ 6 回) ウエイト時間:2 ms\n\t" +
                GetStagePointName(0) +
                "\n\t↓(Read) 4 ラインウエイト / 100 ライン中 (スリープ 8 回) ウエイト時間:1 ms\n"
                "●[画像処理] 処理時間:80 ms ウエイト時間を除く実質処理時間:80 ms １ラインの実質処理時間:800 μsec\n"
                "\t↓(Write) 0 ラインウエイト / 100 ライン中 (スリープ 0 回) ウエイト時間:0 ms\n\t" +
                GetStagePointName(5) +
                "\n\t↓(Read) 0 ラインウエイト / 100 ライン中 (スリープ 0 回) ウエイト時間:0 ms\n"
                "●[終段処理] 処理時間:120 ms ウエイト時間を除く実質処理時間:40 ms １ラインの実質処理時間:200 μsec\n"
                "---- パラレルマルチスレッド情報 ----\n[" +
                GetTimedStageName(2) + "] アルゴリズム:" + GetSplitModeName(1) +
                " サンプル数:10\n\tメイン処理時間:30 ms(平均:3000 μsec) サブ処理時間:20 ms(平均:2000 μsec)\n"
                "\tシンクロギャップ:5 ms(平均:500 μsec) 同期待ち時間:1 ms(平均:100 μsec)\n");
}

TEST(CBrelmonteView, TimingModesToggleAndEnableTheTimedDevelopsAndThePanelSwitchSetsItsWidth) {
  const int32_t saved = BrelmonteDevelopTimingMode.load();
  CBrelmonteView view;
  const auto state = [&](uint32_t command, bool* enabled) {
    int32_t checked = -2;
    EXPECT_TRUE(view.CommandState(command, enabled, &checked)) << command;
    return checked;
  };
  bool enabled = false;
  struct Step {
    uint32_t command;
    int32_t mode;
  };
  // From measuring (4): report (1), report again (off), measuring (4).
  BrelmonteDevelopTimingMode = 4;
  for (const Step& s : {Step{CBrelmonteView::kTimingReportCommand, 1}, Step{CBrelmonteView::kTimingReportCommand, 0},
                        Step{CBrelmonteView::kTimingMeasureCommand, 4}, Step{CBrelmonteView::kTimingMeasureCommand, 0}}) {
    EXPECT_TRUE(view.OnCommand(s.command));
    EXPECT_EQ(BrelmonteDevelopTimingMode.load(), s.mode);
    EXPECT_EQ(state(CBrelmonteView::kTimingReportCommand, &enabled), s.mode == 1 ? 1 : 0);
    EXPECT_EQ(state(CBrelmonteView::kTimingMeasureCommand, &enabled), s.mode == 4 ? 1 : 0);
    for (uint32_t develop : {32771u, 32793u, 32772u, 32802u}) {
      state(develop, &enabled);
      EXPECT_EQ(enabled, s.mode != 0) << develop;
    }
  }
  BrelmonteDevelopTimingMode = saved;
  // The panel switch (the standard panel at start): 320 and the 5 x 5
  // grid, then back to the standard panel's width and way of opening.
  EXPECT_FALSE(view.DetailedPanelShown());
  EXPECT_EQ(state(CBrelmonteView::kDetailedPanelCommand, &enabled), 0);
  view.MainDialog().SetMultiFileDisplayType(1000);
  const int32_t width = view.PanelWidth();
  for (int32_t i = 0; i < 2; ++i) {
    EXPECT_TRUE(view.OnCommand(CBrelmonteView::kDetailedPanelCommand));
    const bool detailed = view.DetailedPanelShown();
    EXPECT_EQ(detailed, i == 0);
    EXPECT_EQ(view.PanelWidth(), detailed ? 320 : width);
    EXPECT_EQ(view.MainDialog().GetMultiFileDisplayType(), detailed ? 25 : 1000);
    EXPECT_EQ(state(CBrelmonteView::kDetailedPanelCommand, &enabled), detailed ? 1 : 0);
  }
  // Without its window the histogram is never shown.
  EXPECT_EQ(state(CBrelmonteView::kHistogramCommand, &enabled), 0);
  EXPECT_TRUE(enabled);
}

TEST(CBrelmonteView, TheFileListIsWrittenThroughAFreshNameAndOpenedInTheEditor) {
  plat_test::DialogScope scope;
  qon_test::TempFolder tmp;
  CBrelmonteView view;
  std::vector<std::string> opened;
  view.openInEditor = [&](const std::string& path) {
    opened.push_back(path);
    return true;
  };
  plat::ClearRecordedMessages();
  // No frames: nothing to write, said.
  EXPECT_FALSE(view.WriteFileInformationList(tmp.Path()));
  ASSERT_EQ(plat::RecordedMessageCount(), 1);
  EXPECT_STREQ(plat::RecordedMessage(0), CBrelmonteView::kFileListFailedText);
  for (const char* name : {"a.nef", "b.cr2"}) {
    QonYPathSpecA p;
    p.SetPath(("/nonexistent/brelmonte-list/" + std::string(name)).c_str());
    auto* r = new BrelmonteFileData(&p, 1, 0);
    r->NoWrite = 1;
    view.MainDialog().AddFileData(r);
  }
  // An old list that is a link: the link is replaced, its target kept.
  const std::string path = tmp.File(CBrelmonteView::kFileListName);
  std::ofstream(tmp.File("target.txt")) << "keep";
  std::filesystem::create_symlink(tmp.File("target.txt"), path);
  plat::ClearRecordedMessages();
  ASSERT_TRUE(view.WriteFileInformationList(tmp.Path()));
  EXPECT_EQ(plat::RecordedMessageCount(), 0);
  ASSERT_EQ(opened, std::vector<std::string>{path});
  EXPECT_FALSE(std::filesystem::is_symlink(path));
  QonZStringEx2 text;
  ASSERT_EQ(view.MainDialog().MakeFileInfoList(&text), 0);
  std::ifstream in(path, std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), text.GetString());
  std::ifstream kept(tmp.File("target.txt"));
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(kept)), {}), "keep");
  // Nothing is left beside it.
  int32_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(tmp.Path())) files += e.is_regular_file() || e.is_symlink();
  EXPECT_EQ(files, 2);
  // A folder that is not there: said, nothing opened.
  plat::ClearRecordedMessages();
  EXPECT_FALSE(view.WriteFileInformationList(tmp.File("missing")));
  EXPECT_EQ(plat::RecordedMessageCount(), 1);
  EXPECT_EQ(opened.size(), 1u);
}
