// The pixel formats of a develop stage, fixed by its template arguments:
// the node accepts a source of format InFmt only and serves OutFmt pixels of
// OutBytes bytes. Buffer is the line-buffered base the stage runs on.
#pragma once

#include <cstdint>

#include "QonE/server/QonEImageServer.h"

template <class Buffer, int32_t InFmt, int32_t OutFmt, int32_t OutBytes>
class QonEISDevelopBaseT : public Buffer {
public:
  static constexpr int32_t kInFormat = InFmt;
  static constexpr int32_t kOutFormat = OutFmt;
  static constexpr int32_t kOutBytes = OutBytes;

  int32_t GetPixelFormat() override { return OutFmt; }
  int32_t GetBitsPerPixel() override { return 8 * OutBytes; }
  int32_t GetBytesPerPixel() override { return OutBytes; }
  // 0xFFFF for a source of another format (nothing changes); null unlinks.
  int16_t SetSource(QonEImageServer* source) override {
    if (source != nullptr && source->GetPixelFormat() != InFmt) return QonEImageServer::kFail;
    return Buffer::SetSource(source);
  }
};
