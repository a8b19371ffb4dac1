// The program's own file dialog (template 139).
#include "Brelmonte/CDlgFileSelect.h"

#include <algorithm>

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "Brelmonte/CBrelDialogSupport.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "browser/QonNThreadBase.h"
#include "browser/QonNBrowserDefs.h"
#include "browser/QonNContextMenu.h"
#include "browser/QonNShellNamespace.h"
#include "browser/QonNShellOps.h"
#include "display/ui/QonXLayerDisp.h"
#include "display/ui/QonXTccbDisp.h"
#include "ui/ControlMessages.h"
#include "ui/DeviceContext.h"
#include "ui/KeyState.h"
#include "ui/Menu.h"
#include "platform/MessageBox.h"
#include "ui/PopupMenu.h"
#include "platform/ShellItemList.h"
#include "ui/SystemColors.h"
#include "platform/SpecialFolders.h"
#include "platform/Threads.h"

namespace {

// ASCII letters folded.
bool EqualNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// The extension of a name's last component without its dot ("" for none;
// a leading dot starts no extension).
std::string ExtensionOf(const std::string& name) {
  const size_t slash = name.rfind('/');
  const size_t start = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot <= start) return "";
  return name.substr(dot + 1);
}

std::string WithoutExtension(const std::string& name) {
  const std::string e = ExtensionOf(name);
  return e.empty() ? name : name.substr(0, name.size() - e.size() - 1);
}

std::string FileNameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

bool IsFolder(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The characters the name box refuses: those of the file-name rule but the
// folder separator, so that a path can be typed.
std::string NameBoxRefusedChars() {
  std::string refused = kQonNFileNameRefusedChars;
  refused.erase(std::remove(refused.begin(), refused.end(), '/'), refused.end());
  return refused;
}

// The four toolbar pictures (back, up one level, new folder, view menu),
// 16 x 16 each side by side on magenta, which is left undrawn.
std::shared_ptr<plat::Bitmap> ToolbarPictures() {
  auto strip = plat::Bitmap::CreateSection(64, 16, 32);
  if (!strip) return nullptr;
  const plat::ColorRef clear = plat::Rgb(255, 0, 255), dark = plat::Rgb(40, 40, 40), green = plat::Rgb(30, 140, 60),
                       yellow = plat::Rgb(232, 196, 88), white = plat::Rgb(250, 250, 250), blue = plat::Rgb(50, 90, 190);
  const auto fill = [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1, plat::ColorRef c) {
    for (int32_t y = y0; y <= y1; ++y)
      for (int32_t x = x0; x <= x1; ++x) strip->SetPixel(x, y, c);
  };
  fill(0, 0, 63, 15, clear);
  // Back: an arrow pointing left.
  for (int32_t i = 0; i < 6; ++i) fill(1 + i, 7 - i, 1 + i, 8 + i, green);
  fill(7, 6, 14, 9, green);
  // A folder (at x0) for the next two.
  const auto folder = [&](int32_t x0) {
    fill(x0 + 1, 3, x0 + 6, 4, dark);
    fill(x0 + 1, 5, x0 + 14, 13, dark);
    fill(x0 + 2, 6, x0 + 13, 12, yellow);
  };
  // Up one level: the folder with an arrow up.
  folder(16);
  for (int32_t i = 0; i < 4; ++i) fill(16 + 7 - i, 6 + i, 16 + 8 + i, 6 + i, dark);
  fill(16 + 7, 9, 16 + 8, 12, dark);
  // New folder: the folder with a star.
  folder(32);
  fill(32 + 11, 0, 32 + 11, 6, blue);
  fill(32 + 8, 3, 32 + 14, 3, blue);
  fill(32 + 9, 1, 32 + 13, 5, blue);
  fill(32 + 10, 2, 32 + 12, 4, white);
  // View menu: a page of rows.
  fill(48 + 1, 2, 48 + 14, 13, dark);
  fill(48 + 2, 3, 48 + 13, 12, white);
  for (int32_t y = 4; y <= 10; y += 3) {
    fill(48 + 3, y, 48 + 4, y + 1, blue);
    fill(48 + 6, y, 48 + 12, y + 1, dark);
  }
  return strip;
}

}  // namespace

// ---- the list, the preview area and the name edit -----------------------------------

bool QonFileSelectList::IsImageFile(const std::string& path) {
  if (filter.empty()) return true;
  const std::string e = ExtensionOf(path);
  const QonYPathSpecFileKind kind(e.empty() ? "" : ("." + e).c_str());
  for (const QonYPathSpecFileKind& k : filter)
    if (k.IsEqual(kind)) return true;
  return false;
}

void QonFileSelectList::OnDoubleClick(int32_t item) {
  QonNFileList3Item* r = RecordAt(item);
  auto* parent = plat::Window::FromHandle(GetParent());
  const bool focused = List().GetItemState(item, plat::kLvisFocused) != 0;
  if (r && parent && List().GetSelectedCount() == 1 && focused && !(r->flags & kQonNFileFolder) &&
      !(r->flags & kQonNListShortcut)) {
    parent->SendMessage(QonNNotifyMessage(), 65, 0);  // the dialog accepts
    return;
  }
  QonNFileList3::OnDoubleClick(item);  // a folder: code 65 with its list
}

