// The Exif information tool window.
#include "Brelmonte/CDlgExifInfo.h"

#include <algorithm>
#include <cstdio>

#include "Brelmonte/BrelmonteFileData.h"
#include "QonBasicLibs/core/QonZStringEx2.h"
#include "QonG/QonGEnvironment.h"
#include "QonG/QonGGlobal.h"
#include "QonG/QonGLibraryFront.h"
#include "QonG/QonGTiffExifData.h"
#include "platform/CodePage.h"
#include "ui/Button.h"
#include "ui/CommonControls.h"
#include "ui/ListView.h"
#include "ui/SystemColors.h"
#include "ui/WindowMessages.h"

namespace {

// Shows the Exif data of one file record in a coloured two- or four-column list, inside a
// resizable tool window. FillTable does the main work: it lends the record to the Exif object,
// rebuilds or rewrites the list, notes a colour kind for each row and then detaches the record.
// CustomDraw later paints from those kinds. Column widths are kept separately for each view mode,
// so SaveWidths has to run before the columns are deleted or the mode changes. Place, mode and
// widths are read from the global settings on creation and written back on destruction.
constexpr uint32_t kWmSizing = 0x0214;
// These are the edge values 1 to 8 that the sizing message passes, so the order is fixed.
enum : int32_t { kLeft = 1, kRight, kTop, kTopLeft, kTopRight, kBottom, kBottomLeft, kBottomRight };
constexpr int32_t kMargin = 5;

// Item groups of the table in release mode, per view mode.
const int32_t kSimpleGroups[] = {0, 5};
// ApplyReleaseMode repeats the lengths 2 and 4 of these arrays when it allocates; a longer array
// needs a larger allocation there.
const int32_t kDetailedGroups[] = {0, 2, 3, 5};

const QonGEnvironment& Settings() {
  // Stands in while there is no global object, so callers always get a valid reference.
  static const QonGEnvironment defaults;
  const QonGGlobal* g = GetQonGGlobal();
  return g ? g->environment : defaults;
}

// Also the layout of the saved widths: 2 values for the simple mode, then 4 for the detailed one.
int32_t ColumnsOf(int32_t mode) { return mode == 0 ? 2 : 4; }

// The table's texts are code page 932 bytes (labels, values) or, for the
// file's name and folder, the bytes on disk; the list shows the program's
// own text (UTF-8), so a name goes as it stands. Bytes that do not convert
// stay as they are.
std::string Shown(const char* text, bool fileSystem = false) {
  if (!text) return {};
  if (fileSystem) return text;
  std::u16string wide;
  std::string utf8;
  const size_t n = std::char_traits<char>::length(text);
  // Goes through UTF-16; if either step fails the source bytes are returned unchanged.
  if (!plat::MultiByteToUtf16(932, text, n, wide) || !plat::Utf16ToMultiByte(plat::kCodePageUtf8, wide.data(), wide.size(), utf8, nullptr))
    return text;
  return utf8;
}

}  // namespace

plat::DialogTemplate CDlgExifInfo::Template() {
  plat::DialogTemplateBuilder b("Exif 情報", 340, 170,
                                plat::kWsPopup | plat::kWsCaption | plat::kWsSysMenu | plat::kWsThickFrame);
  b.Position(12, 12);
  b.RadioButton(kIdSimple, "簡易表示", 3, 3, 48, 14, plat::kBsPushLike | plat::kWsGroup);
  b.RadioButton(kIdDetailed, "詳細表示", 51, 3, 48, 14, plat::kBsPushLike);
  b.Label(kIdItemsLabel, "項目", 206, 5, 24, 10);
  b.ComboBox(kIdItems, 232, 3, 105, 80);
  b.Control("SysListView32", kIdList, "", 3, 18, 334, 128,
            plat::kWsVisible | plat::kWsTabStop | plat::kWsBorder | plat::kLvsReport | plat::kLvsShowSelAlways);
  b.CheckBox(kIdHeadingDetail, "大見出し詳細表示", 3, 152, 70, 12);
  b.CheckBox(kIdSubHeadings, "小見出し表示", 75, 152, 60, 12);
  b.CheckBox(kIdAbsentTags, "存在しないタグの表示", 137, 152, 80, 12);
  b.CheckBox(kIdReleaseMode, "リリースモード", 219, 152, 60, 12);
  b.DefPushButton(plat::kIdOk, "閉じる", 287, 152, 50, 14);
  return b.Build();
}

