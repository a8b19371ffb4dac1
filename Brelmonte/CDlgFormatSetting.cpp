// The develop-result save settings (template 430, "現像結果保存設定").
#include "Brelmonte/CDlgFormatSetting.h"

#include <cstdio>

#include "ui/DataExchange.h"
#include "ui/TrackBar.h"

// Runs the save settings dialog on a private copy of the settings. OnInitDialog copies settings_
// into plain members, and UpdateData moves these to and from the controls through DoDataExchange.
// The JPEG quality and the colour space bypass that exchange and are read from and written to
// their controls directly. The quality slider and combo are tied by index = quality - kQualityMin,
// and a change in one sets the other. settings_ changes only in OnOK, after the exchange has
// succeeded, so a cancelled dialog leaves it as constructed.
plat::DialogTemplate CDlgFormatSetting::Template430() {
  using namespace plat;
  DialogTemplateBuilder b("現像結果保存設定", 285, 190, kWsPopup | kWsCaption | kWsSysMenu | kDsModalFrame | kDsCenter);
  b.Font("ＭＳ Ｐゴシック", 9);
  const uint32_t tab = kWsTabStop;
  b.GroupBox(kNoControlId, "ファイル種別", 7, 7, 130, 176);
  b.Label(kNoControlId, "非圧縮", 14, 18, 60, 10);
  // kWsGroup here and next on the quality label makes the six type buttons one group, although
  // labels and check boxes stand between them. A kWsGroup on one of the later buttons would split
  // the choice.
  b.RadioButton(kIdTypeFirst, "Exif-TIFF (RGB: 8bit/ch)", 18, 30, 115, 10, kWsGroup | tab);
  b.RadioButton(kIdTypeFirst + 1, "TIFF8  (RGB: 8bit/ch)", 18, 43, 115, 10);
  b.RadioButton(kIdTypeFirst + 2, "TIFF16  (RGB:16bit/ch)", 18, 56, 115, 10);
  b.CheckBox(kIdExifTiff, "Exif-IFDを含める", 30, 68, 100, 10);
  b.Label(kNoControlId, "圧縮", 14, 83, 60, 10);
  b.RadioButton(kIdTypeFirst + 3, "Exif-JPEG  (YCC422)", 18, 95, 115, 10);
  b.RadioButton(kIdTypeFirst + 4, "Exif-JPEG  (YCC420)", 18, 108, 115, 10);
  b.RadioButton(kIdTypeFirst + 5, "JPEG  (YCC444)", 18, 121, 115, 10);
  b.CheckBox(kIdExifJpeg, "Exif-IFDを含める", 30, 133, 100, 10);
  b.Label(kNoControlId, "品質係数 (30～100)", 14, 147, 80, 10, kSsLeft | kWsGroup);
  b.Control("msctls_trackbar32", kIdQualitySlider, "", 12, 159, 80, 18, kWsVisible | static_cast<uint32_t>(kTbsHorz) | tab);
  b.ComboBox(kIdQualityCombo, 94, 160, 38, 100, kCbsDropDownList | kWsVScroll | tab);
  b.GroupBox(kNoControlId, "その他", 143, 7, 135, 150, kWsGroup);
  b.Label(kNoControlId, "EXIF情報", 150, 18, 60, 10);
  b.Label(kNoControlId, "解像度", 150, 31, 30, 10);
  b.Edit(kIdDpi, 182, 30, 50, 12, kEsAutoHScroll | kEsNumber | kWsBorder | tab | kWsGroup);
  b.Label(kNoControlId, "dpi", 236, 31, 20, 10);
  b.Label(kNoControlId, "RAW回転時の現像結果", 150, 49, 120, 10);
  b.CheckBox(kIdRotate, "回転して現像結果を出力する", 154, 61, 120, 10, kWsGroup | tab);
  b.Label(kNoControlId, "ICCプロファイル", 150, 77, 120, 10);
  b.RadioButton(kIdIccFirst, "埋め込む", 154, 89, 60, 10, kWsGroup | tab);
  b.RadioButton(kIdIccFirst + 1, "埋め込まない", 214, 89, 60, 10);
  b.Label(kNoControlId, "カラースペース", 150, 105, 120, 10, kSsLeft | kWsGroup);
  b.ComboBox(kIdColorSpace, 150, 117, 124, 60, kCbsDropDownList | tab);
  b.Edit(kIdHiddenEdit, 150, 136, 80, 12, kEsAutoHScroll);
  b.PushButton(kIdHiddenBrowse, "参照", 234, 136, 40, 12);
  b.DefPushButton(kIdOk, "OK", 170, 168, 50, 14, kWsGroup | tab);
  b.PushButton(kIdCancel, "ｷｬﾝｾﾙ", 228, 168, 50, 14, tab);
  plat::DialogTemplate t = b.Build();
  // The edit and the button beside the colour space are never shown.
  for (plat::DialogControlTemplate& c : t.controls)
    if (c.id == kIdHiddenEdit || c.id == kIdHiddenBrowse) c.style &= ~uint32_t(kWsVisible);
  return t;
}

