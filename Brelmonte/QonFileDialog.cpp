// The file dialog with preview and save options.
#include "Brelmonte/QonFileDialog.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <filesystem>

#include "browser/QonNThumbThread.h"
#include "platform/MessageBox.h"
#include "ui/ControlMessages.h"
#include "ui/UpDown.h"

// Runs the save and open dialog on top of the file selection base class. The constructor
// normalises extension and filter, the template gains the options block, and each change of the
// type line picks a format that decides which options are shown. The chosen options live in
// process-wide statics, so they outlast a dialog and are written back into the controls by the
// next one. Quality edits pass through a delayed check that clamps them. A save ends in an
// extension check and an overwrite question before the path is accepted, while selection changes
// restart the preview.
int32_t QonFileDialog::s_format = -1;
int32_t QonFileDialog::s_quality = 75;
int32_t QonFileDialog::s_progressive = 0;
int32_t QonFileDialog::s_exifDcf = 0;
int32_t QonFileDialog::s_transparentGif = 0;
std::string QonFileDialog::s_lastFolder;

namespace {

std::string Lower(std::string s) {
  // The cast keeps bytes above 127, as in UTF-8 names, from reaching tolower as negative values,
  // which would be undefined.
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && s[a] == ' ') ++a;
  while (b > a && s[b - 1] == ' ') --b;
  return s.substr(a, b - a);
}

}  // namespace

// Splits at each '|' and pairs the parts as text and patterns. "JPEG|*.jpg;*.jpeg|All|*.*||" gives
// the parts "JPEG", "*.jpg;*.jpeg", "All", "*.*" and an empty one, hence two entries, the second
// without kinds. Null gives an empty list.
BrelmonteFileKindList QonFileDialog::ParseFilter(const char* filter) {
  BrelmonteFileKindList out;
  if (!filter) return out;
  std::vector<std::string> parts;
  std::string cur;
  for (const char* p = filter; *p; ++p) {
    if (*p == '|') {
      parts.push_back(cur);
      cur.clear();
    } else {
      cur += *p;
    }
  }
  if (!cur.empty()) parts.push_back(cur);
  // A last text without patterns has no partner at i + 1 and is dropped.
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i].empty()) break;  // "||" ends the list
    QonZListTemplate<QonYPathSpecFileKind> none;
    BrelmonteFileKind kind(none, parts[i].c_str());
    const std::string& patterns = parts[i + 1];
    size_t start = 0;
    // The "<=" lets an empty pattern text run once and yield nothing. After the last pattern start
    // becomes size + 1, which ends the loop.
    while (start <= patterns.size()) {
      size_t end = patterns.find(';', start);
      if (end == std::string::npos) end = patterns.size();
      const std::string pat = Trim(patterns.substr(start, end - start));
      // "*.ext" names a kind; "*.*" and "*" leave the entry without kinds,
      // which lists every file.
      if (pat.size() > 2 && pat[0] == '*' && pat[1] == '.' && pat.find('*', 1) == std::string::npos)
        kind.AddFileKind(QonYPathSpecFileKind(pat.substr(1).c_str()));
      // The leading dot stays in the kind: "*.jpg" is added as ".jpg".
      start = end + 1;
    }
    out.push_back(kind);
  }
  return out;
}

// Searches for substrings without regard to case, and the first hit in this order wins: a line
// naming both JPG and GIF counts as 3. An empty line gives 4.
int32_t QonFileDialog::FormatOfTypeText(const std::string& text) {
  const std::string t = Lower(text);
  if (t.find("jpg") != std::string::npos || t.find("jpeg") != std::string::npos) return 3;
  if (t.find("fpx") != std::string::npos) return 1;
  if (t.find("gif") != std::string::npos) return 2;
  if (t.find("bmp") != std::string::npos) return 0;
  return 4;
}

QonFileDialog::QonFileDialog(bool openDialog, const char* defaultExtension, const char* fileName, uint32_t flags,
                             const char* filter, plat::WindowHandle parent, bool saveOptionsShown,
                             bool transparentGifAllowed)
    : CDlgFileSelect(openDialog ? 0 : 1, parent, 1),
      m_openDialog(openDialog),
      m_saveOptionsShown(saveOptionsShown),
      m_transparentGifAllowed(transparentGifAllowed),
      m_flags(flags | kNoValidate) {
  // The static is shared by the process, so a choice left by an earlier dialog must be cleared
  // where the option is not offered.
  if (!transparentGifAllowed) s_transparentGif = 0;
  // Extension texts are kept without the leading dot; "*.*" is none.
  std::string e = defaultExtension ? defaultExtension : "";
  // The steps build on each other: "*.jpg" and ".jpg" both end as "jpg", while "*.*" first becomes
  // "*" and is then emptied. An empty extension turns off the appending in OnOK.
  if (e.rfind("*.", 0) == 0) e.erase(0, 2);
  if (!e.empty() && e[0] == '.') e.erase(0, 1);
  if (e == "*") e.clear();
  m_defaultExtension = e;
  if (fileName && *fileName) m_initialFile = fileName;
  SetFileKinds(ParseFilter(filter));
  // The save options take the place of the row of extra buttons.
  m_extraButtonsShown = (!openDialog && saveOptionsShown) ? 1 : 0;
}