CDlgExifInfo::CDlgExifInfo(CDlgControlProduct* owner) : m_owner(owner) {
  auto* exif = new QonGTiffExifData();
  // ExifData casts this object back without a check, so it has to remain a QonGTiffExifData.
  m_exif.SetLocked(exif);
  QonGTiffExifData::CustomList rows(2, true);
  // Each pair names two Exif tags for one quantity: the exposure time, then the aperture.
  rows.At(0)->Set(5, "ShutterSpeedValue", "ExposureTime");
  rows.At(1)->Set(5, "ApertureValue", "FNumber");
  exif->SetReplacementRows(&rows);
}

CDlgExifInfo::~CDlgExifInfo() {
  // The window is destroyed here, while the object is still a CDlgExifInfo. In a base destructor
  // the WindowProc override would no longer be reached, and the place and widths would not be
  // saved.
  if (IsAlive()) DestroyWindow();
}

QonGTiffExifData* CDlgExifInfo::ExifData() const { return static_cast<QonGTiffExifData*>(m_exif.object); }

plat::ListView* CDlgExifInfo::List() const { return dynamic_cast<plat::ListView*>(Control(kIdList)); }

std::unique_ptr<plat::Window> CDlgExifInfo::CreateControl(const plat::DialogControlTemplate& c) {
  // List() casts to plat::ListView; with another class it would return null and FillTable would do
  // nothing.
  if (c.id == kIdList) return std::make_unique<plat::ListView>();
  return QonNResizeDialog::CreateControl(c);
}

bool CDlgExifInfo::CreateFromTemplateId(uint32_t, plat::Window* parent) {
  return CreateFromTemplate(Template(), parent ? parent->Handle() : plat::WindowHandle{});
}

bool CDlgExifInfo::OnInitDialog() {
  QonNResizeDialog::OnInitDialog();
  const QonGEnvironment& env = Settings();
  QonZRect r(-1, -1, 0, 0);
  if (env.DialogRect.GetCount() > kRectSlot) r = *env.DialogRect.At(kRectSlot);
  // No saved place: both negative, or the empty rectangle the settings
  // reader gives for a missing key.
  if ((r.left < 0 && r.top < 0) || r.IsEmpty()) {
    const plat::Rect now = GetWindowRect();
    // Keeps the place the window was created at and gives it the default size.
    r = QonZRect(now.left, now.top, now.left + kDefaultWidth, now.top + kDefaultHeight);
  }
  // A rectangle with a left or top of zero or less is not applied; the window then keeps its
  // present place and size.
  if (r.left > 0 && r.top >= 1)
    SetWindowPos(plat::WindowHandle{}, r.left, r.top, r.Width(), r.Height(),
                 plat::kSwpNoZOrder | plat::kSwpNoRedraw | plat::kSwpNoActivate);

  // Defaults when no widths are stored: -1 sizes a column to its contents, and -2 in the last one
  // sizes it to the header and the remaining width.
  for (int32_t m = 0; m < 2; ++m) m_widths[m].assign(size_t(ColumnsOf(m)), -1), m_widths[m].back() = -2;
  // Any other count is ignored as a whole, so the two modes never share a partly filled set.
  if (env.ColumnExifInfoDialog.GetCount() == 6) {
    const int32_t* v = env.ColumnExifInfoDialog.GetData();
    m_widths[0].assign(v, v + 2);
    m_widths[1].assign(v + 2, v + 6);
  }
  if (env.ModeExifInfoDialog == 0 || env.ModeExifInfoDialog == 1) m_viewMode = env.ModeExifInfoDialog;
  if (auto* b = dynamic_cast<plat::Button*>(Control(m_viewMode == 0 ? kIdSimple : kIdDetailed)))
    b->SetCheck(plat::kBstChecked);
  if (plat::ListView* list = List()) list->SetExtendedStyle(plat::kLvsExGridLines | plat::kLvsExFullRowSelect);
  // Comes before the fill, since it chooses the item groups the table is built from.
  ApplyReleaseMode();
  // Forced, because without a record the id is -1 and could match the last one, which would leave
  // the list without columns.
  FillTable(true, true);
  Layout();
  if (plat::Window* w = Control(kIdReleaseMode)) w->ShowWindow(plat::kSwHide);
  return true;
}

