// A JPEG file with its Exif metadata as a pipeline source: the JPEG base
// input with the file's APP1 Exif, APP2 ICC profile and APP13 IPTC data read
// into the node's Exif object and handed to its information record first.
// A file without Exif data opens with the engine's default Exif object.
#pragma once

#include <cstdint>

#include "QonE/inputs/QonEImageServerInputJpegBase.h"

class QonEImageServerInputJpeg : public QonEImageServerInputJpegBase {
public:
  static constexpr int32_t kClassId = 222;

  QonEImageServerInputJpeg() = default;
  ~QonEImageServerInputJpeg() override = default;

  int32_t GetClassId() override { return kClassId; }
  QonEImageServerInput* CreateNew() override;
  // Format -2 or 32, else -1. The metadata is read from the storage's
  // position, which is then restored for the base header parse.
  int16_t ReadHeader(QonZStorage* storage, int32_t pixelFormat, int32_t* outFormat, QonZRect* outRect,
                     uint16_t outMinima[4], uint16_t outMaxima[4], QonEImageInfo* info) override;
};