bool QonFileSelectList::AcceptItem(uint32_t attributes, const std::string& path, bool* isImage) {
  return QonNFileList3::AcceptItem(attributes & ~kItemLink, path, isImage);
}

void QonPreviewStatic::OnPaint() {
  plat::PaintContext pc(*this);
  if (auto* parent = plat::Window::FromHandle(GetParent()))
    parent->SendMessage(QonNNotifyMessage(), 4096, plat::LParam(&pc.Dc()));
}

plat::LResult QonPreviewStatic::WindowProc(uint32_t message, plat::WParam w, plat::LParam l) {
  if (message == plat::kWmPaint) {
    OnPaint();
    return 0;
  }
  if (message == plat::kWmEraseBkgnd) return 1;
  return QonNResizeStatic::WindowProc(message, w, l);
}

void QonFileNameEdit::OnEnterKey() {
  if (owner) owner->OnFileNameEnter();
}

void QonFileNameEdit::OnEscapeKey() {
  if (owner && owner->IsAlive())
    owner->SendMessage(plat::kWmCommand, plat::MakeWParam(plat::kIdCancel, plat::kBnClicked), 0);
}

// ---- the dialog ------------------------------------------------------------------------

const char* const CDlgFileSelect::kToolTips[4] = {"直前に表示したフォルダへ移動", "１つ上のフォルダへ",
                                                  "新しいフォルダの作成", "表示メニュ"};

plat::DialogTemplate CDlgFileSelect::Template139() {
  plat::DialogTemplateBuilder b("ファイルを開く", 414, 173,
                                plat::kWsPopup | plat::kWsCaption | plat::kWsSysMenu | plat::kWsThickFrame |
                                    plat::kDsModalFrame);
  b.Font("ＭＳ Ｐゴシック", 9);
  const uint32_t tab = plat::kWsTabStop;
  b.Label(kIdPreview, "", 7, 7, 118, 140, plat::kSsLeft | plat::kSsSunken);
  b.Label(kIdLookInLabel, "ファイルの場所(&I)", 129, 8, 54, 10);
  b.Label(kIdListPlaceholder, "", 129, 25, 278, 87, plat::kSsBlackFrame);
  b.Label(kIdNameLabel, "ファイル名(&N)", 129, 119, 50, 10);
  b.Edit(kIdName, 188, 118, 160, 12, plat::kEsAutoHScroll | plat::kWsBorder | tab);
  b.Label(kIdTypeLabel, "ファイルの種類(&T)", 129, 134, 54, 10);
  b.ComboBox(kIdType, 188, 133, 160, 64, plat::kCbsDropDownList | plat::kWsVScroll | tab);
  b.DefPushButton(plat::kIdOk, "開く(&O)", 357, 116, 50, 14, tab);
  b.PushButton(plat::kIdCancel, "キャンセル", 357, 133, 50, 14, tab);
  for (int32_t i = 0; i < 5; ++i)
    b.PushButton(kIdButton1 + i, "Button" + std::to_string(i + 1), 145 + 53 * i, 152, 50, 14, tab);
  b.Label(kIdFreeText, "Static", 7, 152, 135, 14, plat::kSsLeft | plat::kSsSunken);
  plat::DialogTemplate t = b.Build();
  // The placeholder, the extra buttons and the free text start hidden.
  for (auto& c : t.controls)
    if (c.id == kIdListPlaceholder || (c.id >= kIdButton1 && c.id <= kIdButton5) || c.id == kIdFreeText)
      c.style &= ~uint32_t(plat::kWsVisible);
  return t;
}

CDlgFileSelect::CDlgFileSelect(int32_t saveMode, plat::WindowHandle parent, int32_t previewShown)
    : m_saveMode(saveMode), m_previewShown(previewShown), m_parent(parent) {
  m_nameEdit.owner = this;
  m_list.multipleSelection = false;
}

CDlgFileSelect::~CDlgFileSelect() {
  m_worker.reset();  // its thread ends: nothing holds a request any more
  m_requests.FreeAll();
  if (m_previewState.thumbnail) m_previewState.thumbnail->DeleteSelf();
}

int32_t CDlgFileSelect::DoModal() { return plat::Dialog::DoModal(MakeTemplate(), m_parent); }

void CDlgFileSelect::SetFileKinds(const BrelmonteFileKindList& kinds) { m_kinds = kinds; }

std::string CDlgFileSelect::NameText() const { return m_nameEdit.IsAlive() ? m_nameEdit.Text() : ""; }

void CDlgFileSelect::SetNameText(const std::string& text) {
  // Through the message: the edit's own text (and the caret) follows; the
  // change is the dialog's, not typing, so the list's selection stays.
  m_settingName = true;
  m_nameEdit.SendMessage(plat::kWmSetText, 0, plat::LParam(text.c_str()));
  m_settingName = false;
  const plat::LParam end = plat::LParam(m_nameEdit.Text().size());
  m_nameEdit.SendMessage(plat::kEmSetSel, plat::WParam(end), end);
  m_nameEdit.SendMessage(plat::kEmScrollCaret);
}

bool CDlgFileSelect::IsCurrentExtension(const std::string& extension) const {
  for (const std::string& e : m_currentExtensions)
    if (EqualNoCase(e, extension)) return true;
  return false;
}

