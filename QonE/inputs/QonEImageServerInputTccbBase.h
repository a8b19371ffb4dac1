// A tile-image input: the whole file is loaded at open time into a tile
// image (LoadFile of the derived class), and the node then serves it as any
// tile node does. The file's Exif data, when it has readable data, go into
// the node's information record; a replaced record from outside is refused.
#pragma once

#include <cstdint>

#include "QonE/server/QonEImageServerTccb.h"

class QonYPathSpecA;
class QonZObjRef;
class QonZTccb;

class QonEImageServerInputTccbBase : public QonEImageServerTccb {
public:
  static constexpr int32_t kClassId = 240;

  QonEImageServerInputTccbBase() = default;
  ~QonEImageServerInputTccbBase() override = default;

  int32_t GetClassId() override { return kClassId; }
  // Refused: -1. The node sets its own record at Open.
  int16_t SetImageInfo(const QonEImageInfo* info) override;
  // Not offered by whole-file inputs: -1.
  virtual int16_t OpenEmbedded(QonZObjRef* out, uint32_t flags, int32_t targetSize);
  virtual int16_t OpenPathSpec(const QonYPathSpecA& path, int32_t pixelFormat);
  // Format 32 or -2 (else -1). The record (format code -2, the path, the
  // file's Exif data) is set, the file loaded whole and kept as a copy; -1
  // when it cannot be loaded, else the status of keeping it.
  virtual int16_t Open(const char* path, int32_t pixelFormat, int32_t option);
  // Nothing to do: 0.
  virtual int16_t Close();
  // A new tile image holding the whole file, or null.
  virtual QonZTccb* LoadFile(const char* path, int32_t option) = 0;
};
