// The develop-result save settings (template 430, "現像結果保存設定"): the
// output file type, the Exif options, the JPEG quality (a slider and a
// combo of "%3d" texts 30..100 that follow each other), the Exif
// resolution (0..10000), rotation of the output, embedding of the ICC
// profile and the output colour space.
//
// It edits a private copy of the settings made at construction; after
// IDOK the caller takes CopySettingsOut and publishes it. An Exif
// resolution that is no integer of 0..10000 keeps the dialog open with the
// data exchange's message.
#pragma once

#include <cstdint>
#include <memory>

#include "QonG/QonGEnvironment.h"
#include "browser/QonNResizer.h"
#include "ui/DialogTemplate.h"

class CDlgFormatSetting : public QonNResizeDialog {
public:
  enum : int32_t {
    kIdTypeFirst = 1086,  // 1086..1091
    kIdExifTiff = 1092,
    kIdExifJpeg = 1093,
    kIdQualitySlider = 1094,
    kIdIccFirst = 1095,  // 1095, 1096
    kIdHiddenEdit = 1097,
    kIdHiddenBrowse = 1098,
    kIdQualityCombo = 1099,
    kIdRotate = 1179,
    kIdDpi = 1198,
    kIdColorSpace = 1251,
  };
  static constexpr uint32_t kTemplateId = 430;
  static constexpr int32_t kQualityMin = 30;
  static constexpr int32_t kQualityMax = 100;
  static plat::DialogTemplate Template430();

  CDlgFormatSetting(const QonGEnvironment& settings, plat::WindowHandle parent);
  int32_t DoModal() { return plat::Dialog::DoModal(Template430(), parent_); }
  // A new copy of the edited settings.
  std::unique_ptr<QonGEnvironment> CopySettingsOut() const { return std::make_unique<QonGEnvironment>(settings_); }
  const QonGEnvironment& Settings() const { return settings_; }

  // The enable rules for the file type's index.
  void UpdateEnables();
  // The quality combo and slider follow each other.
  void OnQualitySelChange();
  void OnHScroll(plat::WindowHandle control);

protected:
  bool OnInitDialog() override;
  void OnOK() override;
  bool OnCommand(int32_t id, uint32_t code, plat::WindowHandle control) override;
  void DoDataExchange(plat::DataExchange& dx) override;
  plat::LResult WindowProc(uint32_t message, plat::WParam w, plat::LParam l) override;

private:
  void ApplyEnables(int32_t type);

  plat::WindowHandle parent_;
  QonGEnvironment settings_;
  int32_t fileType_ = -1;
  int32_t exifTiff_ = 0;
  int32_t exifJpeg_ = 0;
  int32_t icc_ = -1;
  int32_t rotate_ = 0;
  int32_t dpi_ = 0;
};
