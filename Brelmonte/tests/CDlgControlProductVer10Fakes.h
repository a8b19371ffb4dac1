// The panel's test neighbours: a controller that records what the panel
// asks of it, page and tool-window fakes that record what they are handed
// and answer scripted values, and parameter fixtures whose presets are
// made valid per case.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Brelmonte/CDlgControlProductVer10.h"
#include "Brelmonte/tests/BrelmonteMainHeadless.h"
#include "Brelmonte/tests/CBrelTestSupport.h"
#include "QonG/QonGDPDA.h"
#include "QonG/QonGDPDist.h"
#include "QonG/QonGDPWB.h"
#include "QonG/QonGDevelopParam.h"
#include "ui/DeviceContext.h"

namespace panel_test {

using Panel = brelwin::CDlgControlProductVer10;

// What the panel asked, in order ("Function 0", "RealTime", "Key 4", ...).
class RecordingController : public BrelmonteMainHeadless {
public:
  struct RealTime {
    double bias = 0, adjust = 0;
    int32_t lpf = -1;
    int32_t wbMethod = -1;
  };
  int16_t Function(int32_t id, int32_t, int32_t, int32_t) override {
    calls.push_back("Function " + std::to_string(id));
    return 0;
  }
  void ChangeDevelopParamRealTime(bool) override {
    calls.push_back("RealTime");
    RealTime r;
    if (panel)
      if (QonGDevelopParam* set = panel->GetDevelopParam()) {
        const int32_t m = int32_t(set->brightness.GetMethod());
        r.bias = set->brightness.GetAt(m)->BiasEV;
        r.adjust = set->brightness.GetAt(m)->BiasEVAdjust;
        r.lpf = set->da.GetAt(int32_t(set->da.GetMethod()))->lpfLevel;
        r.wbMethod = int32_t(set->wb.GetMethod());
      }
    realTimes.push_back(r);
  }
  void ExecuteDevelop(int32_t option) override { calls.push_back("Develop " + std::to_string(option)); }
  int32_t ExecuteKeyFunction(int32_t key) override {
    calls.push_back("Key " + std::to_string(key));
    return 0;
  }
  void SetReserveParam(int32_t slot, QonGFileData*, QonZStringEx2 title) override {
    calls.push_back("Reserve " + std::to_string(slot) + " " + (title.GetString() ? title.GetString() : ""));
  }
  std::vector<std::string> Calls(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& c : calls)
      if (c.compare(0, prefix.size(), prefix) == 0) out.push_back(c);
    return out;
  }

  Panel* panel = nullptr;
  std::vector<std::string> calls;
  std::vector<RealTime> realTimes;
};

// One frame, selected, current and ready.
inline BrelmonteFileData* AddReadyFrame(BrelmonteMain& m) {
  AddFrames(m, 1);
  BrelmonteFileData* r = m.GetFileData(0);
  r->GetKindFlag();
  r->IsRaw = 1;  // counts as a raw frame once its kind is known
  m.SetCurrentIndex(0);
  SetItemSelected(r, true);
  return r;
}

