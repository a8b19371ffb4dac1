// The sub-panels' test neighbours: a panel that records what its sub-panels
// ask of it (the group sets live in its bridge holders), a controller that
// records functions and keys, and a fixture that makes one sub-panel over
// the panel with a ready frame selected.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Brelmonte/CDlgProductBase.h"
#include "Brelmonte/tests/CDlgControlProductVer10Fakes.h"
#include "QonG/QonGDPSetSat.h"
#include "QonG/QonGDPSetSharp.h"
#include "QonG/QonGDPSetTone.h"
#include "QonG/QonGDPSetUserTone.h"

namespace product_test {

// The panel's side of the sub-panel contract, recorded.
class FakePanel : public CDlgControlProduct {
public:
  explicit FakePanel(BrelmonteMain* owner) : CDlgControlProduct(owner) {}
  ~FakePanel() override {
    ++*destroyed;
    DestroyWindow();
  }
  bool Create(plat::WindowHandle parent) {
    plat::DialogTemplateBuilder b("", 489, 240, plat::kWsChild | plat::kWsVisible | plat::kDsControl);
    b.Font("ＭＳ Ｐゴシック", 9);
    return CreateFromTemplate(b.Build(), parent);
  }
  void OnControlChanged() override { log.push_back("changed"); }
  void ApplyChanges() override { log.push_back("apply"); }
  void SaveParamFile() override { log.push_back("save"); }
  void StoreReserveParam(int32_t i) override { log.push_back("store " + std::to_string(i)); }
  int32_t GetSharpMethodSelection() override { return sharpSelection; }
  int32_t GetToneMethodSelection() override { return toneSelection; }
  bool IsAutoApply() override { return autoApply != 0; }
  void SetAutoApply(int32_t on, bool save) override {
    autoApply = on;
    log.push_back("auto " + std::to_string(on) + (save ? " 1" : " 0"));
  }
  bool IsDevelopParamChanged() override { return notApplied; }
  QonGDevelopParam* GetDevelopParam() override { return static_cast<QonGDevelopParam*>(m_developParamRef.object); }
  void SetDevelopParam(QonGDevelopParam* set) override {
    log.push_back("param");
    if (set && set != m_developParamRef.object) m_developParamRef.SetLocked(set->Dup());
  }
  template <class Set>
  void Manual(Set* held, Set* source, int32_t manual, const char* name) {
    log.push_back(std::string("manual ") + name);
    if (held == nullptr || source == nullptr) return;
    held->SetMethod(manual);
    held->SetAt(manual, source->GetAt(manual));
  }
  void SelectManualWB(QonGDPSetWB* s) override { Manual(GetDevelopParamWB(), s, 2, "wb"); }
  void SelectManualSharp(QonGDPSetSharp* s) override { Manual(GetDevelopParamSharp(), s, 2, "sharp"); }
  void SelectManualTone(QonGDPSetTone* s) override { Manual(GetDevelopParamTone(), s, 2, "tone"); }
  void SelectManualSat(QonGDPSetSat* s) override { Manual(GetDevelopParamSat(), s, 3, "sat"); }

  int32_t Count(const std::string& entry) const {
    int32_t n = 0;
    for (const std::string& s : log) n += s == entry;
    return n;
  }

  std::vector<std::string> log;
  int32_t sharpSelection = 0;
  void OnOK() override {}
  void OnCancel() override {}
  int32_t toneSelection = 0;
  int32_t autoApply = 0;
  bool notApplied = false;
  int32_t ownDestroyed = 0;
  int32_t* destroyed = &ownDestroyed;
};

// The recording controller with registers the test fills, a compare
// state and a scripted function result.
class ActionController : public panel_test::RecordingController {
public:
  int16_t Function(int32_t id, int32_t a, int32_t b, int32_t c) override {
    RecordingController::Function(id, a, b, c);
    return functionResult;
  }
  QonGDevelopParam* GetReserveParam(int32_t slot, QonZStringEx2* title) override {
    for (auto& r : registers)
      if (r.slot == slot) {
        if (title) *title = r.title.c_str();
        return r.set.get();
      }
    return nullptr;
  }
  bool LoadReserveParam(int32_t slot, int32_t mode) override {
    calls.push_back("Load " + std::to_string(slot) + " " + std::to_string(mode));
    return true;
  }
  bool BeginRegisterPreview(int32_t slot) override {
    calls.push_back("Compare " + std::to_string(slot));
    compared = slot;
    return true;
  }
  void EndRegisterPreview() override {
    calls.push_back("EndCompare");
    compared = -1;
  }
  int32_t GetPendingRegister() const override { return compared; }

  struct Register {
    int32_t slot;
    std::unique_ptr<QonGDevelopParam> set;
    std::string title;
  };
  std::vector<Register> registers;
  int32_t compared = -1;
  int16_t functionResult = 0;
};

// A sub-panel whose controller function states are scripted (id 10001 and
// the tool functions), the rest as the base answers.
template <class Sub>
class Scripted : public Sub {
public:
  using Sub::Sub;
  std::vector<std::pair<int32_t, std::pair<bool, uint8_t>>> states;
  void Set(int32_t id, bool enabled, uint8_t checked = 0) { states.push_back({id, {enabled, checked}}); }

protected:
  bool FunctionState(int32_t id, uint8_t* checked) const override {
    for (auto it = states.rbegin(); it != states.rend(); ++it)
      if (it->first == id) {
        if (checked) *checked = it->second.second;
        return it->second.first;
      }
    return Sub::FunctionState(id, checked);
  }
};

// The panel over a parent window, one ready frame selected and current.
class ProductFixture : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(store.Ok());
    ASSERT_TRUE(parent.Create(0, "main", 0, plat::Rect{0, 0, 820, 420}, plat::WindowHandle{}));
    parent.ShowWindow(plat::kSwShow);
    panel_test::AddReadyFrame(controller);
    panel = std::make_unique<FakePanel>(&controller);
    ASSERT_TRUE(panel->Create(parent.Handle()));
    plat_test::Pump();
  }
  void TearDown() override {
    sub.reset();
    panel.reset();
    parent.DestroyWindow();
  }
  // The sub-panel made over the panel and shown.
  template <class Sub>
  Scripted<Sub>* Make() {
    auto* p = new Scripted<Sub>(panel.get());
    sub.reset(p);
    EXPECT_TRUE(p->Create(Sub::kTemplateId, panel.get()));
    p->ShowWindow(plat::kSwShow);
    plat_test::Pump();
    return p;
  }
  // A second frame selected as well.
  void SelectTwo() {
    AddFrames(controller, 1);
    SetItemSelected(controller.GetFileData(controller.GetFileCount() - 1), true);
  }
  // The composite's change as a user's edit makes it.
  static void Changed(CDlgProductBase& s, CBrelEditSliderCtrl& slider, double value) {
    slider.SetValue(value);
    s.SendMessage(CDlgProductBase::kSliderChanged, plat::WParam(slider.GetDlgCtrlID()), 1);
  }
  static plat::ColorRef Low(CBrelEditSliderCtrl& s) { return s.m_leftLabel.m_textColor; }
  static plat::ColorRef High(CBrelEditSliderCtrl& s) { return s.m_rightLabel.m_textColor; }

  plat_test::DialogScope scope;
  cbrel_test::TileStore store;
  plat_test::Probe parent;
  ActionController controller;
  std::unique_ptr<FakePanel> panel;
  std::unique_ptr<CDlgProductBase> sub;
};

}  // namespace product_test
