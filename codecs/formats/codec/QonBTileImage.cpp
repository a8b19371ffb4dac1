// The sparse tiled image and its colour-reduction runs.
#include "codecs/formats/codec/QonBTileImage.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "QonBasicLibs/colour/QonBGDecolorAdapters.h"

namespace {

// Stores an image as a grid of tiles in which each channel is either one fill value or an
// allocated plane of samples. Create builds the grid without planes, WritePixels allocates one
// when a sample differs from the fill, and ReadPixels supplies the fill where there is none.
// GetLine and PutLine wrap these two with stricter checks for the colour layer. The RunColour
// methods pass that layer a view whose channel numbers are shifted to the caller's first channel.
int32_t ClampTileSide(int32_t side) {
  side = std::clamp(side, 4, 1024);
  // Rounds up to a multiple of 4, so 5 becomes 8. Clamping comes first and 1024 is itself a
  // multiple, so the result never exceeds it.
  return (side + 3) & ~3;
}

// The tiled image seen with its channels shifted by a first channel, so
// that the colour layer's runs (which read from channel 0) see the
// caller's channels.
class ChannelView : public QonBGDecolorImage {
public:
  ChannelView(const QonBTileImage* image, int32_t first) : image_(image), first_(first) {}
  int32_t GetWidth() const override { return image_->GetWidth(); }
  int32_t GetHeight() const override { return image_->GetHeight(); }
  int16_t GetLine(int32_t x, int32_t y, uint8_t* dst, int32_t bpp, int32_t count, int32_t off) const override {
    // With a first channel of 3, the colour layer's offset 1 reads channel 4 of the image.
    return image_->GetLine(x, y, dst, bpp, count, off + first_);
  }
  int16_t PutLine(int32_t x, int32_t y, const uint8_t* src, int32_t bpp, int32_t count, int32_t off) override {
    // The cast is needed because read-only runs build the view from a const image. Those views are
    // const themselves, so PutLine is reached only through the target view in RunColourMapping,
    // whose image is not const.
    return const_cast<QonBTileImage*>(image_)->PutLine(x, y, src, bpp, count, off + first_);
  }
  int16_t CreateIndexImage(int32_t w, int32_t h, std::unique_ptr<QonBGDecolorImage>* out) const override {
    return image_->CreateIndexImage(w, h, out);
  }

private:
  // Borrowed, not owned; the view must not outlive the image, and here it lives only for one run.
  const QonBTileImage* image_;
  int32_t first_;
};

}  // namespace

QonBTileImage::QonBTileImage() = default;

QonBTileImage::~QonBTileImage() { FreeTiles(); }

// Walks the grid by tilesAcross_, tilesDown_ and channels_, so these must still describe the
// allocated tiles when it is called.
void QonBTileImage::FreeTiles() {
  if (!tiles_) return;
  const int64_t n = int64_t{tilesAcross_} * tilesDown_;
  for (int64_t t = 0; t < n; ++t) {
    // A tile has no channel table when Create ran out of memory before reaching it.
    if (!tiles_[t].channels) continue;
    for (int32_t c = 0; c < channels_; ++c) delete[] tiles_[t].channels[c].plane;
    delete[] tiles_[t].channels;
  }
  delete[] tiles_;
  tiles_ = nullptr;
}

