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
#include <functional>

#include "QonBasicLibs/QonY/QonYAbsolutePath.h"
#include "QonBasicLibs/core/QonZBuffer.h"
#include "QonBasicLibs/core/QonZContentsLock.h"
#include "QonBasicLibs/core/QonZObjRef.h"
#include "QonBasicLibs/core/QonZRect.h"
#include "QonE/front/QonEEngineFront.h"
#include "QonG/QonGDPTypeDefine.h"
#include "QonG/QonGInfoLabel.h"

class QonBRawReadParam;
class QonEDevelopISManager;
class QonEImageInfo;
class QonEImageServerTccb;
class QonERawInfo;
class QonEISScanHistResult;
class QonGDevelopParam;
class QonGDevelopParamAppendix;
class QonGEnvironment;
class QonZProgress;
class QonZStorage;
class QonZTiffExif;
class QonZTextBuffer;
class QonZStringEx2;

// Constants of the application library; no data.
class QonGTypeDefine {};

// The mean bin centre of n bins divided by n - 1: -1.0 for fewer than two
// bins or no count.
double HistogramMean(const uint32_t* counts, int32_t n);

// The caption of a thumbnail cell: three groups of five lines, group g line
// l (both from 0) at lines[g][l].
struct QonGFileDataCaption {
  QonZStringEx2 lines[3][5];
};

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
  // The record's files become the one file, of a kind the record accepts
  // by default (ClearCaches with the path, 1 and 0): how a record is given a
  // single raw file to develop or to read.
  int16_t SelectFile(const QonYPathSpecA& path) { return ClearCaches(&path, 1, 0); }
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
  // A record that has not read its set yet (and has no change or mark
  // waiting) takes the set that a copy of it read from the same file and
  // left as read, shared, instead of reading the file and opening its raw
  // again: what GetDevelopParam would have given. params is that set (the
  // copy's DevelopParam), mismatch the copy's CameraMismatch. True when
  // taken.
  bool TakeParamsAsRead(const QonZObjRef& params, uint8_t mismatch);
  // The same from the copy itself, when its set is as it read it.
  bool TakeParamsAsRead(const QonGFileData& copy);
  // The set was read and not changed since (nothing to write for it).
  bool HasParamsAsRead() const { return DevelopParam.object && !ParamModified && !HasPendingUserMark; }
  // A copy of set replaces the record's (null drops it): 0 changed, 1 equal.
  int16_t SetDevelopParam(const QonGDevelopParam* set);
  // Copies the groups that options select (31 bytes, null: all) of source
  // into the record's set: 0, 1 applying changed nothing, -25004 a set
  // never read from text, 0xFFFF, or CopyGroups' status. out (may be null)
  // receives the new set; copied (may be null) the bits of the groups taken.
  int16_t ImportDevelopParam(const QonGDevelopParam* source, const uint8_t* options, uint8_t noApply, QonZObjRef* out,
                             uint32_t* copied);
  // Resolves the automatic brightness and white-balance presets. A
  // progress whose cancel is asked ends the scan early: 1, and the record's
  // parameters stay as they were.
  int16_t ResolveAutoDevelopParam(uint8_t releaseAfter, uint8_t force, int32_t reduction, int32_t size,
                                  QonZProgress* progress = nullptr);
  int16_t PrepareAutoDevelopParam(uint8_t releaseAfter, QonZProgress* progress = nullptr);
  // 1 nothing to do, 0 or more written or equal, negative write failure
  // (ParamWriteError then tells why). A parameter file that exists and is
  // write-protected (no write bit, or not writable for this user) is left
  // as it is: EACCES.
  int16_t WriteDevelopParam();
  // True when the record's set says something its parameter file (or, with
  // none, the defaults) does not: an edit of a group, the mark, the
  // orientation or the output rectangle, or a mark waiting for the set.
  // Automatic results alone are no edit. Reads the file.
  bool HasUnsavedEdits();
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
  // The develop chain's cache nodes reset and the four side managers
  // released (the record stops being the current frame). 0.
  int16_t ReleaseChainCaches() { return ReleaseSideISMans(); }

  // --- measurements on the developed frame ------------------------------------------------
  // Develops area alone at 16 bits a channel with set (null: the record's)
  // and averages the pixels at full alpha: out = red, green, blue, 1.0 full
  // scale. measured (may be null) receives the area clipped to the image;
  // black (may be null) the optical-black fractions of red, the greens and
  // blue (-1 when they are not known, out stays written). -1 when no pixel
  // is counted or the clipped area is empty.
  int16_t ScanDevelopedArea(double out[3], const QonZRect& area, int32_t shrinkFactor, const QonGDevelopParam* set,
                            QonZRect* measured, double black[3]);
  // Blue, green, red of the area around a picked point (3 x 3 at least);
  // neutral replaces the tone, user tone, sharpness, saturation and colour
  // matrix groups by neutral presets.
  int16_t CalcPixel2Color(double out[3], int32_t left, int32_t top, int32_t right, int32_t bottom, bool neutral);
  // The exposure bias that brings the brightest channel to target percent
  // (0 or less: the settings' OneClickEV), -2 .. 2 with two decimals.
  int16_t CalcWhitePoint2BiasEV(double* bias, int32_t left, int32_t top, int32_t right, int32_t bottom,
                                int32_t target);
  // Red and blue gains that make the area grey (0 .. 9.9); rgb and black
  // (may be null) receive the measurement; with red and blue null it only
  // measures.
  int16_t CalcGrayPoint2WB(double* red, double* blue, int32_t left, int32_t top, int32_t right, int32_t bottom,
                           double rgb[3], double black[3], bool keepLinearisation);
  // Factors for the current red and blue gains of set (null: the
  // record's) that show the colour of u'v' chromaticity source at target.
  // -1 for a colour outside the positive range, -10101 for a singular matrix.
  int16_t CalcTargetWB(double* redFactor, double* blueFactor, const double source[2], const double target[2],
                       const QonGDevelopParam* set);
  // Red and blue gains (starting gains written at once) and an exposure
  // bias that turn the area (5 x 5 at least) into the reference skin
  // colour; the gains stay within 2500 .. 18000 K and a black-body
  // deviation of +-0.045. -1 for a dark channel or no usable colour-matrix
  // preset, -10101 for a singular matrix.
  int16_t CalcSkinPoint2WBBrightness(double* red, double* blue, double* bias, int32_t left, int32_t top,
                                     int32_t right, int32_t bottom);
  // The developed 8-bit pixel at point (blue, green, red, alpha); 0xFFFF
  // outside the image (the valid rectangle unless the set is in full-size
  // mode) or when the analysis manager holds no decoded data.
  int16_t GetDevelopedPixel(uint8_t out[4], const QonZPoint& point);

  // --- colour matching --------------------------------------------------------------------
  // Develops the chart inside corners (top-left, top-right, bottom-right,
  // bottom-left, full-size pixels) linearly, measures its patches and fits
  // matrix (row by row), red and blue gains, brightness (x 128) and the fit's
  // estimate value with the estimate method (see GetEstimateMethodName) and
  // its three parameters (null: the fit's own), in working space 0 (sRGB)
  // or 1 (Adobe RGB). Every output may be null; report (may be null) is
  // replaced by the fit's text. -1 for a record that is not raw or another
  // space (before the chart file is read), else the first failure.
  int16_t CalcColorMatching(double matrix[9], double* redGain, double* blueGain, double* brightness,
                            double* estimate, const QonZPoint corners[4], const QonYPathSpecA& chartFile,
                            int32_t method, const double params[3], bool useNonLinear, int32_t space,
                            QonZStringEx2* report);
  // The report's name of an estimate method; "Unknown" outside 0..7.
  static const char* GetEstimateMethodName(int32_t method);

  // --- raw analysis report ----------------------------------------------------------------
  // Receives the report's tab-separated line of key figures (ASCII, no
  // line end); null: the line goes nowhere. Returns the previous one.
  using ReportClipboardFunction = void (*)(const char* line);
  static ReportClipboardFunction SetReportClipboard(ReportClipboardFunction fn);
  // The figures of the rectangle in the raw Bayer data, the linearly
  // developed and the developed image as a labelled text into text
  // (emptied first); the line of key figures goes to the report clipboard.
  // 0 when the last stage that ran succeeded, else -1 or its status.
  int16_t AnalizeImage(QonZTextBuffer* text, int32_t left, int32_t top, int32_t right, int32_t bottom);

  // --- information table ------------------------------------------------------------------
  // Row 0 and 1: the two header lines; any other row: this record's values
  // (path, kind, camera and size; for raw records the valid rectangle, the
  // default gain, the raw statistics, the three white-balance presets, the
  // automatic exposure and, for DNG files, the white levels). text is
  // replaced; null: nothing.
  void GetInfoTableRow(QonZStringEx2* text, int32_t row);
  // The caption lines of a thumbnail cell; nothing is filled for a main
  // path that is not valid, and the Exif lines stay as they were without
  // Exif data. 0.
  int16_t GetCaptionText(QonGFileDataCaption* caption);

  // --- cache modes ----------------------------------------------------------------------------
  int16_t SetCacheModes(int32_t first, int32_t second, int32_t third);
  int16_t ClearCacheModes();
  int16_t SetChainModes(int32_t first, int32_t second);
  // -1 without ISMan (outputs untouched).
  int16_t GetChainModes(int32_t* first, int32_t* second);

  // --- display elements -------------------------------------------------------------------
  // Display modes: the thumbnail of a cell, the preview at shrink 4, the
  // preview of full size over shrinks 1, 2 and 4, the developed thumbnail.
  enum : int32_t { kModeThumbnail = 0, kModeSmallSize = 1, kModeOrgSize = 2, kModeDevelopedThumbnail = 3 };
  // The display element of the mode, cached in the record, handed out in a
  // display layer: out receives a clone of the record's layer (mode 2) or
  // gets the element as its preview (other modes; a new layer when out is
  // empty). target (may be null) is the rectangle to fit the element into;
  // force rebuilds the cache; the warning levels are the clip level times
  // highPercent and lowPercent / 100. 0, 1 cancelled through progress, or
  // 0xFFFF.
  int16_t GetDisplayBS(QonZObjRef* out, int32_t mode, const QonZRect* target, bool force, int32_t highPercent,
                       int32_t lowPercent, QonZProgress* progress);
  // A screen-size image (a tile image copy) into out and the selector that
  // opened it: the embedded preview unless skipEmbedded, else a development.
  // 0, 1 cancelled (out emptied), 0xFFFF.
  int16_t GetScreennail(QonZObjRef* out, int32_t* selector, bool skipEmbedded, QonZProgress* progress);
  // The first image of the selector list that opens, as a new tile-image
  // node (null when none opens); used receives its selector. Tests replace
  // it; null puts the engine's back. Returns the previous.
  using ImageListOpener = QonEImageServerTccb* (*)(QonYPathSpecA& path, const QonBRawReadParam* block,
                                                    const uint32_t* selectors, int32_t count, uint32_t* used,
                                                    int32_t orientation, int32_t reduction, int32_t targetSize,
                                                    QonZProgress* progress);
  static ImageListOpener SetImageListOpener(ImageListOpener fn);
  // The clip level of a manager (its output white level); tests replace it;
  // null puts the manager's own back. Returns the previous.
  using ClipLevelReader = int32_t (*)(QonEDevelopISManager* manager);
  static ClipLevelReader SetClipLevelReader(ClipLevelReader fn);
  // A copy of a picture (a bitmap surface of 4-byte pixels, as the
  // thumbnail and the developed thumbnail are) reduced by a whole factor,
  // each pixel the mean of its square, so that its longer side is at most
  // `longest` pixels: a thumbnail-sized stand-in for a rendering kept only
  // to be shown small. False (out untouched) for another picture, one
  // already that small, or without memory.
  static bool ReducedPicture(const QonZObjRef& picture, int32_t longest, QonZObjRef* out);
  // The longer side of the thumbnail a cell first shows.
  static constexpr int32_t kThumbnailSide = 160;

  // --- fields -------------------------------------------------------------------------------------
  QonZBuffer<QonYPathSpecA> Paths;
  uint8_t AcceptAnyKind = 0;
  uint8_t IsRaw = 0;
  QonYPathSpecA MainPath;
  uint8_t NoWrite = 0;
  // The errno value of the last failed write of the parameter file; 0 after
  // one that succeeded.
  int32_t ParamWriteError = 0;
  // Read and written by the render and user-interface threads alike.
  std::atomic<uint8_t> ParamModified{0};
  QonZObjRef DevelopParam;
  QonZObjRef FastReadParam;
  // The mark waiting for the parameters; the value is stored before the flag.
  std::atomic<int32_t> PendingUserMark{0};
  std::atomic<uint8_t> HasPendingUserMark{0};
  uint8_t CameraMismatch = 0;
  int64_t MainFileTime = -1;
  int64_t MainFileSize = -1;
  QonZObjRef TiffExif;
  QonZObjRef RawAppendix;
  QonZObjRef ImageInfo;
  std::atomic<uint8_t> ImageInfoFailed{0};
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
  // The information table's white-balance and exposure groups.
  void AppendWhiteBalanceColumns(QonZStringEx2* text);
  void AppendExposureColumns(QonZStringEx2* text);
  void MainRect(QonZRect* out, bool force, bool valid);
  // The steps of GetDisplayBS.
  void LoadCachedDevelopedThumbnail();
  int16_t MakeThumbnail(bool force);
  void RemoveThumbnailBands(uint32_t selector);
  int16_t MakeDevelopedThumbnail(bool force, int16_t status, QonZProgress* progress);
  int16_t DevelopThumbnail(int16_t status, QonZProgress* progress);
  int16_t MakeSmallSizePreview(bool force);
  int16_t MakeOrgSizePreview(bool force);
  QonEImageServerTccb* OpenImageList(const QonBRawReadParam* block, const uint32_t* selectors, int32_t count,
                                     uint32_t* used, int32_t reduction, int32_t targetSize, QonZProgress* progress);
  // The parameters' raw-read block with the image information's block, after
  // the automatic presets were resolved when the set needs them.
  int16_t PrepareRawBlock(QonBRawReadParam* block, uint8_t releaseAfter);