void CDlgExifInfo::ApplyReleaseMode() {
  // Does nothing outside release mode. Inside it, the controls for choosing items are hidden and
  // the groups follow from the view mode, so it has to run again after each mode change.
  if (m_checks[3] == 0) return;
  for (int32_t id : {kIdItemsLabel, kIdItems, kIdHeadingDetail, kIdSubHeadings, kIdAbsentTags})
    if (plat::Window* w = Control(id)) w->ShowWindow(plat::kSwHide);
  QonGTiffExifData* exif = ExifData();
  QonZBuffer<int32_t> groups;
  if (m_viewMode == 0) {
    groups.Alloc(2, true);
    std::copy(std::begin(kSimpleGroups), std::end(kSimpleGroups), groups.GetData());
  } else {
    groups.Alloc(4, true);
    std::copy(std::begin(kDetailedGroups), std::end(kDetailedGroups), groups.GetData());
  }
  exif->SetColumns(&groups);
  exif->SetShowGroupHeadings(0);
  exif->SetShowAllRows(0);
}

void CDlgExifInfo::SetFileData(BrelmonteFileData* record) {
  m_record = record;
  Refresh();
}

// Not forced, so a record with the same RecordId as the last fill is skipped. While all rows are
// shown, the rows and columns stay and just the cell texts are rewritten.
void CDlgExifInfo::Refresh() { FillTable(ExifData()->GetShowAllRows() == 0, false); }

void CDlgExifInfo::SaveWidths() {
  plat::ListView* list = List();
  // Guards against storing widths under the wrong mode. After a switch from simple to detailed the
  // list still has 2 columns while 4 are expected, so nothing is saved. On the first fill it has
  // none, and the widths loaded from the settings survive.
  if (!list || list->ColumnCount() != ColumnsOf(m_viewMode)) return;
  std::vector<int32_t>& w = m_widths[m_viewMode == 0 ? 0 : 1];
  w.resize(size_t(list->ColumnCount()));
  for (int32_t c = 0; c < list->ColumnCount(); ++c) w[size_t(c)] = list->GetColumnWidth(c);
}