// The arguments are checked before the old tiles are freed, so a refused call leaves the existing
// image as it was.
int16_t QonBTileImage::Create(int32_t width, int32_t height, const uint8_t* fillValues, int32_t fillCount,
                              int32_t channels, int32_t tileWidth, int32_t tileHeight, int32_t quality) {
  if (width < 1 || height < 1) return kQonBTileBadRegion;
  if (channels < 1 || channels > 1024) return kQonBTileBadChannels;
  if (fillValues && fillCount < 1) return kQonBTileBadFill;
  FreeTiles();
  // Zeroed only after FreeTiles has used the counts. If the next allocation fails, zero counts
  // keep the loops in SetFill and CountPlanes away from the null grid.
  width_ = height_ = tilesAcross_ = tilesDown_ = channels_ = 0;
  tileWidth_ = ClampTileSide(tileWidth);
  tileHeight_ = ClampTileSide(tileHeight);
  tileArea_ = tileWidth_ * tileHeight_;
  quality_ = std::clamp(quality, 0, 1000);
  // Rounds up so that a partial tile covers the rest: width 100 with 16-pixel tiles gives 7 tiles,
  // the last using 4 columns.
  const int32_t across = (width + tileWidth_ - 1) / tileWidth_;
  const int32_t down = (height + tileHeight_ - 1) / tileHeight_;
  const int64_t n = int64_t{across} * down;
  tiles_ = new (std::nothrow) Tile[static_cast<size_t>(n)];
  if (!tiles_) return kQonBTileNoMemory;
  // The counts are stored before the channel tables are built, so that FreeTiles can release the
  // finished ones if a later table fails.
  tilesAcross_ = across;
  tilesDown_ = down;
  channels_ = channels;
  width_ = width;
  height_ = height;
  for (int64_t t = 0; t < n; ++t) {
    Channel* table = new (std::nothrow) Channel[static_cast<size_t>(channels)];
    if (!table) {
      FreeTiles();
      width_ = height_ = tilesAcross_ = tilesDown_ = channels_ = 0;
      return kQonBTileNoMemory;
    }
    // Channels beyond the given values start at 0: with 3 values for 4 channels, channel 3 is
    // filled with 0.
    for (int32_t c = 0; c < channels; ++c) table[c].fill = (fillValues && c < fillCount) ? fillValues[c] : 0;
    tiles_[t].channels = table;
  }
  // The changed area starts as the whole image; its right and bottom edges are exclusive.
  changedLeft_ = 0;
  changedTop_ = 0;
  changedRight_ = width;
  changedBottom_ = height;
  modified_ = true;
  return 0;
}

// Clips to the row instead of refusing, and answers 0 when nothing is left to write. stride is
// both the distance between source pixels and the number of channels taken from each.
int16_t QonBTileImage::WritePixels(int32_t x, int32_t y, const uint8_t* source, int32_t stride, int32_t count,
                                   int32_t firstChannel) {
  if (count < 1 || y < 0 || y >= height_ || !tiles_ || !source || stride < 1 || firstChannel < 0) return 0;
  if (x < 0) {
    if (int64_t{count} + x < 1) return 0;
    // For x = -3 and count 10, three source pixels are skipped and seven are written from column
    // 0.
    count += x;
    source += static_cast<size_t>(-int64_t{x}) * stride;
    x = 0;
  }
  if (x >= width_) return 0;
  count = std::min(count, width_ - x);
  // Recorded before any samples are compared, so writing values that are already there also counts
  // as a change.
  modified_ = true;
  changedLeft_ = std::min(changedLeft_, x);
  changedTop_ = std::min(changedTop_, y);
  changedRight_ = std::max(changedRight_, x + count);
  changedBottom_ = std::max(changedBottom_, y + 1);
  // Source channels past the image's last one are ignored: with 4 channels, firstChannel 3 and
  // stride 3, only channel 3 is written.
  const int32_t lastChannel = std::min(channels_, firstChannel + stride);  // exclusive
  const int32_t tileRow = y / tileHeight_, inY = y % tileHeight_;
  while (count > 0) {
    const int32_t inX = x % tileWidth_;
    // Each pass stays within one tile: x = 14 and count 10 with 16-pixel tiles gives spans of 2
    // and 8.
    const int32_t span = std::min(count, tileWidth_ - inX);
    Tile& tile = tiles_[tileRow * tilesAcross_ + x / tileWidth_];
    for (int32_t c = firstChannel; c < lastChannel; ++c) {
      Channel& ch = tile.channels[c];
      const uint8_t* src = source + (c - firstChannel);
      if (!ch.plane) {
        bool same = true;
        for (int32_t i = 0; i < span && same; ++i) same = src[static_cast<size_t>(i) * stride] == ch.fill;
        // A span equal to the fill needs no plane, which keeps flat areas free of sample memory.
        if (same) continue;
        ch.plane = new (std::nothrow) uint8_t[static_cast<size_t>(tileArea_)];
        // Spans already written stay written when memory runs out here.
        if (!ch.plane) return kQonBTileNoMemory;
        // The rest of the tile must go on reading as the fill once the plane replaces it.
        std::memset(ch.plane, ch.fill, static_cast<size_t>(tileArea_));
      }
      uint8_t* dst = ch.plane + static_cast<size_t>(inY) * tileWidth_ + inX;
      for (int32_t i = 0; i < span; ++i) dst[i] = src[static_cast<size_t>(i) * stride];
    }
    // Set even if no plane was needed. Clearing refilled marks a write since the last SetFill.
    tile.created = 1;
    tile.refilled = 0;
    source += static_cast<size_t>(span) * stride;
    x += span;
    count -= span;
  }
  return 0;
}

