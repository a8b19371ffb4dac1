// The headless controller for the parameter-change, history and develop
// tests: the panel shows what the controller hands it (as the main dialog's
// panel does), the drag-end timer runs on the window's timers with the
// mouse-button check of the dialog, the save dialog answers from a list and
// records what it was asked, and the develop-and-write notes whether the
// parameter file was already there. The engine starts as the program's
// does; frames are synthetic CFA DNGs.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Brelmonte/tests/BrelmonteLibraryFixture.h"
#include "Brelmonte/tests/BrelmonteMainHeadless.h"
#include "Brelmonte/tests/BrelmonteMainPreview.h"
#include "QonBasicLibs/colour/QonZInitLibrary.h"
#include "QonBasicLibs/tiles/QonXTccbHost.h"
#include "QonE/bayer/tests/BayerTestSupport.h"
#include "QonG/QonGDevelopParam.h"
#include "QonG/QonGLibraryStart.h"
#include "codecs/formats/access/QonBGlobalAccess.h"
#include "imaging/filters/QonFZoomPorts.h"
#include "ui/KeyState.h"
#include "ui/MessageQueue.h"
#include "ui/WindowMessages.h"

namespace brelchange {

// The program's starts in its order, ended in reverse.
class Engine : public breltest::LibraryStart {
public:
  explicit Engine(const std::string& folder) : LibraryStart(folder, 256, true) {}
};

class Controller : public BrelmonteMainHeadless {
public:
  // The dialog's drag-end timer: when it fires with neither mouse button
  // down it ends and the real-time copy goes into the history.
  class TimerWindow : public plat::Window {
  public:
    explicit TimerWindow(Controller* owner) : owner_(owner) {}
    plat::LResult WindowProc(uint32_t message, plat::WParam w, plat::LParam l) override {
      if (message == plat::kWmTimer && w == kDragTimer) {
        ++owner_->timerTicks;
        const bool swapped = plat::GetSystemMetrics(plat::kSmSwapButton) != 0;
        const int32_t primary = swapped ? plat::kVkRButton : plat::kVkLButton;
        const int32_t secondary = swapped ? plat::kVkLButton : plat::kVkRButton;
        if ((plat::GetAsyncKeyState(primary) & 0x8000) == 0 && (plat::GetAsyncKeyState(secondary) & 0x8000) == 0) {
          KillTimer(kDragTimer);
          owner_->UpdateHistory(owner_->GetRealTimeDevelopParam());
        }
        return 0;
      }
      return plat::Window::WindowProc(message, w, l);
    }
    static constexpr uintptr_t kDragTimer = 7;

  private:
    Controller* owner_;
  };

  Controller() : timerWindow(this) {
    timerWindow.Create(0, "timer", plat::kWsPopup, plat::Rect{0, 0, 1, 1}, {});
  }
  ~Controller() override { timerWindow.DestroyWindow(); }

  // --- window side -----------------------------------------------------------------
  // The panel takes the set it is handed: the next final change sends it.
  void SetExposureText(QonGDevelopParam* set) override {
    ++exposureTexts;
    if (set != nullptr) panelParam = std::make_unique<QonGDevelopParam>(*set);
  }
  void RestartTimer() override {
    ++timerRestarts;
    timerWindow.SetTimer(TimerWindow::kDragTimer, 200);
  }
  int16_t ShowDevelopSaveDialog(QonYPathSpecA* out, BrelmonteFileData*, const QonGEnvironment*,
                                const QonYPathSpecA* proposed, const char* message, int32_t) override {
    dialogProposals.push_back(proposed != nullptr && proposed->IsValid() ? proposed->GetFullPathText() : "");
    dialogMessages.push_back(message != nullptr ? message : "");
    if (out == nullptr) return -1;
    out->Clear();
    if (saveAnswers.empty() || saveAnswers.front().empty()) {
      if (!saveAnswers.empty()) saveAnswers.pop_front();
      return 1;
    }
    const int16_t st = out->SetPath(saveAnswers.front().c_str());
    saveAnswers.pop_front();
    return st;
  }
  int16_t WriteDevelopedImage(int32_t index, const QonYPathSpecA& target, const QonGEnvironment* settings,
                              QonZProgress* progress, int32_t sequence, int32_t total, int32_t option) override {
    BrelmonteFileData* r = GetFileData(index);
    if (r != nullptr) {
      QonYPathSpecA mvd;
      r->GetDevelopParamPath(&mvd);
      struct stat st {};
      paramFileBeforeImage.push_back(mvd.IsValid() && ::stat(mvd.GetFullPathText(), &st) == 0);
    }
    return BrelmonteMain::WriteDevelopedImage(index, target, settings, progress, sequence, total, option);
  }
  // The window's drawing surface: the double's own unless a bitmap is set.
  plat::DeviceContext* GetDrawDC() override {
    if (!drawBitmap) return BrelmonteMainHeadless::GetDrawDC();
    drawDc_ = plat::DeviceContext::CreateMemory();
    drawDc_->SelectBitmap(drawBitmap);
    return drawDc_.get();
  }
  void ReleaseDrawDC(plat::DeviceContext* dc) override {
    if (dc == drawDc_.get() && drawDc_) {
      drawDc_.reset();
      return;
    }
    BrelmonteMainHeadless::ReleaseDrawDC(dc);
  }
  // Sized previews unless the record's own display image is wanted.
  int16_t GetRecordDisplayImage(BrelmonteFileData* record, QonZObjRef* holder, const QonZRect* frame) override {
    ++displayImages;
    if (realDisplay) return BrelmonteMain::GetRecordDisplayImage(record, holder, frame);
    auto* layer = new QonGLayer();
    QonZObjRef preview(new brelpreview::SizedPreview(QonZRect(0, 0, 400, 300)));
    layer->SetPreviewElement(&preview);
    holder->SetLocked(layer);
    return 0;
  }