void CDlgExifInfo::FillTable(bool rebuild, bool force) {
  plat::ListView* list = List();
  if (!list || !Control(kIdItems) || !Control(kIdItemsLabel) || !Control(kIdSimple) || !Control(kIdDetailed)) return;
  const int32_t id = m_record ? m_record->RecordId : -1;
  // Leaves before anything is touched when the same record is asked for again.
  if (id == m_lastRecord && !force) return;
  ++m_fills;
  m_lastRecord = id;
  QonGTiffExifData* exif = ExifData();
  // Attached just for this fill; the last line detaches it, so the Exif object keeps no link to
  // the record in between.
  exif->SetFileData(m_record);
  const bool has = exif->HasFileData();
  for (int32_t c : {kIdList, kIdItems, kIdItemsLabel, kIdSimple, kIdDetailed})
    if (plat::Window* w = Control(c)) w->EnableWindow(has);

  // Holds back painting while the list is rebuilt. The lock is released below only if it was
  // obtained here, since one window at a time can hold it.
  const bool locked = plat::LockWindowUpdate(Handle());
  // Must come before the columns are deleted, or the user's widths would be lost.
  SaveWidths();
  if (rebuild) {
    list->DeleteAllItems();
    while (list->ColumnCount() > 0) list->DeleteColumn(0);
  }
  // Set before the counts are read, as they are taken for the chosen mode.
  exif->SetMode(m_viewMode);
  const int32_t columns = exif->GetColumnCount(), rows = exif->GetRowCount();
  if (rebuild) {
    // An equal share as a starting width; the loop at the end sets the final ones.
    const int32_t width = columns > 0 ? list->GetClientRect().Width() / columns : 0;
    for (int32_t c = 0; c < columns; ++c) {
      QonZStringEx2 title;
      plat::LvColumn col;
      col.mask = plat::kLvcfText | plat::kLvcfWidth | plat::kLvcfSubItem;
      col.text = exif->GetColumnTitle(c, &title) == 0 && title.GetString() ? Shown(title.GetString()) : "-----";
      col.width = width;
      col.subItem = c;
      list->InsertColumn(c, col);
    }
    for (int32_t r = 0; r < rows; ++r) {
      char number[16];
      // The row number is a placeholder label; the cell loop overwrites it when it sets column 0.
      std::snprintf(number, sizeof number, "%02d", r);
      list->InsertItem(r, number);
    }
  }
  m_rowKinds.assign(size_t(std::max(rows, 0)), 0);
  for (int32_t c = 0; c < columns; ++c)
    for (int32_t r = 0; r < rows; ++r) {
      QonZStringEx2 text;
      int32_t kind = 0;
      exif->GetCellText(c, r, &text, &kind);
      const char* s = text.GetString() ? text.GetString() : "";
      list->SetItemText(r, c, Shown(s, exif->IsFileSystemText(c, r)).c_str());
      uint8_t k = uint8_t(kind);
      // Grey marks a row without data or without a value. Columns form the outer loop and each
      // pass overwrites the row's kind, so the last column decides the colour.
      if (!has || (kind == 0 && std::string_view(s) == QonGTiffExifData::kNoValueText)) k = kKindGrey;
      m_rowKinds[size_t(r)] = k;
    }
  const std::vector<int32_t>& stored = m_widths[m_viewMode == 0 ? 0 : 1];
  // Stored widths are used only when their number matches the columns; otherwise the columns are
  // sized to their contents. The last column always takes up the rest.
  const bool own = int32_t(stored.size()) == columns;
  for (int32_t c = 0; c < columns; ++c)
    list->SetColumnWidth(c, c == columns - 1 ? plat::kLvscwAutoSizeUseHeader : own ? stored[size_t(c)] : -1);
  if (locked) plat::LockWindowUpdate(plat::WindowHandle{});
  // The whole window is repainted because the row colours may have changed along with the texts.
  RedrawWindow(nullptr, nullptr, plat::kRdwInvalidate | plat::kRdwErase | plat::kRdwAllChildren);
  exif->SetFileData(nullptr);
}

void CDlgExifInfo::SelectMode(int32_t mode) {
  // Sends a real click, so the button states change and OnCommand handles the switch just as it
  // does for the user.
  if (auto* b = dynamic_cast<plat::Button*>(Control(mode == 0 ? kIdSimple : kIdDetailed)))
    b->SendMessage(plat::kBmClick, 0, 0);
}

bool CDlgExifInfo::OnCommand(int32_t id, uint32_t code, plat::WindowHandle control) {
  if ((id == kIdSimple || id == kIdDetailed) && code == plat::kBnClicked) {
    // Runs while m_viewMode still names the old mode, so the widths are stored under the mode they
    // belong to.
    SaveWidths();
    auto* detailed = dynamic_cast<plat::Button*>(Control(kIdDetailed));
    m_viewMode = detailed && detailed->GetCheck() == plat::kBstChecked ? 1 : 0;
    if (m_checks[3]) ApplyReleaseMode();
    FillTable(true, true);
    return true;
  }
  return QonNResizeDialog::OnCommand(id, code, control);
}

