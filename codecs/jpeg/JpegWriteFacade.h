// Writing JPEG: what the other layers call to encode a tiled image of 4
// bytes per pixel (blue, green, red, unused) into a byte storage or a file,
// with an Exif object or a prepared table of application segments, as a
// bare JPEG for embedded thumbnails, or as a thumbnail fitted into a box and
// a byte budget.
//
// Statuses: 0 success; 0xFFFE refused arguments (and, for thumbnails, no
// quality within the budget); 0xFFFF a refused quality, a failed binding of
// the output or an empty result; otherwise the encoder's error code
// (QON_JPEG_ENC_*) or the status of the output storage.
//
// A failed encoding leaves what it wrote so far in a storage: callers encode
// into a temporary storage and keep it only on status 0. Files are written
// through a temporary file and replace the target only on success.
#pragma once

#include <cstdint>
#include <functional>

#include "QonBasicLibs/core/QonZBuffer.h"
#include "QonBasicLibs/core/QonZPoint.h"
#include "QonBasicLibs/core/QonZStorage.h"
#include "QonBasicLibs/metadata/JpegAppSegments.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "codecs/jpeg/JpegEncodeParams.h"
#include "codecs/jpeg/QonBHJImageInfo.h"
#include "codecs/jpeg/QonBHJPEGEncoder.h"

class QonZTiffExif;

constexpr uint16_t QON_JPEG_REFUSED = 0xFFFE;
constexpr uint16_t QON_JPEG_FAILED = 0xFFFF;

// The quantisation set-up of a decoded JPEG (header read with its tables),
// so that it can be encoded again with the same tables: kind 2. False when
// the component count is outside 1..4 or a component uses a table index
// above 3; the block is then left alone.
bool InitJpegEncodeParamsFromInfo(JpegEncodeParams* params, const QonBHJImageInfo& info);

// Encodes with the parameter block. Mode -1 or 8, a script other than 1, 2
// or 4, negative restart rows, a null image or a null storage: 0xFFFE. The
// Exif object (or null) goes into APP1 in the Exif orders.
uint16_t EncodeTccbToJpegStorage(QonZTccb* tccb, QonZStorage* storage, const JpegEncodeParams* params, int32_t mode,
                                 QonZTiffExif* exif, const QonBHJThumbnail* thumbnail, int32_t script,
                                 int32_t restartRows, bool averageChroma, bool standardTables);
// The same at a quality 0..100 (else 0xFFFF).
uint16_t EncodeTccbToJpegQuality(QonZTccb* tccb, QonZStorage* storage, int32_t quality, int32_t mode,
                                 QonZTiffExif* exif, const QonBHJThumbnail* thumbnail, int32_t script,
                                 int32_t restartRows, bool averageChroma, bool standardTables);
// The same with the application segments of a prepared table (or none) and
// one density in both directions.
uint16_t EncodeTccbToJpegWithSegments(QonZTccb* tccb, QonZStorage* storage, const JpegEncodeParams* params,
                                      int32_t mode, const JpegAppSegments* segments,
                                      const QonBHJThumbnail* thumbnail, int32_t script, int32_t restartRows,
                                      bool averageChroma, bool standardTables, int32_t density);
// The same for an image of width x height whose rows pull hands over in
// order, top to bottom, each once (width pixels of 4 bytes: blue, green,
// red, unused), coded as they come: one sequential scan with the standard
// tables, so that only a window of rows and the coded bytes are held.
// Nothing is written before the last row is coded; then complete (when
// given) may finish the segments table, whose entries are checked again, and
// the stream is written. A status of pull or complete other than 0 stops the
// encode: pull's as QON_JPEG_ENC_SOURCE, complete's as it is. 0xFFFE when
// coding by rows is off (SetJpegEncodeBands) or for refused arguments: the
// caller then encodes a whole image.
uint16_t EncodeRowsToJpegWithSegments(int32_t width, int32_t height, const std::function<int16_t(uint8_t*)>& pull,
                                      QonZStorage* storage, const JpegEncodeParams* params, int32_t mode,
                                      const JpegAppSegments* segments, const std::function<int16_t()>& complete,
                                      int32_t restartRows, bool averageChroma, int32_t density);
// Whether EncodeRowsToJpegWithSegments codes by rows now.
bool JpegEncodesRows();
// EncodeTccbToJpegStorage into a file, which is replaced only on success.
// 0xFFFF when the file cannot be made; QON_STORAGE_ERR_WRITE as a status
// when a write or completing the file fails.
uint16_t EncodeTccbToJpegFile(QonZTccb* tccb, const char* path, const JpegEncodeParams* params, int32_t mode,
                              QonZTiffExif* exif, const QonBHJThumbnail* thumbnail, int32_t script,
                              int32_t restartRows, bool averageChroma, bool standardTables);
// A JPEG without JFIF, comment or restart segment, one sequential scan (for
// thumbnails embedded in other files).
uint16_t EncodeTccbToBareJpeg(QonZTccb* tccb, QonZStorage* storage, int32_t quality, bool averageChroma,
                              bool standardTables, int32_t xDensity, int32_t yDensity);

// A thumbnail: the image scaled (never enlarged) into the box (null: 200 x
// 150, or 150 x 200 for an image higher than wide), turned by rotation
// degrees clockwise, and encoded bare. With a byte budget above 0 the
// highest quality in lowest..highest whose size stays within the budget is
// searched (lowest must be below highest, else 0xFFFE), 0xFFFE when none
// fits; without one, at the quality given.
int16_t EncodeTccbThumbnailJpeg(QonZTccb* tccb, QonZStorage* storage, int32_t rotation, const QonZPoint* targetSize,
                                int32_t byteBudget, int32_t lowestQuality, int32_t highestQuality,
                                bool averageChroma, bool standardTables, int32_t xDensity, int32_t yDensity,
                                int32_t quality);
// The same into a byte buffer sized to the result; on any failure the buffer
// is freed. An image with nothing in it gives an empty result: 0xFFFF.
int16_t EncodeTccbThumbnailToBuffer(QonZTccb* tccb, QonZBuffer<uint8_t>* out, int32_t rotation,
                                    const QonZPoint* targetSize, int32_t byteBudget, int32_t lowestQuality,
                                    int32_t highestQuality, bool averageChroma, bool standardTables,
                                    int32_t xDensity, int32_t yDensity, int32_t quality);
