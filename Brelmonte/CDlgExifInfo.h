// The Exif information tool window of the develop panel: the TIFF and Exif
// data of the current frame as a report list in a simple (2 columns) or a
// detailed (4 columns) mode, rows coloured by kind, with its place, mode and
// column widths kept in the settings. The texts come from the window's own
// QonGTiffExifData.
#pragma once

#include <cstdint>
#include <vector>

#include "Brelmonte/CDlgControlProductVer10Base.h"
#include "QonBasicLibs/core/QonZObjRef.h"
#include "browser/QonNResizer.h"
#include "ui/Dialog.h"
#include "ui/DialogTemplate.h"

class BrelmonteFileData;
class QonGTiffExifData;
namespace plat {
class ListView;
}

class CDlgExifInfo : public QonNResizeDialog, public CDlgControlProductWindow {
public:
  static constexpr int32_t kTemplateId = 439;
  static constexpr int32_t kIdList = 1003;
  static constexpr int32_t kIdSimple = 1005;
  static constexpr int32_t kIdDetailed = 1006;
  static constexpr int32_t kIdItems = 1077;
  static constexpr int32_t kIdItemsLabel = 1291;
  static constexpr int32_t kIdHeadingDetail = 1187;
  static constexpr int32_t kIdSubHeadings = 1188;
  static constexpr int32_t kIdAbsentTags = 1189;
  static constexpr int32_t kIdReleaseMode = 1190;
  // Slot of the dialog-rectangle list.
  static constexpr int32_t kRectSlot = 3;
  static constexpr int32_t kMinWidth = 230;
  static constexpr int32_t kMinHeight = 300;
  static constexpr int32_t kDefaultWidth = 533;
  static constexpr int32_t kDefaultHeight = 300;
  // Row kind of a separator and of every row without data.
  static constexpr uint8_t kKindGrey = 3;
  static plat::DialogTemplate Template();

  explicit CDlgExifInfo(CDlgControlProduct* owner);
  ~CDlgExifInfo() override;
  bool CanDelete() override { return true; }

  // CDlgControlProductWindow.
  plat::Window* GetPanelWindow() override { return IsAlive() ? this : nullptr; }
  bool CreateFromTemplateId(uint32_t templateId, plat::Window* parent) override;
  // The record shown from now on (null: none); the table is refreshed.
  void SetFileData(BrelmonteFileData* record) override;

  // Fills the table without forcing; columns are rebuilt while the Exif
  // data does not show absent tags.
  void Refresh();
  // Nothing unless the controls exist; the same record again is not
  // refilled unless forced.
  void FillTable(bool rebuildColumns, bool force);
  void OnSizing(int32_t edge, plat::Rect* proposed);
  void Layout();

  int32_t GetViewMode() const { return m_viewMode; }
  // Clicks one of the mode buttons' modes as the user would.
  void SelectMode(int32_t mode);
  plat::ListView* List() const;
  const std::vector<uint8_t>& RowKinds() const { return m_rowKinds; }
  const std::vector<int32_t>& Widths(int32_t mode) const { return m_widths[mode == 0 ? 0 : 1]; }
  int32_t FillCount() const { return m_fills; }
  QonGTiffExifData* ExifData() const;

protected:
  bool OnInitDialog() override;
  bool OnCommand(int32_t id, uint32_t code, plat::WindowHandle control) override;
  std::unique_ptr<plat::Window> CreateControl(const plat::DialogControlTemplate& c) override;
  plat::LResult WindowProc(uint32_t message, plat::WParam w, plat::LParam l) override;
  void OnOK() override;
  void OnCancel() override;

private:
  void ApplyReleaseMode();
  void SaveWidths();
  plat::LResult CustomDraw(void* record);
  void Close();

  QonZObjRef m_exif;
  std::vector<uint8_t> m_rowKinds;
  std::vector<int32_t> m_widths[2];
  CDlgControlProduct* m_owner = nullptr;
  BrelmonteFileData* m_record = nullptr;
  int32_t m_lastRecord = -1;
  plat::Rect m_minimum{0, 0, kMinWidth, kMinHeight};
  int32_t m_viewMode = 0;
  int32_t m_checks[4] = {1, 1, 1, 1};
  int32_t m_fills = 0;
};
