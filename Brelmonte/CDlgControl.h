// The detailed develop dialog: an alternative to the develop control panel
// that edits the groups the panel does not show (green balance Tmc, the
// zipper canceller DC and the demosaic choice DA), lists the frame's shot
// data as recorded in the raw file and as held by its parameters, and
// switches to five pages placed exactly over itself (CDlgControl2 ..
// CDlgControl6), each editing further groups.
//
// The dialog keeps its own duplicate of the set last handed in and writes
// the controls back into it on every GetDevelopParam. The green-balance
// rules are those of the dialog's record of the parameter edits
// (CDlgControlEdits), which this window derives from.
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <string>
#include <memory>
#include <vector>

#include "Brelmonte/BrelmonteControl.h"
#include "QonBasicLibs/core/QonZObjContents.h"
#include "QonBasicLibs/core/QonZObjRef.h"
#include "QonG/QonGDPDA.h"
#include "QonG/QonGPanelEdits.h"
#include "ui/DialogTemplate.h"
#include "ui/ListView.h"
#include "ui/Dialog.h"

class QonGDevelopParam;
class QonGFileData;

namespace brelwin {

class CDlgControl;

// What every page of the detailed dialog shares: the owner, the page
// selector (1040, 1045..1049 as one radio group), the develop buttons and
// the "Preview" check box. A page is held by reference (QonZObjContents)
// and destroyed when its last holder lets go.
class CDlgControlPage : public plat::Dialog, public QonZObjContents {
public:
  enum : int32_t { kIdFirstPage = 1040, kIdDevelop = 1020, kIdDevelopAndSave = 1023, kIdPreview = 1157 };
  static const int32_t kPageButtonIds[6];

  CDlgControlPage(CDlgControl* owner, int32_t page) : m_owner(owner), m_ownPage(page) {}
  ~CDlgControlPage() override;

  virtual plat::DialogTemplate PageTemplate() const = 0;
  bool Create(plat::WindowHandle parent);
  // The page's groups of set shown / written back into set.
  virtual void SetGroups(QonGDevelopParam* set) = 0;
  virtual void GetGroups(QonGDevelopParam* set) = 0;
  // With the check box on and an owner: the owner's OnDevelop.
  void Preview();
  int32_t OwnPage() const { return m_ownPage; }
  void ForgetOwner() { m_owner = nullptr; }

  int32_t m_pageRadio = -1;
  int32_t m_preview = 0;
  bool m_initialised = false;

protected:
public:
  // The template of b below a strip with the page selector (these ids),
  // the "Preview" check box and the develop buttons; the strip comes first
  // in the window order.
  static plat::DialogTemplate WithCommonControls(const plat::DialogTemplateBuilder& b,
                                                 const int32_t (&pageIds)[6] = kPageButtonIds);
  static constexpr int32_t kStripHeight = 38;

protected:
  bool OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override {}
  bool OnCommand(int32_t id, uint32_t code, plat::WindowHandle control) override;
  void DoDataExchange(plat::DataExchange& dx) override;
  plat::LResult WindowProc(uint32_t message, plat::WParam w, plat::LParam l) override;
  // A slider's position for a WM_HSCROLL code: codes 0..3, 6, 7 read the
  // slider, 5 takes the message's position; false for the others.
  static bool ScrollPosition(plat::Window* slider, uint32_t code, int32_t messagePos, int32_t* pos);
  virtual void PageExchange(plat::DataExchange& /*dx*/) {}
  virtual bool PageCommand(int32_t /*id*/, uint32_t /*code*/) { return false; }
  virtual void PageScroll(int32_t /*id*/, uint32_t /*code*/, int32_t /*pos*/) {}
  virtual void PageInit() {}
  virtual void PageDestroy() {}
  // Reads the controls (true when every value was taken).
  bool Read() { return UpdateData(true); }
  void Write() {
    const bool was = m_writing;
    m_writing = true;
    UpdateData(false);
    m_writing = was;
  }
  // Set while the controls are written (their change notices are ours).
  bool m_writing = false;
  void Enable(int32_t id, bool on);

  CDlgControl* m_owner;
  int32_t m_ownPage;
};

class CDlgControl : public plat::Dialog, public BrelmonteControl, public ::CDlgControlEdits, public QonZObjContents {
public:
  enum : int32_t {
    kIdInfoList = 1028,
    kIdPresetCombo = 1022,
    kIdDefaultGrB = 1012,
    kIdDefaultGbR = 1013,
    kIdTmcFirst = 1010,
    kIdTmcDefault = 1011,
    kIdTmcCamera = 1014,
    kIdTmcManual = 1015,
    kIdGrB = 1016,
    kIdGbR = 1017,
    kIdLoad = 1018,
    kIdSave = 1019,
    kIdTmcBox = 1024,
    kIdLowpass = 1037,
    kIdNr15 = 1036,
    kIdPrecision15 = 1035,
    kIdPrecision10 = 1038,
    kIdFirstPage = 1040,
    kIdDcFirst = 1041,
    kIdPrecision16 = 1050,
    kIdNr16 = 1051,
    kIdDaFirst = 1049,
    kIdLpf16 = 1052,
    kIdDevelop = 1020,
    kIdDevelopAndSave = 1023,
    kIdPreview = 1157,
  };
  static constexpr uint32_t kTemplateId = 131;
  static constexpr int32_t kPageCount = 5;
  static const int32_t kPageButtonIds[6];
  // The demosaic radio buttons in radio order (index i is method 6 - i).
  static const int32_t kDaRadioIds[7];
  static const int32_t kDcRadioIds[4];
  static const int32_t kTmcRadioIds[4];

