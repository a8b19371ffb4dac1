// The application settings: output format and quality, colour management,
// warnings, batch-develop rules, folders, troubleshooting and debug switches,
// the key assignment and the places of the main window and the dialogs.
// Stored in the section "ENVIRONMENT" of the settings files under the keys
// that name the fields below. Copies are plain values; the object has no
// lock of its own.
#pragma once

#include <cstdint>

#include "QonBasicLibs/QonY/QonYAbsolutePath.h"
#include "QonBasicLibs/QonY/QonYRelativeFolder.h"
#include "QonBasicLibs/QonY/QonZIniFileIO.h"
#include "QonBasicLibs/core/QonZBuffer.h"
#include "QonBasicLibs/core/QonZObjContents.h"
#include "QonBasicLibs/core/QonZRect.h"
#include "QonBasicLibs/core/QonZStringEx2.h"
#include "QonG/QonGInfoLabel.h"
#include "QonG/QonGKeyAssign.h"

// Name tables of the enumerations as stored (matched ignoring case).
extern const QonZIniEnumName QonGFileTypeNames[7];
extern const QonZIniEnumName QonGRotationTypeNames[3];
extern const QonZIniEnumName QonGOneClickWBTypeNames[3];
extern const QonZIniEnumName QonGFileAccessMethodNames[5];
extern const QonZIniEnumName QonGResultFolderTypeNames[4];
extern const QonZIniEnumName QonGResultAutoRenameNames[5];
extern const QonZIniEnumName QonGFileDlgListTypeNames[4];
extern const QonZIniEnumName QonGSaveColorSpaceNames[4];

// Sets a path from a settings text: false (the path then undefined) for an
// empty or unusable text, or one whose full text would not read back as the
// same path, so that a path read is a path that can be written.
bool QonGPathFromText(const char* text, QonYPathSpecA* out);

class QonGEnvironment : public QonGStringTable, public QonZObjContents, public QonGEnvironmentBase {
public:
  enum FILE_TYPE : int32_t { EXIF_TIFFRGB = 0, TIFFRGB8 = 1, TIFFRGB16 = 2, EXIF_JPEG422 = 3, EXIF_JPEG420 = 4, JFIF444 = 5 };
  enum ROTATION_TYPE : int32_t { SAVE2MVD = 0, SAVE2TAG = 1 };
  enum ONECLICK_WB_TYPE : int32_t { ALL = 0, GRTADUALLY = 1 };
  enum FILE_ACCESS_METHOD : int32_t { STREAM = 0, NORMAL = 1, ASYNC = 2, MEMORYMAPPED = 3 };
  enum RESULT_FOLDER_TYPE : int32_t { SAME = 0, RELATIVE = 1, ABSOLUTE = 2 };
  enum RESULT_AUTO_RENAME : int32_t { AUTO_EXPAND = 0, CONFIRM = 1, OVERWRITE = 2, SKIP = 3 };
  enum FILE_DLG_LIST_TYPE : int32_t { ListTypeIcon = 0, ListTypeName = 1, ListTypeDetail = 2 };
  enum SAVE_COLOR_SPACE : int32_t { ColorSpaceParam = 0, ColorSpacesRGB = 1, ColorSpaceAdobeRGB = 2 };

  // Bits of the debug-mode mask, one per "DebugMode..." key.
  static constexpr int32_t kDebugModeTCCBSTATUS = 1;
  static constexpr int32_t kDebugModePERFORMANCE = 2;
  static constexpr int32_t kDebugModeEXCEPTIONVIEW = 4;
  static constexpr int32_t kDebugModeFLUSHDISKCACHE = 8;

  static constexpr int32_t kDialogCount = 19;
  static constexpr int32_t kMaxExifColumns = 16;
  // 0x9E56: missing section or a missing or unreadable required key.
  static constexpr int16_t kErrSettings = QON_INI_ERR_NO_SECTION;

  // Every setting at its default; 90 empty key lists; 19 zeroed dialog
  // rectangles and tags.
  QonGEnvironment();
  QonGEnvironment(const QonGEnvironment& other);
  QonGEnvironment& operator=(const QonGEnvironment& other) {
    Assign(other);
    return *this;
  }
  ~QonGEnvironment() override;

  // A new copy; null when memory runs out.
  virtual QonGEnvironment* Clone() const;
  // Copies every setting (from itself: nothing). Returns this.
  virtual QonGEnvironment* Assign(const QonGEnvironment& other);

