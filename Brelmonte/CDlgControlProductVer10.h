// The develop control panel beside the preview: four method combo boxes
// (white balance, sharpness, tone, colour), the exposure-compensation and
// false-colour sliders, six page buttons over one page area, and the tool
// windows (tone curves, Exif information, highlight, hot pixel).
//
// The panel keeps a working complete develop-parameter set and shows nine
// of its groups in its controls, pages and tool windows; every edit either
// applies the set to the preview at once (auto apply) or only updates the
// working set until the user applies it. The controller is reached only
// through the bridge (BrelmonteControl); a slider drag hands each movement
// to it and returns, the controller's timer coalesces the renders.
//
// The exposure slider's range and labels follow the exposure page's
// automatic adjustment through the exposure record of the parameter edits
// (the class of the same name in the global namespace), which this window
// derives from; the window class lives in namespace brelwin so the two
// names stay apart.
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "Brelmonte/CBrelEditSliderCtrl.h"
#include "Brelmonte/CBrelExposureEditSliderCtrl.h"
#include "Brelmonte/CDlgControlProductVer10Base.h"
#include "QonBasicLibs/QonY/QonYAbsoluteFolder.h"
#include "QonG/QonGPanelEdits.h"
#include "ui/DialogTemplate.h"
#include "ui/ScrollBar.h"
#include "ui/Static.h"

class TccbResMgr;

namespace brelwin {

class CDlgControlProductVer10 : public CDlgControlProduct, public ::CDlgControlProductVer10 {
public:
  // Control ids of the panel's template.
  enum : int32_t {
    kIdApply = 1020,
    kIdDevelop = 1023,
    kIdReadBack = 1157,
    kIdWBCombo = 1172,
    kIdSharpCombo = 1173,
    kIdToneCombo = 1174,
    kIdColorCombo = 1175,
    kIdPageArea = 1183,
    kIdFirstPageButton = 1184,
    kIdLastPageButton = 1189,
    kIdExposurePlace = 1225,
    kIdLpfPlace = 1226,
    kIdExposureSlider = 427,
    kIdLpfSlider = 429,
    // The panel's own scroll bars (no template control).
    kIdVScroll = 1901,
    kIdHScroll = 1902,
  };
  static constexpr uint32_t kTemplateId = 146;
  static constexpr int32_t kPageCount = 6;

  // The panel's dialog (489 x 512 units, no caption, a child window).
  static plat::DialogTemplate PanelTemplate();

  explicit CDlgControlProductVer10(BrelmonteMain* owner);
  ~CDlgControlProductVer10() override;

  // The window over parent; resMgr gives the sliders' button and strip
  // images (may be null).
  bool Create(plat::WindowHandle parent, TccbResMgr* resMgr = nullptr);

  // --- the controller's view of the window --------------------------------------------------
  QonGDevelopParam* GetDevelopParam() override;
  void SetDevelopParam(QonGDevelopParam* set) override;
  void UpdateFunctionState() override;
  void OnControlChanged() override;
  int16_t OnToolPicked(int32_t /*toolCode*/) override { return -1; }
  void SetToneCurveMarker(const uint8_t* colour, bool valid) override;
  void AddToneCurveMarkerPoints() override;
  void ToggleToneCurveWindow() override;
  void ToggleToneCurveRGBWindow() override;
  void ToggleHighlightWindow() override;
  bool IsHighlightWindowVisible() override { return IsHeldWindowVisible(m_hilightDlg); }
  void ToggleHotPixelWindow() override;
  bool IsHotPixelWindowVisible() override { return IsHeldWindowVisible(m_hotPixelDlg); }
  bool IsDevelopParamChanged() override;
  void InitLayout() override;
  void ToggleExifInfoWindow() override;

