// One lossless-JPEG tile of raw samples decoded into memory: format 17 (one
// 16-bit sample a pixel, from a two-component stream whose components
// alternate along the row) or 48 (three samples a pixel). Rows lie one after
// another without gaps. The DNG input keeps one per tile of a tile row.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZBuffer.h"
#include "QonBasicLibs/core/QonZObjContents.h"

class QonZStorage;

class QonEJLossLessDecoder : public QonZObjContents {
public:
  // The largest sample buffer a tile may ask for.
  static constexpr int64_t kMaxTileBytes = int64_t{1} << 31;

  QonEJLossLessDecoder() = default;
  ~QonEJLossLessDecoder() override;
  QonEJLossLessDecoder(const QonEJLossLessDecoder&) = delete;
  QonEJLossLessDecoder& operator=(const QonEJLossLessDecoder&) = delete;

  bool CanDelete() override { return true; }

  // Decodes the tile at the storage's position: component mode 1 with
  // format 17 (-2 too), 3 with 48; width x height pixels. -1 for another
  // format or a component mode that is not the format's,
  // a tile of more than kMaxTileBytes, a stream that does not open or a row
  // that does not decode; the object is then empty.
  int16_t DecodeTile(QonZStorage* storage, int32_t componentMode, int32_t format, int32_t width, int32_t height);
  // count samples (format 17) or pixels (48) of row from column into
  // destination; a negative count takes the rest of the row. -1 when empty
  // or the request leaves the tile.
  int16_t GetTileRow(void* destination, int32_t row, int32_t column, int32_t count) const;

  int32_t GetWidth() const { return width_; }
  int32_t GetHeight() const { return height_; }
  int32_t GetFormat() const { return format_; }

private:
  void Clear();

  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t format_ = -1;
  QonZBuffer<uint8_t> samples_;
};