public:
  // Writing the frame
  // --- developed-thumbnail cache file (raw records only) -------------------
  // Writes the cache file from ImageCache3: 0 written, 1 nothing to write,
  // 2 the file exists and replace is clear, 3 not allowed (NoWrite, or the
  // engine selector does not fit the engine version), -1 or another status
  // on failure. make develops ImageCache3 first when it is empty.
  int16_t WriteDevelopedThumbnail(uint8_t make, uint8_t replace, QonZProgress* progress);
  // Reads a valid cache file into out (a bitmap surface of kind 4): 0, -1
  // (not raw, no path), or a storage, decoder or check status; a rejected
  // file is deleted, one that cannot be opened is left alone.
  int16_t ReadDevelopedThumbnail(QonZObjRef* out);
  // 0, or 0xFFFF when there was nothing to delete or it could not be.
  int16_t DeleteDevelopedThumbnail();
  // The cache file's trailer against this record: 0 valid, -1 format
  // error, -2 stale, or a storage or time status.
  int16_t CheckThumbnailTrailer(QonZStorage* storage);
  // Appends this record's trailer to the storage: 0, -1 for an unknown main
  // file time, or a time, seek or write status.
  int16_t BuildThumbnailTrailer(QonZStorage* storage);

  // --- developed outputs ----------------------------------------------------------
  // The output of a FileType: family 0 TIFF, 1 JPEG, -1 none; output format
  // code (QonEOutputFormat); the Exif kind and thumbnail mode handed to the
  // engine (3 and 2 with Exif data, else 0 and 0); the sampling value.
  struct OutputKind {
    int32_t family = -1;
    int32_t code = -1;
    int32_t exifKind = kExifKindNone;
    int32_t thumbnailMode = 0;
    int32_t sampling = 2;
  };
  static OutputKind GetOutputKind(int32_t fileType, bool exifForTiff, bool exifForJfif);
  // The file kind of the output's extension: ".jpg" for FileType 3, 4 and
  // 5, ".tif" otherwise.
  static QonYPathSpecFileKind MakeOutputPathForFileType(const QonGEnvironment& settings);
  // The develop scale and output rectangle for a target size (tw, th): from
  // the trimming rectangle (null: none; sides paired as given) or else the
  // valid image rectangle (sides paired by length), s = the larger of the
  // two side ratios and at most 1; the rectangle of the target's size at
  // the scaled origin, clipped to the scaled trimming rectangle (or scaled
  // image). 0xFFFF for a target side below 1 or an empty rectangle to scale.
  static int16_t FitTargetSize(const QonZRect* trim, const QonZRect& validRect, int32_t tw, int32_t th,
                               double* scale, QonZRect* outputRect);
  // Everything one develop-and-write hands to the engine: its request,
  // with the manager holder, the callback and its context.
  using DevelopWriteCallback = QonEDevelopWriteCallback;
  using DevelopWriteCall = QonEDevelopRequest;
  // The engine's develop-and-write behind one seam; a replacement (tests)
  // sees every argument. Null puts the engine's back. Returns the previous.
  using DevelopWriteFunction = int16_t (*)(const DevelopWriteCall& call);
  static DevelopWriteFunction SetDevelopWriteFunction(DevelopWriteFunction fn);
  // What a develop-and-write of set hands over, apart from the record's
  // paths and the raw-read block: the output kind, the colour-matrix method
  // for the saved colour space (into colourSet, a copy of set), the
  // trimming rectangle turned back into the unrotated image when the engine
  // does not turn the picture, and the scale and rectangle of a target size.
  // 0xFFFF for a refused target.
  static int16_t PlanDevelopWrite(const QonGDevelopParam& set, int32_t orientation, const QonZRect& imageRect,
                                  const QonZRect& validRect, const QonGEnvironment& settings, const int32_t* target,
                                  QonGDevelopParam* colourSet, DevelopWriteCall* call, double* scale);
  // Develops the frame and writes it to out through the engine. -1 for a
  // non-raw record (nothing else happens) or without parameters; a
  // negative status of WriteDevelopParam; 0xFFFF for a missing output
  // folder or a refused target; the raw-read block's status when the set
  // cannot fill it; 1 when the progress was cancelled during the automatic
  // scan; else the engine's status. managerHolder (may be null)
  // receives the engine's manager; target (two int32, may be null).
  int16_t WriteDevelopedImage(const QonYPathSpecA& out, const QonGEnvironment& settings, QonZObjRef* managerHolder,
                              QonZProgress* progress, const int32_t* target);
  // The engine's callback: attaches the record's set to the output's image
  // information when its compressed text is at most 40960 bytes. 0 or -1.
  static int16_t WriteDevelopedImageISModifier(QonGFileData* record, QonZObjRef* outputServer);
  // Writes the raw file's embedded image for the selector to out with the
  // record's Exif data (APP1 replaced, no thumbnail IFD), else the image
  // the raw input opens for the selector as a JPEG of quality 93. The file
  // is made beside out and renamed over it only when complete. 0, -1 or a
  // callee's status; reserved is not read.
  int16_t WriteExtractedSubImage(const QonYPathSpecA& out, int32_t reserved, uint32_t selector);
  // A developed image server of the main file with set's parameters (null:
  // the raw input's own): -1 for a non-raw record, else the opening's
  // status. managerHolder (may be null) receives the manager; rect (may be
  // null) limits what is loaded.
  int16_t GetDevelopedImage(QonZObjRef* out, const QonGDevelopParam* set, QonZObjRef* managerHolder,
                            QonZProgress* progress, const QonZRect* rect);

  // --- engine self-tests (debug) ----------------------------------------------------
  // The engine's develop reliability test (rounds of six develops compared)
  // and its test of two threads reading one image server, on the main file
  // with a raw-read block from set (null: the record's own set). -1 for a
  // record that is not raw or without a set; else the test's status, 0
  // passed. The block and the path are taken on the calling thread; run,
  // when given, runs the develops (it calls the test it is handed, with the
  // progress that test is to count and ask, on a thread of its choice, and
  // answers the test's status).
  using TestRunner = std::function<int16_t(const std::function<int16_t(QonZProgress*)>& test)>;
  int16_t RunDevelopReliabilityTest(const QonGDevelopParam* set, int32_t rounds = 10000, QonZProgress* progress = nullptr,
                                    const TestRunner& run = nullptr);
  int16_t RunConcurrentReadTest(const QonGDevelopParam* set, int32_t rounds = 1000);
};
