// The headless controller of the tool tests: the preview's display images
// are sized develop previews, and the window side's rectangle and line
// drags, the tone-curve and rotation-line hand-offs, the progress dialog,
// the parameter-file chooser and the key state are scripted. Raw frames are
// stand-in ".nef" dumps read by the file record tests' Bayer input.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Brelmonte/BrelmonteAreaSelect.h"
#include "Brelmonte/tests/BrelmonteMainPreview.h"
#include "QonE/devchain/QonEDevelopChainStages.h"
#include "QonE/geometry/QonEZoomPortPlain.h"
#include "QonE/server/QonEEngineObjects.h"
#include "QonG/QonGDevelopParam.h"
#include "QonG/QonGImageInfo.h"
#include "QonG/QonGFileData/tests/FileDataTestSupport.h"

namespace breltools {

class ToolsController : public brelpreview::PreviewController {
public:
  // --- scripted window side ---
  // The rectangle drags' answers in window coordinates, taken in order;
  // none left: the drag is cancelled.
  std::deque<QonZRect> rectDrags;
  std::deque<QonZRect> lineDrags;
  int32_t rectDragCalls = 0;
  bool DragRectangle(plat::DeviceContext*, int32_t, int32_t, QonZRect* out) override {
    ++rectDragCalls;
    if (rectDrags.empty()) return false;
    *out = rectDrags.front();
    rectDrags.pop_front();
    return true;
  }
  bool DragLine(plat::DeviceContext*, int32_t, int32_t, QonZRect* out) override {
    if (lineDrags.empty()) return false;
    *out = lineDrags.front();
    lineDrags.pop_front();
    return true;
  }
  int16_t toneCurveAnswer = 0;
  int32_t toneCurveCalls = 0;
  int16_t SetToneCurvePointFromPreview() override {
    ++toneCurveCalls;
    return toneCurveAnswer;
  }
  std::vector<QonZRect> rotationLines;
  int16_t SetRotationLine(const QonZRect& line) override {
    rotationLines.push_back(line);
    return 0;
  }
  bool ctrlDown = false;
  bool shiftDown = false;
  bool IsControlKeyDown() override { return ctrlDown; }
  bool IsShiftKeyDown() override { return shiftDown; }
  std::vector<std::string> plainMessages;
  void ShowPlainMessage(const char* text) override { plainMessages.push_back(text ? text : ""); }

  // The progress dialog of the thumbnail creation: cancels once cancelAfter
  // positions were set (-1: never); the counts outlive the object.
  struct Counts {
    int32_t positions = 0;
    int32_t begun = 0;
    int32_t ended = 0;
    int32_t deleted = 0;
  };
  struct CountingProgress : QonZProgress {
    CountingProgress(Counts* c, int32_t after) : counts(c), cancelAfter(after) {}
    ~CountingProgress() override { ++counts->deleted; }
    Counts* counts;
    int32_t cancelAfter;
    bool IsCancelled() override {
      ++counts->positions;
      return cancelAfter >= 0 && counts->positions > cancelAfter;
    }
  };
  Counts progressCounts;
  int32_t progressCancelAfter = -1;
  bool offerProgress = false;
  QonZProgress* CreateAllThumbnailFiles(int32_t) override {
    return offerProgress ? new CountingProgress(&progressCounts, progressCancelAfter) : nullptr;
  }

  // Message boxes with their icons (the platform's request handler).
  struct Box {
    std::string text;
    plat::MessageIcon icon;
  };
  std::vector<Box> boxes;
  ToolsController() {
    Current() = this;
    plat::SetMessageBoxRequestHandler(&RecordBox);
  }
  ~ToolsController() override {
    plat::SetMessageBoxRequestHandler(nullptr);
    Current() = nullptr;
  }
  static ToolsController*& Current() {
    static ToolsController* c = nullptr;
    return c;
  }
  static int32_t RecordBox(const plat::MessageBoxRequest& r) {
    if (ToolsController* c = Current()) c->boxes.push_back({r.text ? r.text : "", r.icon});
    return plat::DefaultAnswer(r);
  }

  // Scripted measurements (unset: the record's own).
  bool scriptMeasure = false;
  int16_t measureStatus = 0;
  double measureRed = 1.0, measureBlue = 1.0, measureBias = 0.0;
  double measureRgb[3] = {0.5, 0.5, 0.5};
  double measureMatrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  std::vector<QonZRect> measuredRects;
  int16_t MeasureGrayPoint(BrelmonteFileData* r, const QonZRect& rect, double* red, double* blue,
                           double rgb[3]) override {
    measuredRects.push_back(rect);
    if (!scriptMeasure) return BrelmonteMain::MeasureGrayPoint(r, rect, red, blue, rgb);
    *red = measureRed;
    *blue = measureBlue;
    for (int i = 0; i < 3; ++i) rgb[i] = measureRgb[i];
    return measureStatus;
  }
  int16_t MeasureWhitePoint(BrelmonteFileData* r, const QonZRect& rect, double* bias) override {
    measuredRects.push_back(rect);
    if (!scriptMeasure) return BrelmonteMain::MeasureWhitePoint(r, rect, bias);
    *bias = measureBias;
    return measureStatus;
  }
  int16_t MeasureSkinPoint(BrelmonteFileData* r, const QonZRect& rect, double* red, double* blue,
                           double* bias) override {
    measuredRects.push_back(rect);
    if (!scriptMeasure) return BrelmonteMain::MeasureSkinPoint(r, rect, red, blue, bias);
    *red = measureRed;
    *blue = measureBlue;
    *bias = measureBias;
    return measureStatus;
  }
  int16_t MeasureColorMatching(BrelmonteFileData*, double matrix[9], double* red, double* blue, double* brightness,
                               double* score, const QonZPoint*, const QonYPathSpecA&, int32_t, const double*, bool,
                               int32_t, QonZStringEx2*) override {
    for (int i = 0; i < 9; ++i) matrix[i] = measureMatrix[i];
    *red = measureRed;
    *blue = measureBlue;
    *brightness = 2.0;
    *score = 0.25;
    return measureStatus;
  }

