// The browser's per-file request record as the thumbnail workers see it:
// which file, how urgently, what was asked for and what came back.
#pragma once

#include <cstdint>
#include <string>

#include "QonBasicLibs/core/QonZRect.h"

class QonBGIORAccess;
class QonBMDeviceAccess;
class QonNIO;
class QonZTccb;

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

class QonNFileData {
public:
  QonNFileData() = default;
  ~QonNFileData();
  QonNFileData(const QonNFileData&) = delete;
  QonNFileData& operator=(const QonNFileData&) = delete;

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
  QonZRect imageRect;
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
};