  // --- helpers ----------------------------------------------------------------------
  // A record over the files (the first is the main file), writable.
  BrelmonteFileData* Add(const std::vector<std::string>& paths) {
    std::vector<QonYPathSpecA> specs(paths.size());
    for (size_t i = 0; i < paths.size(); ++i) specs[i].SetPath(paths[i].c_str());
    auto* r = new BrelmonteFileData(specs.data(), int32_t(specs.size()), 0);
    AddFileData(r);
    SortItem();
    r->NoWrite = 0;
    return r;
  }
  // The record at index alone selected and current, shown in the preview.
  void Show(int32_t index) {
    for (int32_t i = 0; i < GetFileCount(); ++i) SetItemSelected(GetFileData(i), false);
    SetCurrentIndex(index);
    SetItemSelected(GetFileData(index), true);
    SetPreviewRect(0, 0, 640, 480, 0);
    SetDisplayType(1, true, false);
    SetStartListIndex(SearchImageIndex(index, 1), 1, false);
  }
  void Select(const std::vector<int32_t>& indexes) {
    for (int32_t i = 0; i < GetFileCount(); ++i) SetItemSelected(GetFileData(i), false);
    for (int32_t i : indexes) SetItemSelected(GetFileData(i), true);
  }
  // The panel shows a copy of the current record's set, with the bias.
  QonGDevelopParam* PanelWithBias(double bias) {
    panelParam = std::make_unique<QonGDevelopParam>(*GetDevelopParam(GetCurrentFileData()));
    EXPECT_EQ(panelParam->SetBiasEV(bias), 0);
    return panelParam.get();
  }
  // Dispatches what is queued, timers included.
  void Pump() {
    plat::Message m;
    while (plat::MessageQueue::Current().Peek(&m, {}, 0, 0, plat::kPmRemove)) plat::MessageQueue::Current().Dispatch(m);
  }

  TimerWindow timerWindow;
  std::deque<std::string> saveAnswers;
  std::vector<std::string> dialogProposals;
  std::vector<std::string> dialogMessages;
  std::vector<bool> paramFileBeforeImage;
  bool realDisplay = false;
  std::shared_ptr<plat::Bitmap> drawBitmap;
  int32_t displayImages = 0;
  int32_t timerTicks = 0;

private:
  std::unique_ptr<plat::DeviceContext> drawDc_;
};

// A folder of the test with the engine started over it.
class Fixture : public ::testing::Test {
protected:
  void SetUp() override {
    dir = qontest::MakeTempFolder();
    ASSERT_FALSE(dir.empty());
    engine = std::make_unique<Engine>(dir);
    ASSERT_TRUE(engine->Ok());
    plat::ResetKeyStates();
  }
  void TearDown() override {
    engine.reset();
    std::filesystem::remove_all(dir);
  }
  std::string Path(const std::string& name) const { return dir + "/" + name; }
  // Synthetic CFA DNGs of the given size in the folder.
  bool MakeDngs(const std::vector<std::string>& names, int32_t w = 96, int32_t h = 64) {
    std::vector<std::pair<std::string, std::string>> files;
    for (const std::string& n : names)
      files.push_back({n, "--width " + std::to_string(w) + " --height " + std::to_string(h) +
                              " --white 4095 --in-ifd0 --gradient 3000:3000:3000"});
    return qontest::WriteDngs(dir, files);
  }
  std::string Tool(const std::vector<std::string>& args) { return qontest::ToolText(args, dir); }
  static std::string ReadBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }

  std::string dir;
  std::unique_ptr<Engine> engine;
};

}  // namespace brelchange