bool CDlgFileSelect::OnInitDialog() {
  const bool result = QonNResizeDialog::OnInitDialog();
  m_worker = MakeWorker();
  m_worker->SetOwner(Handle());
  m_worker->thumbnailBox = QonZRect(0, 0, 200, 140);
  m_worker->folderText.clear();
  m_layerDisplay = std::make_unique<QonXLayerDisp>(&QonXGetTccbDisp());
  cbrel::SubclassDlgItem(*this, kIdPreview, m_preview);
  cbrel::SubclassDlgItem(*this, kIdLookInLabel, m_lookInLabel);
  cbrel::SubclassDlgItem(*this, kIdListPlaceholder, m_placeholder);
  cbrel::SubclassDlgItem(*this, kIdNameLabel, m_nameLabel);
  cbrel::SubclassDlgItem(*this, kIdName, m_nameEdit);
  cbrel::SubclassDlgItem(*this, kIdTypeLabel, m_typeLabel);
  cbrel::SubclassDlgItem(*this, kIdType, m_typeCombo);
  cbrel::SubclassDlgItem(*this, plat::kIdOk, m_ok);
  cbrel::SubclassDlgItem(*this, plat::kIdCancel, m_cancel);
  for (int32_t i = 0; i < 5; ++i) cbrel::SubclassDlgItem(*this, kIdButton1 + i, m_extra[i]);
  cbrel::SubclassDlgItem(*this, kIdFreeText, m_freeText);

  plat::Rect window = GetWindowRect();
  int32_t width = window.Width(), height = window.Height();
  bool cut = false;
  if (!m_previewShown) {
    const int32_t d = cbrel::RectInParent(m_placeholder).left - cbrel::RectInParent(m_preview).left;
    plat::Window* moved[] = {&m_typeLabel, &m_nameLabel, &m_cancel,   &m_ok,       &m_typeCombo,
                             &m_placeholder, &m_nameEdit, &m_lookInLabel, &m_extra[0], &m_extra[1],
                             &m_extra[2],  &m_extra[3],  &m_extra[4],   &m_freeText};
    // The free text starts under the preview: moved by as much it would
    // begin left of the dialog, so it stays where the preview began.
    const int32_t margin = cbrel::RectInParent(m_preview).left;
    for (plat::Window* c : moved) {
      const plat::Rect r = cbrel::RectInParent(*c);
      const int32_t left = c == &m_freeText ? std::max(r.left - d, margin) : r.left - d;
      c->SetWindowPos({}, left, r.top, 0, 0, plat::kSwpNoSize | plat::kSwpNoZOrder | plat::kSwpNoActivate);
    }
    width -= d;
    m_preview.ShowWindow(plat::kSwHide);
    m_preview.EnableWindow(false);
    cut = true;
  }
  if (!m_extraButtonsShown) {
    height = m_extra[0].GetWindowRect().top - window.top;
    cut = true;
  }
  if (cut)
    plat::Window::SetWindowPos({}, 0, 0, width, height, plat::kSwpNoMove | plat::kSwpNoZOrder | plat::kSwpNoActivate);

  // The type box; the initial file's kind chooses the line.
  int32_t line = 0;
  if (m_kinds.empty()) {
    m_typeCombo.SendMessage(plat::kCbAddString, 0, plat::LParam(kAllFiles));
  } else {
    QonYPathSpecA initial;
    if (!m_initialFile.empty()) initial.SetPath(m_initialFile.c_str());
    bool found = false;
    for (size_t i = 0; i < m_kinds.size(); ++i) {
      m_typeCombo.SendMessage(plat::kCbAddString, 0, plat::LParam(m_kinds[i].GetTitle().GetString()));
      if (!found && !m_initialFile.empty() && m_kinds[i].Match(initial)) {
        line = int32_t(i);
        found = true;
      }
    }
  }
  m_typeCombo.SendMessage(plat::kCbSetCurSel, plat::WParam(line));

  // The list over the placeholder.
  if (!m_kinds.empty()) ApplyFileKind(line);
  m_list.desktopFolder = m_treeSource.desktopFolder;
  m_list.Create(cbrel::RectInParent(m_placeholder), Handle(), kIdFileList);
  // In the Tab cycle, where it lies: after the look-in box (placed below),
  // before the name box.
  m_list.ModifyStyle(0, plat::kWsTabStop);
  m_list.SetViewMode(m_viewMode);

  m_nameEdit.SetRefusedChars(NameBoxRefusedChars().c_str());
  if (!m_initialFile.empty()) SetNameText(FileNameOf(m_initialFile));

  // The look-in box and the toolbar beside it.
  const plat::Rect edit = cbrel::RectInParent(m_nameEdit);
  const plat::Rect label = cbrel::RectInParent(m_lookInLabel);
  const plat::Rect comboRect{edit.left, label.top, edit.right - 50, label.top + 8 * edit.Height()};
  m_folderCombo.SetTreeSource(m_treeSource);
  // With an edit: a folder can be typed in (Enter goes there).
  m_folderCombo.Create(plat::kWsChild | plat::kWsVisible | plat::kWsVScroll | plat::kWsTabStop | plat::kCbsDropDown,
                       comboRect, Handle(), kIdFolderCombo);
  // The Tab order follows the layout: the look-in box, the list, then the
  // template's name box, type box and buttons.
  const uint32_t orderOnly = plat::kSwpNoMove | plat::kSwpNoSize | plat::kSwpNoActivate;
  m_folderCombo.plat::Window::SetWindowPos(m_lookInLabel.Handle(), 0, 0, 0, 0, orderOnly);
  m_list.plat::Window::SetWindowPos(m_folderCombo.Handle(), 0, 0, 0, 0, orderOnly);
  m_toolBar.Create(plat::kWsChild | plat::kWsVisible | plat::kTbStyleFlat | plat::kTbStyleTooltips, Handle(),
                   kIdToolBar);
  m_toolBar.SetExtendedStyle(plat::kTbStyleExDrawDdArrows);
  m_toolBar.SetImageStrip(ToolbarPictures(), plat::Size{16, 16}, plat::Rgb(255, 0, 255));
  m_toolBar.AddButtons({{0, kCmdBack}, {1, kCmdUp}, {2, kCmdNewFolder}, {3, kCmdViewMenu,
                                                                       plat::kTbStateEnabled, plat::kBtnsDropDown}});
  const plat::Rect combo = cbrel::RectInParent(m_folderCombo);
  const plat::Rect client = GetClientRect();
  m_toolBar.MoveWindow(combo.right + 5, combo.top - 5, client.right - 16 - (combo.right + 5), 27);

  // The start folder; when it is none, the desktop's folder, and where
  // that does not exist the caller's second choice (the frame's folder) or
  // the home folder.
  const std::string desktop = m_treeSource.desktopFolder.empty() ? plat::SpecialFolderPath(plat::SpecialFolder::Desktop)
                                                                 : m_treeSource.desktopFolder;
  std::string folder = m_startFolder;
  if (!IsFolder(folder) && !IsFolder(desktop)) folder = IsFolder(m_fallbackFolder) ? m_fallbackFolder : plat::HomeFolder();
  uint8_t* start = IsFolder(folder) ? plat::ItemListFromPath(folder.c_str()) : nullptr;
  if (!start) start = MakeVirtualItemIDList(kQonNVirtualDesktop);
  m_folderCombo.SetFolder(start, true);  // a new tree: the first one's report of the desktop never comes
  FreeItemIDList(start);
  EnableToolbar();

  m_list.SetListFocus();
  SetText(!m_caption.empty() ? m_caption : (m_saveMode ? std::string(kSaveCaption) : Text()));
  if (m_saveMode) m_ok.plat::Window::SetText(kSaveText);
  OnInitExtraControls();

  const plat::Rect now = GetWindowRect();
  m_minWidth = now.Width();
  m_minHeight = now.Height();
  m_preview.Attach(0x0000, this, false);
  m_lookInLabel.Attach(0x0000, this, false);
  m_placeholder.Attach(0x0202, this, false);
  for (QonNResizer* r : std::initializer_list<QonNResizer*>{&m_nameLabel, &m_nameEdit, &m_typeLabel, &m_typeCombo,
                                                            &m_ok, &m_cancel, &m_extra[0], &m_extra[1], &m_extra[2],
                                                            &m_extra[3], &m_extra[4]})
    r->Attach(0x0101, this, false);
  m_freeText.Attach(0x0102, this, false);

  uint32_t flags = plat::kSwpNoZOrder;
  if (m_left < 0 || m_top < 0) {
    // No place kept: centred over the owner (the layer keeps it inside
    // the screen's work area).
    flags |= plat::kSwpNoMove;
    if (plat::Window* owner = plat::Window::FromHandle(m_parent)) {
      const plat::Rect o = (owner->GetTopLevel() ? owner->GetTopLevel() : owner)->GetWindowRect();
      const plat::Rect me = GetWindowRect();
      const int32_t w = me.Width() + std::max(0, m_extraWidth), h = me.Height() + std::max(0, m_extraHeight);
      plat::Window::SetWindowPos({}, o.left + (o.Width() - w) / 2, o.top + (o.Height() - h) / 2, 0, 0,
                                 plat::kSwpNoSize | plat::kSwpNoZOrder | plat::kSwpNoActivate);
    }
  }
  if (m_extraWidth <= 0 && m_extraHeight <= 0) flags |= plat::kSwpNoSize;
  if ((flags & (plat::kSwpNoMove | plat::kSwpNoSize)) != (plat::kSwpNoMove | plat::kSwpNoSize))
    plat::Window::SetWindowPos({}, m_left, m_top, m_minWidth + m_extraWidth, m_minHeight + m_extraHeight, flags);
  if (m_addOpenEnabled) m_timer = SetTimer(kAddOpenTimer, 50);
  (void)result;
  // True: the first tab stop of the template, the name box, takes the
  // focus with its text selected (a typed name or path replaces it).
  return true;
}

