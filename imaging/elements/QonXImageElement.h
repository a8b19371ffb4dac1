// The application's image element and managers: the element creates the
// application's bodies by kind and looks for thumbnail files and cache
// images of its pictures; the manager fills itself with such elements; the
// manager handle wraps one folder's image-information file (see
// FolderImageInfo.h). The readers of cache file names turn the class digit,
// kind number and size in a cache file's name into body codes.
//
// The thumbnail server and the image cache folder are looked up through
// their entry points; both stay switched off unless someone switches them on.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "QonBasicLibs/core/QonZStringEx2.h"
#include "imaging/elements/QonFImageElement.h"
#include "imaging/elements/ImageCacheFolder.h"
#include "imaging/elements/QonFImageManager.h"
#include "imaging/elements/QonXThumbnailServer.h"
#include "platform/LockFile.h"

class QonXImageElement : public QonFImageElement {
public:
  QonXImageElement() = default;
  QonXImageElement(const QonXImageElement& other) = default;
  // A copy of any element (its bodies cloned).
  explicit QonXImageElement(const QonFImageElement& other) : QonFImageElement(other) {}

  int16_t SearchThumbnail(const char* sourcePath, std::string* thumbnailPath, int32_t* qualityCode) override;
  int16_t SearchCache(QonFImageBody* body, std::vector<CacheImageRecord>* records) override;
  QonFImageElement* Clone() const override;
  int16_t ApplyFilters(QonZTccb* image) override;
  int16_t RenderRotated(QonZTccb* source, QonZTccb* destination, int32_t mode) override;
  // 1 link, 2 inline, 3 thumbnail, 4 cache, 0 plain; null otherwise.
  QonFImageBody* CreateBody(int32_t kind) override;
  QonFImageBody* CreateInlineBodyCopy(QonFImageBodyLink* link) override;

  // 1 gives 0x40, 2 gives 0x80, anything else 0x10.
  static int32_t MapCode(int32_t value);
};

class QonXImageManager : public QonFImageManager {
public:
  QonFImageElement* CreateElement() override;
};

// The handle of a folder image-information file: the file's elements and
// the held lock. Made by OpenFolderImageInfo, ended by CloseFolderImageInfo.
class QonXImageManagerIO : public QonXImageManager {
public:
  QonZStringEx2 m_InfoPath;
  QonZStringEx2 m_LockPath;
  plat::LockFile m_LockFile;
  uint8_t m_ForWrite = 0;
};

// The low 32 bits of counter * 1000 / frequency (rounded toward zero), exact
// for every counter: a high-resolution counter as a millisecond tick. 0 for a
// frequency below 1.
int32_t MillisecondTick(int64_t counter, int64_t frequency);

// The path under which the cache keeps copies of a descriptor's file: a disc
// path becomes "0:" and its path on the disc, a shortcut its target (empty
// when unreadable); any other path stays.
std::string CacheKeyPath(const char* path);

// Readers of a cache file's name (the part behind the last separator).
// Width and height from the tail at character 12 ("_640x480"), (-1, -1) for
// a short name or a misplaced "x".
void ParseCacheImageSize(const char* path, int32_t* width, int32_t* height);
// Character 9 as a class digit (0-9, A-Z 10-35), -1 when too short.
int32_t ParseCacheQualityDigit(const char* path);
// Characters 10 and 11 as a hexadecimal number, -1 when too short.
int32_t ParseCacheKindNumber(const char* path);