int32_t QonFileDialog::DoModal() {
  if (!s_lastFolder.empty()) m_startFolder = s_lastFolder;
  const int32_t r = CDlgFileSelect::DoModal();
  // Stored whatever the result was, so a cancelled dialog also moves the start folder of the next
  // one.
  if (!CurrentFolder().empty()) s_lastFolder = CurrentFolder();
  return r;
}

plat::DialogTemplate QonFileDialog::MakeTemplate() const {
  plat::DialogTemplate t = Template139();
  // OnInitExtraControls and OnTypeChanged test the same condition, because the option controls
  // exist only past this point. The three tests must stay in step.
  if (m_openDialog || !m_saveOptionsShown) return t;
  // The options block below the list, 152 dialog units down.
  const int32_t y0 = 152 - 141;
  // Serves only to collect controls. They are copied into the base template below, and the size
  // given here is not used.
  plat::DialogTemplateBuilder b("", 294, 192);
  const uint32_t tab = plat::kWsTabStop;
  b.GroupBox(kIdOptionsGroup, "保存形式の設定", 6, 141 + y0, 164, 46);
  b.CheckBox(kIdProgressive, "プログレッシブJPEG", 12, 154 + y0, 85, 12, tab);
  b.CheckBox(kIdExifDcf, "Exif/DCF フォーマット", 12, 168 + y0, 85, 12, tab);
  // Shares its place with the Exif/DCF box. That works because OnTypeChanged shows one for JPEG
  // and the other for GIF, never both.
  b.CheckBox(kIdTransparentGif, "透過GIF", 12, 168 + y0, 85, 12, tab);
  b.Label(plat::kNoControlId, "品質係数 (0～100)", 105, 154 + y0, 61, 12);
  b.Edit(kIdQuality, 105, 166 + y0, 35, 14, plat::kEsAutoHScroll | plat::kEsNumber | plat::kWsBorder | tab);
  b.Control("msctls_updown32", kIdQualitySpin, "", 143, 164 + y0, 9, 16,
            plat::kWsChild | plat::kWsVisible | plat::kUdsSetBuddyInt | plat::kUdsArrowKeys);
  b.Label(kIdSourceLabel, "元画像のサイズ", 181, 139 + y0, 100, 9);
  b.Label(kIdSourceSize, "横 1000  ×  縦 1000  ピクセル", 182, 149 + y0, 103, 12, plat::kSsLeft | plat::kSsSunken);
  b.Label(kIdExpectedLabel, "予想されるファイルサイズ", 181, 164 + y0, 100, 9);
  b.Label(kIdExpectedSize, "", 182, 174 + y0, 88, 12, plat::kSsLeft | plat::kSsSunken);
  for (const auto& c : b.Get().controls) t.controls.push_back(c);
  // Top of the block, its height and a margin of 5: 141 + 11 + 46 + 5 = 203 units.
  t.cy = int16_t(141 + y0 + 46 + 5);
  return t;
}

void QonFileDialog::Show(int32_t id, bool show) {
  if (plat::Window* c = Control(id)) c->ShowWindow(show ? plat::kSwShow : plat::kSwHide);
}

// A control that does not exist reads as unchecked.
int32_t QonFileDialog::Checked(int32_t id) {
  plat::Window* c = Control(id);
  return c && c->SendMessage(plat::kBmGetCheck) == plat::kBstChecked ? 1 : 0;
}

void QonFileDialog::SetCheck(int32_t id, int32_t on) {
  if (plat::Window* c = Control(id)) c->SendMessage(plat::kBmSetCheck, on ? plat::kBstChecked : plat::kBstUnchecked);
}

