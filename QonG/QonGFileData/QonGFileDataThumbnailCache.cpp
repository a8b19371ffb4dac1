// The developed-thumbnail cache file: trailer, checks, reading and writing.
#include "QonG/QonGFileData/QonGFileDataThumbnailCache.h"

#include <cstdio>
#include <cstring>

#include "QonBasicLibs/QonY/QonYDebugLog.h"
#include "QonBasicLibs/QonY/QonYPerformanceProfiler.h"
#include "QonBasicLibs/core/QonZRect.h"
#include "QonBasicLibs/core/QonZSpinLock.h"
#include "QonBasicLibs/core/QonZStorageFile.h"
#include "QonBasicLibs/core/QonZStorageMemoryWrite.h"
#include "QonBasicLibs/core/QonZTime.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/QonZTccbLineAccess.h"
#include "QonBasicLibs/tiles/QonZTccbSection.h"
#include "codecs/jpeg/JpegReadFacade.h"
#include "codecs/jpeg/JpegWriteFacade.h"
#include "platform/File.h"

// Stores a developed thumbnail as a JPEG followed by a fixed trailer, and accepts it back only
// while the trailer still fits the engine and the raw file's time. Writing turns the image into
// its stored orientation, encodes it into memory, appends the trailer there and replaces the file
// on disk last. Reading decodes the JPEG first and checks the trailer second, on the same open
// storage. MakeTrailer and CheckTrailer share the offsets below and must change together. No state
// is kept between calls apart from the profiler sections.
const char QonGThumbnailCacheFile::kSignature[kSignatureSize + 1] = "MORVELIN THUMBNAIL";

namespace {

constexpr int32_t kModeOffset = 26;
constexpr int32_t kDateOffset = 32;
constexpr int32_t kLengthOffset = 56;
// Offset and width of year, month, day, hour, minute and second.
constexpr int32_t kDateFields[6][2] = {{32, 4}, {36, 2}, {38, 2}, {40, 2}, {42, 2}, {44, 2}};

// One field of the trailer as a terminated text, parsed with the format;
// true when exactly one value came.
bool ParseField(const uint8_t* bytes, int32_t width, const char* format, int32_t* out) {
  // Zero-filled and wider than the largest field (4 digits), so the copy is terminated and sscanf
  // cannot run on into the neighbouring field: "20240305" at offset 32 gives 2024, not the whole
  // run.
  char text[16] = {};
  std::memcpy(text, bytes, static_cast<size_t>(width));
  int value = 0;
  if (std::sscanf(text, format, &value) != 1) return false;
  *out = value;
  return true;
}

// Reads the 8 hexadecimal digits of the length field; "00000040" gives 64. The output is set only
// on success.
bool ParseLength(const uint8_t* bytes, uint32_t* out) {
  char text[16] = {};
  std::memcpy(text, bytes, 8);
  unsigned value = 0;
  if (std::sscanf(text, "%08x", &value) != 1) return false;
  *out = value;
  return true;
}

// Traces entry on construction and exit on destruction, so the exit line also comes on an early
// return. It keeps the pointers without copying the text, so callers pass string literals.
class Traced {
public:
  Traced(const char* text, const char* file, int32_t line) : text_(text), file_(file), line_(line) {
    QonYDebugLog::Instance().Trace(text_, " Enterd.", file_, line_);
  }
  ~Traced() { QonYDebugLog::Instance().Trace(text_, " Exit.", file_, line_); }

private:
  const char* text_;
  const char* file_;
  int32_t line_;
};

}  // namespace

bool QonGThumbnailCacheFile::IsAllowed(int32_t engineSelector, int32_t engineVersion) {
  // Selector 0 takes both engine versions, selector 1 only 15, and another selector, such as that
  // of a record without a set, takes none. CheckTrailer repeats these pairs for the stored mode
  // byte, so a new version has to be added in both places.
  if (engineSelector == 0) return engineVersion == 10 || engineVersion == 15;
  return engineSelector == 1 && engineVersion == 15;
}

