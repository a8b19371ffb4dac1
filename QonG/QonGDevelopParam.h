// The complete develop-parameter set of one image: a small header (raw flag,
// the user's orientation and mark, the parameter version, sensor and analog
// values), the shot data of the camera, the seventeen group sets in member
// order, the source and destination paths, the description of a headerless
// raw file, the output rectangle and the full-size mode.
//
// Copies share the groups' preset arrays copy-on-write, so a copy costs one
// reference per group. The set carries no lock of its own: every thread
// works on its own duplicate.
//
// The text form is the ".mvd" INI file (WriteIni/ReadIni and the storage and
// file variants, plain or compressed as a type-300 coded stream); the
// conversion into the raw-read block is SetToRawReadParam.
#pragma once

#include <cstdint>

#include "QonBasicLibs/QonY/QonYAbsolutePath.h"
#include "QonBasicLibs/QonY/QonZIniFileIO.h"
#include "QonBasicLibs/core/QonZBuffer.h"
#include "QonBasicLibs/core/QonZObjContents.h"
#include "QonBasicLibs/core/QonZRect.h"
#include "QonBasicLibs/core/QonZStorage.h"
#include "QonBasicLibs/core/QonZStringEx2.h"
#include "QonBasicLibs/core/QonZStringReplace.h"
#include "QonG/QonGDPCM.h"
#include "QonG/QonGDPDA.h"
#include "QonG/QonGDPDist.h"
#include "QonG/QonGDPSetBrightness.h"
#include "QonG/QonGDPSetHotPixel.h"
#include "QonG/QonGDPSetSat.h"
#include "QonG/QonGDPSetSharp.h"
#include "QonG/QonGDPSetTmc.h"
#include "QonG/QonGDPSetTone.h"
#include "QonG/QonGDPSetUserTone.h"
#include "QonG/QonGDPShad.h"
#include "QonG/QonGDPTypeDefine.h"
#include "QonG/QonGDPWB.h"

class QonBRawReadParam;
class QonERawInfo;

// Shot data of the camera. A value of 0 means the value is missing: the
// setters store a value only when it is above 0, else 0.
class QonGDevelopParamAppendix : public QonGDPTypeDefine, public QonZObjContents {
public:
  QonGDevelopParamAppendix() = default;
  QonGDevelopParamAppendix(const QonGDevelopParamAppendix& other);
  QonGDevelopParamAppendix& operator=(const QonGDevelopParamAppendix& other);
  ~QonGDevelopParamAppendix() override = default;
  bool CanDelete() override { return true; }

  // -1 when the name is empty, else 0 and the name in out.
  int16_t GetCameraName(QonZStringEx2* out) const;
  // -1 when the value is not above 0 or out is null, else 0 and the value.
  int16_t GetISO(double* out) const;
  int16_t GetExposureTime(double* out) const;
  int16_t GetFNumber(double* out) const;
  int16_t GetFocalLength(double* out) const;
  // Null empties the name.
  void SetCameraName(const char* name);
  void SetISO(double v);
  void SetExposureTime(double v);
  void SetFNumber(double v);
  void SetFocalLength(double v);
  // Empty name, all four values 0.
  void Clear();
  // Names equal byte for byte and the four values near-equal (1e-10).
  bool IsEqual(const QonGDevelopParamAppendix& other) const;

  // Section APPENDIX: CAMERA_NAME (when not empty), ISOASA, EXPOSURE_TIME,
  // FNO, FOCAL_LENGTH (each when above 0); the section is added even empty.
  int16_t WriteIni(QonZIniFileIO* ini) const;
  // A missing section clears the appendix; a missing key gives 0 (or the
  // empty name); a real not above 0 is stored as 0. Always 0.
  int16_t ReadIni(QonZIniFileIO* ini);

  QonZStringEx2 cameraName;
  double iso = 0.0;
  double exposureTime = 0.0;
  double fNumber = 0.0;
  double focalLength = 0.0;
};