// Fills the option controls from the statics. m_initialised is set last, so the change
// notifications caused by this filling do not reach the quality logic.
void QonFileDialog::OnInitExtraControls() {
  // The row of extra buttons stays hidden; their place holds the options.
  for (int32_t i = 0; i < 5; ++i) m_extra[i].ShowWindow(plat::kSwHide);
  if (m_openDialog || !m_saveOptionsShown) return;
  if (m_imageWidth == 0 && m_imageHeight == 0)
    for (int32_t id : {int32_t(kIdSourceLabel), int32_t(kIdSourceSize), int32_t(kIdExpectedLabel),
                       int32_t(kIdExpectedSize)})
      Show(id, false);
  char text[96];
  std::snprintf(text, sizeof text, "横 %d  ×  縦 %d  ピクセル", m_imageWidth, m_imageHeight);
  if (plat::Window* c = Control(kIdSourceSize)) c->SetText(text);
  if (auto* spin = dynamic_cast<plat::UpDown*>(Control(kIdQualitySpin))) {
    // The buddy comes before the position, since the spin writes its position into the buddy's
    // text (kUdsSetBuddyInt).
    spin->SetBuddy(Control(kIdQuality)->Handle());
    spin->SendMessage(plat::kUdmSetRange32, 0, 100);
    spin->SendMessage(plat::kUdmSetPos32, 0, s_quality);
  }
  m_writingQuality = true;
  Control(kIdQuality)->SetText(std::to_string(s_quality));
  m_writingQuality = false;
  OnTypeChanged();
  m_initialised = true;
}

// Derives s_format from the selected type line and adapts the options to it. Without a selection
// the line stays empty and the format becomes 4, which disables quality and hides the check boxes.
void QonFileDialog::OnTypeChanged() {
  if (m_openDialog || !m_saveOptionsShown) return;
  plat::Window* combo = Control(kIdType);
  std::string line;
  if (combo) {
    const plat::LResult i = combo->SendMessage(plat::kCbGetCurSel);
    if (i >= 0) {
      // One byte more than the reported length, for the terminating zero.
      std::vector<char> buf(size_t(combo->SendMessage(plat::kCbGetLbTextLen, plat::WParam(i))) + 1);
      combo->SendMessage(plat::kCbGetLbText, plat::WParam(i), plat::LParam(buf.data()));
      line = buf.data();
    }
  }
  s_format = FormatOfTypeText(line);
  const bool jpeg = s_format == 3, gif = s_format == 2;
  for (int32_t id : {int32_t(kIdQuality), int32_t(kIdQualitySpin)})
    if (plat::Window* c = Control(id)) c->EnableWindow(s_format == 1 || jpeg);
  // Progressive and Exif/DCF exclude each other for JPEG only. With both statics at 1 the box is
  // unchecked for JPEG but checked for GIF, where it means interlacing.
  SetCheck(kIdProgressive, s_progressive && !(s_exifDcf && jpeg));
  if (plat::Window* c = Control(kIdProgressive)) c->SetText(jpeg ? "プログレッシブJPEG" : "インターレスGIF");
  Show(kIdProgressive, gif || jpeg);
  SetCheck(kIdExifDcf, s_exifDcf);
  Show(kIdExifDcf, jpeg);
  Show(kIdTransparentGif, gif && m_transparentGifAllowed);
  SetCheck(kIdTransparentGif, s_transparentGif);
}

// Tells a spin step from typing by the size of the change. From 75 to 76 is checked at once;
// deleting a digit, 75 to 7, waits until the text has rested for 1000 ms, so a half-typed number
// is not corrected under the user's hands.
void QonFileDialog::OnQualityChange() {
  if (!m_initialised || m_writingQuality) return;
  const std::string text = Control(kIdQuality)->Text();
  const int32_t q = text.empty() ? 0 : std::atoi(text.c_str());
  const int32_t before = s_quality;
  // Not yet clamped: until CheckQuality runs, s_quality can hold a typed value above 100.
  s_quality = q;
  if (q - before == 1 || before - q == 1) {  // a step of the spin
    CheckQuality();
    return;
  }
  // Each further edit restarts the delay.
  KillTimer(kQualityTimer);
  SetTimer(kQualityTimer, kQualityDelayMs);
  m_timerPurpose = 2;
}

// Brings static, text and spin to one value within 0 to 100. "150" becomes "100", "007" becomes
// "7" and an empty box becomes "0".
void QonFileDialog::CheckQuality() {
  plat::Window* edit = Control(kIdQuality);
  if (!edit) return;
  const std::string text = edit->Text();
  long v = text.empty() ? 0 : std::strtol(text.c_str(), nullptr, 10);
  if (v < 0) v = 0;
  if (v > 100) v = 100;
  s_quality = int32_t(v);
  const std::string out = std::to_string(s_quality);
  if (out != text) {
    // SetText raises a change notification; the flag makes OnQualityChange ignore it, so the
    // correction does not start another round.
    m_writingQuality = true;
    edit->SetText(out);
    m_writingQuality = false;
  }
  if (auto* spin = dynamic_cast<plat::UpDown*>(Control(kIdQualitySpin)))
    spin->SendMessage(plat::kUdmSetPos32, 0, s_quality);
}