void CDlgFileSelect::ApplyFileKind(int32_t index) {
  if (index < 0 || index >= int32_t(m_kinds.size())) return;
  const BrelmonteFileKind& kind = m_kinds[size_t(index)];
  m_list.filter.clear();
  m_currentExtensions.clear();
  for (int32_t i = 0; i < kind.GetCount(); ++i) {
    m_list.filter.push_back(kind.GetAt(i));
    std::string e = kind.GetAt(i).GetExtension().GetString();
    if (!e.empty() && e[0] == '.') e.erase(0, 1);
    m_currentExtensions.push_back(e);
  }
  DropPreviewRequests();
  if (m_worker) m_worker->SetExtensions(m_currentExtensions);
}

void CDlgFileSelect::DropPreviewRequests() {
  if (!m_worker) return;
  // The pause lets a worker busy with a dropped request notice it.
  if (m_requests.DropRequests(*m_worker)) plat::SleepMs(10);
  m_requests.Check(*m_worker, Handle());
}

void CDlgFileSelect::ResetPreview() {
  if (m_previewState.thumbnail) m_previewState.thumbnail->DeleteSelf();
  m_previewState.thumbnail = nullptr;
  m_previewState.delivered = QonZRect();
  m_previewState.fullErasePending = true;
  m_previewState.failed = false;
  if (m_preview.IsAlive()) m_preview.InvalidateRect(nullptr, true);
}

