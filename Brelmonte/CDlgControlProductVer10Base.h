// What the develop control panel stands on and what it asks of its pages
// and tool windows: the panel base (a resizable dialog that is also the
// controller bridge and a counted object), the method combo box that picks
// its page when it gets the focus, the contract of the windows the panel
// holds, and the key-assignment index of a key-down.
//
// The pages and tool windows are made by a factory the program installs at
// start-up (SetDefaultWindowFactory) or a test hands one panel; a kind the
// factory does not make simply does not exist, and every operation that
// reaches it skips it. User-interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>

#include "Brelmonte/BrelmonteControl.h"
#include "QonBasicLibs/core/QonZObjContents.h"
#include "QonBasicLibs/core/QonZObjRef.h"
#include "browser/QonNResizer.h"

class BrelmonteFileData;
class CDlgControlProduct;
class QonGDPDA;
class QonGDPSetWB;
class QonGDPSetSharp;
class QonGDPSetTone;
class QonGDPSetUserTone;
class QonGDPSetSat;
class QonGDPSetCL;
class QonGDPSetHotPixel;
class TccbResMgr;

// The key-assignment index of a key-down (virtual key, key data): F1..F12
// 0..11; Ctrl with A..Z 12..37, with 0..9 38..47 (with Alt as well, Ctrl+0
// gives 58); Page Up 48, Page Down 49, End 50, Home 51; Shift with an arrow
// 52..55 and Ctrl with an arrow 59..62 (left, up, right, down); Ctrl with
// plus 56 or minus 57 (main or keypad keys); Delete 63, Shift+Delete 64.
// -1 for an auto-repeated key (bit 30 of the key data) and any other key.
// The modifiers are those of the key state when the message is handled.
int32_t KeyToAssignIndex(uint32_t virtualKey, int64_t keyData);

// A page or tool window of the panel. Each operation of a group that the
// window does not show answers its neutral value; a getter of the window's
// own set writes its controls into that set first and answers it (owned by
// the window), or null.
class CDlgControlProductWindow : public QonZObjContents {
public:
  ~CDlgControlProductWindow() override = default;

  // The window itself (null before it is created).
  virtual plat::Window* GetPanelWindow() = 0;
  // Creates the window from its template (parent null: a top-level window).
  virtual bool CreateFromTemplateId(uint32_t templateId, plat::Window* parent) = 0;
  // Refreshes its tool buttons from the controller's function states.
  virtual void UpdateFunctionState() {}

  // Exposure page.
  virtual void SetBrightnessState(bool /*valid*/) {}
  virtual void SetExposureBase(double /*base*/) {}
  virtual double GetExposureBase() { return 0.0; }
  // Exposure and develop pages: the current demosaic preset or null.
  virtual void SetDemosaicItem(const QonGDPDA* /*item*/, bool /*active*/) {}
  // The RAW noise-reduction level; -1 when the page has none.
  virtual int32_t GetNoiseLevel() { return -1; }
  // Develop page: the demosaic precision; -1 when none.
  virtual int32_t GetPrecision() { return -1; }
  // White-balance page.
  virtual void SetWBSet(QonGDPSetWB* /*set*/, bool /*manual*/) {}
  virtual QonGDPSetWB* GetWBSet() { return nullptr; }
  // The two adjustment values: 0 when read, -1 when the page cannot give them.
  virtual int16_t GetAdjustGains(double* /*red*/, double* /*blue*/) { return -1; }
  virtual void SetSharpSet(QonGDPSetSharp* /*set*/, bool /*manual*/) {}
  virtual QonGDPSetSharp* GetSharpSet() { return nullptr; }
  virtual void SetToneSet(QonGDPSetTone* /*set*/, bool /*manual*/) {}
  virtual QonGDPSetTone* GetToneSet() { return nullptr; }
  virtual void SetSatSet(QonGDPSetSat* /*set*/, bool /*manual*/) {}
  virtual QonGDPSetSat* GetSatSet() { return nullptr; }
  // Tone page and the two tone-curve windows.
  virtual void SetUserToneSet(QonGDPSetUserTone* /*set*/) {}
  virtual QonGDPSetUserTone* GetUserToneSet() { return nullptr; }
  // Highlight and hot-pixel windows.
  virtual void SetCLSet(QonGDPSetCL* /*set*/) {}
  virtual QonGDPSetCL* GetCLSet() { return nullptr; }
  virtual void SetHotPixelSet(QonGDPSetHotPixel* /*set*/) {}
  virtual QonGDPSetHotPixel* GetHotPixelParam() { return nullptr; }
  // Exif information window: the record shown, or null.
  virtual void SetFileData(BrelmonteFileData* /*record*/) {}
  // RGB tone-curve window: the marker colour (blue, green, red) and its
  // flag, and the marked colour added to the curves as control points.
  virtual void SetMarker(const uint8_t* /*colour*/, bool /*valid*/) {}
  virtual void AddMarkerPoints() {}
};

// The method combo box of the panel. Its keys while closed (dropped, and
// Alt with an arrow, the combo's own): an arrow without Ctrl
// moves the selection one row (kept inside the list) and posts
// CBN_SELCHANGE to the parent even when the row stays; any other key with
// a key assignment (Ctrl with an arrow among them) is posted to the parent
// as the same WM_KEYDOWN. With hover preview on, the parent hears
// kHoverMessage (combo, 0) once the pointer has rested on a row of the open
// list for kHoverDelayMs, and (combo, 1) when the list closes; the parent
// hands its WM_CTLCOLORLISTBOX to the combo (ForwardListColour), since the
// list asks the combo's parent for its colours.
class CComboBox4CtrlProduct : public QonNResizeComboBox {
public:
  static constexpr uint32_t kHoverMessage = plat::kWmApp + 18;
  static constexpr uintptr_t kHoverTimerId = 0x1234;
  static constexpr uint32_t kHoverDelayMs = 500;

