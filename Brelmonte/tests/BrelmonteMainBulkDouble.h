// The controller of the bulk-operation and picking-tool tests over the
// program's own library start: the change tests' double (synthetic CFA
// DNGs, the panel taking what it is handed) with the message boxes and
// their icons recorded, a scripted progress dialog for the thumbnail
// creation, a scripted parameter-file chooser and scripted measurements.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Brelmonte/tests/BrelmonteMainChangeDouble.h"
#include "QonBasicLibs/core/QonZProgress.h"
#include "QonG/QonGDevelopParam.h"
#include "display/QonGLayer.h"
#include "platform/MessageBox.h"

namespace brelbulk {

class Controller : public brelchange::Controller {
public:
  Controller() {
    Current() = this;
    plat::SetMessageBoxRequestHandler(&RecordBox);
  }
  ~Controller() override {
    plat::SetMessageBoxRequestHandler(nullptr);
    Current() = nullptr;
  }

  // Message boxes with their icons, in order.
  struct Box {
    std::string text;
    plat::MessageIcon icon;
  };
  std::vector<Box> boxes;

  // The progress dialog of the thumbnail creation: it reports a cancel
  // once cancelWhen answers true (a user's click between two frames); the
  // counts outlive the object.
  struct Counts {
    int32_t ended = 0;  // reports of 100 %
    int32_t deleted = 0;
    std::vector<int32_t> percents;  // every report, in order
  };
  struct ScriptedProgress : QonZProgress {
    ScriptedProgress(Counts* c, std::function<bool()> when) : counts(c), cancelWhen(std::move(when)) {}
    ~ScriptedProgress() override { ++counts->deleted; }
    bool IsCancelled() override { return cancelWhen && cancelWhen(); }
    void OnProgress(int32_t percent) override {
      counts->percents.push_back(percent);
      if (percent == 100) ++counts->ended;
    }
    Counts* counts;
    std::function<bool()> cancelWhen;
  };
  bool offerProgress = false;
  std::function<bool()> cancelWhen;
  Counts progressCounts;
  QonZProgress* CreateAllThumbnailFiles(int32_t) override {
    return offerProgress ? new ScriptedProgress(&progressCounts, cancelWhen) : nullptr;
  }

  // The parameter file the user chooses (none: cancelled).
  std::unique_ptr<QonGDevelopParam> chosenFile;
  int16_t LoadDevelopParamFile(QonGDevelopParam* set) override {
    if (!chosenFile || set == nullptr) return 1;
    *set = *chosenFile;
    return 0;
  }

  // Scripted measurements; unset: the record's own.
  bool scriptMeasure = false;
  int16_t measureStatus = 0;
  double measureRed = 1.0, measureBlue = 1.0, measureBias = 0.0;
  double measureRgb[3] = {0.5, 0.5, 0.5};
  double measureMatrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  double measureFactor = 1.0;
  // The grey levels each grey-point measurement gave.
  std::vector<std::array<double, 3>> measuredRgb;
  int16_t MeasureGrayPoint(BrelmonteFileData* r, const QonZRect& rect, double* red, double* blue,
                           double rgb[3]) override {
    int16_t st = measureStatus;
    if (!scriptMeasure) {
      st = BrelmonteMain::MeasureGrayPoint(r, rect, red, blue, rgb);
    } else {
      *red = measureRed;
      *blue = measureBlue;
      for (int i = 0; i < 3; ++i) rgb[i] = measureRgb[i];
    }
    measuredRgb.push_back({rgb[0], rgb[1], rgb[2]});
    return st;
  }
  int16_t MeasureSkinPoint(BrelmonteFileData* r, const QonZRect& rect, double* red, double* blue,
                           double* bias) override {
    if (!scriptMeasure) return BrelmonteMain::MeasureSkinPoint(r, rect, red, blue, bias);
    *red = measureRed;
    *blue = measureBlue;
    *bias = measureBias;
    return measureStatus;
  }
  int16_t MeasureColorMatching(BrelmonteFileData* r, double matrix[9], double* red, double* blue, double* brightness,
                               double* score, const QonZPoint* corners, const QonYPathSpecA& chart, int32_t method,
                               const double* params, bool nonLinear, int32_t space, QonZStringEx2* report) override {
    if (!scriptMeasure)
      return BrelmonteMain::MeasureColorMatching(r, matrix, red, blue, brightness, score, corners, chart, method,
                                                 params, nonLinear, space, report);
    for (int i = 0; i < 9; ++i) matrix[i] = measureMatrix[i];
    *red = measureRed;
    *blue = measureBlue;
    *brightness = measureFactor;
    *score = 0.25;
    return measureStatus;
  }

  // Ctrl and Shift as the tools see them.
  bool ctrlDown = false;
  bool shiftDown = false;
  bool IsControlKeyDown() override { return ctrlDown; }
  bool IsShiftKeyDown() override { return shiftDown; }

  // Texts of the boxes shown so far.
  std::vector<std::string> Texts() const {
    std::vector<std::string> t;
    for (const Box& b : boxes) t.push_back(b.text);
    return t;
  }

private:
  static Controller*& Current() {
    static Controller* c = nullptr;
    return c;
  }
  static int32_t RecordBox(const plat::MessageBoxRequest& r) {
    if (Controller* c = Current()) c->boxes.push_back({r.text ? r.text : "", r.icon});
    return plat::DefaultAnswer(r);
  }
};

// The change tests' folder and library start, with helpers for records'
// files.
class Fixture : public brelchange::Fixture {
protected:
  // The layers' shared mask lives in the tile store, which ends with the
  // test.
  void TearDown() override {
    QonGLayer::ReleasePrototypes();
    brelchange::Fixture::TearDown();
  }
  // Frames over the named DNGs (made here), in file order; the first
  // current, alone selected and shown.
  void OpenDngs(Controller& m, const std::vector<std::string>& names) {
    ASSERT_TRUE(MakeDngs(names));
    for (const std::string& n : names) ASSERT_NE(m.Add({Path(n)}), nullptr);
    m.Show(0);
    ASSERT_NE(m.GetDevelopParam(0), nullptr);
  }
  // The record's parameter file and whether it exists.
  static std::string ParamFile(BrelmonteFileData* r) {
    QonYPathSpecA mvd;
    r->GetDevelopParamPath(&mvd);
    return mvd.IsValid() ? mvd.GetFullPathText() : "";
  }
  static bool HasParamFile(BrelmonteFileData* r) { return std::filesystem::exists(ParamFile(r)); }
  // The parameter file read back; false when it cannot be read.
  static bool ReadBack(BrelmonteFileData* r, QonGDevelopParam* out) {
    QonYPathSpecA mvd;
    r->GetDevelopParamPath(&mvd);
    return out->ReadFile(mvd) == 0;
  }
  // A copy of the record's set changed by f stored into the record (not
  // written).
  template <class F>
  static void Change(BrelmonteFileData* r, F f) {
    QonGDevelopParam copy(*r->GetDevelopParam());
    f(copy);
    ASSERT_EQ(r->SetDevelopParam(&copy), 0);
  }
  std::string Sha256(const std::string& path) {
    const std::string s = Tool({"sha256sum", path});
    return s.substr(0, s.find(' '));
  }
};

}  // namespace brelbulk
