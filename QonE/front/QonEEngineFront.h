// The engine front: how the rest of the application turns an image file
// into an image server, develops a RAW file and writes the result.
//
// Kind detection refines the extension's code by the file's own metadata
// (maker note, Canon raw TIFF, Panasonic raw, DNG raw photometric) and
// caches the code in the path object. Opening builds the input of the
// detected kind (a plain JPEG/TIFF/Photoshop input, a RAW develop input or
// the develop-chain manager), optionally turns it upright with a rotation
// node and, for the opening functions, hands out a tile-image node that
// holds the finished pixels.
//
// Statuses are 16-bit: 0 success, -1 failure unless a callee's own status
// is passed on. Holders receive an object only on success.
//
// The kind codes, the RAW kind switches (DetectAndSetRawKind,
// IsRawKindEnabled, SetRawKindSwitches) are declared in
// QonE/devchain/QonERawKind.h, which this header includes.
#pragma once

#include <cstdint>

#include "QonBasicLibs/QonY/QonYAbsolutePath.h"
#include "QonBasicLibs/QonY/QonYFileKinds.h"
#include "QonBasicLibs/core/QonZObjRef.h"
#include "QonBasicLibs/core/QonZRect.h"
#include "QonE/devchain/QonERawKind.h"
#include "QonE/outputs/QonEOutputCodes.h"

class QonBRawReadParam;
class QonEDevelopISManager;
class QonEImageServer;
class QonEImageServerInput;
class QonEImageServerTccb;
class QonZProgress;
class QonZStorage;
class QonZTiffExifDNGWriteInfo;

// ---- kind detection ---------------------------------------------------------
// The detected code of the file (see the table of QonERawKind.h and below);
// not stored. A code already stored in the path is reused unless force.
//   100/101 plain TIFF/JPEG; 400/401, 240/241, 220/221 TIFF/JPEG whose maker
//   note is the program's own, a Pentax or an Olympus one; 203 a Canon
//   EOS-1D raw TIFF; 110 a ".raw" that is no Panasonic raw, 312 one that
//   is; 120/121 a DNG whose raw IFD holds CFA (32803) or linear (34892)
//   data; 282 for ".mef" and ".prv"; -1 for anything else.
int32_t DetectRawKind(QonYPathSpecA& path, bool force);
// NormalizeFileKind (code) == 101, == 100.
bool IsJpegKind(int32_t code);
bool IsTiffKind(int32_t code);
// Fills the list with the extensions of the accepted kinds: flag 2 TIFF,
// flag 1 JPEG, flag 0x100 the enabled RAW kinds. 0 when the list holds an
// element, else -1.
int16_t GetSupportedFileKinds(QonZListTemplate<QonYPathSpecFileKind>& list, uint32_t flags);

// ---- inputs by kind -----------------------------------------------------------
// The RAW develop input of a detected code with the parameters (null: the
// input's defaults); -1 for a switched-off code and for codes without one
// (110, 120, 121, 272, 302 and every non-RAW code).
int16_t CreateRawDevelopInput(QonZObjRef* holder, int32_t code, const QonBRawReadParam* rawParam);
// The unopened input of a detected code: an accepted RAW code goes to
// CreateRawDevelopInput; else by base kind JPEG (101, 102), TIFF (100) or
// Photoshop (150) with the maker's Exif object. The status of the maker
// Exif creation; the holder receives the plain input in any case.
int16_t CreateFileInputForKind(QonZObjRef* holder, int32_t code, const QonBRawReadParam* rawParam);
// A new, empty Exif object of the maker class of a code. 0, or -1.
int16_t CreateMakerTiffExif(QonZObjRef* holder, int32_t code);

// ---- opening --------------------------------------------------------------------
// The main entry: selector 0 develops or decodes the file, any other
// selector opens an embedded image (0x40000000: the ".THM" beside it). On
// success the holder receives a tile-image node holding the whole result.
int16_t OpenImageServerForFile(QonZObjRef* holder, QonYPathSpecA& path, const QonBRawReadParam* rawParam,
                               uint32_t selector, bool applyOrientation, int32_t pixelFormat, uint8_t loadFlag,
                               QonZProgress* progress, const QonZRect* rect, int32_t orientation, int32_t reduction,
                               bool useManager, int32_t targetSize, QonZObjRef* managerHolder);