CDlgFormatSetting::CDlgFormatSetting(const QonGEnvironment& settings, plat::WindowHandle parent) : parent_(parent) {
  settings_.Assign(settings);
}

// Runs in both directions: UpdateData(false) fills the controls from the members, UpdateData(true)
// the members from the controls. Radio members hold the index within their group.
void CDlgFormatSetting::DoDataExchange(plat::DataExchange& dx) {
  dx.Radio(kIdTypeFirst, fileType_);
  dx.Check(kIdExifTiff, exifTiff_);
  dx.Check(kIdExifJpeg, exifJpeg_);
  dx.Radio(kIdIccFirst, icc_);
  dx.Check(kIdRotate, rotate_);
  dx.Int(kIdDpi, dpi_, 0, 10000);
}

bool CDlgFormatSetting::OnInitDialog() {
  QonNResizeDialog::OnInitDialog();
  // FileType is itself the radio index, 0..5 from the top, so the order of the buttons in the
  // template is part of the stored format.
  fileType_ = settings_.FileType;
  exifTiff_ = settings_.EXIFIFD4TIFF ? 1 : 0;
  exifJpeg_ = settings_.EXIFIFD4JFIF ? 1 : 0;
  // The "embed" button comes first, so the flag is inverted: true gives index 0, false index 1.
  // OnOK turns it back with icc_ == 0.
  icc_ = settings_.EnbeddingICC ? 0 : 1;
  dpi_ = settings_.ExifDpi;
  rotate_ = settings_.RotateOnDevelop ? 1 : 0;
  // A stored quality outside 30..100 is pulled to the nearer end, since the combo has no entry for
  // it: 20 becomes 30, index 0. Confirming the dialog then stores the clamped value.
  const int32_t quality = std::clamp(settings_.JpegQuality, kQualityMin, kQualityMax);
  if (auto* slider = dynamic_cast<plat::TrackBar*>(Control(kIdQualitySlider))) {
    slider->SetRange(kQualityMin, kQualityMax, true);
    slider->SetPos(quality, true);
  }
  if (plat::Window* combo = Control(kIdQualityCombo)) {
    // One entry per quality in rising order without gaps; both directions of the slider and combo
    // link count on this. Quality 85 is index 55.
    for (int32_t q = kQualityMin; q <= kQualityMax; ++q) {
      char text[16];
      std::snprintf(text, sizeof text, "%3d", int(q));
      combo->SendMessage(plat::kCbAddString, 0, plat::LParam(text));
    }
    combo->SendMessage(plat::kCbSetCurSel, plat::WParam(quality - kQualityMin));
  }
  if (plat::Window* combo = Control(kIdColorSpace)) {
    for (const char* t : {"現像パラメータの設定に従う", "sRGBカラースペースで現像する", "AdobeRGBカラースペースで現像する"})
      combo->SendMessage(plat::kCbAddString, 0, plat::LParam(t));
    // SaveColorSpace is used as the list index, so the three texts must keep their order.
    combo->SendMessage(plat::kCbSetCurSel, plat::WParam(settings_.SaveColorSpace));
  }
  UpdateData(false);
  // Reading back makes fileType_ what the buttons really hold before the enable rules use it.
  UpdateData(true);
  ApplyEnables(fileType_);
  return true;
}

