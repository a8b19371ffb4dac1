// The develop-and-save file dialog.
#include "Brelmonte/CDlgFileSelect4Develop.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "Brelmonte/CBrelDialogSupport.h"
#include "Brelmonte/CDlgDevelop.h"
#include "Brelmonte/CDlgFormatSetting.h"
#include "QonG/QonGFileData/QonGFileData.h"
#include "ui/DeviceContext.h"

// Keeps the save format, the offered file kind and the proposed file name in step with settings_,
// a copy of the settings it was given. OnInitExtraControls labels the button and fits the
// description line into the dialog. A press of the button runs the format dialog, and kIdOk there
// replaces settings_ and calls RebuildKinds. That method derives everything anew from settings_:
// description, kinds, name, type box and listing, in an order where later steps read what earlier
// ones set.
CDlgFileSelect4Develop::CDlgFileSelect4Develop(const QonGEnvironment& settings, int32_t saveMode,
                                               plat::WindowHandle parent, int32_t previewShown)
    : CDlgFileSelect(saveMode, parent, previewShown) {
  settings_.Assign(settings);
  m_extraButtonsShown = 1;
}

BrelmonteFileKindList CDlgFileSelect4Develop::MakeKinds(const QonGEnvironment& settings) {
  const QonYPathSpecFileKind kind = QonGFileData::MakeOutputPathForFileType(settings);
  const QonZStringEx2 ext = kind.GetExtension();
  char title[128];
  // A null extension text becomes an empty one, since a null for %s is undefined. With the text
  // ".jpg" the title ends in "Image(*.jpg)".
  std::snprintf(title, sizeof title, kKindPattern, ext.GetString() ? ext.GetString() : "");
  QonZListTemplate<QonYPathSpecFileKind> none;
  BrelmonteFileKind k(none, title);
  k.AddFileKind(kind);
  return {k};
}

std::vector<std::string> CDlgFileSelect4Develop::TypeTexts() const {
  std::vector<std::string> out;
  auto& combo = const_cast<QonNResizeComboBox&>(m_typeCombo);
  if (!combo.IsAlive()) return out;
  const int32_t n = int32_t(combo.SendMessage(plat::kCbGetCount));
  for (int32_t i = 0; i < n; ++i) {
    // The length leaves out the terminator, so the buffer gets one byte more and is cut back
    // afterwards: 5 gives 6 bytes, then 5. A negative (error) length counts as 0.
    const plat::LResult len = combo.SendMessage(plat::kCbGetLbTextLen, plat::WParam(i));
    std::string t(size_t(std::max<plat::LResult>(len, 0)) + 1, '\0');
    combo.SendMessage(plat::kCbGetLbText, plat::WParam(i), plat::LParam(t.data()));
    t.resize(size_t(std::max<plat::LResult>(len, 0)));
    out.push_back(t);
  }
  return out;
}

std::string CDlgFileSelect4Develop::DescriptionText() const { return m_freeText.IsAlive() ? m_freeText.Text() : ""; }

void CDlgFileSelect4Develop::OnInitExtraControls() {
  m_extra[4].plat::Window::SetText(kButtonText);
  m_extra[4].ShowWindow(plat::kSwShow);
  const plat::Rect text = cbrel::RectInParent(m_freeText);
  const plat::Rect name = cbrel::RectInParent(m_nameEdit);
  const std::string summary = QonSaveFormatText(settings_, false);
  const int32_t width = std::max(0, name.right - text.left);
  // The whole summary shows: the box is as tall as its wrapped lines
  // need, the dialog taller when they reach past its bottom.
  int32_t height = text.Height();
  {
    // Nothing is drawn: the memory context measures the text, and it needs the control's own font
    // to wrap the lines where the control will.
    auto dc = plat::DeviceContext::CreateMemory();
    if (m_freeText.WindowFont()) dc->SelectFont(m_freeText.WindowFont());
    plat::Rect need{0, 0, std::max(1, width - 2), 32767};
    dc->DrawText(summary, &need, plat::kDtCalcRect | plat::kDtWordBreak | plat::kDtExpandTabs);
    height = std::max(height, need.Height() + 2);
  }
  // With the top at 300, a height of 60 and a client bottom of 350, 12 pixels are missing. The
  // frame keeps its size, so adding 12 to the outer height adds 12 to the client area.
  const int32_t below = text.top + height + 2 - GetClientRect().bottom;
  if (below > 0) {
    const plat::Rect window = GetWindowRect();
    plat::Window::SetWindowPos({}, 0, 0, window.Width(), window.Height() + below,
                               plat::kSwpNoMove | plat::kSwpNoZOrder | plat::kSwpNoActivate);
  }
  m_freeText.plat::Window::SetWindowPos({}, 0, 0, width, height,
                                        plat::kSwpNoMove | plat::kSwpNoZOrder | plat::kSwpNoActivate);
  m_freeText.SendMessage(plat::kWmSetText, 0, plat::LParam(summary.c_str()));
  m_freeText.ShowWindow(plat::kSwShow);
}

int32_t CDlgFileSelect4Develop::RunFormat(CDlgFormatSetting& format) { return format.DoModal(); }

// Any result but kIdOk leaves settings_ and the controls as they were.
void CDlgFileSelect4Develop::OnButton5() {
  CDlgFormatSetting format(settings_, Handle());
  if (RunFormat(format) != plat::kIdOk) return;
  settings_.Assign(*format.CopySettingsOut());
  RebuildKinds();
}

void CDlgFileSelect4Develop::RebuildKinds() {
  // Through the control's message, which repaints it.
  const std::string summary = QonSaveFormatText(settings_, false);
  m_freeText.SendMessage(plat::kWmSetText, 0, plat::LParam(summary.c_str()));
  SetFileKinds(MakeKinds(settings_));
  // The proposed name takes the new extension.
  std::string name = NameText();
  const QonZStringEx2 ext = QonGFileData::MakeOutputPathForFileType(settings_).GetExtension();
  const std::string e = ext.GetString() ? ext.GetString() : "";
  if (!name.empty()) {
    const size_t dot = name.find_last_of('.');
    // "photo.tif" becomes "photo" and then takes the new extension. A dot in first place belongs
    // to the name and is not cut, and an empty name stays empty.
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    SetNameText(name + e);
  }
  m_typeCombo.SendMessage(plat::kCbResetContent);
  if (m_kinds.empty()) {
    m_typeCombo.SendMessage(plat::kCbAddString, 0, plat::LParam(kAllFiles));
    m_typeCombo.SendMessage(plat::kCbSetCurSel, 0);
    return;
  }
  for (const BrelmonteFileKind& k : m_kinds)
    m_typeCombo.SendMessage(plat::kCbAddString, 0, plat::LParam(k.GetTitle().GetString()));
  int32_t line = 0;
  QonYPathSpecA current;
  if (!name.empty() && current.SetPath(("/" + name).c_str()) == 0)
    for (size_t i = 0; i < m_kinds.size(); ++i)
      if (m_kinds[i].Match(current)) {
        line = int32_t(i);
        break;
      }
  // As in Win32, setting the selection by message raises no selection-change notice, so the kind
  // is applied by a call of its own.
  m_typeCombo.SendMessage(plat::kCbSetCurSel, plat::WParam(line));
  ApplyFileKind(line);
  // Listed anew under the new kind (a rescan would keep the files of the
  // old one).
  if (!m_currentFolder.empty()) m_list.SetFolder(m_currentFolder, true);
}