// New tile-image nodes (null on failure).
QonEImageServerTccb* OpenThmFileTccb(QonYPathSpecA& path, bool applyOrientation, int32_t pixelFormat,
                                     uint8_t loadFlag, QonZProgress* progress, int32_t orientation,
                                     int32_t reduction, bool useManager, int32_t targetSize);
QonEImageServerTccb* OpenPreviewTccb(QonYPathSpecA& path, const QonBRawReadParam* rawParam, uint32_t selector,
                                     bool applyOrientation, int32_t pixelFormat, uint8_t loadFlag,
                                     QonZProgress* progress, int32_t orientation, int32_t reduction,
                                     bool useManager, int32_t targetSize);
// The default selector list when selectors is null or count 0; a negative
// count gives null.
QonEImageServerTccb* OpenFirstPreviewTccb(QonYPathSpecA& path, const QonBRawReadParam* rawParam,
                                          const uint32_t* selectors, int32_t count, uint32_t* usedSelector,
                                          bool applyOrientation, int32_t pixelFormat, uint8_t loadFlag,
                                          QonZProgress* progress, int32_t orientation, int32_t reduction,
                                          bool useManager, int32_t targetSize);
// The thumbnail threads' entry: previews at reduction 8, then (not for RAW
// kinds) again at reduction 1.
QonEImageServerTccb* OpenThumbnailTccb(QonYPathSpecA& path, bool detectOnly, uint32_t* usedSelector,
                                       bool applyOrientation, int32_t pixelFormat, QonZProgress* progress,
                                       int32_t orientation, bool useManager, int32_t targetSize);
// Opens by extension alone, with the general image readers as fallback.
QonEImageServerTccb* CreateImageServerForFile(const char* pathText, const QonBRawReadParam* rawParam,
                                              uint32_t embeddedSelector, bool applyOrientation, int32_t pixelFormat,
                                              uint8_t loadFlag, QonZProgress* progress, const QonZRect* rect,
                                              int32_t readerOption);
// The unopened input CreateImageServerForFile makes for the text's
// extension (a Panasonic ".raw" gets the Panasonic input); null for none.
QonEImageServerInput* CreateInputByExtension(const char* pathText, const QonBRawReadParam* rawParam);
// Opens the input on the file and loads it into a new tile-image node.
QonEImageServerTccb* LoadInputIntoTccb(const char* pathText, QonEImageServer* input, uint32_t embeddedSelector,
                                       bool applyOrientation, int32_t pixelFormat, uint8_t loadFlag,
                                       QonZProgress* progress, uint8_t lastFlag, const QonZRect* rect,
                                       int32_t orientation);

// ---- develop --------------------------------------------------------------------
// The develop-chain manager the front makes; tests install a maker of
// their own (null restores the plain constructor). The previous maker.
using QonEDevelopISManagerMaker = QonEDevelopISManager* (*)();
QonEDevelopISManagerMaker SetDevelopISManagerMaker(QonEDevelopISManagerMaker maker);
// A new manager from the installed maker; null when none can be made.
QonEDevelopISManager* MakeDevelopISManager();

// While one lives, the managers the develop roads of this thread open
// (CreateManagedDevelopImageServer) take over the raw data the given
// manager has decoded, when it is of the same file
// (QonEDevelopISManager::TakeOverDecodedRaw), instead of decoding the
// file again. The scopes nest; a null manager gives none.
class QonEDecodedRawDonorScope {
public:
  explicit QonEDecodedRawDonorScope(QonEDevelopISManager* donor);
  ~QonEDecodedRawDonorScope();
  QonEDecodedRawDonorScope(const QonEDecodedRawDonorScope&) = delete;
  QonEDecodedRawDonorScope& operator=(const QonEDecodedRawDonorScope&) = delete;
  // The innermost live scope's manager of this thread, or null.
  static QonEDevelopISManager* Current();

private:
  QonZObjRef donor_;
  QonEDevelopISManager* outer_ = nullptr;
};

