// The codes an output request and the writers share: the output format,
// the metadata a writer puts into the file (Exif kind) and which ICC
// profile the file carries. The values are fixed: image records and
// requests carry them as numbers.
#pragma once

#include <cstdint>

// Output format codes shared by the writers.
enum QonEOutputFormat : int32_t {
  // The code of the source's image information.
  kOutputFormatFromSource = -3,
  // JPEG: its Exif 4:2:2 mode; TIFF: the depth of the source's pixels.
  kOutputFormatAuto = -2,
  kOutputFormatTiffMono16 = 17,
  kOutputFormatTiffRgb8 = 25,
  kOutputFormatJpeg420 = 28,
  kOutputFormatJpeg422 = 29,
  kOutputFormatJpeg444 = 30,
  kOutputFormatTiffRgb16 = 49,
};

// The metadata a writer puts into the file.
enum QonEExifKind : int32_t {
  // JPEG: none; TIFF: fresh from the source's image information, no Exif data.
  kExifKindNone = 0,
  // The source's own metadata, no Exif data.
  kExifKindSourceNoExif = 1,
  // Fresh from the source's image information, with Exif data.
  kExifKindFresh = 2,
  // The source's own metadata with Exif data; fresh when it has none.
  kExifKindSource = 3,
};
// Kinds 2 and 3: the file carries Exif data.
constexpr bool IsExifKindWithExif(int32_t kind) { return kind == kExifKindFresh || kind == kExifKindSource; }

// Which ICC profile the written file carries; any other value: none.
enum QonEIccProfileMode : int32_t {
  kIccProfileNone = 0,
  // The one the source's metadata holds.
  kIccProfileOfSource = 1,
  // The one given to the output.
  kIccProfileGiven = 2,
  // The source's when it has one, else the given one.
  kIccProfileOfSourceElseGiven = 3,
};
