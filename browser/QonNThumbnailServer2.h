// The browser's thumbnail cache: the image elements' cache, whose files it
// writes as JPEG with the browser's encoder; the cache file of a scrambled
// image is scrambled with that image's key text.
#pragma once

#include <cstdint>
#include <string>

#include "imaging/elements/QonXThumbnailServer.h"

class QonZTccb;

class QonNThumbnailServer2 : public QonXThumbnailServer {
public:
  QonNThumbnailServer2() = default;
  ~QonNThumbnailServer2() override = default;

  // Under the cache lock: 2 while the cache switch is off (nothing written,
  // *outPath emptied), else the store's status (0 when the cache file was
  // written). outPath may be null.
  static int32_t StoreThumbnail(std::string* outPath, const char* imagePath, int32_t kind, QonZTccb* image,
                                bool force, const char* keyText);

  // The kind in a cache file's name: the character at index 9 of its title
  // (the name without its extension); -1 for a title of 9 characters or
  // fewer.
  virtual int32_t GetThumbnailKind(const char* path);
  int32_t GetThumbnailClass(const char* path) override { return GetThumbnailKind(path); }

  // 0 when the file was written, 0xFFFF otherwise. The file is replaced
  // only when the whole encode (and scrambling) succeeded.
  virtual int16_t WriteThumbnailFile(const char* fileName, QonZTccb* image, int32_t quality);
  int16_t WriteImage(const char* path, QonZTccb* image, int32_t quality) override {
    return WriteThumbnailFile(path, image, quality);
  }

  // Whether a path names a scrambled image (its extension is "$qons1",
  // without regard to case).
  static bool IsScrambledImagePath(const char* path);

private:
  int32_t scrambledSource_ = 0;
  std::string keyText_;
};
