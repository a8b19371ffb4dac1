// A node whose whole image lies in a tile image of its own. It is filled by
// handing it a tile image (SetTccb, which always keeps a copy) or by reading
// a rectangle of another node into it, turned upright on the way when an
// orientation is given (LoadFromServer), and serves the pull contract from
// that image. ReadRect and ReleaseTccb leave the image in place, so GetTccb
// hands out the node's own image.
//
// A 48-bit node keeps its pixels as 8-byte tile pixels (the alpha word
// added by ReadRect) and serves them as 6-byte lines.
#pragma once

#include <cstdint>
#include <vector>

#include "QonBasicLibs/core/QonZRect.h"
#include "QonBasicLibs/tiles/QonZTccbLineAccess.h"
#include "QonE/server/QonEImageServer.h"

class QonEImageServerTccb : public QonEImageServer {
public:
  static constexpr int32_t kClassId = 102;

  QonEImageServerTccb() = default;
  ~QonEImageServerTccb() override;

  int32_t GetClassId() override { return kClassId; }
  int16_t GetBounds(QonZRect* out) override;
  int32_t GetPixelFormat() override { return pixelFormat_; }
  // By format: 17 16 bits / 2 bytes, 24 24 / 3, 32 32 / 4, 48 and 304 48 / 6,
  // 64 64 / 8; anything else 0.
  int32_t GetBitsPerPixel() override;
  int32_t GetBytesPerPixel() override;
  int16_t GetMinPixel(uint16_t out[4]) override;
  int16_t GetMaxPixel(uint16_t out[4]) override;
  int32_t GetBayerPattern() override { return bayerPattern_; }

  // Opens the rectangle (null: GetRect) of the tile image; 0xFFFF without an
  // image or when its pixels do not have the node's size.
  int16_t BeginRect(const QonZRect* rect, QonZProgress* progress) override;
  // The next row (a null buffer skips it) and a progress step.
  int16_t ReadLine(void* line) override;
  int16_t EndRect() override;
  // The image is there already: 0, nothing done.
  int16_t ReadRect(const QonZRect* rect, QonZProgress* progress) override;
  QonZTccb* GetTccb() override { return tccb_; }
  // 0; the image stays.
  int16_t ReleaseTccb() override { return 0; }

  // Keeps a copy of image (bounds: only that rectangle of it), or none. The
  // values not given follow the image: bounds its valid rectangle, minimum
  // 0, maximum 255 or 65535 for 4 or 8 bytes a pixel, format 16, 32 or 64
  // by its bits, pattern 0. 0.
  virtual int16_t SetTccb(QonZTccb* image, const QonZRect* bounds, const uint16_t* minPixel,
                          const uint16_t* maxPixel, const int32_t* format, const int32_t* bayer);
  // Reads rect of source (null: its GetRect) into the node. readPixels 0 or
  // an empty rectangle: the node covers the rectangle without pixels. With
  // composeOrientation the source record's orientation is composed with the
  // given one; an orientation other than 1, or toOrigin for a rectangle not
  // at (0, 0), writes the pixels turned (2, 4 or 8 bytes a pixel only) and
  // sets the record's orientation to 1. On success the node takes the
  // source's placement.
  virtual int16_t LoadFromServer(QonEImageServer* source, const QonZRect* rect, uint8_t readPixels,
                                 QonZProgress* progress, uint8_t composeOrientation, int32_t orientation,
                                 uint8_t toOrigin);

protected:
  void DeleteTccb();

  QonZTccb* tccb_ = nullptr;
  int32_t pixelFormat_ = -1;
  int32_t bayerPattern_ = 0;
  uint16_t minPixel_[4] = {0, 0, 0, 0};
  uint16_t maxPixel_[4] = {0, 0, 0, 0};
  QonZRect bounds_;
  QonZTccbLineAccess reader_;
  int32_t lineCount_ = 0;

private:
  // A row of the tile image's pixels, for skipped lines and 8-to-6 lines.
  std::vector<uint8_t> scratch_;
  uint8_t narrow_ = 0;
  int32_t width_ = 0;
};
