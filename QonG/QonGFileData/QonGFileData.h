// The record of one frame: the files of one shot (a raw file and the files
// of the same shot beside it), the main file chosen among them, and what the
// program derives from that file while the frame is open: its develop
// parameters, Exif data, raw appendix, image information, develop-chain
// managers and cached display images.
//
// Every derived object lives in a reference holder; a copy of a record
// shares them (one reference more each), so handing a copy to a worker
// copies no image or parameter data. The record has no lock of its own:
// each holder is swapped under its own lock byte. Records that are not the
// current frame (CurrentRecordId) release the managers they made only to
// answer a query.
//
// Statuses are 16-bit: 0 success, 1 nothing was needed, -1 the main file is
// not raw where only raw files qualify, 0xFFFF (-1 as int16_t) or another
// negative value for a failure.
#pragma once

#include <atomic>
#include <cstdint>

#include "QonBasicLibs/QonY/QonYAbsolutePath.h"
#include "QonBasicLibs/core/QonZBuffer.h"
#include "QonBasicLibs/core/QonZContentsLock.h"
#include "QonBasicLibs/core/QonZObjRef.h"
#include "QonBasicLibs/core/QonZRect.h"
#include "QonG/QonGDPTypeDefine.h"
#include "QonG/QonGInfoLabel.h"

class QonBRawReadParam;
class QonEDevelopISManager;
class QonEImageInfo;
class QonERawInfo;
class QonEISScanHistResult;
class QonGDevelopParam;
class QonGDevelopParamAppendix;
class QonZProgress;
class QonZTiffExif;

// Constants of the application library; no data.
class QonGTypeDefine {};

// The record of the main controller's current frame; -1 for none.
extern std::atomic<int32_t> CurrentRecordId;

// Status of a failed in-place write of the Exif orientation.
constexpr int16_t QON_FD_ERR_ORIENTATION_WRITE = static_cast<int16_t>(0x9DF4);
// General failure.
constexpr int16_t QON_FD_FAIL = static_cast<int16_t>(0xFFFF);

// The develop library's switch UseNewEngine: raw files through the record's
// managers (set) or a one-off image server for every file (clear); 1
// without the library's global data, where setting it changes nothing.
uint8_t GetFileDataUseNewEngine();
void SetFileDataUseNewEngine(uint8_t on);

class QonGFileData : public QonGDPTypeDefine, public QonGDPStringTable, public QonGStringTable, public QonGTypeDefine {
public:
  // Image caches by index (the display modes' numbers).
  enum : int32_t { kThumbnail = 0, kSmallPreview = 1, kOriginalPreview = 2, kDevelopedThumbnail = 3 };

  QonGFileData();
  // Shares every held object; the path list and MainPath are copied.
  QonGFileData(const QonGFileData& other);
  // The same on an existing record; the path list keeps this record's owns
  // flag; self-assignment leaves the path list alone.
  QonGFileData& operator=(const QonGFileData& other);
  // Virtual so that a subclass's record deleted through this type ends
  // whole; releases the holders from the last to the first.
  virtual ~QonGFileData();

  // --- take-over operations (each takes the other record) ----------------------
  // Assignment, then ParamModified = 0. 0.
  virtual int16_t CopyFrom(const QonGFileData& other);
  // Assignment, then ParamModified = 0 and NoWrite = 1. 0.
  virtual int16_t CopyFromMarked(const QonGFileData& other);
  // Takes a worker's copy back: 0 taken over, 1 kept, 0xFFFF or a write
  // failure.
  virtual int16_t UpdateFrom(QonGFileData* other);
  // Takes other over, keeping this record's resolved automatic results: 0,
  // 0xFFFF or a SetDevelopParam failure.
  virtual int16_t CopyAutoResultsFrom(QonGFileData* other);
  // Takes other's resolved automatic results: 0 or SetDevelopParam's
  // result; 1 when this record's are already resolved; -1 when other's are
  // not; 0xFFFF.
  virtual int16_t CopyAutoResultsIfUnresolved(QonGFileData* other);
  // The defaults again, keeping user mark, orientation and trimming; out
  // (may be null) receives the new set.
  virtual int16_t ResetDevelopParam(QonGDevelopParam** out);

