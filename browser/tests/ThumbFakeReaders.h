// A reader chooser whose BMP reader also hands out a packed thumbnail of
// 16 x 16 red pixels (top-down, rows padded to 4 bytes), with a size that
// covers the rows or one that stops short of them: the embedded-thumbnail
// paths must refuse the short one.
#pragma once

#include <algorithm>
#include <cstring>
#include <vector>

#include "codecs/formats/access/QonBGIORAccess.h"
#include "codecs/formats/bmp/QonBGIOR_BMP.h"
#include "platform/BitmapInfo.h"

namespace thumb_test {

class ThumbnailBmpReader : public QonBGIOR_BMP {
public:
  static constexpr int32_t kSide = 16;
  static constexpr int32_t kStride = (3 * kSide + 3) & ~3;
  static constexpr int32_t kFullSize = 40 + kStride * kSide;

  explicit ThumbnailBmpReader(int32_t reportedSize) : reported_(reportedSize) {}
  int32_t GetThumbnailSize() override { return reported_; }
  // Writes only the bytes the reported size allows.
  int16_t GetThumbnail(uint8_t* out) override {
    std::vector<uint8_t> full(kFullSize, 0);
    plat::BitmapInfoHeader h{};
    h.size = 40;
    h.width = kSide;
    h.height = -kSide;
    h.planes = 1;
    h.bitCount = 24;
    std::memcpy(full.data(), &h, sizeof h);
    for (int32_t y = 0; y < kSide; ++y)
      for (int32_t x = 0; x < kSide; ++x) full[size_t(40 + y * kStride + 3 * x + 2)] = 0xFF;
    std::memcpy(out, full.data(), size_t(std::min(reported_, kFullSize)));
    return 0;
  }

private:
  int32_t reported_;
};

class ThumbnailBmpChooser : public QonBGIORAccessAllNoExifDLL {
public:
  explicit ThumbnailBmpChooser(int32_t reportedSize) : reported_(reportedSize) {}
  QonBGIOR* FindByPath(const QonBSplitPath*) override { return new ThumbnailBmpReader(reported_); }
  int16_t ReleaseObject(QonBGIOR* object) override {
    delete object;
    return 0;
  }

private:
  int32_t reported_;
};

}  // namespace thumb_test