bool QonFileDialog::OnCommand(int32_t id, uint32_t code, plat::WindowHandle control) {
  if (code == plat::kBnClicked) {
    switch (id) {
      case kIdExifDcf:
        s_exifDcf = Checked(kIdExifDcf);
        // Clears only the box, not s_progressive, so the setting survives for GIF, where
        // OnTypeChanged shows it again.
        SetCheck(kIdProgressive, 0);
        return true;
      case kIdProgressive:
        s_progressive = Checked(kIdProgressive);
        SetCheck(kIdExifDcf, 0);
        s_exifDcf = 0;
        return true;
      case kIdTransparentGif:
        s_transparentGif = Checked(kIdTransparentGif);
        return true;
      default: break;
    }
  }
  if (id == kIdQuality && code == plat::kEnChange) {
    OnQualityChange();
    return true;
  }
  // Leaving the box checks the value without waiting for the timer.
  if (id == kIdQuality && code == plat::kEnKillFocus) {
    if (m_initialised) CheckQuality();
    return true;
  }
  return CDlgFileSelect::OnCommand(id, code, control);
}

plat::LResult QonFileDialog::WindowProc(uint32_t message, plat::WParam w, plat::LParam l) {
  if (message == plat::kWmTimer && w == kQualityTimer && !m_addOpenEnabled) {
    KillTimer(kQualityTimer);
    if (m_timerPurpose == 2) CheckQuality();
    m_timerPurpose = 0;
    return 0;
  }
  if (message == plat::kWmDestroy) KillTimer(kQualityTimer);
  return CDlgFileSelect::WindowProc(message, w, l);
}

// Saving passes three stages: complete the extension, resolve the name to a path, then ask before
// overwriting. Opening goes straight to the base class.
void QonFileDialog::OnOK() {
  if (m_openDialog) {
    CDlgFileSelect::OnOK();
    return;
  }
  const std::string name = NameText();
  if (!m_defaultExtension.empty() && !name.empty() && !m_folderSelected) {
    const std::string tail = "." + Lower(m_defaultExtension);
    // The comparison ignores case, so "a.JPG" passes for "jpg". A name that is nothing but ".jpg"
    // counts as lacking the extension.
    if (name.size() <= tail.size() || Lower(name.substr(name.size() - tail.size())) != tail) {
      SetNameText(name + "." + m_defaultExtension);
      return;  // the name now carries the extension; the next OK decides
    }
  }
  std::string path;
  bool exists = false;
  if (!ResolveResult(&path, &exists)) return;
  if (exists) {
    // With this flag the base class's OnOK takes over, and the question below is not shown.
    if (m_flags & kOverwritePrompt) {
      CDlgFileSelect::OnOK();
      return;
    }
    const std::string text = path + " は既に存在します。\n上書きしますか？";
    const std::string caption = Text();
    plat::MessageBoxRequest r;
    r.text = text.c_str();
    r.caption = caption.c_str();
    r.icon = plat::MessageIcon::Warning;
    r.buttons = plat::MessageButtons::YesNo;
    r.defaultButton = 2;
    // Every answer but Yes leaves the dialog open with the name unchanged.
    if (plat::ShowMessageBox(r) != plat::kAnswerYes) return;
  }
  Accept(path);
}

// The wrapper lets the request list ask whether the worker still holds a request. A bare worker
// would be taken to hold everything until its thread ends.
std::unique_ptr<QonNThumbThread4> QonFileDialog::MakeWorker() {
  return std::make_unique<QonPreviewWorker<QonNThumbThread>>();
}

void QonFileDialog::UpdatePreview() {
  std::vector<std::string> items;
  if (m_list.IsAlive()) m_list.CollectSelectedPaths(&items, false);
  // No selection and several selected items both count as an empty path.
  const std::string current = items.size() == 1 ? items[0] : std::string();
  // Compares the path as selected, before links are resolved, so repeated notifications for one
  // item do not restart its preview.
  if (current == m_lastPath) return;
  m_lastPath = current;
  std::string path = current;
  std::error_code ec;
  if (!path.empty() && std::filesystem::is_symlink(path, ec)) {
    const std::filesystem::path target = std::filesystem::canonical(path, ec);
    // A link that cannot be resolved keeps its own path; the stat below then rejects it if its
    // target is missing.
    if (!ec) path = target.string();
  }
  bool wanted = !path.empty();
  if (!wanted) m_preview.ShowWindow(plat::kSwHide);
  if (wanted && (m_flags & kAllowMultiSelect)) {
    const std::string name = NameText();
    wanted = name.size() > 1 && name[0] != '"';
  }
  if (wanted) {
    struct stat st;
    const bool file = ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
    wanted = file && path.find_first_of("*!") == std::string::npos && m_worker && m_worker->IsSupportedFile(path);
  }
  // Called even when nothing is wanted, so that the base class also learns that the former preview
  // no longer applies.
  RestartPreview(wanted, path);
}