  // --- files and the main file ------------------------------------------------------
  // Decides the main file once, then copies it into out (empty when none).
  void GetMainPathA(QonYPathSpecA* out);
  uint8_t GetKindFlag();
  int32_t GetMainFileKind();
  bool IsLinearDng();
  bool IsMainPathValid() const;
  void GetDevelopParamPath(QonYPathSpecA* out);
  void GetDevelopedThumbnailPath(QonYPathSpecA* out);
  // Replaces the files and drops what was derived from the old ones; 0, or
  // 0xFFFF for a negative count (after the caches were dropped).
  int16_t ClearCaches(const QonYPathSpecA* paths, int32_t count, uint8_t acceptAnyKind);
  // Copies the path list into out (reallocated, out's owns flag kept). 0.
  int16_t GetPaths(QonZBuffer<QonYPathSpecA>* out) const;
  bool IsImageCacheValid(int32_t index) const;
  // 0 released, 1 already empty, -1 for another index.
  int16_t ReleaseImageCache(int32_t index);
  // Releases the five managers; 1 when ISMan was already empty, else 0.
  int16_t ClearImages();
  // Every image cache, manager, histogram, Exif, appendix and image
  // information. 0.
  int16_t ReleaseAllImages();

  // --- develop parameters -------------------------------------------------------------
  // The record's set (owned by the record), read on first use; null when it
  // cannot be had.
  QonGDevelopParam* GetDevelopParam();
  // A copy of set replaces the record's (null drops it): 0 changed, 1 equal.
  int16_t SetDevelopParam(const QonGDevelopParam* set);
  // Copies the groups that options select (31 bytes, null: all) of source
  // into the record's set: 0, 1 applying changed nothing, -25004 a set
  // never read from text, 0xFFFF, or CopyGroups' status. out (may be null)
  // receives the new set; copied (may be null) the bits of the groups taken.
  int16_t ImportDevelopParam(const QonGDevelopParam* source, const uint8_t* options, uint8_t noApply, QonZObjRef* out,
                             uint32_t* copied);
  // Resolves the automatic brightness and white-balance presets.
  int16_t ResolveAutoDevelopParam(uint8_t releaseAfter, uint8_t force, int32_t reduction, int32_t size);
  int16_t PrepareAutoDevelopParam(uint8_t releaseAfter);
  // 1 nothing to do, 0 or more written or equal, negative write failure.
  int16_t WriteDevelopParam();
  QonGDevelopParam* GetDevelopParamFastRead();
  int32_t GetUserMark();
  int16_t SetUserMark(int32_t mark);
  int32_t GetUserOrientation();
  // The output rectangle of a raw record's set, else (0, 0, 0, 0).
  void GetOutputRect(QonZRect* out);
  int16_t ResetOutputRect(const QonZRect& rect);

  // --- Exif, raw appendix, orientation ------------------------------------------------
  QonZTiffExif* GetMainTiffExif(bool force, bool cachedOnly);
  // A freshly read Exif object and (storageOut, may be null) the main file
  // open for reading and writing; null on failure.
  QonZTiffExif* GetMainTiffExifForDirectWrite(QonZObjRef* storageOut);
  QonGDevelopParamAppendix* GetRawAppendix(bool force);
  // Seconds since 1970 (UTC), -1 for a missing file; cached unless refresh.
  int64_t& GetMainFileTime(int64_t& out, bool refresh);
  int64_t GetMainFileSize(bool refresh);
  // 0, or 0x9DF4 when the write failed.
  int16_t DirectWriteOrientationMain(int32_t step);
  int16_t SetUserOrientation(int32_t orientation, bool writeToFile);
  int16_t AddUserOrientation(int32_t step, bool writeToFile, bool keepOutputRect);
  // The rectangle r of the image rectangle after the orientation step.
  static QonZRect RotateRect(const QonZRect& r, const QonZRect& image, int32_t step);
  // 0 sRGB, 1 Adobe RGB, -1 not known; the profile path of that space and
  // an embedded profile's bytes (either may be null).
  int32_t GetColorSpace(QonYPathSpecA* profilePath, QonZBuffer<uint8_t>* profileBytes);