int16_t QonGThumbnailCacheFile::MakeTrailer(uint8_t* out64, uint8_t engineMode, const char* versionText,
                                            int64_t fileTime) {
  if (!out64) return -1;
  // Built in a zeroed local block and copied out at the very end, so a failure leaves the caller's
  // 64 bytes untouched and unused bytes stay zero.
  uint8_t t[kTrailerSize] = {};
  std::memcpy(t, kSignature, kSignatureSize);
  t[kSignatureSize] = ' ';
  t[kModeOffset] = engineMode == 1 ? 1 : 0;
  if (versionText) {
    // Stops at the seventh character or the terminator. Seven characters fill offsets 19 to 25,
    // and an eighth would land on the mode byte at 26.
    for (int32_t i = 0; i < kVersionTextSize && versionText[i] != '\0'; ++i)
      t[kSignatureSize + 1 + i] = static_cast<uint8_t>(versionText[i]);
  }
  if (fileTime == QonZTime::kInvalid) return -1;
  QonZTime time;
  time.SetValue(fileTime);
  int32_t f[6] = {};
  const int16_t st = time.GetLocal(&f[0], &f[1], &f[2], &f[3], &f[4], &f[5]);
  if (st != 0) return st;
  // A year beyond four digits cannot be written into its field.
  if (f[0] < 0 || f[0] > 9999) return -1;
  char digits[32] = {};
  // 5 March 2024, 14:07:09 becomes "20240305140709". The range check on the year keeps the text at
  // 14 characters; a fifth year digit would shift all later fields.
  std::snprintf(digits, sizeof digits, "%04d%02d%02d%02d%02d%02d", f[0], f[1], f[2], f[3], f[4], f[5]);
  std::memcpy(t + kDateOffset, digits, 14);
  char length[16] = {};
  std::snprintf(length, sizeof length, "%08x", static_cast<unsigned>(kTrailerSize));
  std::memcpy(t + kLengthOffset, length, 8);
  std::memcpy(out64, t, kTrailerSize);
  return 0;
}

int16_t QonGThumbnailCacheFile::BuildTrailer(QonZStorage* storage, uint8_t engineMode, const char* versionText,
                                             int64_t fileTime) {
  if (!storage) return -1;
  uint8_t t[kTrailerSize];
  int16_t st = MakeTrailer(t, engineMode, versionText, fileTime);
  if (st != 0) return st;
  // Seeks to the current end, so the trailer directly follows the encoded JPEG. CheckTrailer finds
  // it by counting back from the file size, so nothing may be appended after it.
  st = QonZStorageSeek(storage, storage->GetSize(), QON_SEEK_BEGIN);
  if (st != 0) return st;
  // Passed in as the number of bytes wanted and compared afterwards with the number written.
  int32_t n = kTrailerSize;
  st = storage->Write(t, &n);
  if (st != 0) return st;
  return n == kTrailerSize ? 0 : -1;
}

int16_t QonGThumbnailCacheFile::CheckTrailer(QonZStorage* storage, int32_t engineVersion, int64_t fileTime) {
  if (!storage) return -1;
  const int32_t n = storage->GetSize();
  if (n < kTrailerSize) return kFormatError;
  uint8_t t[kTrailerSize];
  // The length field is the last 8 bytes and is tested first, so a file without a trailer is
  // turned down before the whole block is read. In a file of 1064 bytes it is read at 1056 and the
  // block at 1000.
  int16_t st = QonZStorageSeek(storage, n - 8, QON_SEEK_BEGIN);
  if (st == 0) st = QonZStorageReadExact(storage, t + kLengthOffset, 8);
  if (st != 0) return st;
  uint32_t length = 0;
  if (!ParseLength(t + kLengthOffset, &length) || length != static_cast<uint32_t>(kTrailerSize)) return kFormatError;
  st = QonZStorageSeek(storage, n - kTrailerSize, QON_SEEK_BEGIN);
  if (st == 0) st = QonZStorageReadExact(storage, t, kTrailerSize);
  if (st != 0) return st;
  if (std::memcmp(t, kSignature, kSignatureSize) != 0) return kFormatError;
  const uint8_t mode = t[kModeOffset];
  // Mode 0 fits versions 10 and 15, mode 1 only 15, and other byte values fit none. The version
  // text is not compared, so a change of that text alone leaves a file valid.
  const bool engineFits = mode == 0 ? engineVersion == 10 || engineVersion == 15 : mode == 1 && engineVersion == 15;
  if (!engineFits) return kFormatError;
  int32_t f[6] = {};
  for (int32_t i = 0; i < 6; ++i) {
    const char* format = kDateFields[i][1] == 4 ? "%04d" : "%02d";
    if (!ParseField(t + kDateFields[i][0], kDateFields[i][1], format, &f[i])) return kFormatError;
  }
  int64_t first = 0, other = 0;
  // The digits carry no daylight-saving mark, so one local time can stand for two instants. Both
  // are compared; testing only one could call a fresh file stale.
  st = QonZTime::FromLocal(f[0], f[1], f[2], f[3], f[4], f[5], -1, &first, &other);
  if (st != 0) return st;
  return fileTime == first || fileTime == other ? 0 : kStale;
}

