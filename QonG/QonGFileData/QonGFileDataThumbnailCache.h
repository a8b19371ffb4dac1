// The developed-thumbnail cache file of a raw frame (".mvi" beside the raw
// file): the JPEG of the developed thumbnail followed by a 64-byte trailer
// that names the engine the thumbnail was developed for and the raw file's
// modification time as local calendar digits.
//
// Trailer layout (offsets from its first byte, file size - 64; all other
// bytes zero):
//    0  18  "MORVELIN THUMBNAIL", no terminator
//   18   1  a blank
//   19   7  up to 7 characters of the library's version text
//   26   1  engine mode: 1 for a set with engine selector 1, else 0
//   32  14  "%04d%02d%02d%02d%02d%02d" of the local modification time
//   56   8  "%08x" of 64 ("00000040")
//
// The file layer works on explicit inputs (engine version, file time), so
// that the file record only supplies its own state.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZStorage.h"

class QonZTccb;

class QonGThumbnailCacheFile {
public:
  static constexpr int32_t kTrailerSize = 64;
  static constexpr int32_t kSignatureSize = 18;
  static constexpr int32_t kVersionTextSize = 7;
  static constexpr int32_t kQuality = 80;
  static const char kSignature[kSignatureSize + 1];

  // Statuses beside the storage, decoder and time statuses passed through.
  static constexpr int16_t kFormatError = -1;
  static constexpr int16_t kStale = -2;

  // Whether a frame may have a cache file: engine selector 0 with engine
  // version 10 or 15, or selector 1 with version 15.
  static bool IsAllowed(int32_t engineSelector, int32_t engineVersion);
  static uint8_t EngineModeFor(int32_t engineSelector) { return engineSelector == 1 ? 1 : 0; }

  // The 64 trailer bytes. versionText may be null or empty. -1 for an
  // unknown file time (-1), the time conversion's status otherwise on
  // failure; 0.
  static int16_t MakeTrailer(uint8_t* out64, uint8_t engineMode, const char* versionText, int64_t fileTime);
  // MakeTrailer, then the bytes appended at the end of the storage (a short
  // write is -1).
  static int16_t BuildTrailer(QonZStorage* storage, uint8_t engineMode, const char* versionText, int64_t fileTime);
  // 0 valid; -1 format error (a storage under 64 bytes, a length field
  // other than 64, signature, engine mode against engineVersion, a date
  // field that does not parse); -2 stale (the date names another time
  // than fileTime); a storage or time-conversion status. Each field is
  // parsed from a terminated copy. Where the local clock repeats an hour
  // the digits match when either of their two instants equals fileTime.
  static int16_t CheckTrailer(QonZStorage* storage, int32_t engineVersion, int64_t fileTime);

  // Decodes the JPEG at the start of the file into image (a fresh tiled
  // image of 4 bytes per pixel) and checks the trailer. A file that cannot
  // be opened is left alone and its status returned; on any other result
  // than 0 the file is deleted.
  static int16_t Read(const char* path, QonZTccb* image, int32_t engineVersion, int64_t fileTime);

  // Writes the cache file: the image turned back from the orientation
  // (1: as it is) into its stored form, encoded at quality 80, the trailer
  // appended, all in memory; then a temporary file beside path renamed over
  // it, so a failed encoding or an unknown file time leaves nothing behind
  // and an older file untouched. 0, -1 (no image, the temporary file or the
  // rename failed), or the status of the orientation transfer, the encoder
  // or the trailer.
  static int16_t Write(const char* path, QonZTccb* image, int32_t orientation, uint8_t engineMode,
                       const char* versionText, int64_t fileTime);
};