  // The nine groups: the setter keeps the bridge's duplicate and shows it,
  // the getter writes the controls back into it and answers it.
  QonGDPSetWB* GetDevelopParamWB() override;
  void SetDevelopParamWB(QonGDPSetWB* set) override;
  QonGDPSetSharp* GetDevelopParamSharp() override;
  void SetDevelopParamSharp(QonGDPSetSharp* set) override;
  QonGDPSetTone* GetDevelopParamTone() override;
  void SetDevelopParamTone(QonGDPSetTone* set) override;
  QonGDPSetSat* GetDevelopParamSat() override;
  void SetDevelopParamSat(QonGDPSetSat* set) override;
  QonGDPSetUserTone* GetDevelopParamUserTone() override;
  void SetDevelopParamUserTone(QonGDPSetUserTone* set) override;
  QonGDPSetDA* GetDevelopParamDA() override;
  void SetDevelopParamDA(QonGDPSetDA* set) override;
  QonGDPSetBrightness* GetDevelopParamBrightness() override;
  void SetDevelopParamBrightness(QonGDPSetBrightness* set) override;
  QonGDPSetCL* GetDevelopParamCL() override;
  void SetDevelopParamCL(QonGDPSetCL* set) override;
  QonGDPSetHotPixel* GetDevelopParamHotPixel() override;
  void SetDevelopParamHotPixel(QonGDPSetHotPixel* set) override;

  // --- the panel's own operations -------------------------------------------------------
  void SelectPageForCombo(CComboBox4CtrlProduct* combo) override;
  void ShowPanel(int32_t showCommand) override;
  void ApplyChanges() override;
  void SaveParamFile() override { CallFunction(50); }
  void StoreReserveParam(int32_t index) override;
  void ToggleExifInfo() override { ToggleExifInfoWindow(); }
  void ToggleHotPixel() override { ToggleHotPixelWindow(); }
  int32_t GetWBMethodSelection() override { return MethodSelection(m_wbCombo); }
  int32_t GetSharpMethodSelection() override { return MethodSelection(m_sharpCombo); }
  int32_t GetToneMethodSelection() override { return MethodSelection(m_toneCombo); }
  int32_t GetSatMethodSelection() override { return MethodSelection(m_colorCombo); }
  void ToggleToneCurve() override { ToggleToneCurveWindow(); }
  void ToggleToneCurveRGB() override { ToggleToneCurveRGBWindow(); }
  void ToggleSpare1() override { ToggleSpareWindow1(); }
  void ToggleSpare2() override { ToggleSpareWindow2(); }
  bool IsAutoApply() override { return m_autoApply != 0; }
  void SetAutoApply(int32_t on, bool save) override;
  void SelectManualWB(QonGDPSetWB* source) override;
  void SelectManualSharp(QonGDPSetSharp* source) override;
  void SelectManualTone(QonGDPSetTone* source) override;
  void SelectManualSat(QonGDPSetSat* source) override;

  // Destroys the page shown and creates the one of index (none outside
  // 0..5), then hands it its groups.
  void ShowPage(int32_t page, bool manual);
  void PlacePages();
  void PushGroupsToPages(bool manual);
  // The exposure slider's range, labels, value and information text after
  // the exposure page's automatic adjustment.
  void RefreshExposureSlider();
  // A copy of the installation folder the program set.
  QonYPathSpecDirA* GetInstallFolder(QonYPathSpecDirA* out) const;
  void SetInstallFolder(const QonYPathSpecDirA& folder) { m_installFolder = folder; }

  TccbResMgr* GetControlResources() const override { return m_resMgr; }

  // The page object shown at index, or null.
  CDlgControlProductWindow* Page(int32_t index) const;
  // The local time of day the register titles take (tests inject one).
  using Clock = std::function<std::tm()>;
  void SetClock(Clock clock) { m_clock = std::move(clock); }
  // The exposure preset texts, null-ended.
  static const char* const* ExposureFractions() { return kExposureFractions; }
  // Hover preview of the method combos: while a list is open and automatic
  // apply is on, the preview shows the preset the pointer rests on; when the
  // list closes it shows the selected one again.
  void SetHoverPreview(bool on);
  bool HoverPreview() const { return m_hoverPreviewOn; }