void CDlgExifInfo::Close() {
  if (m_owner) {
    m_owner->ToggleExifInfo();
  } else {
    // Without an owner the window is hidden, not destroyed, and is filled again when next shown.
    ShowWindow(plat::kSwHide);
  }
}

void CDlgExifInfo::OnOK() { Close(); }
void CDlgExifInfo::OnCancel() { Close(); }

void CDlgExifInfo::Layout() {
  const plat::Rect client = GetClientRect();
  auto place = [&](int32_t id, int32_t x, int32_t y, int32_t w, int32_t h) {
    if (plat::Window* c = Control(id)) c->MoveWindow(x, y, w, h, true);
  };
  auto rectOf = [&](int32_t id) {
    // A control that does not exist yet gives an empty rectangle, and place skips it, so a size
    // message during creation does no harm.
    plat::Window* c = Control(id);
    if (!c) return plat::Rect{};
    const plat::Rect s = c->GetWindowRect();
    const plat::Point o = ScreenToClient(plat::Point{s.left, s.top});
    return plat::Rect{o.x, o.y, o.x + s.Width(), o.y + s.Height()};
  };
  // Sizes come from the controls as they stand; Layout moves the buttons but never resizes them.
  const plat::Rect simple = rectOf(kIdSimple), detailed = rectOf(kIdDetailed), close = rectOf(plat::kIdOk);
  place(kIdSimple, kMargin, kMargin, simple.Width(), simple.Height());
  place(kIdDetailed, kMargin + simple.Width(), kMargin, detailed.Width(), detailed.Height());
  const int32_t closeTop = client.bottom - kMargin - close.Height();
  place(plat::kIdOk, client.right - kMargin - close.Width(), closeTop, close.Width(), close.Height());
  const int32_t listTop = kMargin + simple.Height();
  // The list takes the space between the buttons. With a client height of 300 and buttons 24 high,
  // closeTop is 271 and listTop 29, so the list is 237 high and ends 5 above the close button.
  place(kIdList, kMargin, listTop, client.Width() - 2 * kMargin, closeTop - kMargin - listTop);
  const plat::Rect items = rectOf(kIdItems), label = rectOf(kIdItemsLabel);
  place(kIdItems, client.right - kMargin - items.Width(), items.top, items.Width(), items.Height());
  place(kIdItemsLabel, client.right - kMargin - items.Width() - kMargin - label.Width(), label.top, label.Width(),
        label.Height());
  // These keep their horizontal place and just follow the bottom edge.
  for (int32_t id : {kIdHeadingDetail, kIdSubHeadings, kIdAbsentTags, kIdReleaseMode}) {
    const plat::Rect r = rectOf(id);
    place(id, r.left, client.bottom - kMargin - r.Height(), r.Width(), r.Height());
  }
}

void CDlgExifInfo::OnSizing(int32_t edge, plat::Rect* p) {
  if (!p) return;
  const plat::Rect now = GetWindowRect();
  const int32_t minW = m_minimum.Width(), minH = m_minimum.Height();
  const bool narrow = p->Width() <= minW, low = p->Height() <= minH;
  const bool leftSide = edge == kLeft || edge == kTop || edge == kTopLeft || edge == kBottomLeft;
  const bool topSide = edge == kLeft || edge == kTop || edge == kTopLeft || edge == kTopRight;
  // A drag from the left falls back to the window's present left edge; other drags set exactly the
  // minimum. With a minimum of 300 and a window from 100 to 420, dragging the left edge to 150
  // puts it back to 100 and the width stays 320.
  if (narrow) {
    if (leftSide) p->left = now.left;
    else p->right = p->left + minW;
  }
  if (low) {
    if (topSide) p->top = now.top;
    else p->bottom = p->top + minH;
  }
}

