// The browser's per-file request record as the thumbnail workers see it:
// which file, how urgently, what was asked for and what came back.
#pragma once

#include <cstdint>
#include <string>

#include "QonBasicLibs/core/QonZRect.h"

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
  void* reader = nullptr;    // not used by the workers' queue
  uint8_t lock = 0;          // the workers use their own lock
};