// A page or tool window: a plain window filled with its colour, recording
// the calls it gets.
class FakeWindow : public CDlgControlProductWindow {
public:
  explicit FakeWindow(int32_t kind, std::vector<std::string>* log) : kind_(kind), log_(log) {}
  ~FakeWindow() override {
    window.DestroyWindow();
    if (log_) log_->push_back("delete " + std::to_string(kind_));
  }
  plat::Window* GetPanelWindow() override { return window.IsAlive() ? &window : nullptr; }
  bool CreateFromTemplateId(uint32_t templateId, plat::Window* parent) override {
    Log("create " + std::to_string(templateId) + (parent ? " child" : " top"));
    window.SetBackgroundColor(colour);
    window.handler = [](plat_test::Probe& self, uint32_t m, plat::WParam, plat::LParam) -> std::optional<plat::LResult> {
      if (m != plat::kWmPaint) return std::nullopt;
      plat::PaintContext pc(self);
      pc.Dc().FillRect(self.GetClientRect(), plat::SolidBrush(self.BackgroundColor()));
      return 0;
    };
    if (parent) return window.Create(0, "", plat::kWsChild, plat::Rect{0, 0, 40, 30}, parent->Handle());
    return window.Create(0, "", plat::kWsPopup, plat::Rect{0, 0, 40, 30}, plat::WindowHandle{});
  }
  void UpdateFunctionState() override { ++functionStates; }
  void SetBrightnessState(bool valid) override { Log(std::string("brightness ") + (valid ? "1" : "0")); }
  void SetExposureBase(double base) override {
    exposureBase = base;
    Log("base " + std::to_string(base));
  }
  double GetExposureBase() override { return exposureBase; }
  void SetDemosaicItem(const QonGDPDA* item, bool active) override {
    Log(std::string("demosaic ") + (item ? std::to_string(item->lpfLevel) : "null") + (active ? " 1" : " 0"));
  }
  int32_t GetNoiseLevel() override { return noiseLevel; }
  int32_t GetPrecision() override { return precision; }
  void SetWBSet(QonGDPSetWB* set, bool manual) override { Shown(set, manual, "wb"); }
  QonGDPSetWB* GetWBSet() override { return Own<QonGDPSetWB>(); }
  int16_t GetAdjustGains(double* red, double* blue) override {
    if (!gainsReadable) return -1;
    *red = gainRed;
    *blue = gainBlue;
    return 0;
  }
  void SetSharpSet(QonGDPSetSharp* set, bool manual) override { Shown(set, manual, "sharp"); }
  QonGDPSetSharp* GetSharpSet() override { return Own<QonGDPSetSharp>(); }
  void SetToneSet(QonGDPSetTone* set, bool manual) override { Shown(set, manual, "tone"); }
  QonGDPSetTone* GetToneSet() override { return Own<QonGDPSetTone>(); }
  void SetSatSet(QonGDPSetSat* set, bool manual) override { Shown(set, manual, "sat"); }
  QonGDPSetSat* GetSatSet() override { return Own<QonGDPSetSat>(); }
  void SetUserToneSet(QonGDPSetUserTone* set) override { Shown(set, false, "usertone"); }
  QonGDPSetUserTone* GetUserToneSet() override { return Own<QonGDPSetUserTone>(); }
  void SetCLSet(QonGDPSetCL* set) override { Shown(set, false, "cl"); }
  QonGDPSetCL* GetCLSet() override { return Own<QonGDPSetCL>(); }
  void SetHotPixelSet(QonGDPSetHotPixel* set) override { Shown(set, false, "hotpixel"); }
  QonGDPSetHotPixel* GetHotPixelParam() override { return Own<QonGDPSetHotPixel>(); }
  void SetFileData(BrelmonteFileData* record) override { Log(record ? "record" : "record null"); }

  // The window's own set of any group (answered by the getters), or none.
  template <class Set>
  void SetOwn(const Set& set) {
    own_.SetLocked(set.Dup());
  }
  template <class Set>
  Set* Own() {
    return dynamic_cast<Set*>(own_.object);
  }

  plat_test::Probe window;
  plat::ColorRef colour = plat::Rgb(200, 220, 240);
  double exposureBase = 0.0;
  int32_t noiseLevel = -1;
  int32_t precision = -1;
  bool gainsReadable = false;
  double gainRed = 1.0, gainBlue = 1.0;
  int32_t functionStates = 0;
  // The method and manual flag each set arrived with ("wb 2 0"), or "wb null".
  std::vector<std::string> shown;

private:
  template <class Set>
  void Shown(Set* set, bool manual, const char* name) {
    const std::string s = std::string(name) + " " + (set ? std::to_string(int32_t(set->GetMethod())) : "null") +
                          (manual ? " 1" : " 0");
    shown.push_back(s);
    Log(s);
  }
  void Log(const std::string& s) {
    if (log_) log_->push_back(std::to_string(kind_) + ": " + s);
  }
  int32_t kind_;
  std::vector<std::string>* log_;
  QonZObjRef own_;
};

// The factory of fakes for the kinds given (all when empty); the objects
// made are listed in made (kind, object) until they are deleted.
struct FakeFactory {
  std::vector<int32_t> kinds;
  std::vector<std::string> log;
  std::vector<std::pair<int32_t, FakeWindow*>> made;
  CDlgControlProduct::WindowFactory Get() {
    return [this](int32_t kind, CDlgControlProduct&) -> CDlgControlProductWindow* {
      bool wanted = kinds.empty();
      for (int32_t k : kinds) wanted = wanted || k == kind;
      if (!wanted) return nullptr;
      auto* w = new FakeWindow(kind, &log);
      made.emplace_back(kind, w);
      return w;
    };
  }
  // The newest object of a kind (it may be deleted already: use while held).
  FakeWindow* Latest(int32_t kind) const {
    for (auto it = made.rbegin(); it != made.rend(); ++it)
      if (it->first == kind) return it->second;
    return nullptr;
  }
};

// Presets made valid, titled "<name> <index>".
template <class Set>
void MakeValid(Set& set, std::initializer_list<int32_t> indexes, const char* name = "P") {
  for (int32_t i : indexes) {
    typename Set::ItemType item(*set.GetAt(i));
    item.valid = 1;
    item.title = (std::string(name) + " " + std::to_string(i)).c_str();
    set.SetAt(i, &item);
  }
}
template <class Set>
void MakeInvalid(Set& set, std::initializer_list<int32_t> indexes) {
  for (int32_t i : indexes) {
    typename Set::ItemType item(*set.GetAt(i));
    item.valid = 0;
    set.SetAt(i, &item);
  }
}

