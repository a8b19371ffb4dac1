// The Bayer input of Fuji RAF files reads no sensor data: opening always
// fails, so a RAF never becomes a develop source through it. It serves the
// JPEG that the RAF container holds as the file's preview, found through
// the RAF header that the Fuji metadata reads.
#pragma once

#include <cstdint>

#include "QonE/bayer/QonEISInputBayerBase.h"

class QonEISInputBayerRAF : public QonEISInputBayerBase {
public:
  static constexpr int32_t kClassId = 407;
  // Preview kinds that the container's JPEG answers.
  static constexpr uint32_t kJpegPreviewFlags = 0x00F00700;

  QonEISInputBayerRAF();
  ~QonEISInputBayerRAF() override;

  int32_t GetClassId() override { return kClassId; }
  QonEImageServerInput* CreateNew() override { return new QonEISInputBayerRAF(); }

  // Always -1: nothing is read and the input stays closed.
  int16_t ReadHeader(QonZStorage*, int32_t, int32_t*, QonZRect*, uint16_t*, uint16_t*, QonEImageInfo*) override {
    return kFail;
  }
  int16_t ReadFormatLine(QonZStorage*, void*, int32_t, const QonZRect*, const QonZRect*, const uint16_t*,
                         const uint16_t*, int32_t) override {
    return kFail;
  }
  int16_t CloseFormat() override { return kFail; }
  // The storage input's search first; then, for the flags 0x00F00700 and
  // a Fuji metadata object whose RAF header names it, the container's JPEG
  // with the Exif orientation (1 outside 1..8).
  int16_t OpenEmbeddedImage(QonZObjRef* out, QonZStorage* storage, QonZTiffExif* exif, uint32_t flags,
                            int32_t targetSize) override;

  // The JPEG source at the RAF header's offset, or null: shared with the
  // whole-file RAF input.
  static QonEImageServer* OpenContainerJpeg(QonZStorage* storage, QonZTiffExif* exif, int32_t targetSize);
};