  // The dialog (187 x 484 units, no caption, a child window).
  static plat::DialogTemplate DialogTemplate();
  // The extent, in dialog units, of the controls of the dialog and of all
  // its pages (the place they need), with a margin.
  static plat::Rect ContentUnits();

  explicit CDlgControl(BrelmonteMain* owner);
  ~CDlgControl() override;

  bool Create(plat::WindowHandle parent);

  // --- the controller's view ---------------------------------------------------------------
  QonGDevelopParam* GetDevelopParam() override;
  void SetDevelopParam(QonGDevelopParam* set) override;
  void OnControlChanged() override { NotifyParamChanged(); }
  QonGDPSetDA* GetDevelopParamDA() override;
  void SetDevelopParamDA(QonGDPSetDA* set) override;
  // As the panel: the imported working set differs from the frame's.
  bool IsDevelopParamChanged() override;

  // --- the dialog's own operations ---------------------------------------------------------
  // Page 0 is this dialog, 1..5 the pages CDlgControl2..CDlgControl6.
  void SelectPage(int32_t page, bool force);
  void ShowWithPages(int32_t command);
  void PlacePages();
  void UpdateInfoList(QonGDevelopParam* set, QonGFileData* file);
  void OnDevelop() { ApplyDevelopParam(); }
  void OnDevelopAndSave() { ExecuteDevelop(0); }
  void SetTmcToControls(QonGDPSetTmc* set);
  QonGDPSetTmc* GetTmcFromControls() { return GetTmcParam(); }
  void SetDCToControls(QonGDPSetDC* set);
  QonGDPSetDC* GetDCFromControls();
  QonGDPSetDC* GetDCSet() const { return static_cast<QonGDPSetDC*>(m_dcSet.object); }
  QonGDPSetDA* GetDASet() const { return static_cast<QonGDPSetDA*>(m_daSet.object); }
  QonGDevelopParam* Held() const;
  // The page object alive (index 1..5), or null.
  CDlgControlPage* Page(int32_t page) const;
  CDlgControlPage* CurrentPage() const;
  // The saved "Preview" state the pages start with.
  int32_t SavedPreview() const { return rememberedPreviewState; }
  void SetSavedPreview(int32_t v) { rememberedPreviewState = v; }

  // Page factory (tests may replace it): a new, not yet created page.
  using PageFactory = CDlgControlPage* (*)(CDlgControl* owner, int32_t page);
  static void SetPageFactory(PageFactory factory);
  // The pages this library builds (null for a page it lacks).
  static CDlgControlPage* MakeDefaultPage(CDlgControl* owner, int32_t page);

  // --- members ------------------------------------------------------------------------------
  plat::ListView* InfoList() const;
  int32_t m_lowpass = 0;
  int32_t m_nr15 = 0;
  int32_t m_precision15 = 0;
  int32_t m_precision10 = 0;
  int32_t m_page = -1;
  int32_t m_dcMethod = -1;
  int32_t m_precision16 = 0;
  int32_t m_nr16 = 0;
  int32_t m_daIndex = -1;
  int32_t m_lpf16 = 0;
  bool m_initialised = false;
  // The program's resource folder: the white-balance page's colour picker
  // shows its "col.qlf" (empty: no chart).
  std::string m_resourceFolder;

  // The record's data exchange.
  void ReadControls() override;
  void RefreshControls() override;
  void CollectDevelopParam() override { GetDevelopParam(); }

protected:
  // The information list is a list view made here.
  std::unique_ptr<plat::Window> CreateControl(const plat::DialogControlTemplate& c) override;
  bool OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override {}
  bool OnCommand(int32_t id, uint32_t code, plat::WindowHandle control) override;
  void DoDataExchange(plat::DataExchange& dx) override;
  plat::LResult WindowProc(uint32_t message, plat::WParam w, plat::LParam l) override;

private:
  void Enable(int32_t id, bool on);
  // A page button: the controls are read (the page becomes the selector's
  // value) and that page is shown.
  void OnPageButton();
  // The DC radios and the two factor edits: the controls are read and the
  // change applied.
  void OnParamEdit();
  void OnTmcMethodClick();
  void OnDemosaicMethod();
  void EnableDemosaicSliders(int32_t index);
  void ReleasePages();

  QonZObjRef m_held;
  QonZObjRef m_pages[kPageCount];
  std::vector<QonZObjRef> m_retired;
  QonZObjRef m_daSet;
  QonZObjRef m_dcSet;
  plat::DialogTemplate m_template;
};

}  // namespace brelwin