// A complete set where every group the panel shows has at least two valid
// presets: WB 1, 2, 23, 30 (method 1), sharpness 3, 2, 4, 5 (method 3),
// tone 1, 2, 3 (method 1), saturation 1, 4, 6 (method 1), demosaic 6 and 5
// (method 6, LPF level 40), brightness 0 (bias 0.5, adjust 0.25), user
// tone 0 and 1.
inline std::unique_ptr<QonGDevelopParam> Fixture() {
  auto p = std::make_unique<QonGDevelopParam>();
  MakeValid(p->wb, {1, 2, 23, 30}, "WB");
  p->wb.SetMethod(1);
  MakeValid(p->sharp, {2, 3, 4, 5}, "Sharp");
  p->sharp.SetMethod(3);
  MakeValid(p->tone, {1, 2, 3}, "Tone");
  p->tone.SetMethod(1);
  MakeValid(p->sat, {1, 3, 4, 6}, "Sat");
  p->sat.SetMethod(1);
  MakeValid(p->da, {5, 6, 7}, "DA");
  QonGDPDA da(*p->da.GetAt(6));
  da.lpfLevel = 40;
  p->da.SetAt(6, &da);
  p->da.SetMethod(6);
  MakeValid(p->brightness, {0, 1});
  QonGDPBrightness b(*p->brightness.GetAt(0));
  b.BiasEV = 0.5;
  b.BiasEVAdjust = 0.25;
  p->brightness.SetAt(0, &b);
  p->brightness.SetMethod(0);
  MakeValid(p->userTone, {0, 1});
  MakeValid(p->cl, {0, 1});
  MakeValid(p->hotPixel, {0, 1});
  return p;
}

// The rows of a combo: (text, item data).
inline std::vector<std::pair<std::string, int32_t>> Rows(CComboBox4CtrlProduct& c) {
  std::vector<std::pair<std::string, int32_t>> out;
  const int32_t n = int32_t(c.SendMessage(plat::kCbGetCount));
  for (int32_t i = 0; i < n; ++i) {
    std::string text(size_t(c.SendMessage(plat::kCbGetLbTextLen, plat::WParam(i))), '\0');
    c.SendMessage(plat::kCbGetLbText, plat::WParam(i), plat::LParam(text.data()));
    out.emplace_back(text.c_str(), int32_t(c.SendMessage(plat::kCbGetItemData, plat::WParam(i))));
  }
  return out;
}
inline int32_t SelectedData(CComboBox4CtrlProduct& c) {
  const auto row = c.SendMessage(plat::kCbGetCurSel);
  return row < 0 ? -1 : int32_t(c.SendMessage(plat::kCbGetItemData, plat::WParam(row)));
}

// The panel over a parent window with a recording controller and the
// fakes of the kinds given.
class PanelFixture : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(store.Ok());
    ASSERT_TRUE(parent.Create(0, "main", 0, plat::Rect{0, 0, 800, 600}, plat::WindowHandle{}));
    parent.ShowWindow(plat::kSwShow);
    AddReadyFrame(controller);
    panel = std::make_unique<Panel>(&controller);
    controller.panel = panel.get();
    factory.kinds = Kinds();
    panel->SetWindowFactory(factory.Get());
    ASSERT_TRUE(panel->Create(parent.Handle()));
    panel->ShowWindow(plat::kSwShow);
    // The main window around the panel.
    const plat::Rect r = panel->GetWindowRect();
    parent.SetWindowPos(plat::WindowHandle{}, 0, 0, r.Width(), r.Height(), plat::kSwpNoMove | plat::kSwpNoZOrder);
    plat_test::Pump();
  }
  void TearDown() override {
    controller.panel = nullptr;
    panel.reset();
    parent.DestroyWindow();
  }
  virtual std::vector<int32_t> Kinds() { return {}; }
  FakeWindow* PageFake(int32_t page) {
    return panel->Page(page) ? static_cast<FakeWindow*>(panel->Page(page)) : nullptr;
  }
  void Show(const QonGDevelopParam& set) {
    QonGDevelopParam copy(set);
    panel->SetDevelopParam(&copy);
    plat_test::Pump();
  }

  plat_test::DialogScope scope;
  cbrel_test::TileStore store;
  plat_test::Probe parent;
  RecordingController controller;
  FakeFactory factory;
  std::unique_ptr<Panel> panel;
};

}  // namespace panel_test
