// The thumbnail server: small JPEG copies of image files in one cache
// folder, named from the source's path, length, time and a size class,
// looked up (touching what is found), stored, trimmed to about 2000 files,
// and copied or moved along with their sources. Switched off, and without a
// folder, from start on: every entry point then does nothing and answers 2.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "imaging/elements/CacheFileNames.h"

class QonZTccb;

// The entry points work only while it is set.
extern std::atomic<bool> g_ThumbnailEnabled;
// The cache folder with its trailing separator; empty at start. Set only
// while no entry point runs.
extern std::string g_ThumbnailFolder;
// Thumbnails this process has added to the cache (not the files in it).
extern std::atomic<int32_t> g_ThumbnailCount;
// Held by the entry points for their whole run.
extern uint8_t g_ThumbnailLock;

constexpr int32_t kThumbnailLimit = 2000;

class QonXThumbnailServer {
public:
  QonXThumbnailServer() = default;
  virtual ~QonXThumbnailServer() = default;

  // Statuses.
  static constexpr int16_t kFound = 0, kNotFound = 1, kSwitchedOff = 2, kNoSource = 3, kNoKey = 4,
                           kNegativeClass = 5, kCannotWrite = 6, kNothingToDo = 7, kNoImage = 10;

  // out (may be null) gets the found path. cls -1 takes any class.
  virtual int16_t FindThumbnail(std::string* out, const char* source, int32_t cls, bool anyVersion,
                                const char* fallbackFolder);
  virtual int16_t StoreImage(std::string* out, const char* source, int32_t cls, QonZTccb* image, bool replace);
  virtual int16_t StoreFile(std::string* out, const char* source, int32_t cls, const char* file, bool replace);
  virtual int32_t GetThumbnailClass(const char* path);
  // 16-bit status of the save; -1 without a writer-settings factory.
  virtual int16_t WriteImage(const char* path, QonZTccb* image, int32_t quality);

  // The thumbnail name of source in folder: with a key its digits and class
  // character, without one "*".
  static std::string MakeName(const std::string& folder, const char* source, const cachenames::SourceKey* key,
                              int32_t cls);

private:
  int16_t Store(std::string* out, const char* source, int32_t cls, QonZTccb* image, const char* file,
                bool replace);
};

// True while the switch is on and there is a folder.
bool ThumbnailServerActive();
int16_t GetThumbnail(std::string* out, const char* source, int32_t cls, bool anyVersion, bool besideSource);
int16_t CreateThumbnail(std::string* out, const char* source, int32_t cls, QonZTccb* image, bool replace);
// A file was copied from source to destination: the source's best thumbnail
// goes with it.
int16_t CopyThumbnail(const char* source, const char* destination);
// A file was moved (destination) or is about to be deleted (null).
int16_t MoveThumbnail(const char* source, const char* destination);
// Above the threshold (2200 below the limit), the oldest cache files go
// until the count is back at the limit.
void TrimThumbnailCache(int32_t threshold);
// The greatest match of pattern + ".*" in folder: 0 with out set, or 1.
int16_t FindThumbnailFile(std::string* out, const std::string& folder, const std::string& pattern);
