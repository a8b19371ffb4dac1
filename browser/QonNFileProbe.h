// What the browser learns of a file without decoding it: the name a
// scrambled file stands for and its information item, its status, its pixel
// size from headers (BMP, TIFF, the JPEG frame, Exif tags, the scrambled
// item), its Exif (maker notes included), whether a quick thumbnail exists,
// and the kind text of the list's kind column.
//
// Every probe degrades to "unknown" rather than failing: (0, 0) from
// ProbeImageFile, (-1, -1) from GetImageSize, a null Exif object. Objects
// made during a probe are deleted on every failure path. The access text of
// scrambled files comes from the caller and is never logged.
//
// The reader and device choosers stand for the general image reader's two
// options; null ones mean the process-wide choosers.
#pragma once

#include <cstdint>
#include <string>

#include "QonBasicLibs/core/QonZPoint.h"

class QonBGIORAccess;
class QonBMDeviceAccess;
class QonNFileData;
class QonZTiffExif;

// Bytes of a scrambled file's information item: width, height, time stamp
// of the original (seconds since 1970) and the JPEG coding flags, four
// little-endian 32-bit words.
constexpr int32_t kQonNScrambledItemSize = 16;
// JPEG coding flags of the item.
constexpr uint32_t kQonNJpegProgressive = 0x8;
constexpr uint32_t kQonNJpegSamplingMask = 0x6;  // 2 4:2:2, 4 quarter chroma, 6 4:4:4

struct QonNScrambledItem {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t time = 0;
  uint32_t codingFlags = 0;
};
QonNScrambledItem DecodeScrambledItem(const uint8_t item[kQonNScrambledItemSize]);
void EncodeScrambledItem(const QonNScrambledItem& item, uint8_t out[kQonNScrambledItemSize]);

struct QonNFileStatus {
  bool folder = false;
  uint64_t size = 0;
  int64_t creationTime = 0;  // 0 when the file system keeps none
  int64_t writeTime = 0;
  int64_t accessTime = 0;
};

// For a "$qons1" file the path without that extension and its dot, kind 1;
// otherwise the path unchanged, kind 0 (GetEntryNameOfPath).
std::string GetUnscrambledName(const std::string& path, int32_t* scrambleKind);
// True when path has the scrambled extension and its header opens with the
// key of the access text and holds an item of exactly 16 bytes; the item is
// copied into item (when given) and exifToFill (when given) is filled from
// the file's Exif block.
bool ReadScrambledInfo(const std::string& path, uint8_t* item, const char* accessText, QonZTiffExif* exifToFill);
// The file status; with an access text and a scrambled file whose item
// reads, both times are the item's time stamp. False when nothing is there.
bool GetFileStatusEx(const std::string& path, QonNFileStatus* status, const char* accessText);

// The pixel size of a file from its headers; (0, 0) when unknown. A
// scrambled file's size is its item's; a BMP's and a TIFF's come from their
// headers only (no other probe after a failure); a YCbCr JPEG's from its
// frame header; anything else (or a JPEG that is not YCbCr) from the
// general image reader.
QonZPoint ProbeImageFile(const std::string& path, const char* accessText, QonBGIORAccess* readers,
                         QonBMDeviceAccess* devices);
// The pixel size an Exif object records for the picture, maker notes
// consulted by maker (Canon, Pentax, Olympus, Nikon, Fuji); (-1, -1) when
// unknown.
QonZPoint GetImageSize(QonZTiffExif* exif);
// (0, 0) for a null record or one not known as an image; else the Exif's
// size when positive, else ProbeImageFile of its path. With setRect a
// positive size becomes the record's imageRect.
QonZPoint GetRecordImageSize(QonNFileData* record, QonBGIORAccess* readers, QonBMDeviceAccess* devices, bool setRect,
                             const char* accessText);

// A new Exif object of the camera maker of the file (its raw kind), read
// from the file (through a 16 x 128 KB block cache with blockCache); of a
// scrambled file with an access text, from its Exif block. Null when the
// file is empty, cannot be opened or does not read.
QonZTiffExif* ReadImageMetadata(const std::string& path, const char* accessText, bool blockCache);
// True when ReadImageMetadata gives an object with at least one main-image
// tag; it goes to *result (deleted when result is null). extension is
// unused by the reading and kept for the callers' form.
bool ReadExifOfFile(const std::string& path, const char* extension, const char* accessText, bool blockCache,
                    QonZTiffExif** result);
// True when a quick thumbnail exists: of a JPEG or TIFF, its embedded one;
// of any other file, when the general image reader opens it.
bool HasEmbeddedThumbnail(const std::string& path, QonBGIORAccess* readers, QonBMDeviceAccess* devices,
                          const char* extension);
// The text of the list's kind column (see the file list); with store it is
// kept in the record's kindText.
std::string GetKindText(QonNFileData* record, QonBGIORAccess* readers, QonBMDeviceAccess* devices, bool store,
                        const char* accessText);
// The sampling text of a JPEG header's first three components, "" when the
// colour space is unknown or a ratio is not positive.
std::string JpegSamplingText(int32_t colourKind, const int32_t pixelsPerSample[3], bool withExif);