int16_t QonBTileImage::ReadPixels(int32_t x, int32_t y, uint8_t* target, int32_t stride, int32_t count,
                                  int32_t firstChannel) const {
  // Unlike WritePixels, a span reaching outside is refused as a whole. This comes before the count
  // check, so an empty span at a bad position is refused too.
  if (x < 0 || int64_t{x} + count > width_ || y < 0 || y >= height_) return kQonBTileOutside;
  if (count < 1 || !tiles_ || !target || stride < 1 || firstChannel < 0) return 0;
  // Bytes for channels the image lacks are left untouched in target; GetLine clears its buffer
  // beforehand for that reason.
  const int32_t lastChannel = std::min(channels_, firstChannel + stride);
  const int32_t tileRow = y / tileHeight_, inY = y % tileHeight_;
  while (count > 0) {
    const int32_t inX = x % tileWidth_;
    const int32_t span = std::min(count, tileWidth_ - inX);
    const Tile& tile = tiles_[tileRow * tilesAcross_ + x / tileWidth_];
    for (int32_t c = firstChannel; c < lastChannel; ++c) {
      const Channel& ch = tile.channels[c];
      uint8_t* dst = target + (c - firstChannel);
      if (ch.plane) {
        const uint8_t* src = ch.plane + static_cast<size_t>(inY) * tileWidth_ + inX;
        for (int32_t i = 0; i < span; ++i) dst[static_cast<size_t>(i) * stride] = src[i];
      } else {
        for (int32_t i = 0; i < span; ++i) dst[static_cast<size_t>(i) * stride] = ch.fill;
      }
    }
    target += static_cast<size_t>(span) * stride;
    x += span;
    count -= span;
  }
  return 0;
}

// Replaces whole channels by dropping their planes, so the work grows with the number of tiles and
// not of pixels. The channel range must lie fully inside the image.
int16_t QonBTileImage::SetFill(int32_t firstChannel, int32_t count, const uint8_t* values) {
  if (count < 1 || firstChannel < 0 || int64_t{firstChannel} + count > channels_ || !values)
    return kQonBTileBadChannels;
  const int64_t n = int64_t{tilesAcross_} * tilesDown_;
  for (int64_t t = 0; t < n; ++t) {
    for (int32_t k = 0; k < count; ++k) {
      Channel& ch = tiles_[t].channels[firstChannel + k];
      delete[] ch.plane;
      ch.plane = nullptr;
      ch.fill = values[k];
    }
    tiles_[t].created = 1;
    tiles_[t].refilled = 1;
  }
  return 0;
}

// Sample memory in use is this count times tileArea_: 5 planes of 16 by 16 take 1280 bytes.
int32_t QonBTileImage::CountPlanes() const {
  int32_t planes = 0;
  const int64_t n = int64_t{tilesAcross_} * tilesDown_;
  for (int64_t t = 0; t < n; ++t)
    for (int32_t c = 0; c < channels_; ++c) planes += tiles_[t].channels[c].plane != nullptr;
  return planes;
}

int16_t QonBTileImage::GetLine(int32_t x, int32_t y, uint8_t* dst, int32_t bytesPerPixel, int32_t count,
                               int32_t channelOffset) const {
  if (bytesPerPixel != 1 && bytesPerPixel != 3 && bytesPerPixel != 4) return kQonBGImageBadArgument;
  if (channelOffset < 0) return kQonBGImageBadArgument;
  if (x < 0 || int64_t{x} + count > width_ || y < 0 || y >= height_) return kQonBGImageOutside;
  // Has to precede the memset, where a negative count would turn into a huge size.
  if (count < 1) return 0;
  // Gives missing channels a defined value: a 3-channel image read at 4 bytes per pixel has 0 in
  // every fourth byte.
  std::memset(dst, 0, static_cast<size_t>(count) * bytesPerPixel);
  return ReadPixels(x, y, dst, bytesPerPixel, count, channelOffset);
}

