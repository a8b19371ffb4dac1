// The panel's changes reach a frame only through its record's import: the
// final change records the history and writes the parameter file, the
// real-time change only imports and redraws, and a drag becomes one
// history entry once the buttons are up. And the develop stopwatch.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "Brelmonte/BrelmonteDevelopTimer.h"
#include "Brelmonte/tests/BrelmonteMainChangeDouble.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/TccbDefaultSection.h"
#include "QonG/ui/QonGLayerDisp.h"
#include "display/ui/QonXTccbDisp.h"
#include "QonG/QonGDPSetBrightness.h"
#include "platform/FaultSeam.h"
#include "platform/ThreadPriority.h"
#include "platform/Threads.h"

namespace {

using brelchange::Controller;

class BrelmonteMainChange : public brelchange::Fixture {
protected:
  // One DNG frame, current, alone selected, shown in the preview.
  void OneFrame(Controller& m) {
    ASSERT_TRUE(MakeDngs({"IMG_0001.dng"}));
    ASSERT_NE(m.Add({Path("IMG_0001.dng")}), nullptr);
    m.Show(0);
    ASSERT_NE(m.GetDevelopParam(0), nullptr);
  }
};

TEST_F(BrelmonteMainChange, FinalChangeWithoutCurrentFrameRecordsAndShowsNothing) {
  Controller m;
  ASSERT_TRUE(MakeDngs({"IMG_0001.dng"}));
  ASSERT_NE(m.Add({Path("IMG_0001.dng")}), nullptr);
  m.panelParam = std::make_unique<QonGDevelopParam>(*m.GetDevelopParam(0));
  ASSERT_EQ(m.GetCurrentIndex(), -1);
  m.ChangeDevelopParam();
  EXPECT_EQ(m.GetHistoryCount(), 0);
  EXPECT_EQ(m.GetHistoryPosition(), -1);
  EXPECT_TRUE(m.messageBoxes.empty());
  EXPECT_EQ(m.displayImages, 0);
  EXPECT_FALSE(std::filesystem::exists(Path("IMG_0001.mvd")));
}

TEST_F(BrelmonteMainChange, FinalChangeImportsRecordsAndWrites) {
  Controller m;
  OneFrame(m);
  m.ClearHistory();
  ASSERT_EQ(m.GetHistoryCount(), 1);
  const int32_t shown = m.displayImages;
  m.PanelWithBias(0.7);
  m.ChangeDevelopParam();
  EXPECT_GT(m.displayImages, shown);
  EXPECT_EQ(m.GetHistoryCount(), 2);
  EXPECT_EQ(m.GetHistoryPosition(), 1);
  EXPECT_TRUE(m.messageBoxes.empty());
  // What the file holds is the record's set.
  QonGDevelopParam back;
  QonYPathSpecA mvd;
  m.GetFileData(0)->GetDevelopParamPath(&mvd);
  ASSERT_EQ(back.ReadFile(mvd), 0);
  EXPECT_TRUE(back.HasEqualGroups(*m.GetDevelopParam(0)));
  QonGDevelopParam expected;
  bool ok = false;
  m.PrepareImportedParam(&expected, m.panelParam.get(), &ok, nullptr);
  ASSERT_TRUE(ok);
  EXPECT_TRUE(back.HasEqualGroups(expected));
}

// The bias of the record's set as it is in memory.
static double BiasOf(Controller& m, int32_t index) {
  QonGDevelopParam* p = m.GetDevelopParam(index);
  const QonGDPBrightness* b = p ? p->brightness.GetAt(p->brightness.GetMethod()) : nullptr;
  return b ? b->BiasEV : -99.0;
}

// Edits whose parameter file cannot be written are told, once for the
// folder while its writes keep failing, with the folder (or the protected
// file) and the reason; the frame keeps them. A folder found read-only
// holds its frames back from writing: browsing there tells nothing.
TEST_F(BrelmonteMainChange, FailedParameterWritesAreToldOncePerFolderWithTheReason) {
  const std::string kFailed = "現像パラメータの書き込みに失敗しました。\n";
  {
    SCOPED_TRACE("a folder that takes no file");
    Controller m;
    OneFrame(m);
    BrelmonteFileData* r = m.GetFileData(0);
    r->NoWrite = 1, r->folderWritable = 0, r->folderWriteError = EROFS;
    EXPECT_EQ(m.WriteDevelopParam(0), 1);  // nothing of the user's to lose
    m.ChangeSelectedItem(0, 0, true);
    m.TellUnkeptEdits();
    EXPECT_TRUE(m.messageBoxes.empty());
    // A run of real-time steps, told at its end; final changes after it
    // tell nothing more.
    for (const double bias : {0.1, 0.2}) {
      m.PanelWithBias(bias);
      m.ChangeDevelopParamRealTime(false);
    }
    EXPECT_TRUE(m.messageBoxes.empty());
    m.TellUnkeptEdits();
    ASSERT_EQ(m.messageBoxes.size(), 1u);
    m.PanelWithBias(0.3);
    m.ChangeDevelopParam();
    m.TellUnkeptEdits();
    ASSERT_EQ(m.messageBoxes.size(), 1u);
    EXPECT_EQ(m.messageBoxes[0].rfind(kFailed + dir + "\n保存先は読み取り専用です。\n", 0), 0u) << m.messageBoxes[0];
    m.SetMark(0, 1);
    m.ChangeSelectedItem(0, 0, true);
    EXPECT_EQ(m.messageBoxes.size(), 1u);
    EXPECT_NEAR(BiasOf(m, 0), 0.3, 1e-9);
    EXPECT_EQ(m.GetMark(0), 1);
    EXPECT_FALSE(std::filesystem::exists(Path("IMG_0001.mvd")));
    // A list opened afresh tells again.
    m.CloseFiles();
    OneFrame(m);
    r = m.GetFileData(0);
    r->NoWrite = 1, r->folderWritable = 0, r->folderWriteError = EACCES;
    m.PanelWithBias(0.5);
    m.ChangeDevelopParam();
    ASSERT_EQ(m.messageBoxes.size(), 2u);
    EXPECT_NE(m.messageBoxes[1].find(dir + "\n保存先に書き込む権限がありません。"), std::string::npos) << m.messageBoxes[1];
  }
  {
    SCOPED_TRACE("a full disk, then room again, then full again");
    Controller m;
    OneFrame(m);
    {
      // The next two writes find the disk full.
      plat::FaultSeamScope full(plat::FaultOp::Write, 1, ENOSPC);
      plat::FaultSeamAdd(plat::FaultOp::Write, 2, ENOSPC);
      m.PanelWithBias(0.4);
      m.ChangeDevelopParam();
      m.PanelWithBias(0.6);
      m.ChangeDevelopParam();
      EXPECT_TRUE(plat::FaultSeamFired());
    }
    ASSERT_EQ(m.messageBoxes.size(), 1u);
    EXPECT_EQ(m.messageBoxes[0].rfind(kFailed + dir + "\n保存先の空き容量が足りません。", 0), 0u) << m.messageBoxes[0];
    EXPECT_NEAR(BiasOf(m, 0), 0.6, 1e-9);
    m.PanelWithBias(0.7);
    m.ChangeDevelopParam();
    EXPECT_EQ(m.messageBoxes.size(), 1u);
    QonGDevelopParam back;
    QonYPathSpecA mvd;
    m.GetFileData(0)->GetDevelopParamPath(&mvd);
    ASSERT_EQ(back.ReadFile(mvd), 0);
    EXPECT_TRUE(back.HasEqualGroups(*m.GetDevelopParam(0)));
    {
      plat::FaultSeamScope full(plat::FaultOp::Write, 1, ENOSPC);
      m.PanelWithBias(0.8);
      m.ChangeDevelopParam();
    }
    EXPECT_EQ(m.messageBoxes.size(), 2u);
  }
  {
    SCOPED_TRACE("a parameter file its owner protected");
    Controller m;
    OneFrame(m);
    m.PanelWithBias(0.2);
    m.ChangeDevelopParam();
    ASSERT_TRUE(m.messageBoxes.empty());
    const std::string mvd = Path("IMG_0001.mvd");
    const std::string before = ReadBytes(mvd);
    ASSERT_FALSE(before.empty());
    std::filesystem::permissions(mvd, std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
    m.PanelWithBias(0.9);
    m.ChangeDevelopParam();
    ASSERT_EQ(m.messageBoxes.size(), 1u);
    EXPECT_EQ(m.messageBoxes[0].rfind(kFailed + mvd + "\nこのファイルは書き込みが禁止されています。", 0), 0u)
        << m.messageBoxes[0];
    EXPECT_EQ(ReadBytes(mvd), before);
    EXPECT_NEAR(BiasOf(m, 0), 0.9, 1e-9);
  }
}

// A set the record refuses (never read from a parameter text, as a set
// with unresolved automatic values is refused) changes nothing; only a
// forced real-time change still renders the frame again.
TEST_F(BrelmonteMainChange, RealTimeChangeRendersAfterRefusedImportOnlyWhenForced) {
  Controller m;
  OneFrame(m);
  const QonGDevelopParam before(*m.GetDevelopParam(0));
  struct {
    bool force;
    bool renders;
  } cases[] = {{false, false}, {true, true}};
  for (const auto& c : cases) {
    m.panelParam = std::make_unique<QonGDevelopParam>();
    const int32_t shown = m.displayImages;
    const int32_t restarts = m.timerRestarts;
    EXPECT_LT(m.ModifyDevelopParam(0, m.panelParam.get(), 1, false), 0);
    EXPECT_EQ(m.displayImages, shown) << c.force;
    m.ChangeDevelopParamRealTime(c.force);
    EXPECT_EQ(m.displayImages > shown, c.renders) << c.force;
    EXPECT_EQ(m.timerRestarts, restarts + 1) << c.force;
    EXPECT_EQ(m.GetDevelopParam(0)->Compare(before), 0u) << c.force;
  }
  // An accepted set is taken and drawn without force, no file is written
  // and no entry recorded.
  const int32_t entries = m.GetHistoryCount();
  const int32_t shown = m.displayImages;
  m.PanelWithBias(-0.3);
  m.ChangeDevelopParamRealTime(false);
  EXPECT_GT(m.displayImages, shown);
  EXPECT_NE(m.GetDevelopParam(0)->Compare(before), 0u);
  EXPECT_EQ(m.GetHistoryCount(), entries);
  EXPECT_FALSE(std::filesystem::exists(Path("IMG_0001.mvd")));
  EXPECT_EQ(m.GetRealTimeDevelopParam()->Compare(*m.panelParam), 0u);
}

TEST_F(BrelmonteMainChange, DragOfFiftyStepsIsOneEntryAfterBothButtonsAreUp) {
  plat::ManualClock clock(1000);
  plat::SetMessageClock(&clock);
  {
    Controller m;
    OneFrame(m);
    m.ClearHistory();
    ASSERT_EQ(m.GetHistoryCount(), 1);
    plat::SetKeyDown(plat::kVkLButton, true);
    for (int32_t i = 1; i <= 50; ++i) {
      m.PanelWithBias(i * 0.02);
      m.ChangeDevelopParamRealTime(false);
      clock.Advance(20);
      m.Pump();
    }
    EXPECT_EQ(m.timerRestarts, 50);
    clock.Advance(500);
    m.Pump();
    EXPECT_GT(m.timerTicks, 0);
    EXPECT_EQ(m.GetHistoryCount(), 1) << "the left button is down";
    plat::SetKeyDown(plat::kVkRButton, true);
    plat::SetKeyDown(plat::kVkLButton, false);
    clock.Advance(500);
    m.Pump();
    EXPECT_EQ(m.GetHistoryCount(), 1) << "the right button is down";
    plat::SetKeyDown(plat::kVkRButton, false);
    clock.Advance(500);
    m.Pump();
    EXPECT_EQ(m.GetHistoryCount(), 2);
    EXPECT_EQ(m.GetHistoryPosition(), 1);
    // The entry is the drag's last state; the timer has ended.
    QonGDevelopParam last;
    bool ok = false;
    m.PrepareImportedParam(&last, m.panelParam.get(), &ok, nullptr);
    ASSERT_TRUE(ok);
    ASSERT_NE(m.GetHistoryEntry(1), nullptr);
    EXPECT_EQ(m.GetHistoryEntry(1)->Compare(last), 0u);
    const int32_t ticks = m.timerTicks;
    clock.Advance(1000);
    m.Pump();
    EXPECT_EQ(m.timerTicks, ticks);
    EXPECT_EQ(m.GetHistoryCount(), 2);
  }
  plat::SetMessageClock(nullptr);
}

TEST_F(BrelmonteMainChange, DryImportNeedsExactlyOneSelectedFrame) {
  Controller m;
  ASSERT_TRUE(MakeDngs({"IMG_0001.dng", "IMG_0002.dng"}));
  ASSERT_NE(m.Add({Path("IMG_0001.dng")}), nullptr);
  ASSERT_NE(m.Add({Path("IMG_0002.dng")}), nullptr);
  m.Show(0);
  QonGDevelopParam source(*m.GetDevelopParam(0));
  ASSERT_EQ(source.SetBiasEV(0.4), 0);
  const QonGDevelopParam empty;
  const QonGDevelopParam own(*m.GetDevelopParam(0));
  struct {
    std::vector<int32_t> selected;
    bool okBefore, okAfter, imported;
  } cases[] = {{{0}, false, true, true}, {{0, 1}, true, true, false}, {{0, 1}, false, false, false},
               {{}, true, true, false}};
  for (const auto& c : cases) {
    m.Select(c.selected);
    QonGDevelopParam out(source);
    bool ok = c.okBefore;
    EXPECT_EQ(m.PrepareImportedParam(&out, &source, &ok, nullptr), &out);
    EXPECT_EQ(ok, c.okAfter) << c.selected.size();
    if (c.imported) {
      EXPECT_NE(out.Compare(own), 0u);
      EXPECT_TRUE(out.HasEqualGroups(source));
    } else {
      EXPECT_EQ(out.Compare(empty), 0u) << c.selected.size();
    }
    EXPECT_EQ(m.GetDevelopParam(0)->Compare(own), 0u) << "the record is not changed";
  }
}

}  // namespace

// ---- the stopwatch ------------------------------------------------------------------

TEST(BrelmonteDevelopTimer, ModeFourLeavesThePriorityAndOthersPutItBack) {
  const int32_t mode = BrelmonteDevelopTimingMode.load();
  EXPECT_EQ(mode, 4) << "the mode at start";
  const int before = plat::CurrentThreadPriority();
  struct {
    int32_t mode;
    int during;
  } cases[] = {{4, before}, {5, plat::kPriorityLowest}, {2, plat::kPriorityHighest}, {3, plat::kPriorityNormal}};
  for (const auto& c : cases) {
    BrelmonteDevelopTimingMode = c.mode;
    BrelmonteDevelopTimer timer;
    ASSERT_TRUE(timer.Start("run\n")) << c.mode;
    EXPECT_TRUE(timer.IsRunning());
    EXPECT_EQ(plat::CurrentThreadPriority(), c.during) << c.mode;
    EXPECT_GE(timer.Lap(), 0);
    EXPECT_GE(timer.Stop(false, "END=%d\n"), 0);
    EXPECT_FALSE(timer.IsRunning());
    EXPECT_EQ(plat::CurrentThreadPriority(), before) << c.mode;
    const std::string text = timer.GetText();
    EXPECT_EQ(text.rfind("run\nTIME=", 0), 0u) << text;
    EXPECT_NE(text.find(" micro sec\nEND="), std::string::npos) << text;
  }
  BrelmonteDevelopTimingMode = mode;
}

TEST(BrelmonteDevelopTimer, ModesOutsideOneToSixDoNotRun) {
  const int32_t mode = BrelmonteDevelopTimingMode.load();
  const int before = plat::CurrentThreadPriority();
  for (int32_t m : {0, 7, -1}) {
    BrelmonteDevelopTimingMode = m;
    BrelmonteDevelopTimer timer;
    EXPECT_FALSE(timer.Start("run\n")) << m;
    EXPECT_FALSE(timer.IsRunning());
    EXPECT_EQ(timer.Lap(), -1) << m;
    EXPECT_EQ(timer.Stop(true), -1) << m;
    EXPECT_STREQ(timer.GetText(), "") << m;
    EXPECT_EQ(plat::CurrentThreadPriority(), before);
  }
  BrelmonteDevelopTimingMode = mode;
}

TEST(BrelmonteDevelopTimer, LapsMeasureTheCounter) {
  const int32_t mode = BrelmonteDevelopTimingMode.load();
  BrelmonteDevelopTimingMode = 4;
  BrelmonteDevelopTimer timer;
  ASSERT_TRUE(timer.Start(""));
  plat::SleepMs(30);
  const int32_t first = timer.Lap();
  const int32_t second = timer.Lap();
  EXPECT_GE(first, 25000);
  EXPECT_LT(first, 5000000);
  EXPECT_LT(second, first) << "a lap restarts the watch";
  timer.Stop();
  BrelmonteDevelopTimingMode = mode;
}

// ---- the preview after a panel change, timed ---------------------------------------------

namespace {

class CountingCallBack : public QonGLayerDispThreadCallBack {
public:
  bool CanDelete() override { return true; }
  void OnAreaReady() override { ++calls; }
  std::atomic<int32_t> calls{0};
};

}  // namespace

// A 4000 x 3000 frame fitted into a 1920 x 1080 preview: from the exposure
// change on the panel until the layer display's thread has rendered the new
// preview and DrawThreadRenderingArea has drawn what it queued. The figure
// is reported, not checked.
TEST_F(BrelmonteMainChange, PreviewUpdateAfterExposureChangeAtScreenSize) {
  ASSERT_TRUE(qontest::RunTool({QON_TEST_PYTHON, qontest::SourceRoot() + "/QonG/QonGFileData/tests/cfa_dng.py",
                                Path("IMG_0001.dng"), "4000", "3000", "0", "0"}));
  // The painter set up on the screen, as the shell's start does.
  auto screenDc = plat::DeviceContext::CreateScreen();
  QonZTccb* probe = CreateTccbInDefaultSection(4, nullptr, 0, 0, nullptr);
  ASSERT_NE(probe, nullptr);
  const bool painter = QonXGetTccbDisp().SetupTarget(screenDc.get(), probe, 32, 192, 192, false) == 0;
  probe->DeleteSelf();
  ASSERT_TRUE(painter);
  struct Release {
    ~Release() { QonXGetTccbDisp().ReleaseTarget(); }
  } release;
  Controller m;
  m.realDisplay = true;
  ASSERT_NE(m.Add({Path("IMG_0001.dng")}), nullptr);
  m.Show(0);
  m.SetPreviewRect(0, 0, 1920, 1080, 0);
  m.RequestCreateLayer(true);
  ASSERT_NE(m.GetPreviewLayer(), nullptr);
  m.drawBitmap = plat::Bitmap::CreateSection(1920, 1080, 32);
  QonGLayerDisp& display = m.GetLayerDisp();
  const QonZRect screen(0, 0, 1920, 1080);
  display.SetRenderArea(screen);
  auto* callback = new CountingCallBack;
  QonZObjRef callbackRef(callback);
  display.SetCallBack(&callbackRef);
  m.SetLayerDispActive(true);
  ASSERT_TRUE(display.IsActive());
  // One full pass and draw of the first preview, as the window shows it.
  auto drawNow = [&]() -> double {
    const auto start = std::chrono::steady_clock::now();
    const uint32_t passes = display.GetFinishedPasses();
    QonZRectList region(screen);
    plat::DeviceContext* dc = m.GetDrawDC();
    EXPECT_EQ(display.Draw(dc, &region, m.GetPreviewLayer()), 0);
    m.ReleaseDrawDC(dc);
    const auto end = start + std::chrono::seconds(120);
    while (display.GetFinishedPasses() <= passes && std::chrono::steady_clock::now() < end) {
      plat::SleepMs(2);
      m.DrawThreadRenderingArea();
    }
    m.DrawThreadRenderingArea();
    EXPECT_GT(display.GetFinishedPasses(), passes) << "the render did not end";
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  };
  const double first = drawNow();
  const int32_t areas = callback->calls.load();
  EXPECT_GT(areas, 0);

  const auto start = std::chrono::steady_clock::now();
  m.PanelWithBias(1.0);
  m.ChangeDevelopParamRealTime(false);
  const double change = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  const double render = drawNow();
  EXPECT_GT(callback->calls.load(), areas);
  // The frame fills the preview's height: 1080 / 3000 of the image.
  const double scale = m.GetPreviewLayer()->GetPreviewPlacement().Compose(m.GetZoomTransform()).GetScale();
  const QonZRect shown(0, 0, int32_t(4000 * scale + 0.5), int32_t(3000 * scale + 0.5));
  EXPECT_EQ(shown.Height(), 1080);
  std::printf("[ FIGURE   ] preview 4000x3000 shown %dx%d in 1920x1080: first %.1f ms; exposure change %.1f ms "
              "(import and layer %.1f ms, render and draw %.1f ms), %d areas\n",
              int(shown.Width()), int(shown.Height()), first, change + render, change, render,
              int(callback->calls.load() - areas));
  RecordProperty("exposure_change_ms", std::to_string(change + render));
  m.SetLayerDispActive(false);
  display.SetCallBack(nullptr);
}