int16_t QonGThumbnailCacheFile::Read(const char* path, QonZTccb* image, int32_t engineVersion, int64_t fileTime) {
  if (!path || !*path || !image) return -1;
  QonZStorageFile storage(path);
  int16_t st = storage.Open(QON_FILE_READ);
  if (st != 0) return st;
  {
    static QonYPerformanceProfiler section("QonBHJpegTools::ReadJpeg : 時間");
    Traced trace("QonGFileData::ReadDevelopedThumbnail() ReadJpeg", __FILE__, __LINE__);
    section.Start();
    // The decoder starts at the front of the file. The image may already hold pixels when the
    // trailer check then fails, so callers must use it only on status 0.
    st = static_cast<int16_t>(ReadJpegToTccb(&storage, image, false));
    section.Stop();
  }
  if (st == 0) st = CheckTrailer(&storage, engineVersion, fileTime);
  // Closed before the removal, because some platforms refuse to delete an open file.
  storage.Close();
  // Removing a stale or damaged file also lets a later write without replacement make a new one,
  // instead of stopping at the existing file.
  if (st != 0) plat::RemoveFile(path);
  return st;
}

int16_t QonGThumbnailCacheFile::Write(const char* path, QonZTccb* image, int32_t orientation, uint8_t engineMode,
                                      const char* versionText, int64_t fileTime) {
  if (!path || !*path || !image) return -1;
  QonZTccb* stored = image;
  QonZTccb* turned = nullptr;
  int16_t st = 0;
  if (orientation != 1) {
    static QonYPerformanceProfiler section("QonZTccbPixelsIO::TransferImage : 時間");
    QonZTccbSection* owner = image->GetSection();
    if (!owner) return -1;
    // Holds the source's lock through the transfer, so its pixels cannot change halfway; it is
    // released at the end of this block, before the encoding.
    QonZRecursiveLockGuard guard(image->GetLock());
    section.Start();
    // A fresh image of the same section and pixel form with an empty valid
    // rectangle: the transfer's written rectangle becomes its rectangle, so
    // a quarter turn does not leave the unturned rectangle in it.
    turned = owner->DuplicateTccbRect(QonZRect(0, 0, 0, 0), image, false, -1, 0, nullptr);
    st = turned ? TccbCopyOriented(turned, image, orientation, nullptr, true, true) : -1;
    section.Stop();
    if (st != 0) {
      if (turned) owner->DeleteTccb(turned);
      return st;
    }
    stored = turned;
  }
  QonZStorageMemoryWrite memory;
  {
    static QonYPerformanceProfiler section("QonBHJpegTools::StoreJpeg : 時間");
    Traced trace("QonGFileData::WriteDevelopedThumbnail() StoreJpeg", __FILE__, __LINE__);
    section.Start();
    st = static_cast<int16_t>(
        EncodeTccbToJpegQuality(stored, &memory, kQuality, 0, nullptr, nullptr, 1, 0, false, true));
    section.Stop();
  }
  // The turned copy is only needed for encoding and goes back to its section whether that
  // succeeded or not. The caller's own image is never deleted here.
  if (turned) turned->GetSection()->DeleteTccb(turned);
  // The trailer is added before the disk is touched, so each failure up to here returns with the
  // older file still in place.
  if (st == 0) st = BuildTrailer(&memory, engineMode, versionText, fileTime);
  if (st != 0) return st;
  return plat::ReplaceFileContents(path, memory.GetData(), memory.GetSize()) ? 0 : -1;
}