  CComboBox4CtrlProduct() = default;
  ~CComboBox4CtrlProduct() override;

  bool PreTranslateMessage(plat::Message& m) override;
  // The parent's WM_CTLCOLORLISTBOX (list in l) to each dropped combo of
  // the list given that previews hovering.
  static void ForwardListColour(std::initializer_list<CComboBox4CtrlProduct*> combos, plat::WParam w, plat::LParam l);

  CDlgControlProduct* m_owner = nullptr;  // told when the combo gets the focus
  int32_t m_inFocusNotify = 0;
  int32_t m_hoverPreview = 0;
  int32_t m_dropped = 0;
  int32_t m_hoverIndex = -1;
  int32_t m_hoverTimer = 0;

protected:
  plat::LResult WindowProc(uint32_t message, plat::WParam w, plat::LParam l) override;

private:
  // The list closed while it was known dropped: the timer ends and the
  // parent hears (combo, 1).
  void CheckClosed();
};

class CDlgControlProduct : public QonNResizeDialog, public BrelmonteControl, public QonZObjContents {
public:
  // The windows a panel holds: its six pages, then the tool windows.
  enum WindowKind : int32_t {
    kPageExposure = 0,
    kPageWB,
    kPageSharp,
    kPageTone,
    kPageColor,
    kPageDevelop,
    kToneCurve,
    kToneCurveRGB,
    kExifInfo,
    kHighlight,
    kHotPixel,
    kWindowKindCount
  };
  // Each kind's dialog template.
  static uint32_t TemplateOf(int32_t kind);

  // A new window object of a kind for the panel, not yet created; null
  // when the program has none of that kind.
  using WindowFactory = std::function<CDlgControlProductWindow*(int32_t kind, CDlgControlProduct& panel)>;
  // The factory every new panel takes (none at first).
  static void SetDefaultWindowFactory(WindowFactory factory);
  void SetWindowFactory(WindowFactory factory) { m_windowFactory = std::move(factory); }
  // The factory's object of the kind, or null.
  CDlgControlProductWindow* MakeWindowObject(int32_t kind);

  explicit CDlgControlProduct(BrelmonteMain* owner);
  // The held windows' objects let go (their windows destroyed), the
  // working set last.
  ~CDlgControlProduct() override;
  // The panel ends through whichever base it is deleted by.
  bool CanDelete() override { return true; }

  // The picture source of the controls of the panel and its sub-panels.
  virtual TccbResMgr* GetControlResources() const { return nullptr; }

  // The window of a holder's object, or null.
  static CDlgControlProductWindow* HeldWindow(const QonZObjRef& holder);
  static bool IsHeldWindowVisible(const QonZObjRef& holder);

  bool IsToneCurveWindowVisible() override { return IsHeldWindowVisible(m_toneDlg); }
  bool IsToneCurveRGBWindowVisible() override { return IsHeldWindowVisible(m_rgbToneDlg); }
  bool IsExifInfoWindowVisible() override { return IsHeldWindowVisible(m_thirdDlg); }

  // --- the panel's own operations, empty here ---------------------------------------------
  virtual void SelectPageForCombo(CComboBox4CtrlProduct* /*combo*/) {}
  virtual void ShowPanel(int32_t /*showCommand*/) {}
  virtual void ApplyChanges() {}
  virtual void SaveParamFile() {}
  virtual void StoreReserveParam(int32_t /*index*/) {}
  virtual void ToggleExifInfo() {}
  virtual void ToggleHotPixel() {}
  virtual int32_t GetWBMethodSelection() { return 0; }
  virtual int32_t GetSharpMethodSelection() { return 0; }
  virtual int32_t GetToneMethodSelection() { return 0; }
  virtual int32_t GetSatMethodSelection() { return 0; }
  virtual void ToggleToneCurve() {}
  virtual void ToggleToneCurveRGB() {}
  virtual void ToggleSpare1() {}
  virtual void ToggleSpare2() {}
  virtual void SpareOperation1() {}
  virtual void SpareOperation2() {}
  virtual bool IsAutoApply() { return false; }
  virtual void SetAutoApply(int32_t /*on*/, bool /*save*/) {}
  virtual void SelectManualWB(QonGDPSetWB* /*source*/) {}
  virtual void SpareOperation3(int32_t /*ignored*/) {}
  virtual void SelectManualSharp(QonGDPSetSharp* /*source*/) {}
  virtual void SelectManualTone(QonGDPSetTone* /*source*/) {}
  virtual void SelectManualSat(QonGDPSetSat* /*source*/) {}

  // Holders of the tool windows with their show states (kSwHide, kSwShow).
  QonZObjRef m_toneDlg;
  int32_t m_toneDlgShow = 0;
  QonZObjRef m_rgbToneDlg;
  int32_t m_rgbToneDlgShow = 0;
  QonZObjRef m_thirdDlg;
  int32_t m_thirdDlgShow = 0;
  QonZObjRef m_hilightDlg;
  QonZObjRef m_hotPixelDlg;
  // The complete set the panel edits (a QonGDevelopParam), or empty.
  QonZObjRef m_developParamRef;

protected:
  // Destroys the window of a holder's object and empties the holder.
  static void ReleaseWindow(QonZObjRef& holder);

  WindowFactory m_windowFactory;
};
