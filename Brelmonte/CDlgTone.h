// The tone-curve dialogs of the develop panel: "トーンカーブ" edits the
// master user tone curve on a tone-curve window, "トーンカーブ(RGB)" the
// master, red, green and blue curves. Each carries a button column (type,
// reset, readout, Apply and Discard; the RGB column also the channel and
// the point tool), keeps its size, place and, with Shift while sizing, its
// aspect, announces every edit to the panel and hands back the edited
// user-tone set.
#pragma once

#include <cstdint>

#include "Brelmonte/BrelmonteDlgBase.h"
#include "Brelmonte/CBrelToneCurveWnd.h"
#include "Brelmonte/CDlgProductBase.h"
#include "QonBasicLibs/core/QonZObjRef.h"
#include "QonG/QonGDPSetUserTone.h"
#include "ui/ComboBox.h"

class CDlgToneBase;

namespace tone_dlg {
enum : int32_t {
  kIdToneWindow = 1223,
  kIdColumnPlace = 1241,
  kIdReset = 1224,
  kIdResetAll = 1225,
  kIdStraight = 1243,
  kIdCurve = 1244,
  kIdReadout = 1242,
  kIdChannel = 1077,
  kIdAddPoints = 1327,
};
// The controller's function that switches the tone-curve point tool.
constexpr int32_t kPointToolFunction = 83;
plat::DialogTemplate ToneTemplate(bool rgb);         // 161, 438
plat::DialogTemplate ColumnTemplate(bool rgb);       // 164, 440
// The readout of (input, output): empty unless both are at least 0.
std::string ReadoutText(int32_t input, int32_t output);
// The tone window's proposed size corrected to the aspect w0 : h0 (the
// width follows when it is not wider than high, else the height).
void KeepAspect(int32_t w0, int32_t h0, int32_t* w, int32_t* h);
}  // namespace tone_dlg

// The button column: its commands and enabled state go to the dialog.
class CDlgToneCtrl : public BrelmonteDlgBase {
public:
  CDlgToneCtrl(CDlgToneBase* owner, bool rgb);
  bool Make(plat::Window* parent);
  // The type radio buttons show 0 straight or 1 curve.
  void SetCurveType(int32_t type);
  // 0 straight, 1 curve, -1 neither checked.
  int32_t GetCurveType();
  void SetReadout(const std::string& text);
  std::string GetReadout();
  // Button 1327 from the controller's function state (RGB column only).
  void RefreshPointButton();

  int32_t m_curveTypeChoice = -1;

protected:
  bool OnInitDialog() override;
  bool OnCommand(int32_t id, uint32_t code, plat::WindowHandle control) override;
  plat::LResult WindowProc(uint32_t message, plat::WParam w, plat::LParam l) override;
  void OnOK() override;
  void OnCancel() override;

private:
  CDlgToneBase* m_owner;
  bool m_rgb;
};

class CDlgToneRGBCtrl : public CDlgToneCtrl {
public:
  explicit CDlgToneRGBCtrl(CDlgToneBase* owner) : CDlgToneCtrl(owner, true) {}
};

// What the two dialogs share.
class CDlgToneBase : public CDlgProductBase {
public:
  ~CDlgToneBase() override;

  void SetUserToneSet(QonGDPSetUserTone* set) override;
  QonGDPSetUserTone* GetUserToneSet() override;
  bool CreateFromTemplateId(uint32_t templateId, plat::Window* parent) override;

  // Column commands.
  virtual void OnReset();
  virtual void OnResetAll() {}
  virtual void OnChannel(int32_t) {}
  void OnCurveType(int32_t type);
  void OnPointTool();
  // Apply and Discard, Enter and Escape: the panel's close request.
  void RequestClose();
  void OnColumnEnabled(bool enabled);

  virtual TccbToneCurve& Surface() = 0;
  virtual plat::Static& ToneWindow() = 0;
  virtual CDlgToneCtrl& Column() = 0;
  bool IsRgb() const { return m_rgb; }
  bool IsUsable() const { return m_usable != 0; }
  // The rectangles of initialisation.
  const plat::Rect& ToneRect0() const { return m_toneRect0; }
  const plat::Rect& DialogRect0() const { return m_dialogRect0; }
  // The proposed dialog rectangle corrected for the edge dragged.
  void OnSizing(int32_t edge, plat::Rect* proposed, bool shift);

  uint8_t m_ready = 0;
  QonZObjRef m_userTone;
  int32_t m_curveType = 1;
  int32_t m_usable = 0;

protected:
  CDlgToneBase(bool rgb, CDlgControlProduct* panel);
  bool OnInitDialog() override;
  bool PreTranslateMessage(plat::Message& m) override;
  plat::LResult WindowProc(uint32_t message, plat::WParam w, plat::LParam l) override;
  void OnOK() override { RequestClose(); }
  void OnCancel() override { RequestClose(); }
  // The surface's curves from the manual preset, and back.
  virtual void ShowCurves(const QonGDPUserTone& manual) = 0;
  virtual void TakeCurves(QonGDPUserTone* copy) = 0;
  virtual void PrepareSurface() {}
  QonGDPSetUserTone* Held() const { return static_cast<QonGDPSetUserTone*>(m_userTone.object); }

  plat::Rect m_toneRect0{};
  plat::Rect m_dialogRect0{};

private:
  void Layout();
  QonZRect& SavedRect();
  bool m_rgb;
};

class CDlgTone : public CDlgToneBase {
public:
  static constexpr uint32_t kTemplateId = 161;
  explicit CDlgTone(CDlgControlProduct* panel);
  ~CDlgTone() override;
  TccbToneCurve& Surface() override { return m_toneWnd; }
  plat::Static& ToneWindow() override { return m_toneWnd; }
  CDlgToneCtrl& Column() override { return m_ctrl; }

  CDlgToneCtrl m_ctrl;
  CBrelToneCurveWnd m_toneWnd;

protected:
  void ShowCurves(const QonGDPUserTone& manual) override;
  void TakeCurves(QonGDPUserTone* copy) override;
  void PrepareSurface() override;
};

class CDlgToneRGB : public CDlgToneBase {
public:
  static constexpr uint32_t kTemplateId = 438;
  // Surface channel to the item's curve: master, red, green, blue.
  static constexpr int32_t kItemCurve[4] = {QonGDPUserTone::kRGB, QonGDPUserTone::kR, QonGDPUserTone::kG,
                                            QonGDPUserTone::kB};
  explicit CDlgToneRGB(CDlgControlProduct* panel);
  ~CDlgToneRGB() override;
  TccbToneCurve& Surface() override { return m_toneWnd; }
  plat::Static& ToneWindow() override { return m_toneWnd; }
  CDlgToneCtrl& Column() override { return m_ctrl; }
  void OnReset() override;
  void OnResetAll() override;
  void OnChannel(int32_t channel) override;
  // Button 1327 refreshed from the controller.
  void UpdatePointAddButton();
  void UpdateFunctionState() override { UpdatePointAddButton(); }
  void SetMarker(const uint8_t* colour, bool valid) override;
  void AddMarkerPoints() override;

  CDlgToneRGBCtrl m_ctrl;
  CBrelToneCurveRGBWnd m_toneWnd;

protected:
  void ShowCurves(const QonGDPUserTone& manual) override;
  void TakeCurves(QonGDPUserTone* copy) override;
  void PrepareSurface() override;
};