void CDlgFileSelect::OnThumbnailReady(plat::LParam data) {
  QonPreviewRequest* r = m_requests.Current();
  if (r && data == plat::LParam(reinterpret_cast<intptr_t>(r))) {
    bool taken = false;
    // A worker of another make offers no lock: nothing is taken from it.
    if (QonPreviewWorkerAccess* a = QonPreviewWorkerAccess::Of(*m_worker))
      a->WithRecordsLocked([&] {
        if (r->state == kQonNStateDone && r->thumbnail) {
          if (m_previewState.thumbnail) m_previewState.thumbnail->DeleteSelf();
          m_previewState.thumbnail = r->thumbnail->Clone(-1, 0, nullptr);
          taken = m_previewState.thumbnail != nullptr;
        }
        m_previewState.delivered = r->imageRect;
      });
    if (taken && m_preview.IsAlive()) m_preview.InvalidateRect(nullptr, true);
  }
  m_requests.Check(*m_worker, Handle());
}

void CDlgFileSelect::OnRequestFinished(plat::LParam data) {
  QonPreviewRequest* r = m_requests.Current();
  if (r && data == plat::LParam(reinterpret_cast<intptr_t>(r))) {
    bool failed = false;
    if (QonPreviewWorkerAccess* a = QonPreviewWorkerAccess::Of(*m_worker))
      a->WithRecordsLocked([&] { failed = r->state == kQonNStateFailed; });
    if (failed) {
      m_previewState.failed = true;
      if (m_preview.IsAlive()) m_preview.InvalidateRect(nullptr, true);
    }
  }
  m_requests.Check(*m_worker, Handle());
}

void CDlgFileSelect::EnableToolbar() {
  if (!m_toolBar.IsAlive()) return;
  auto enable = [&](int32_t command, bool on) {
    m_toolBar.SendMessage(plat::kTbEnableButton, plat::WParam(command), on ? 1 : 0);
  };
  enable(kCmdBack, m_history.size() > 1);
  enable(kCmdUp, m_folderCombo.IsAlive() && m_folderCombo.SendMessage(plat::kCbGetCurSel) > 0);
  enable(kCmdNewFolder, m_folderInFileSystem);
}

plat::LResult CDlgFileSelect::OnNotifyMessage(plat::WParam code, plat::LParam data) {
  switch (code) {
    case 0: OnFolderChanged(reinterpret_cast<const QonNMFolderUpdate*>(data)); break;
    case 6: OnSelectionChanged(); break;
    case 65:
      if (!data) OnOK();
      else m_folderCombo.SetFolder(reinterpret_cast<const uint8_t*>(data), true);
      break;
    case 4096:
      if (data) DrawPreview(*reinterpret_cast<plat::DeviceContext*>(data));
      break;
    case kQonNNotifyDone:
      if (m_worker) OnThumbnailReady(data);
      break;
    case kQonNNotifyNoThumbnail:
      if (m_worker) OnRequestFinished(data);
      break;
    case kQonNNotifyLoopEnded:
      if (m_worker) m_requests.Check(*m_worker, Handle());
      break;
    case QonPreviewRequestList::kSweepCode: m_requests.OnSweep(uint64_t(data)); break;
    default: break;
  }
  return 0;
}

void CDlgFileSelect::OnFolderChanged(const QonNMFolderUpdate* update) {
  static bool s_inside = false;  // the process-wide guard against re-entry
  // The tree's report of no selection names no folder.
  if (s_inside || !update || update->path == QonNFileTree2::kNoFolderText) return;
  s_inside = true;
  m_folderUpdate.Set(update);
  m_currentFolder = m_folderUpdate.path;
  m_folderInFileSystem = IsFolder(m_currentFolder);
  if (m_history.empty() || m_history.front() != m_currentFolder) {
    m_history.insert(m_history.begin(), m_currentFolder);
    if (m_history.size() > kHistoryLimit) m_history.pop_back();
  }
  m_list.ChangeFolder(m_folderUpdate);
  if (m_firstFolderPending) {
    if (!m_initialFile.empty()) {
      m_selectedPaths.push_back(m_initialFile);
      m_list.SelectByNames(m_selectedPaths);
    }
    m_firstFolderPending = false;
  }
  OnSelectionChanged();
  EnableToolbar();
  s_inside = false;
}