// A developed (RAW) or decoded (other kinds) image server of the file,
// turned upright when asked; sourceHolder receives the unrotated input,
// managerHolder the manager on the manager's road.
int16_t CreateDevelopImageServer(QonZObjRef* holder, QonYPathSpecA& path, const QonBRawReadParam* rawParam,
                                 int32_t reduction, int32_t pixelFormat, bool applyOrientation, int32_t orientation,
                                 QonZStorage* storage, QonZObjRef* sourceHolder, bool useManager, int32_t targetSize,
                                 QonZObjRef* managerHolder);
int16_t CreateManagedDevelopImageServer(QonZObjRef* holder, QonYPathSpecA& path, const QonBRawReadParam* rawParam,
                                        int32_t reduction, int32_t pixelFormat, bool applyOrientation,
                                        int32_t orientation, QonZStorage* storage, QonZObjRef* sourceHolder,
                                        int32_t targetSize, QonZObjRef* managerHolder);
int16_t OpenPreviewWithManager(QonZObjRef* holder, QonYPathSpecA& path, QonZStorage* storage, uint32_t selector,
                               int32_t targetSize, const QonBRawReadParam* rawParam, QonZObjRef* managerHolder,
                               bool applyOrientation, int32_t orientation);

// ---- output -----------------------------------------------------------------------
// The kinds of image output; any other value has no output.
enum QonEImageOutputKind : int32_t {
  kImageOutputTiff = 0,
  kImageOutputJpeg = 1,
  // DNG variants, stored in the output as its DNG kind. 2 and 34 write the
  // manager's reduced three-channel image, 10 and 42 its sensor source.
  kImageOutputDngReduced = 2,
  kImageOutputDngSource = 10,
  kImageOutputDngReducedAlt = 34,
  kImageOutputDngSourceAlt = 42,
};
bool IsDngOutputKind(int32_t kind);

// What CreateImageOutput writes and how: the output file, the output kind
// (QonEImageOutputKind) and the output's settings, in the output's order.
struct QonEImageOutputRequest {
  QonYPathSpecA outputPath;
  int32_t kind = -1;
  int32_t outputFormat = -1;
  int32_t exifKind = kExifKindNone;
  int32_t thumbnailMode = 0;
  int32_t jpegForced = 1;
  int32_t jpegQuality = 0;
  int32_t jpegMode = 2;
  int32_t previewMode = 0;
  int32_t exifVersion = 0x0221;
  // Which ICC profile the file carries (QonEIccProfileMode).
  int32_t iccProfileMode = kIccProfileOfSource;
  // The rectangle written (hasRect), else the whole image.
  bool hasRect = false;
  QonZRect rect = QonZRect();
  QonZProgress* progress = nullptr;
  const QonZTiffExifDNGWriteInfo* dngInfo = nullptr;
};

// Creates the output of the request's kind (-1 for any other kind), writes
// source into the file at the output path and closes it.
int16_t CreateImageOutput(const QonEImageOutputRequest& request, QonEImageServer* source);

// Called with the tile-image node of the developed result before it is
// written; a non-zero answer stops the write and is returned.
using QonEDevelopWriteCallback = int16_t (*)(void* context, QonZObjRef* result);

// One develop-and-write: the RAW file, how it is developed, and the output
// the result goes to.
struct QonEDevelopRequest : QonEImageOutputRequest {
  QonYPathSpecA sourcePath;
  const QonBRawReadParam* rawParam = nullptr;
  bool applyOrientation = false;
  int32_t orientation = 1;
  // Below 1: the raw-read parameters' shrink factor (1 without them).
  int32_t reduction = 0;
  bool useManager = false;
  // Handed to the source's image information as its output option.
  int32_t sourceOutputOption = 0;
  bool writeOrientation = false;
  // Receives the develop-chain manager on the manager's road (may be null).
  QonZObjRef* managerHolder = nullptr;
  // Sees the result first, with its context (may be null).
  QonEDevelopWriteCallback callback = nullptr;
  void* callbackContext = nullptr;
};

// Develops a RAW file (110 or an accepted RAW kind; others -1) and writes
// it as the request says. While it runs the calling thread may be lowered
// by the develop thread priority code; it is given back what it had on
// return.
int16_t DevelopAndWriteImage(const QonEDevelopRequest& request);