// Description of a headerless ".raw" file, handed unchanged to the raw-read
// block, whose headerless-raw reader gives the fields their meaning.
struct QonGDevelopParamRawLayout {
  int32_t first = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t formatCode = 4096;
  int32_t fifth = 0;
  uint16_t words[4] = {0, 0, 0, 0};
  int32_t level = 0;
  int32_t rect[4] = {0, 0, 0, 0};
  int32_t lineLength = -1;  // below 1: derived from width and format
  double lens[3] = {0.0, 0.0, 0.0};

  // The three doubles near-equal, every other field exactly.
  bool IsEqual(const QonGDevelopParamRawLayout& other) const;
};

// Bits of QonGDevelopParam::Compare.
constexpr uint32_t QON_DP_DIFF_ORIENTATION = 0x1;
constexpr uint32_t QON_DP_DIFF_MARK = 0x2;
constexpr uint32_t QON_DP_DIFF_APPENDIX = 0x4;
constexpr uint32_t QON_DP_DIFF_GROUPS = 0xFFFF8;  // bits 3..19, one per group
constexpr uint32_t QON_DP_DIFF_AUTO_ONLY = 0x1000000;
constexpr uint32_t QON_DP_DIFF_SRC_PATH = 0x2000000;
constexpr uint32_t QON_DP_DIFF_DST_PATH = 0x4000000;
constexpr uint32_t QON_DP_DIFF_REDUCTION = 0x8000000;
constexpr uint32_t QON_DP_DIFF_RAW_LAYOUT = 0x10000000;
constexpr uint32_t QON_DP_DIFF_OUTPUT_RECT = 0x20000000;
constexpr uint32_t QON_DP_DIFF_FULL_SIZE = 0x40000000;
constexpr uint32_t QON_DP_DIFF_RAW = 0x80000000;

// Bit of each group in Compare's word, in group-table order.
extern const uint32_t QonGDevelopParamGroupBits[17];

// Bits of the groups CopyGroups copied: bit 0 Tmc, 1 DA, 2 DC, 3
// Brightness, 4 WB, 5 Sharp, 6 Tone, 7 CM, 8 Sat, 9 Shad, 10 Dist, 11
// UserTone, 12 CL, 13 RB, 14 HotPixel, 15 RotAffine, 16 NonLinear.
constexpr int32_t QON_DP_COPY_OPTION_COUNT = 31;
constexpr uint32_t QON_DP_COPIED_NONLINEAR = 0x10000;

// Result codes of the parameter file beyond the library's own.
constexpr int16_t QON_DP_ERR_TOO_LARGE = -25010;  // file or block above kMaxTextBytes

