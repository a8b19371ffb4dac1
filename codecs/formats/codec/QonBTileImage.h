// A sparse image of 1 to 1,024 byte channels per pixel cut into tiles: each
// channel of each tile is a plane of bytes or, while nothing different has
// been written, one fill value. The GIF and TIFF writer keeps its picture
// in one, and the colour reduction reads it through the image contract of
// the colour layer.
#pragma once

#include <cstdint>
#include <memory>

#include "QonBasicLibs/colour/QonBGDecolorImage.h"
#include "QonBasicLibs/colour/QonZDecolor.h"

constexpr int16_t kQonBTileOutside = -10001;       // a read outside the image
constexpr int16_t kQonBTileBadRegion = -10002;     // size below 1, or an origin outside the image
constexpr int16_t kQonBTileNoMemory = -10003;
constexpr int16_t kQonBTileBadChannels = -10004;   // channels outside 1..1024 or the image's range
constexpr int16_t kQonBTileBadFill = -10005;       // fill values with a count below 1

class QonBTileImage : public QonBGDecolorImage {
public:
  QonBTileImage();
  ~QonBTileImage() override;
  QonBTileImage(const QonBTileImage&) = delete;
  QonBTileImage& operator=(const QonBTileImage&) = delete;

  // Sizes the image and replaces every tile; channel c of every tile is
  // filled with fillValues[c] (0 past fillCount). Tile sides are clamped
  // to 4..1024 and rounded up to a multiple of 4, quality to 0..1000.
  int16_t Create(int32_t width, int32_t height, const uint8_t* fillValues, int32_t fillCount, int32_t channels,
                 int32_t tileWidth, int32_t tileHeight, int32_t quality);
  // Writes count pixels of row y from column x; pixel i's channel
  // firstChannel + k comes from source[i * stride + k]. Runs are clipped
  // to the image.
  int16_t WritePixels(int32_t x, int32_t y, const uint8_t* source, int32_t stride, int32_t count,
                      int32_t firstChannel);
  // The reverse; a run outside the image answers -10001 (reads are not
  // clipped); bytes of channels the image lacks stay untouched.
  int16_t ReadPixels(int32_t x, int32_t y, uint8_t* target, int32_t stride, int32_t count,
                     int32_t firstChannel) const;
  // Drops the planes of channels firstChannel..+count-1 in every tile and
  // makes values[k] their fill.
  int16_t SetFill(int32_t firstChannel, int32_t count, const uint8_t* values);

  // The colour-reduction runs over this image (the colour layer's
  // adapters): histogram and second pass read this image; the mapping
  // writes palette indexes into targetChannel of this image.
  int16_t RunColourHistogram(QonZDecolor* decolor, QonZDecolorNotify2 notify, int32_t firstChannel, int32_t x0,
                             int32_t y0, int32_t width, int32_t height, int32_t channels) const;
  int16_t RunColourSecondPass(QonZDecolor* decolor, QonZDecolorNotify2 notify, int32_t firstChannel, int32_t x0,
                              int32_t y0, int32_t width, int32_t height, int32_t channels) const;
  int16_t RunColourMapping(QonZDecolor* decolor, const QonBTileImage* source, QonZDecolorNotify2 notify,
                           int32_t channels, int32_t firstChannel, int32_t x0, int32_t y0, int32_t width,
                           int32_t height, int32_t targetChannel, int32_t targetX0, int32_t targetY0);

  int32_t GetWidth() const override { return width_; }
  int32_t GetHeight() const override { return height_; }
  int32_t GetChannels() const { return channels_; }
  int32_t GetTileWidth() const { return tileWidth_; }
  int32_t GetTileHeight() const { return tileHeight_; }
  int32_t GetQuality() const { return quality_; }
  bool IsModified() const { return modified_; }
  // Planes in the whole image (a measure of the memory held).
  int32_t CountPlanes() const;

  // The image contract of the colour layer.
  int16_t GetLine(int32_t x, int32_t y, uint8_t* dst, int32_t bytesPerPixel, int32_t count,
                  int32_t channelOffset) const override;
  int16_t PutLine(int32_t x, int32_t y, const uint8_t* src, int32_t bytesPerPixel, int32_t count,
                  int32_t channelOffset) override;
  int16_t CreateIndexImage(int32_t width, int32_t height, std::unique_ptr<QonBGDecolorImage>* out) const override;

private:
  struct Channel {
    uint8_t* plane = nullptr;
    uint8_t fill = 0;
  };
  struct Tile {
    Channel* channels = nullptr;
    uint8_t created = 1;
    uint8_t refilled = 1;
  };
  void FreeTiles();
  int16_t CheckRegion(int32_t x0, int32_t y0, int32_t* width, int32_t* height, int32_t channels) const;

  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t tilesAcross_ = 0;
  int32_t tilesDown_ = 0;
  Tile* tiles_ = nullptr;
  int32_t quality_ = 50;
  bool modified_ = false;
  int32_t changedLeft_ = 0x7FFFFFFF;
  int32_t changedTop_ = 0x7FFFFFFF;
  int32_t changedRight_ = INT32_MIN;
  int32_t changedBottom_ = INT32_MIN;
  int32_t channels_ = 0;
  int32_t tileWidth_ = 0;
  int32_t tileHeight_ = 0;
  int32_t tileArea_ = 0;
};

// Each of r, g, b becomes max(0, value + a - 255).
void ApplyAlphaSubtract(uint8_t r, uint8_t g, uint8_t b, uint8_t a, uint8_t* outR, uint8_t* outG, uint8_t* outB);