// By radio index, 2 is TIFF16 and 5 is JPEG (YCC444), the types with an Exif-IFD check box of
// their own; 3..5 are the JPEG types, which have a quality. With -1, no type chosen, all four
// controls are disabled. Disabling leaves a check mark as it is, and OnOK still stores it.
void CDlgFormatSetting::ApplyEnables(int32_t type) {
  auto enable = [this](int32_t id, bool on) {
    if (plat::Window* w = Control(id)) w->EnableWindow(on);
  };
  enable(kIdExifTiff, type == 2);
  enable(kIdExifJpeg, type == 5);
  enable(kIdQualitySlider, type >= 3 && type <= 5);
  enable(kIdQualityCombo, type >= 3 && type <= 5);
}

void CDlgFormatSetting::UpdateEnables() {
  UpdateData(true);
  ApplyEnables(fileType_);
}

bool CDlgFormatSetting::OnCommand(int32_t id, uint32_t code, plat::WindowHandle control) {
  // Relies on the type ids being consecutive from kIdTypeFirst.
  if (code == plat::kBnClicked && ((id >= kIdTypeFirst && id <= kIdTypeFirst + 5) || id == kIdIccFirst ||
                                   id == kIdIccFirst + 1)) {
    UpdateEnables();
    return true;
  }
  if (id == kIdQualityCombo && code == plat::kCbnSelChange) {
    OnQualitySelChange();
    return true;
  }
  return QonNResizeDialog::OnCommand(id, code, control);
}

// Index 55 puts the slider at 85; -1, no selection, leaves it alone. Setting a position or a
// selection from code sends no change notification under Windows rules, so the two controls don't
// trigger each other in a loop.
void CDlgFormatSetting::OnQualitySelChange() {
  const int32_t sel = int32_t(Control(kIdQualityCombo)->SendMessage(plat::kCbGetCurSel));
  if (auto* slider = dynamic_cast<plat::TrackBar*>(Control(kIdQualitySlider)))
    if (sel >= 0) slider->SetPos(sel + kQualityMin, true);
}

void CDlgFormatSetting::OnHScroll(plat::WindowHandle control) {
  auto* slider = dynamic_cast<plat::TrackBar*>(Control(kIdQualitySlider));
  // Scroll messages from another control must not move the quality.
  if (slider && control == slider->Handle())
    if (plat::Window* combo = Control(kIdQualityCombo))
      combo->SendMessage(plat::kCbSetCurSel, plat::WParam(slider->GetPos() - kQualityMin));
}

plat::LResult CDlgFormatSetting::WindowProc(uint32_t message, plat::WParam w, plat::LParam l) {
  if (message == plat::kWmHScroll) {
    const plat::LResult r = QonNResizeDialog::WindowProc(message, w, l);
    OnHScroll(plat::ControlOfLParam(l));
    return r;
  }
  return QonNResizeDialog::WindowProc(message, w, l);
}

void CDlgFormatSetting::OnOK() {
  // When the exchange fails, nothing has been written to settings_ yet and the dialog stays open.
  if (!UpdateData(true)) return;
  settings_.FileType = fileType_;
  settings_.EXIFIFD4TIFF = exifTiff_ != 0;
  settings_.EXIFIFD4JFIF = exifJpeg_ != 0;
  // The slider alone supplies the quality; a combo choice has already been carried over to it by
  // OnQualitySelChange.
  if (auto* slider = dynamic_cast<plat::TrackBar*>(Control(kIdQualitySlider))) settings_.JpegQuality = slider->GetPos();
  settings_.EnbeddingICC = icc_ == 0;
  settings_.ExifDpi = dpi_;
  settings_.RotateOnDevelop = rotate_ != 0;
  if (plat::Window* combo = Control(kIdColorSpace)) {
    const int32_t sel = int32_t(combo->SendMessage(plat::kCbGetCurSel));
    // Without a selection the stored colour space is kept.
    if (sel >= 0) settings_.SaveColorSpace = sel;
  }
  EndDialog(plat::kIdOk);
}