class QonGDevelopParam : public QonGDPTypeDefine, public QonGDPStringTable, public QonZStorageTools,
                         public QonZObjContents {
public:
  // Largest parameter file, embedded block or expanded text that is read.
  static constexpr int32_t kMaxTextBytes = 4 << 20;
  // Parameter versions (PARAM_ID).
  enum : int32_t { kVersionNone = -1, kVersion10 = 0, kVersion15 = 1 };

  QonGDevelopParam();
  // Member by member; the group sets share the source's preset arrays.
  QonGDevelopParam(const QonGDevelopParam& other);
  // Member by member, timed as the profiler section
  // "QonGDevelopParam::operator = : 時間".
  QonGDevelopParam& operator=(const QonGDevelopParam& other);
  ~QonGDevelopParam() override;
  bool CanDelete() override { return true; }

  // A new set copied from this one, owned by the caller (reference
  // counted); null without memory. Timed as "QonGDevelopParam::Dup() : 時間".
  QonGDevelopParam* Dup() const;
  // Assigns a default-constructed set.
  void Reset();

  // --- Comparison ---------------------------------------------------------

  // The word of difference bits (QON_DP_DIFF_*). Titles, the parameter
  // version, sensor size and analog gains take no part.
  uint32_t Compare(const QonGDevelopParam& other) const;
  bool operator==(const QonGDevelopParam& other) const { return Compare(other) == 0; }
  bool operator!=(const QonGDevelopParam& other) const { return Compare(other) != 0; }
  // None of the group bits 3..19 is set.
  bool HasEqualGroups(const QonGDevelopParam& other) const {
    return (Compare(other) & QON_DP_DIFF_GROUPS) == 0;
  }

  // --- Members --------------------------------------------------------------

  QonGDevelopParamAppendix* GetAppendix() { return &appendix; }
  const QonGDevelopParamAppendix* GetAppendix() const { return &appendix; }
  // Camera name and the four shot values; 0 (-1 for null).
  int16_t SetAppendix(const QonGDevelopParamAppendix* source);
  // Left, top, right, bottom; null empties the rectangle. 0.
  int16_t SetOutputRect(const int32_t* ltrb);
  void GetOutputRect(int32_t* ltrb) const;
  int16_t SetFullSizeMode(bool on) {
    fullSizeMode = on;
    return 0;
  }
  // When width and height are both above 0 stores every field (a null
  // rectangle or null words as zeros) and sets the raw-layout flag;
  // otherwise only clears the flag. 0.
  int16_t SetRawLayout(int32_t first, int32_t width, int32_t height, int32_t formatCode, int32_t fifth,
                       const uint16_t* words, int32_t level, const int32_t* rect, int32_t lineLength, double lens0,
                       double lens1, double lens2);

  // The paths read from a parameter file are data only: they record where
  // the set came from and where it was developed to. No caller may choose
  // a place to write (or a file to read) from them.
  const QonYPathSpecA& GetSrcPathSpec() const { return srcPath; }
  const QonYPathSpecA& GetDstPathSpec() const { return dstPath; }
  void SetSrcPathSpec(const QonYPathSpecA& path) { srcPath.Copy(path); }
  void SetDstPathSpec(const QonYPathSpecA& path) { dstPath.Copy(path); }

  // --- Copying between sets -------------------------------------------------

  // Copies groups from source. options: 31 bytes, one or more per group
  // (null: every option on); info: the frame's camera record (may be
  // null); copied (may be null): the QON_DP_COPIED_* style bits of the
  // groups copied. 0, or -1 when either set is not raw, when a step of the
  // same-camera copy fails (the groups before it stay copied and their bits
  // are given), or when the other-camera copy copied nothing.
  int16_t CopyGroups(const QonGDevelopParam* source, const QonERawInfo* info, const uint8_t* options,
                     uint32_t* copied);
  // Takes the resolved automatic presets of source: 0 when an automatic
  // white-balance preset was taken, 1 when none was.
  int16_t CopyAutoResults(const QonGDevelopParam* source);
  // Fills what this set leaves undefined from other (typically the
  // definition for the frame): sensor size and analog gains when not set,
  // then every group's presets and titles (QonGDPSetTemplate::MergePresets).
  // 0, or -1 and no change for null. (QonGDefaultSelection.cpp)
  int16_t MergePresets(const QonGDevelopParam* other);
  // Fits the camera-dependent presets to the frame: with the lens flag and
  // the shot data's focal length the angle of view goes into the shading's
  // COS4ANG and the rotation's MANUAL presets; with a camera record the
  // saturation, sharpness, tone, colour-matrix and white-balance presets
  // resolve against it. 0, or the white-balance group's result.
  int16_t SetupCameraPresets(const QonERawInfo* info, bool lens, const QonGDevelopParamAppendix* appendix);
  bool IsAutoPresetUnresolved() const;
  bool NeedsAutoScan() const;

  // --- Neutral settings for measurements (0, or -1 and no change) ---------

  int16_t SetWBManual(double red, double blue);
  int16_t SetBiasEV(double bias);
  int16_t SetToneLinear();
  int16_t SetUserToneOff();
  int16_t SetSharpOff();
  int16_t SetCMForCalc();
  int16_t SetSatOff();
  int16_t SetNonLinearOff();

  // --- Parameter file -------------------------------------------------------

  // Adds the sections of the set to the INI object (a section of the same
  // name is replaced). 0 or the first error; sections added before it stay.
  int16_t WriteIni(QonZIniFileIO* ini) const;
  // The set's text into the storage, plainly or as a coded type-300 stream
  // (version 1 for engine version 15, else 0).
  int16_t WriteStorage(QonZStorage* storage, bool compress) const;
  // The written bytes in an owned buffer: 0, the write error, or -1 when
  // nothing was written or no buffer could be had.
  int16_t WriteMemory(QonZBuffer<uint8_t>* buffer, bool compress) const;
  // Saves the file: the whole text is built first, then written to a new
  // file beside the target, synced and renamed over it (a link's target is
  // replaced), so that a failed save keeps the old bytes. 0 or an error;
  // *error (may be null) gets the errno value of a failed write, else 0.
  int16_t WriteFile(const QonYPathSpecA& path, bool compress, int* error = nullptr) const;
  // 0, or -25002 (the set unchanged) when COMMON or one of RAW,
  // USER_ORIENTATION, USER_MARK is missing or unreadable, or when an
  // absolute path text of PATHSPEC cannot be parsed.
  int16_t ReadIni(QonZIniFileIO* ini);
  // Decodes a coded stream when there is one, else reads plain text.
  // Refused (QON_DP_ERR_TOO_LARGE) when more than kMaxTextBytes remain in
  // the storage or decode. 0, -25002 or the parser's error.
  int16_t ReadStorage(QonZStorage* storage);
  // Expands the file's text with the language and engine defines and reads
  // it. A file larger than kMaxTextBytes is refused before expansion
  // (QON_DP_ERR_TOO_LARGE), and so is anything but a plain file (-1).
  // "#include=" directives are refused (the read fails, nothing changes)
  // unless installationDefinition is set, which only the library start
  // passes for the definitions of the installation; even then they stay
  // inside the file's folder tree. With a share, included files are taken
  // from it (see QonZStringReplaceShare); the result is the same.
  int16_t ReadFile(const QonYPathSpecA& path, bool installationDefinition = false,
                   QonZStringReplaceShare* share = nullptr);

  // --- Conversion -------------------------------------------------------------

  // Fills the raw-read block: every group in member order with the camera
  // record (may be null), then the reduction factor, the engine mode word
  // (engine version 15) and the raw layout (when set). -1 when block is
  // null or the set is not raw (nothing written), else 0. failedGroups (may
  // be null) receives one bit per group (group-table order) whose
  // conversion failed; each failure is also traced.
  int16_t SetToRawReadParam(QonBRawReadParam* block, const QonERawInfo* info, uint32_t* failedGroups = nullptr) const;

  // 1-4 header.
  uint8_t isRaw = 0;
  uint8_t hasRawLayout = 0;
  int32_t userOrientation = 1;
  uint32_t userMark = 0;
  // 5 shot data.
  QonGDevelopParamAppendix appendix;
  // 6-22 groups in member order.
  QonGDPSetTmc tmc;
  QonGDPSetDA da;
  QonGDPSetDC dc;
  QonGDPSetNonLinear nonLinear;
  QonGDPSetBrightness brightness;
  QonGDPSetWB wb;
  QonGDPSetSharp sharp;
  QonGDPSetTone tone;
  QonGDPSetCM cm;
  QonGDPSetSat sat;
  QonGDPSetShad shad;
  QonGDPSetDist dist;
  QonGDPSetUserTone userTone;
  QonGDPSetCL cl;
  QonGDPSetRB rb;
  QonGDPSetHotPixel hotPixel;
  QonGDPSetRotAffine rotAffine;
  // 23-24 paths (data only, see GetSrcPathSpec).
  QonYPathSpecA srcPath;
  QonYPathSpecA dstPath;
  // 25-31.
  QonGDevelopParamRawLayout rawLayout;
  QonZRect outputRect;
  uint8_t fullSizeMode = 0;
  int32_t reductionFactor = 1;
  int32_t paramVersion = kVersionNone;
  double sensorWidth = -1.0;
  double sensorHeight = -1.0;
  double analogR = -1.0;
  double analogG = -1.0;
  double analogB = -1.0;

private:
  void CopyMembers(const QonGDevelopParam& other);
  int16_t ReadPaths(QonZIniFileIO* ini);
};