int16_t QonBTileImage::PutLine(int32_t x, int32_t y, const uint8_t* src, int32_t bytesPerPixel, int32_t count,
                               int32_t channelOffset) {
  if (bytesPerPixel != 1 && bytesPerPixel != 3 && bytesPerPixel != 4) return kQonBGImageBadArgument;
  if (channelOffset < 0) return kQonBGImageBadArgument;
  // Refuses what WritePixels would clip, so the colour layer gets an error instead of a partly
  // written row.
  if (x < 0 || int64_t{x} + count > width_ || y < 0 || y >= height_) return kQonBGImageOutside;
  return WritePixels(x, y, src, bytesPerPixel, count, channelOffset);
}

int16_t QonBTileImage::CreateIndexImage(int32_t width, int32_t height,
                                        std::unique_ptr<QonBGDecolorImage>* out) const {
  if (width < 1 || height < 1) return kQonBGImageBadArgument;
  std::unique_ptr<QonBTileImage> index(new (std::nothrow) QonBTileImage);
  if (!index) return kQonBGImageNoMemory;
  // One channel, filled with 0 because no fill values are given, in tiles of 16 by 16.
  const int16_t s = index->Create(width, height, nullptr, 0, 1, 16, 16, 50);
  // The colour layer expects its own status codes, so the tile codes are translated.
  if (s != 0) return s == kQonBTileNoMemory ? kQonBGImageNoMemory : kQonBGImageBadArgument;
  *out = std::move(index);
  return 0;
}

int16_t QonBTileImage::RunColourHistogram(QonZDecolor* decolor, QonZDecolorNotify2 notify, int32_t firstChannel,
                                          int32_t x0, int32_t y0, int32_t width, int32_t height,
                                          int32_t channels) const {
  // Refers to this image without copying any pixels, and lasts only for the run.
  const ChannelView view(this, firstChannel);
  return QonBGDecolorScanHist(&view, decolor, notify, 0, x0, y0, width, height, channels);
}

int16_t QonBTileImage::RunColourSecondPass(QonZDecolor* decolor, QonZDecolorNotify2 notify, int32_t firstChannel,
                                           int32_t x0, int32_t y0, int32_t width, int32_t height,
                                           int32_t channels) const {
  const ChannelView view(this, firstChannel);
  return QonBGDecolorScan(&view, decolor, notify, 0, x0, y0, width, height, channels);
}

// Reads from source and writes into this image, each through its own view: firstChannel shifts the
// source's channels, targetChannel this image's.
int16_t QonBTileImage::RunColourMapping(QonZDecolor* decolor, const QonBTileImage* source,
                                        QonZDecolorNotify2 notify, int32_t channels, int32_t firstChannel,
                                        int32_t x0, int32_t y0, int32_t width, int32_t height,
                                        int32_t targetChannel, int32_t targetX0, int32_t targetY0) {
  if (!source) return kQonBTileBadChannels;
  const ChannelView from(source, firstChannel);
  ChannelView to(this, targetChannel);
  return QonBGDecolorMap(&to, decolor, &from, notify, channels, 0, x0, y0, width, height, targetX0, targetY0, 0);
}

// Lowers each colour by 255 - a and stops at 0. With a = 205, 200 becomes 150 and 40 becomes 0; a
// = 255 changes nothing and a = 0 gives black. The sums are formed as int, so they can go below 0
// before the limit applies.
void ApplyAlphaSubtract(uint8_t r, uint8_t g, uint8_t b, uint8_t a, uint8_t* outR, uint8_t* outG, uint8_t* outB) {
  *outR = static_cast<uint8_t>(std::max(0, r + a - 255));
  *outG = static_cast<uint8_t>(std::max(0, g + a - 255));
  *outB = static_cast<uint8_t>(std::max(0, b + a - 255));
}