void CDlgFileSelect::OnSelectionChanged() {
  if (!m_list.IsAlive()) return;
  m_selectedPaths.clear();
  m_list.CollectSelectedPaths(&m_selectedPaths, true);
  std::string candidate;
  if (m_selectedPaths.size() == 1) {
    candidate = FileNameOf(m_selectedPaths[0]);
    m_folderSelected = false;
  } else if (m_selectedPaths.empty()) {
    m_folderSelected = false;
    if (m_list.List().GetSelectedCount() == 1) {
      const int32_t i = m_list.List().GetNextItem(-1, plat::kLvniSelected);
      const QonNFileList3Item* r = m_list.RecordAt(i);
      m_folderSelected = r && (r->flags & kQonNFileFolder);
    }
  }
  m_previewWanted = m_selectedPaths.size() == 1;
  if (m_saveMode) m_ok.plat::Window::SetText(m_folderSelected ? kOpenText : kSaveText);
  if (m_previewWanted) {
    if (IsFolder(m_selectedPaths[0])) {
      m_previewWanted = false;
      candidate.clear();
    } else if (ExtensionOf(m_selectedPaths[0]) == "mvd") {
      m_previewWanted = false;
    }
  }
  if (!m_selectedPaths.empty()) m_typing = false;
  if (!m_typing && (!m_saveMode || !m_selectedPaths.empty()) && !EqualNoCase(NameText(), candidate))
    SetNameText(candidate);
  UpdatePreview();
}

void CDlgFileSelect::UpdatePreview() {
  const bool wanted = m_previewWanted && m_previewShown;
  // A symbolic link is previewed through the file it names.
  std::string path;
  if (wanted) {
    std::error_code ec;
    const std::filesystem::path target = std::filesystem::canonical(m_selectedPaths[0], ec);
    path = ec ? m_selectedPaths[0] : target.string();
  }
  RestartPreview(wanted, path);
}

void CDlgFileSelect::RestartPreview(bool wanted, const std::string& path) {
  m_previewState.wanted = wanted;
  ResetPreview();
  DropPreviewRequests();
  if (wanted && m_worker) {
    m_preview.ShowWindow(plat::kSwShow);
    m_requests.Submit(*m_worker, path);
  }
}

void CDlgFileSelect::OnSelchangeFileType() {
  const std::string name = NameText();
  const std::string e = ExtensionOf(name);
  const bool oldType = !e.empty() && IsCurrentExtension(e);
  ApplyFileKind(int32_t(m_typeCombo.SendMessage(plat::kCbGetCurSel)));
  if (!m_currentFolder.empty()) m_list.SetFolder(m_currentFolder, true);
  if (oldType && !IsCurrentExtension(e) && !m_currentExtensions.empty())
    SetNameText(WithoutExtension(name) + "." + m_currentExtensions[0]);
  OnTypeChanged();
}

void CDlgFileSelect::OnChangeFileName() {
  if (!m_list.IsAlive() || m_settingName) return;
  const std::string text = NameText();
  if (!m_saveMode) {
    m_typing = true;
    m_list.SelectByName(text);
    m_typing = false;
    return;
  }
  if (m_selectedPaths.size() == 1 && FileNameOf(m_selectedPaths[0]) == text) return;
  m_selectedPaths.clear();
  if (!text.empty()) {
    m_selectedPaths.push_back(m_currentFolder + "/" + text);
    m_typing = true;
    m_list.SelectByNames(m_selectedPaths);
    m_typing = false;
  }
}

