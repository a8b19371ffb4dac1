// The file dialog with preview and save options: the program's file dialog
// with a block of save-format options below it (JPEG quality with a spin,
// progressive JPEG or interlaced GIF, Exif/DCF, transparent GIF, the source
// image's size). The folder shown last and the options chosen are kept for
// the whole process; the next dialog opens in that folder. The process's
// current directory is never changed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Brelmonte/CDlgFileSelect.h"

// The file dialog's preview area is the file selection dialog's: its paint
// asks the dialog (code 4096).
using CThumbStatic = QonPreviewStatic;

class QonFileDialog : public CDlgFileSelect {
public:
  enum : int32_t {
    kIdTransparentGif = 1285,
    kIdSourceSize = 1418,
    kIdExpectedSize = 1421,
    kIdExpectedLabel = 1670,
    kIdOptionsGroup = 1666,
    kIdSourceLabel = 1674,
    kIdExifDcf = 1086,
    kIdProgressive = 1058,
    kIdQualitySpin = 1010,
    kIdQuality = 1416,
  };
  static constexpr uint32_t kOverwritePrompt = 0x2;  // the flag of the own overwrite question
  static constexpr uint32_t kNoValidate = 0x100;
  static constexpr uint32_t kAllowMultiSelect = 0x200;
  static constexpr uintptr_t kQualityTimer = 0x1234;
  static constexpr uint32_t kQualityDelayMs = 1000;

  // Process-wide.
  static int32_t s_format;  // 0 BMP, 1 FlashPix, 2 GIF, 3 JPEG, 4 other; -1 none yet
  static int32_t s_quality;
  static int32_t s_progressive;
  static int32_t s_exifDcf;
  static int32_t s_transparentGif;
  static std::string s_lastFolder;

  // filter: "text|*.a;*.b|text|*.*||"; "*.*" lists every file.
  QonFileDialog(bool openDialog, const char* defaultExtension, const char* fileName, uint32_t flags,
                const char* filter, plat::WindowHandle parent, bool saveOptionsShown, bool transparentGifAllowed);

  int32_t DoModal() override;
  std::string GetPathName() const { return GetResultPath(); }
  static BrelmonteFileKindList ParseFilter(const char* filter);
  // The format a type line names.
  static int32_t FormatOfTypeText(const std::string& text);

  int32_t m_imageWidth = 0;
  int32_t m_imageHeight = 0;

protected:
  plat::DialogTemplate MakeTemplate() const override;
  void OnInitExtraControls() override;
  void OnTypeChanged() override;
  void OnOK() override;
  bool OnCommand(int32_t id, uint32_t code, plat::WindowHandle control) override;
  plat::LResult WindowProc(uint32_t message, plat::WParam w, plat::LParam l) override;
  // The preview worker of this dialog (the file dialog's thumbnail worker).
  std::unique_ptr<QonNThumbThread4> MakeWorker() override;
  // The selected item's path, when it differs from the one handled last:
  // none hides the preview; a symbolic link is taken as the file it names;
  // no preview for a name with "*" or "!", a file the worker's readers do
  // not take, a folder or a file that does not exist; with multiple
  // selection allowed, only while the name box holds more than one
  // character and no opening quote.
  void UpdatePreview() override;

private:
  void OnQualityChange();
  void CheckQuality();
  void Show(int32_t id, bool show);
  int32_t Checked(int32_t id);
  void SetCheck(int32_t id, int32_t on);

  bool m_openDialog;
  bool m_saveOptionsShown;
  bool m_transparentGifAllowed;
  std::string m_defaultExtension;
  uint32_t m_flags;
  bool m_initialised = false;
  bool m_writingQuality = false;
  int32_t m_timerPurpose = 0;
  std::string m_lastPath;  // the selection UpdatePreview handled last
};