  // --- image servers ----------------------------------------------------------------------
  int16_t GetISMan(QonZObjRef* out, bool rebuild, bool applyParams);
  int16_t GetAnalysisISMan(QonZContentsLock* out, bool rebuild, bool onlyWhenDataAtHand);
  int16_t SetUpAnalysisWB(QonZContentsLock* out, bool rebuild, int32_t reduction, int32_t size);
  int16_t CreateOpenISForInput2(QonZObjRef* out, int32_t shrinkFactor, int32_t* orientationOut, int32_t outputFormat);
  QonEImageInfo* GetMainImageInfo(bool force);
  // The camera record of the image information (null when none).
  QonERawInfo* GetMainRawReadParam(bool force);
  void GetMainImageRect(QonZRect* out, bool force);
  void GetMainImageValidRect(QonZRect* out, bool force);
  void GetDefaultDevelopedImageRect(QonZRect* out, bool force);
  // The histogram for params (null: the record's set) in mode 0 (raw data)
  // or 1 (developed, coordinates divided by 4).
  int16_t GetISScanHistResult(QonZObjRef* out, const QonGDevelopParam* params, int32_t mode);
  // Means and ranges of the raw samples of each Bayer colour in rect (R,
  // Gr, Gb, B); used (may be null) receives the rectangle scanned.
  int16_t ScanBayerData(double* meanR, double* meanGr, double* meanGb, double* meanB, double* rangeR,
                        double* rangeGr, double* rangeGb, double* rangeB, QonZRect rect, QonZRect* used);
  int16_t ReleaseSideISMans();

  // --- cache modes ----------------------------------------------------------------------------
  int16_t SetCacheModes(int32_t first, int32_t second, int32_t third);
  int16_t ClearCacheModes();
  int16_t SetChainModes(int32_t first, int32_t second);
  // -1 without ISMan (outputs untouched).
  int16_t GetChainModes(int32_t* first, int32_t* second);

  // --- fields -------------------------------------------------------------------------------------
  QonZBuffer<QonYPathSpecA> Paths;
  uint8_t AcceptAnyKind = 0;
  uint8_t IsRaw = 0;
  QonYPathSpecA MainPath;
  uint8_t NoWrite = 0;
  uint8_t ParamModified = 0;
  QonZObjRef DevelopParam;
  QonZObjRef FastReadParam;
  int32_t PendingUserMark = 0;
  uint8_t HasPendingUserMark = 0;
  uint8_t CameraMismatch = 0;
  int64_t MainFileTime = -1;
  int64_t MainFileSize = -1;
  QonZObjRef TiffExif;
  QonZObjRef RawAppendix;
  QonZObjRef ImageInfo;
  uint8_t ImageInfoFailed = 0;
  QonZObjRef ImageCache0;
  QonZObjRef ImageCache3;
  QonZObjRef ImageCache1;
  QonZObjRef ImageCache2;
  QonZObjRef ImageCache2Extra;
  QonZObjRef ISMan;
  QonZObjRef HalfSizeISMan;
  QonZObjRef QuarterSizeISMan;
  QonZObjRef AnalysisISMan;
  QonZObjRef ThumbnailISMan;
  QonZObjRef ScanHistResult;
  QonZObjRef ScanHistParam;
  int32_t ScanHistMode = 1;
  int32_t RecordId = -1;

private:
  void CopyMembers(const QonGFileData& other, bool samePaths);
  void DropDerived();
  bool IsCurrentRecord() const { return RecordId == CurrentRecordId.load(std::memory_order_relaxed); }
  int16_t OpenManager(QonEDevelopISManager* manager);
  int16_t FillRawReadParam(const QonGDevelopParam* set, QonBRawReadParam* block);
  void MainRect(QonZRect* out, bool force, bool valid);

public:
  // Writing the frame
  // Makes the developed-thumbnail cache file (make: also when none is
  // held). 1 while nothing is written.
  int16_t WriteDevelopedThumbnail(uint8_t make, uint8_t replace, QonZProgress* progress);
};