std::string CDlgFileSelect::TypedPath(const std::string& text) const {
  if (text.empty()) return "";
  std::filesystem::path p;
  if (text[0] == '/') p = text;
  else if (text == "~" || text.rfind("~/", 0) == 0) p = plat::HomeFolder() + text.substr(1);
  else p = std::filesystem::path(m_currentFolder.empty() ? plat::HomeFolder() : m_currentFolder) / text;
  std::string out = p.lexically_normal().string();
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

bool CDlgFileSelect::EnterFolder(const std::string& path) {
  if (!IsFolder(path)) return false;
  uint8_t* id = plat::ItemListFromPath(path.c_str());
  if (!id) return false;
  m_folderCombo.SetFolder(id, true);
  plat::ItemListFree(id);
  EnableToolbar();
  return true;
}

bool CDlgFileSelect::TakeTypedFolder() {
  const std::string text = NameText();
  // A name of the list goes its own way (a folder selected is entered by
  // OnOK); a typed path or ".." that names a folder is entered here.
  if (text.empty() || (text.find('/') == std::string::npos && text != ".." && text != "~")) return false;
  if (!EnterFolder(TypedPath(text))) return false;
  SetNameText("");
  return true;
}

void CDlgFileSelect::TakeTypedLocation() {
  plat::Edit* edit = m_folderCombo.IsAlive() ? m_folderCombo.EditControlOf() : nullptr;
  if (!edit) return;
  const std::string text = edit->Text();
  const std::string path = TypedPath(text);
  if (EnterFolder(path)) {
    m_list.SetListFocus();
    return;
  }
  // A file (or, to save, a new name in a folder): its folder is shown and
  // its name goes to the name box.
  struct stat st;
  const bool file = !path.empty() && ::stat(path.c_str(), &st) == 0;
  const std::string parent = path.substr(0, std::max<size_t>(path.rfind('/'), 1));
  if ((file || m_saveMode) && EnterFolder(parent)) {
    SetNameText(FileNameOf(path));
    plat::SetFocus(m_nameEdit.Handle());
    return;
  }
  // Nothing there: said so, the text kept for mending.
  plat::ShowMessageBox((text + " が見つかりません。").c_str(), Text().c_str(), plat::MessageIcon::Warning);
}

void CDlgFileSelect::OnFileNameEnter() {
  if (TakeTypedFolder()) return;
  if (!m_saveMode) {
    OnOK();
    return;
  }
  const std::string text = NameText();
  const std::string e = ExtensionOf(text);
  if (!e.empty() && IsCurrentExtension(e)) {
    OnOK();
    return;
  }
  if (!m_currentExtensions.empty()) SetNameText(text + "." + m_currentExtensions[0]);
}

bool CDlgFileSelect::ResolveResult(std::string* path, bool* exists) {
  std::vector<std::string> items;
  m_list.CollectSelectedPaths(&items, false);
  if (m_folderSelected && items.size() == 1) {
    uint8_t* id = plat::ItemListFromPath(items[0].c_str());
    if (id) m_folderCombo.SetFolder(id, true);
    plat::ItemListFree(id);
    return false;
  }
  if (items.empty()) {
    std::string name = NameText();
    if (name.empty()) return false;
    if (TakeTypedFolder()) return false;
    const bool typedPath = name.find('/') != std::string::npos;
    if (!m_saveMode) {
      // A typed path of a file opens it.
      struct stat st;
      const std::string typed = TypedPath(name);
      if (!typedPath || ::stat(typed.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
      *path = typed;
      *exists = true;
      return true;
    }
    const std::string e = ExtensionOf(name);
    if ((e.empty() || !IsCurrentExtension(e)) && !m_currentExtensions.empty()) name += "." + m_currentExtensions[0];
    *path = typedPath ? TypedPath(name) : m_currentFolder + "/" + name;
    if (typedPath) {
      const std::string folder = path->substr(0, std::max<size_t>(path->rfind('/'), 1));
      if (!IsFolder(folder)) {
        plat::ShowMessageBox((folder + " が見つかりません。").c_str(), Text().c_str(), plat::MessageIcon::Warning);
        return false;
      }
    }
    *exists = Exists(*path);
  } else {
    *path = items[0];
    *exists = true;
  }
  return true;
}

void CDlgFileSelect::Accept(const std::string& path) {
  m_resultPath = path;
  const plat::Rect w = GetWindowRect();
  m_left = w.left;
  m_top = w.top;
  m_extraWidth = w.Width() - m_minWidth;
  m_extraHeight = w.Height() - m_minHeight;
  m_addOpenResult = m_addOpenState;
  m_viewMode = m_list.GetViewMode();
  EndDialog(plat::kIdOk);
}

void CDlgFileSelect::OnOK() {
  // Enter in the look-in box's edit: the typed folder.
  const plat::Edit* location = m_folderCombo.IsAlive() ? m_folderCombo.EditControlOf() : nullptr;
  if (location && plat::GetFocus() == location->Handle()) {
    TakeTypedLocation();
    return;
  }
  std::string path;
  bool exists = false;
  if (!ResolveResult(&path, &exists)) return;
  if (m_saveMode && exists) {
    plat::MessageBoxRequest r;
    r.text = kOverwriteText;
    r.caption = kOverwriteCaption;
    r.icon = plat::MessageIcon::Warning;
    r.buttons = plat::MessageButtons::OkCancel;
    r.defaultButton = 2;
    if (plat::ShowMessageBox(r) != plat::kAnswerOk) return;
  }
  Accept(path);
}

void CDlgFileSelect::OnToolbarCommand(int32_t command) {
  switch (command) {
    case kCmdBack: {
      if (m_history.size() < 2) return;
      m_history.erase(m_history.begin());
      uint8_t* id = plat::ItemListFromPath(m_history.front().c_str());
      if (id) m_folderCombo.SetFolder(id, true);
      plat::ItemListFree(id);
      break;
    }
    case kCmdUp: m_folderCombo.UpOneLevel(); break;
    case kCmdNewFolder: CreateNewFolder(); break;
    case kCmdViewMenu: ApplyViewChoice(ShowViewMenu()); break;
    default: break;
  }
  EnableToolbar();
}

bool CDlgFileSelect::MakeFolder(const std::string& path) { return ::mkdir(path.c_str(), 0777) == 0; }

std::string CDlgFileSelect::CreateNewFolder() {
  if (!m_folderInFileSystem) return "";
  const std::string base = m_currentFolder + "/新しい" + kFolderDisplayName;
  std::string made;
  // A name another process takes between the test and the create gives
  // the next number.
  for (int32_t attempt = 0; attempt < 100 && made.empty(); ++attempt) {
    const std::string candidate = MakeUniqueFileName(base, "");
    if (candidate.empty()) return "";
    if (MakeFolder(candidate)) made = candidate;
    else if (errno != EEXIST) return "";
  }
  if (made.empty()) return "";
  m_list.SetListFocus();
  m_list.Rescan(false);
  m_list.SelectAndRename(made);
  return made;
}

int32_t CDlgFileSelect::ShowViewMenu() {
  plat::MenuPtr menu = plat::Menu::Create();
  menu->AppendMenu(plat::kMfString, 1, "アイコン(&N)");
  menu->AppendMenu(plat::kMfString, 2, "一覧(&L)");
  menu->AppendMenu(plat::kMfString, 3, "詳細(&D)");
  const int32_t mode = m_list.GetViewMode();
  const uint32_t checked = mode == 2 ? 1 : mode == 4 ? 2 : mode == 5 ? 3 : 0;
  if (checked) menu->CheckMenuItem(checked, plat::kMfByCommand | plat::kMfChecked);
  plat::Rect button = m_toolBar.GetItemRect(3);
  const plat::Point at = m_toolBar.ClientToScreen({button.left, button.bottom + 2});
  return plat::TrackPopupMenu(menu, plat::kTpmReturnCmd | plat::kTpmNoNotify | plat::kTpmRightButton, at.x, at.y,
                              Handle());
}

void CDlgFileSelect::ApplyViewChoice(int32_t choice) {
  const int32_t mode = choice == 1 ? 2 : choice == 2 ? 4 : choice == 3 ? 5 : 0;
  if (mode && mode != m_viewMode) {
    m_viewMode = mode;
    m_list.SetViewMode(mode);
  }
}

void CDlgFileSelect::DrawPreview(plat::DeviceContext& dc) {
  QonDrawPreview(dc, m_preview.GetClientRect(), m_previewState, m_layerDisplay.get());
}

bool CDlgFileSelect::OnCommand(int32_t id, uint32_t code, plat::WindowHandle control) {
  if (id == kIdType && code == plat::kCbnSelChange) {
    OnSelchangeFileType();
    return true;
  }
  if (id == kIdName && code == plat::kEnChange) {
    OnChangeFileName();
    return true;
  }
  if (id >= kIdButton1 && id <= kIdButton5 && code == plat::kBnClicked) {
    switch (id - kIdButton1) {
      case 0: OnButton1(); break;
      case 1: OnButton2(); break;
      case 2: OnButton3(); break;
      case 3: OnButton4(); break;
      default: OnButton5(); break;
    }
    return true;
  }
  if (id >= kCmdBack && id <= kCmdViewMenu && control == m_toolBar.Handle()) {
    OnToolbarCommand(id);
    return true;
  }
  return QonNResizeDialog::OnCommand(id, code, control);
}

plat::LResult CDlgFileSelect::WindowProc(uint32_t message, plat::WParam w, plat::LParam l) {
  if (message == QonNNotifyMessage()) return OnNotifyMessage(w, l);
  switch (message) {
    case plat::kWmNotify: {
      const auto* h = reinterpret_cast<const plat::NotifyHeader*>(l);
      if (h && h->code == plat::kTbnDropDown && h->from == m_toolBar.Handle()) {
        if (reinterpret_cast<const plat::ToolBarNotify*>(l)->item == kCmdViewMenu) ApplyViewChoice(ShowViewMenu());
        return 0;
      }
      if (h && h->code == plat::kTtnNeedText && h->idFrom >= uintptr_t(kCmdBack) &&
          h->idFrom <= uintptr_t(kCmdViewMenu)) {
        const_cast<plat::ToolTipTextNotify*>(reinterpret_cast<const plat::ToolTipTextNotify*>(l))->text =
            kToolTips[h->idFrom - kCmdBack];
        return 1;
      }
      break;
    }
    case plat::kWmSize: {
      const plat::LResult r = QonNResizeDialog::WindowProc(message, w, l);
      QonNResizer::OnParentSize(this, int32_t(plat::LoWord(uintptr_t(l))), int32_t(plat::HiWord(uintptr_t(l))));
      if (m_placeholder.IsAlive() && m_list.IsAlive()) {
        const plat::Rect p = cbrel::RectInParent(m_placeholder);
        m_list.MoveWindow(p.left, p.top, p.Width(), p.Height());
      }
      return r;
    }
    case plat::kWmGetMinMaxInfo:
      if (m_minWidth > 0 && m_minHeight > 0 && l) {
        auto* info = reinterpret_cast<plat::MinMaxInfo*>(l);
        info->minTrackSize = {m_minWidth, m_minHeight};
        return 0;
      }
      break;
    case plat::kWmTimer:
      if (w == kAddOpenTimer && m_timer) {
        const int32_t held = plat::GetAsyncKeyState(plat::kVkControl) < 0 ? 1 : 0;
        if (held != m_addOpenState && !m_saveMode) {
          m_addOpenState = held;
          m_ok.plat::Window::SetText(held ? kAddOpenText : kOpenText);
        }
        return 0;
      }
      break;
    case plat::kWmDestroy:
      if (m_timer) KillTimer(m_timer);
      m_timer = 0;
      m_addOpenState = 0;
      m_list.StopFolderWatch(true);
      if (m_worker) {
        DropPreviewRequests();
        m_worker->Stop();
      }
      break;
    default: break;
  }
  return QonNResizeDialog::WindowProc(message, w, l);
}