  // Reads the section "ENVIRONMENT" of the (merged) settings: 0, or
  // kErrSettings with the keys before the failing one applied.
  int16_t ReadFile(QonZIniFileIO* ini);
  // Replaces the section "ENVIRONMENT" by the settings: 0, or the first
  // failing write's status with the old section kept.
  int16_t WriteFile(QonZIniFileIO* ini) const;
  // One- or two-line description of the output settings, in code page 932
  // bytes; language 0 Japanese, 1 English.
  void GetSaveFormatText(QonZStringEx2* out, bool twoLines, int32_t language) const;

  int32_t FileType = EXIF_JPEG422;
  bool EXIFIFD4TIFF = false;
  bool EXIFIFD4JFIF = false;
  int32_t JpegQuality = 90;
  bool EnbeddingICC = false;
  QonYPathSpecA ICCFile4sRGB;
  int32_t RotationType = SAVE2MVD;
  int32_t OneClickWBType = ALL;
  int32_t OneClickEV = 95;
  int32_t HilightWarningLevel = 98;
  int32_t ShadowWarningLevel = 5;
  int32_t ColorOBWarningLevel = 98;
  bool AutoPreview = false;
  int32_t DisplayType = 0;
  bool SaveDafulatMvd = true;
  int32_t ExifDpi = 300;
  bool DclckSlct = false;
  bool AutoExpAWB = false;
  int32_t SaveColorSpace = ColorSpaceParam;
  QonGKeyAssign KeyAssign;
  QonYPathSpecA ICCFileDefaultAdobeRGB;
  QonYPathSpecA ICCFileDefaultOthers;
  bool EnableColorManagement = false;
  bool EraseReserveMark = false;
  bool EnablePreviewCache = true;
  int32_t PreviewCacheLevel = 0;
  bool EnableContinuousSpuit = false;
  QonYPathSpecDirA DefaultMvdFolder;
  QonYPathSpecDirA TempFolder;
  bool bEnTempFolder = false;
  bool bDispScreennail = false;
  bool bRawOnly = false;
  bool bLowPrioriy = false;  // read, never written
  bool bSlowDevelopment = false;
  int32_t CPULoadOnSlow = 30;
  bool StripMakeTag = false;
  int32_t TrimTypeIndex = 0;
  int32_t TrimStockIndex = 0;
  int32_t TrimRateX = 1;
  int32_t TrimRateY = 1;
  bool TrimRotate = false;
  int32_t SaveWidthLimit = 640;
  int32_t SaveHeightLimit = 640;
  bool ZoomSave = false;
  QonZRect FileDlgPos{-1, -1, 0, 0};  // -1, -1, 0, 0: not yet placed
  int32_t FileDlgListType = ListTypeName;
  QonZBuffer<QonZRect> DialogRect;  // "DialogRect%d"
  QonZBuffer<int32_t> DialogTag;    // "DialogTag%d"
  bool RotateOnDevelop = true;
  bool WriteOrientation = true;
  int32_t FileAccessMethod = MEMORYMAPPED;
  bool UseMultiThread = true;
  int32_t ResultFolderType = SAME;
  QonYPathSpecDirR ResultRelativeFolder;
  QonYPathSpecDirA ResultAbsoluteFolder;
  int32_t ResultAutoRename = AUTO_EXPAND;
  int32_t DebugModes = 0;  // kDebugMode... bits
  uint32_t uDebugFlag = 0;
  int32_t nCustomID = 0;
  QonZRect RectMainFrame{-1, -1, 0, 0};
  QonZRect RectMainDialog{-1, -1, 0, 0};
  bool MainFrameMax = false;
  QonZRect RectHistgramDialog{-1, -1, 0, 0};
  int32_t HistogramMode = 0;
  int32_t HistogramSliderPos = 10;
  bool HistogramShow = false;
  QonZRect RectToneCurveDialog{-1, -1, 0, 0};
  QonZRect RectToneCurveRGBDialog;
  QonZRect RectWBTargetDialog;
  QonZRect RectExifInfoDialog;
  int32_t ModeExifInfoDialog = 0;
  QonZBuffer<int32_t> ColumnExifInfoDialog;  // at most 16 widths
  QonZRect RectHilightDialog;
  QonZRect RectHotPixelDialog;
  QonZRect RectLensDialog;
  QonZRect RectRotAffineDialog;
  bool DisableLiveResizing = false;
};