  // --- members --------------------------------------------------------------------------
  QonZObjRef m_pages[kPageCount];
  int32_t m_initialised = 0;
  CComboBox4CtrlProduct m_wbCombo;
  CComboBox4CtrlProduct m_sharpCombo;
  CComboBox4CtrlProduct m_colorCombo;
  CComboBox4CtrlProduct m_toneCombo;
  plat::Static m_pageArea;
  int32_t m_autoApply = 0;
  int32_t m_page = 0;
  CBrelEditSliderCtrl m_lpfSlider;
  // The exposure base is the record's exposureOffset.
  CBrelExposureEditSliderCtrl m_exposureSlider;
  // The slider's value as last placed from a set: a read-back that still
  // finds it is no edit (the slider rounds and clamps what it shows).
  double m_shownExposureBias = 0.0;
  // Where the column is smaller than the template, the panel's content
  // scrolls under two bars of its own; the offset of the content.
  plat::ScrollBar m_vScroll;
  plat::ScrollBar m_hScroll;
  int32_t m_scrollX = 0;
  int32_t m_scrollY = 0;
  bool m_hScrollShown = false;
  bool m_vScrollShown = false;
  // The content's size at offset 0 (the template's), and the bars' place
  // and range for the client size.
  plat::Rect ContentRect() const;
  void UpdateScrollBars();
  // Moves the content to the offset (clamped to the bars' ranges).
  void ScrollContentTo(int32_t x, int32_t y);
  void OnScroll(bool vertical, uint32_t code);

protected:
  bool OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override {}
  bool OnCommand(int32_t id, uint32_t code, plat::WindowHandle control) override;
  void DoDataExchange(plat::DataExchange& dx) override;
  bool PreTranslateMessage(plat::Message& m) override;
  plat::LResult WindowProc(uint32_t message, plat::WParam w, plat::LParam l) override;

private:
  enum ComboGroup : int32_t { kGroupWB = 0, kGroupSharp, kGroupTone, kGroupSat };
  struct Entry {
    std::string text;
    int32_t data;
  };

  // The function key of a key-down run by the controller; true when it was one.
  bool RunKeyFunction(const plat::Message& m);
  int32_t MethodSelection(CComboBox4CtrlProduct& combo);
  static bool IsDropped(CComboBox4CtrlProduct& combo);
  // The combo's rows as expected: rebuilt unless skipped while dropped,
  // then the method's row selected.
  void ShowCombo(CComboBox4CtrlProduct& combo, const std::vector<Entry>& expected, int32_t method,
                 bool keepWhileDropped);
  // Ensures a row with the data (added with the text), selects it; true
  // when the selection changed.
  bool SelectManualEntry(CComboBox4CtrlProduct& combo, int32_t data, const char* text);
  void OnMethodChange(ComboGroup group);
  plat::LResult OnSliderNotify(int32_t id, int32_t code);
  // One group editable: held, two valid presets, one ready frame selected.
  bool IsSingleReady() const;
  bool IsLpfActive();
  void ApplyExposureRecord();
  // Makes a tool window on first use into its holder; null when none exists.
  CDlgControlProductWindow* EnsureToolWindow(QonZObjRef& holder, int32_t kind, bool withParent);
  // A new tool window grows to hold its controls. One that lies over the
  // main window's menu bar and
  // toolbar (where one without a saved place opens) moves down to the top
  // of the panel, at the main window's left edge (the curve windows) or
  // its right edge (the others), so that the menu stays in reach; one that
  // reaches past an edge of the screen's work area moves back inside (as
  // far as it fits).
  void PlaceToolWindow(int32_t kind, plat::Window* window);
  bool m_toneDlgPlaced = false;
  // The current record for the Exif window (null with none or several selected).
  BrelmonteFileData* ExifRecord() const;
  QonGDevelopParam* Working() const;
  void ReplaceTemplateCombo(int32_t id, CComboBox4CtrlProduct& combo);
  // The combo's hover notice: (combo, 0) rested on a row, (combo, 1) closed.
  void OnHoverPreview(CComboBox4CtrlProduct* combo, int32_t closed);

  TccbResMgr* m_resMgr = nullptr;
  QonYPathSpecDirA m_installFolder;
  Clock m_clock;
  plat::DialogTemplate m_template;
  bool m_hoverPreviewOn = false;
  CComboBox4CtrlProduct* m_hoverShown = nullptr;  // whose hovered row the preview shows
  int32_t m_hoverRow = -1;
};

}  // namespace brelwin
