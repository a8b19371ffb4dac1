// A TIFF file as a pipeline source: its metadata is read with the TIFF/Exif
// model, and the TIFF base input configures itself from IFD0 (offsets
// counted from the TIFF header) before the strips are read. Cheap to read
// again, so caches need not keep it.
#pragma once

#include <cstdint>

#include "QonE/inputs/QonEImageServerInputTiffBase.h"

class QonEImageServerInputTiff : public QonEImageServerInputTiffBase {
public:
  static constexpr int32_t kClassId = 221;

  QonEImageServerInputTiff() = default;
  ~QonEImageServerInputTiff() override = default;

  int32_t GetClassId() override { return kClassId; }
  bool IsCostlySource() override { return false; }
  QonEImageServerInput* CreateNew() override;
  // Metadata from the storage's position, IFD0's configuration, then the
  // base's header read; on success the record takes the Exif data.
  int16_t ReadHeader(QonZStorage* storage, int32_t pixelFormat, int32_t* outFormat, QonZRect* outRect,
                     uint16_t outMinima[4], uint16_t outMaxima[4], QonEImageInfo* info) override;
};
