// Steps the JPEG, TIFF and DNG writers share: the source metadata brought up
// to date from the image information, the resolution, a fresh metadata
// object, and the thumbnail bytes that go into the metadata builders.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZBuffer.h"
#include "QonBasicLibs/core/QonZObjRef.h"

class QonEImageInfo;
class QonEImageServerTccb;
class QonZTccb;
class QonZTiffExif;

// A copy of the metadata the node's image information holds, with the
// record's Software, DateTime, Orientation and profile written into it, in
// the holder; null (holder empty) when the record holds none.
QonZTiffExif* MakeSourceMetadata(QonEImageServerTccb* node, QonZObjRef* holder);
// Dots per inch: the record's output option when positive, else the
// metadata's IFD0 resolution (centimetres converted), else 72.
int32_t OutputResolution(const QonEImageInfo* info, QonZTiffExif* meta);
// The main chain has a thumbnail IFD and thumbnail bytes.
bool HasUsableThumbnail(const QonZTiffExif* meta);
// A new metadata object filled from the image information, carrying the
// profile (null: none); null when memory runs out or filling fails.
QonZTiffExif* MakeFreshMetadata(QonEImageInfo* info, const QonZBuffer<uint8_t>* profile);

// The thumbnail as the builders take it. Modes: 0 none (0 x 0), 1 the
// metadata's own (-1 x -1), 3 as 1 when meta holds a usable one else as 2, 4
// uncompressed, 6 JPEG at quality 75, 2 JPEG when mode2Jpeg else
// uncompressed. Modes 5 and above 6, or a mode that needs an image without
// one: 0xFFFF. An encoding failure is returned as it comes.
struct OutputThumbnail {
  int32_t width = 0;
  int32_t height = 0;
  bool isJpeg = false;
  QonZBuffer<uint8_t> bytes;
};
int16_t MakeOutputThumbnail(int32_t mode, bool mode2Jpeg, const QonZTiffExif* meta, QonZTccb* image,
                            OutputThumbnail* out);

// Maker code of the Pentax maker note, the one that carries a preview.
constexpr int32_t kPentaxMakerCode = 30;
struct QonZRect;
// The preview encoded as a JPEG within the byte budget, stored in the Pentax
// maker note of meta with its size and placed rectangle. 0xFFFF when meta is
// no Pentax object or there is no preview; else the encoder's status.
int16_t EmbedPentaxPreview(QonZTiffExif* meta, QonZTccb* preview, const QonZRect& placed, int32_t budget);
