// The browser's thumbnail cache.
#include "browser/QonNThumbnailServer2.h"

#include <strings.h>

#include "QonBasicLibs/core/QonZSpinLock.h"
#include "QonBasicLibs/core/QonZStorageMemoryWrite.h"
#include "QonBasicLibs/metadata/QonZScrambledFile.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "codecs/jpeg/JpegWriteFacade.h"
#include "imaging/elements/CacheFileNames.h"
#include "platform/File.h"

namespace {

// Stores one thumbnail per call: StoreThumbnail sets up a short-lived server with the image's
// scrambling state and key text, then runs the inherited StoreImage under the cache lock. The
// WriteImage override leads to WriteThumbnailFile, which encodes to JPEG in memory, scrambles the
// bytes if that state asks for it and replaces the file last. The name helpers work on the path
// text alone and never open the file.
std::string TitleOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.resize(dot);
  return name;
}

}  // namespace

bool QonNThumbnailServer2::IsScrambledImagePath(const char* path) {
  if (!path) return false;
  const std::string p(path);
  const size_t slash = p.rfind('/');
  const size_t dot = p.rfind('.');
  // A dot before the last slash belongs to a folder: "/a.$qons1/b" has no extension and is not
  // scrambled.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
  return strcasecmp(p.c_str() + dot + 1, "$qons1") == 0;
}

int32_t QonNThumbnailServer2::StoreThumbnail(std::string* outPath, const char* imagePath, int32_t kind,
                                             QonZTccb* image, bool force, const char* keyText) {
  QonNThumbnailServer2 server;
  std::string local;
  int32_t status = kSwitchedOff;
  {
    QonZSpinLockGuard hold(&g_ThumbnailLock);
    if (g_ThumbnailEnabled.load()) {
      // Both fields must be set before StoreImage, because WriteThumbnailFile reads them to choose
      // between plain and scrambled output. A null key text becomes empty, which makes the write
      // of a scrambled image fail.
      server.scrambledSource_ = IsScrambledImagePath(imagePath) ? 1 : 0;
      server.keyText_ = keyText ? keyText : "";
      status = server.StoreImage(&local, imagePath, kind, image, force);
    }
  }
  if (outPath) *outPath = local;
  return status;
}

int32_t QonNThumbnailServer2::GetThumbnailKind(const char* path) {
  if (!path) return -1;
  return cachenames::ClassOfName(TitleOf(path).c_str());
}

int16_t QonNThumbnailServer2::WriteThumbnailFile(const char* fileName, QonZTccb* image, int32_t quality) {
  constexpr int16_t kFailed = int16_t(0xFFFF);
  if (!fileName || !*fileName || !image) return kFailed;
  // The empty key is known to everyone: a scrambled image's thumbnail is
  // not stored in a form anyone can undo.
  if (scrambledSource_ && keyText_.empty()) return kFailed;
  QonZStorageMemoryWrite encoded;
  if (EncodeTccbToJpegQuality(image, &encoded, quality, 0, nullptr, nullptr, 1, 0, false, true) != 0)
    return kFailed;
  const uint8_t* bytes = encoded.GetData();
  int64_t size = encoded.GetSize();
  // Declared outside the branch because bytes may point into this buffer, which has to live until
  // the file is written.
  QonZStorageMemoryWrite scrambled;
  if (scrambledSource_) {
    if (encoded.Seek(0, 1) != 0) return kFailed;
    QonZScrambleKey key;
    if (SetHashedName(&key, keyText_.c_str()) != 0) return kFailed;
    if (ConvertScrambledFile(key, &encoded, &scrambled, 1, nullptr, nullptr, 0) != 0) return kFailed;
    bytes = scrambled.GetData();
    size = scrambled.GetSize();
  }
  // Catches an encode or scramble that reported success but left no data, so an existing cache
  // file is not replaced by an empty one.
  if (!bytes || size <= 0) return kFailed;
  // A temporary file beside the cache file, renamed over it when complete.
  return plat::ReplaceFileContents(fileName, bytes, size) ? int16_t(0) : kFailed;
}
