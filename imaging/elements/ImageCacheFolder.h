// The image cache folder: reduced ".qif" copies of pictures named from their
// source (path, position, length and time), their class, quality and size,
// stored from an image or by copying a file, found again by the source's
// prefix, and trimmed to a byte budget and a free-space floor. Switched off,
// and without a folder, from start on: the search then answers null with
// status 2 and the stores and the trim do nothing.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>

#include "imaging/elements/CacheFileNames.h"

class QonZTccb;

// One found cache file: its full path.
struct QonXImgItem {
  std::string path;
};
using QonXImgItemArray = std::vector<QonXImgItem>;

// One cache file during a trim.
struct FileTimeAndSize {
  int64_t time = 0;  // last write, seconds
  uint64_t size = 0;
  std::string name;
};

// Appends the cache file name of source to out. timeRef: seconds, or null
// to read the file. 0, 3 (source missing or unreadable) or 4 (no time).
int16_t MakeCacheImageName(std::string* out, const char* source, uint32_t position, const int64_t* timeRef,
                           uint32_t length, bool highPrecision);

class ImageCacheFolder {
public:
  ImageCacheFolder() = default;
  ImageCacheFolder(const ImageCacheFolder&) = delete;
  ImageCacheFolder& operator=(const ImageCacheFolder&) = delete;

  static constexpr int16_t kStored = 0, kSwitchedOff = 2, kNoSource = 3, kNoTime = 4, kCannotWrite = 6,
                           kExists = 7;

  // The files of source; null (with m_LastStatus) when there are none.
  std::unique_ptr<QonXImgItemArray> Search(const char* source, int32_t reserved, uint32_t position,
                                           const int64_t* timeRef, uint32_t length);
  std::unique_ptr<QonXImgItemArray> ListCacheFiles(const std::string& prefix);
  int16_t StoreImage(std::string* out, QonZTccb* image, const char* source, int32_t cls, int32_t quality,
                     const char* suffix, bool overwrite, uint32_t position, const int64_t* timeRef,
                     uint32_t length);
  int16_t StoreFile(std::string* out, const char* file, int32_t width, int32_t height, const char* source,
                    int32_t cls, int32_t quality, const char* suffix, bool overwrite, uint32_t position,
                    const int64_t* timeRef, uint32_t length);
  void Trim(uint64_t threshold);

  // Free bytes of the folder's file system (false when unknown); tests put
  // in a fake.
  using FreeSpaceProbe = std::function<bool(const char* folder, uint64_t* bytes)>;
  void SetFreeSpaceProbe(FreeSpaceProbe probe) { freeSpace_ = std::move(probe); }
  // Deletes one cache file; tests put in one that fails.
  using RemoveHook = std::function<bool(const char* path)>;
  void SetRemoveHook(RemoveHook hook) { remove_ = std::move(hook); }

  // Set only while no other operation runs.
  std::string m_Folder;
  uint8_t m_Lock = 0;
  uint64_t m_Limit1 = 0x200000;
  std::atomic<uint64_t> m_Total{0};
  uint64_t m_Limit2 = 0x1400000;
  std::atomic<bool> m_Enabled{false};
  int32_t m_DefaultQuality = 80;
  std::string m_SubFolder = "$Image/";
  std::atomic<int32_t> m_LastStatus{0};

private:
  bool Active() const { return m_Enabled.load() && !m_Folder.empty(); }
  // Adds the stored file's bytes to the total (with the store guard shared).
  void Count(const std::string& path);
  // Trims after a store and gives the path.
  int16_t Finish(std::string* out, const std::string& path);
  int16_t BuildName(std::string* name, const char* source, int32_t cls, int32_t quality, int32_t width,
                    int32_t height, const char* suffix, uint32_t position, const int64_t* timeRef, uint32_t length);

  FreeSpaceProbe freeSpace_;
  RemoveHook remove_;
  uint8_t trimLock_ = 0;
  // Shared by stores from writing a file to counting it; a trim holds it
  // alone while it reads the total and lists the folder.
  std::shared_mutex storeGuard_;
};

extern ImageCacheFolder g_ImageCacheFolder;

int16_t StoreCacheImage(std::string* out, QonZTccb* image, const char* source, int32_t cls, int32_t quality,
                        const char* suffix, bool overwrite, uint32_t position, const int64_t* timeRef,
                        uint32_t length);
int16_t StoreCacheFile(std::string* out, const char* file, int32_t width, int32_t height, const char* source,
                       int32_t cls, int32_t quality, const char* suffix, bool overwrite, uint32_t position,
                       const int64_t* timeRef, uint32_t length);
std::unique_ptr<QonXImgItemArray> SearchCacheImages(const char* source, int32_t reserved, uint32_t position,
                                                    const int64_t* timeRef, uint32_t length);