plat::LResult CDlgExifInfo::CustomDraw(void* record) {
  auto* cd = static_cast<plat::CustomDrawRecord*>(record);
  // The list asks in stages: the first two answers request notices for each row and then for each
  // cell, and the colours are set only at the cell stage. Without those answers the cell stage
  // would not be reached.
  if (cd->drawStage == plat::kCddsPrePaint) return plat::kCdrfNotifyItemDraw;
  if (cd->drawStage == plat::kCddsItemPrePaint) return plat::kCdrfNotifySubItemDraw;
  if (cd->drawStage != (plat::kCddsItemPrePaint | plat::kCddsSubItem)) return plat::kCdrfDoDefault;
  static constexpr plat::ColorRef kBack[4] = {plat::Rgb(192, 255, 192), plat::Rgb(192, 192, 255),
                                              plat::Rgb(255, 192, 192), plat::Rgb(127, 127, 127)};
  const size_t row = size_t(cd->itemSpec);
  // A row beyond the last fill gets -1 and is drawn in the system window colours, swapped.
  const int32_t kind = row < m_rowKinds.size() ? m_rowKinds[row] : -1;
  if (kind >= 0 && kind <= 3) {
    cd->textColour = plat::Rgb(0, 0, 0);
    cd->textBackColour = kBack[kind];
  } else {
    cd->textColour = plat::GetSysColor(plat::kColorWindow);
    cd->textBackColour = plat::GetSysColor(plat::kColorWindowText);
  }
  return plat::kCdrfDoDefault;
}

plat::LResult CDlgExifInfo::WindowProc(uint32_t message, plat::WParam w, plat::LParam l) {
  switch (message) {
    case plat::kWmNotify: {
      auto* h = reinterpret_cast<plat::NotifyHeader*>(l);
      if (h && h->code == plat::kNmCustomDraw && h->idFrom == uintptr_t(kIdList)) return CustomDraw(h);
      break;
    }
    case plat::kWmShowWindow:
      // Forced, so the table is read again on showing even if the record is the one last filled.
      if (w) FillTable(true, true);
      break;
    case plat::kWmSize:
      Layout();
      break;
    case kWmSizing:
      OnSizing(int32_t(w), reinterpret_cast<plat::Rect*>(l));
      // Returning 1 tells the system that the rectangle was handled.
      return 1;
    case plat::kWmDestroy: {
      // The child controls still exist while the parent handles this message, so the list's widths
      // can still be read.
      SaveWidths();
      if (const QonGGlobal* g = GetQonGGlobal()) {
        // The changes go into a copy that is published in one step through SetGlobalEnvironment;
        // the global object is not edited in place.
        QonGEnvironment copy;
        copy.Assign(g->environment);
        const plat::Rect r = GetWindowRect();
        if (copy.DialogRect.GetCount() <= kRectSlot) {
          // A list too short for this window's slot is grown to full length. Existing entries are
          // carried over, and the new ones get -1, -1, which OnInitDialog reads as no saved place.
          QonZBuffer<QonZRect> grown(QonGEnvironment::kDialogCount, true);
          for (int32_t i = 0; i < grown.GetCount(); ++i)
            *grown.At(i) = i < copy.DialogRect.GetCount() ? *copy.DialogRect.At(i) : QonZRect(-1, -1, 0, 0);
          copy.DialogRect = grown;
        }
        *copy.DialogRect.At(kRectSlot) = QonZRect(r.left, r.top, r.right, r.bottom);
        copy.ModeExifInfoDialog = m_viewMode;
        // The six values are written together or not at all, matching the count that OnInitDialog
        // expects.
        if (m_widths[0].size() == 2 && m_widths[1].size() == 4) {
          copy.ColumnExifInfoDialog.Alloc(6, true);
          std::copy(m_widths[0].begin(), m_widths[0].end(), copy.ColumnExifInfoDialog.GetData());
          std::copy(m_widths[1].begin(), m_widths[1].end(), copy.ColumnExifInfoDialog.GetData() + 2);
        }
        SetGlobalEnvironment(copy);
      }
      break;
    }
    default:
      break;
  }
  return QonNResizeDialog::WindowProc(message, w, l);
}