  // The parameter file the user chooses (null: cancelled).
  std::unique_ptr<QonGDevelopParam> chosenFile;
  int16_t LoadDevelopParamFile(QonGDevelopParam* set) override {
    if (!chosenFile || set == nullptr) return 1;
    *set = *chosenFile;
    return 0;
  }
};

// A raw-capable fixture: the library's defaults for the stand-in camera,
// the chain's stages, and a controller showing stand-in frames.
class ToolsTest : public qontest::FileDataTest {
protected:
  void SetUp() override {
    qontest::FileDataTest::SetUp();
    previousTable_ = GetDefaultStageTable();
    SetDefaultStageTable(MakeDevelopStageTable());
    SetImageInfoPrototype(new QonGImageInfo());
    ownZoom_ = RegisterPlainFZoomIfNone();
    // Sets stored into records carry the engine's parameter version, so
    // the records' imports take them.
    version_ = std::make_unique<qontest::ScopedEngineVersion>(10);
    m = std::make_unique<ToolsController>();
    // Records write their side files only in a folder the window side
    // answers writable: the test's own folder, wherever the tests keep it.
    m->folder = dir_;
  }
  void TearDown() override {
    m.reset();
    // The layers' shared mask lives in the tile store, which ends before
    // the program does.
    QonGLayer::ReleasePrototypes();
    version_.reset();
    SetDefaultStageTable(previousTable_);
    SetImageInfoPrototype(nullptr);
    if (ownZoom_) UnregisterPlainFZoom();
    qontest::FileDataTest::TearDown();
  }
  // A flat stand-in raw frame of w x h (red at the top left of each 2 x 2).
  void MakeFlat(const std::string& name, int32_t w, int32_t h, uint16_t r, uint16_t g, uint16_t b) {
    qontest::DumpInput::width = w;
    qontest::DumpInput::height = h;
    std::ofstream f(Path(name), std::ios::binary);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const uint16_t v = (y & 1) == 0 ? ((x & 1) == 0 ? r : g) : ((x & 1) == 0 ? g : b);
        f.put(static_cast<char>(v & 0xFF));
        f.put(static_cast<char>(v >> 8));
      }
  }
  // Frames over the named files in list order = file order; each file is
  // made as a flat raw frame of w x h unless it exists.
  void OpenRaw(const std::vector<std::string>& names, int32_t w = 64, int32_t h = 48) {
    for (const std::string& n : names) {
      if (!Exists(n)) MakeFlat(n, w, h, 1000, 2000, 700);
      QonYPathSpecA p = Spec(n);
      m->AddFileData(new BrelmonteFileData(&p, 1, 0));
    }
    m->SortItem();
  }
  // The preview of frame index in a picture area of the given size; the
  // display image covers the record's whole image.
  void ShowPreview(int32_t index = 0, int32_t width = 640, int32_t height = 480) {
    BrelmonteFileData* r = m->GetFileData(index);
    ASSERT_NE(r, nullptr);
    QonZRect image;
    r->GetMainImageRect(&image, false);
    m->frame = image;
    m->SetPreviewRect(10, 20, 10 + width, 20 + height, 0);
    m->SetCurrentIndex(index);
    for (int32_t i = 0; i < m->GetFileCount(); ++i) SetItemSelected(m->GetFileData(i), i == index);
    m->SetDisplayType(1, true, false);
    m->SetStartListIndex(index, 1, false);
    m->RequestCreateLayer(true);
    ASSERT_NE(m->GetPreviewLayer(), nullptr);
  }
  void SelectOnly(const std::vector<int32_t>& indexes) {
    for (int32_t i = 0; i < m->GetFileCount(); ++i) SetItemSelected(m->GetFileData(i), false);
    for (int32_t i : indexes) SetItemSelected(m->GetFileData(i), true);
  }
  std::string ReadText(const std::string& name) const {
    std::ifstream f(Path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }

  std::unique_ptr<ToolsController> m;
  std::unique_ptr<qontest::ScopedEngineVersion> version_;
  std::shared_ptr<const QonEDevelopStageTable> previousTable_;
  bool ownZoom_ = false;
};

}  // namespace breltools
