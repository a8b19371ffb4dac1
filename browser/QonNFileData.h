// The browser's record of one file, folder or drive: what the list shows of
// it, what the thumbnail workers were asked for and gave back, and the slow
// answers cached once per record (-1 not yet known, then 0 or 1): whether it
// is a readable image, its pixel size, its Exif, whether a quick thumbnail
// exists, its kind text and its time. The probes that fill it are in
// browser/QonNFileProbe.h.
//
// path is the name on disk, case kept; sourcePath is the list's lookup key,
// a lower-cased copy (LookupKey), never used to open the file.
#pragma once

#include <cstdint>
#include <string>

#include "QonBasicLibs/core/QonZRect.h"

class QonBGIORAccess;
class QonBMDeviceAccess;
class QonNIO;
class QonZTccb;
class QonZTiffExif;

// Request states of a record.
enum : int32_t {
  kQonNStateNone = 0,
  kQonNStateDone = 1,
  kQonNStatePending = 2,
  kQonNStateRunning = 3,
  kQonNStateFailed = 4,
  kQonNStateWithdrawn = 5,
  kQonNStateWithdrawPending = 7,
  kQonNStateRequeuePending = 9,
  kQonNStateBrokenOff = 10,
};

// Flag bits of a record.
constexpr uint32_t kQonNFileProbed = 0x2;
constexpr uint32_t kQonNFileOwnTiledImage = 0x10;
constexpr uint32_t kQonNFileCompanionExif = 0x4000;
constexpr uint32_t kQonNFileFolder = 0x20;  // a folder or a drive
constexpr uint32_t kQonNFileDrive = 0x80;
// A raw file (set by the file window for raw extensions and by ReadExif for
// a Canon raw file named ".tif"); the same bit as kQonNFileCompanionExif.
constexpr uint32_t kQonNFileRaw = 0x4000;
constexpr uint32_t kQonNFileFromImageInfo = 0x8000;

// The record's group in the folder's group data.
struct QonNFileGroupInfo {
  std::string text;
  int32_t group = -1;  // -1: none
  uint32_t flags = 0;  // bit 0: the group's representative
};

class QonNFileData {
public:
  QonNFileData() = default;
  // A copy with its own duplicate of the thumbnail (CopyFrom, image kept).
  QonNFileData(const QonNFileData& other);
  virtual ~QonNFileData();
  QonNFileData& operator=(const QonNFileData&) = delete;

  // Every field back to its value at construction; the thumbnail, the
  // reader, the owned group information and the owned Exif are released.
  virtual void Clear();
  // Clear, then the other record's descriptive fields (not its request
  // state, reader or lock). The thumbnail is the other's copy-on-write
  // clone when copyImage is set (no pixel memory is added); the group
  // information and the Exif are duplicated and owned.
  virtual void CopyFrom(const QonNFileData& other, bool copyImage);

  // The file status of path: false when nothing is there. A folder sets
  // kQonNFileFolder and takes its creation time when that is known and
  // earlier than its last write, else its last write; a file its last write.
  bool ReadFileTime();
  // The Exif date text when there is one, else fileTime (read first when
  // unknown) as "%Y/%m/%d %H:%M:%S" in local time; "" when neither is known.
  std::string GetTimeText();
  // The shooting date of the Exif (read first when hasExif is -1); a text
  // of more than two characters that starts with a blank or "0" counts as
  // empty.
  std::string GetExifDateText();
  // Reads the Exif once: the ".THM" companion first, then the file (block
  // cache: cacheMode 1 yes, -1 on CD-ROM, removable and remote drives, else
  // no). Fills rotation (angle) when 0 and the orientation does not mirror,
  // hasThumbnail when unknown, and kQonNFileRaw for a Canon ".tif". Answers
  // hasExif.
  int32_t ReadExif(const char* accessText, int32_t cacheMode);
  // Replaces the Exif object (the old one is deleted when owned).
  void SetExif(QonZTiffExif* object, bool owns);
  QonZTiffExif* GetExif() const { return exif; }
  void SetGroupInfo(QonNFileGroupInfo* info, bool owns);
  // The lower-cased copy of a path under which lists find a record.
  static std::string LookupKey(const std::string& path);

  // Replaces the owned thumbnail (the old one is deleted); null clears.
  void SetThumbnail(QonZTccb* thumbnail);
  QonZTccb* GetThumbnail() const { return thumbnail; }

  // Looks at the file once: opens a reader for its size (kept as the
  // record's reader, state 1, else state 0), takes the angle from the Exif
  // orientation of the file or of its ".thm" companion (0, 90, 180 or 270)
  // and sets the companion flag when there is one. A scrambled file gets
  // no reader.
  void Probe(const std::string& keyText, QonBGIORAccess* readers, QonBMDeviceAccess* devices);
  // The image's width and height without decoding it: the JPEG frame
  // header (of the restored bytes for a scrambled file), else the size the
  // header or a reader gives. False when neither is known.
  static bool MeasureImage(const std::string& path, int32_t scrambled, const std::string& keyText,
                           QonBGIORAccess* readers, QonBMDeviceAccess* devices, int32_t* width, int32_t* height);

  int32_t listIndex = -1;
  std::string name;
  std::string path;
  int32_t angle = 0;
  QonZTccb* thumbnail = nullptr;  // owned
  QonZRect thumbnailRect;
  QonZRect imageRect{0, 0, -1, -1};  // (0, 0, width, height) once known
  int32_t state = kQonNStateNone;
  int32_t priority = 0;
  int32_t requestedKind = 0;
  int32_t resultKind = -1;
  int32_t supported = -1;  // -1 not yet known, 0 no, 1 yes
  int32_t orderValue = 0;
  uint32_t flags = 0;
  int32_t scrambled = 0;
  int32_t readerState = -1;  // -1 not tried, 0 failed, 1 open
  QonNIO* reader = nullptr;  // owned; open while readerState is 1
  uint8_t lock = 0;          // the workers use their own lock

  // Seconds since 1970, -1 while unknown (ReadFileTime or the list).
  int64_t fileTime = -1;
  std::string folderText;  // list-owned
  std::string sourcePath;  // the list's lookup key (lower-cased)
  QonZRect cellRect;       // list-owned
  int32_t listData[6] = {0, 0, 0, 0, 0, 0};
  int32_t isImage = -1;
  std::string kindText;  // GetKindText with storing
  uint64_t fileSize = 0;
  int32_t hasThumbnail = -1;
  std::string infoText;  // list-owned
  int32_t listValue1 = 0;
  int32_t hasExif = -1;
  int32_t listValue2 = 0;
  int32_t listValue3 = -1;
  QonNFileGroupInfo* groupInfo = nullptr;
  bool ownsGroupInfo = false;
  QonZTiffExif* exif = nullptr;
  bool ownsExif = false;
};
