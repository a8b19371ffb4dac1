// The FlashPix reader.
#include "codecs/formats/fpx/QonBGIOR_FPX.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <new>

#include "QonBasicLibs/drawing/QonZDIB.h"

namespace {

// Objects are made on any thread; the library's start-up runs once itself.
std::atomic<bool> g_classInitialised{false};

constexpr QonBFpxBackground kClear{{0, 0, 0, 0}};
constexpr QonBFpxBackground kOpaqueBlack{{0, 0, 0, 255}};

int16_t CopyText(const char* text, char* out) {
  if (out == nullptr) return -3;
  std::memcpy(out, text, std::strlen(text) + 1);
  return 0;
}

// Blue, green and red of each 4-byte pixel.
void Drop4th(const uint8_t* from, uint8_t* to, int32_t width) {
  // Pixel 2 goes from bytes 8 to 10 into bytes 6 to 8. Padding at the end of a target row is left
  // untouched.
  for (int32_t x = 0; x < width; ++x) {
    to[3 * x] = from[4 * x];
    to[3 * x + 1] = from[4 * x + 1];
    to[3 * x + 2] = from[4 * x + 2];
  }
}

}  // namespace

QonBGIOR_FPX::QonBGIOR_FPX() {
  if (!g_classInitialised) {
    FpxStartUp();
    g_classInitialised = true;
  }
}

QonBGIOR_FPX::~QonBGIOR_FPX() {
  delete[] rendering_;
  delete[] lineBuffer_;
  delete[] thumbnail_;
}

int16_t QonBGIOR_FPX::GetClassName(char* out) { return CopyText("QonBGIOR_FPX", out); }

int16_t QonBGIOR_FPX::GetProperty(uint32_t code, QonBTypedValue* out) {
  if (out == nullptr) return -1;
  const char* text = code == QON_PROP_EXTENSION ? "fpx" : code == QON_PROP_FILTER_TEXT ? "Flash Pix[*.fpx]" : nullptr;
  if (text == nullptr) return -1;
  return out->SetTypedValueText(text, code) == 0 ? 0 : -1;
}

int16_t QonBGIOR_FPX::GetPropertyByIndex(int32_t index, QonBTypedValue* out) {
  if (index == 0) return GetProperty(QON_PROP_EXTENSION, out);
  if (index == 1) return GetProperty(QON_PROP_FILTER_TEXT, out);
  return -1;
}

// The range of the size is checked in BeginRead. Output rows are 24-bit DIB rows, padded to a
// multiple of 4 bytes: width 5 takes 16, not 15.
int16_t QonBGIOR_FPX::SetOutputSize(int32_t width, int32_t height) {
  outputWidth_ = width;
  outputHeight_ = height;
  outputRowBytes_ = static_cast<int32_t>(DIBRowBytes(width, 24));
  progress_->SetRange(0, GetHeight());
  return 0;
}

// Answers from the file's sizes, not from SetOutputSize. 0, -1 and -3 give the full size, -2 the
// last level, 1 and up that level: for 1000 by 600 with three levels, -2 and 2 both give 250 by
// 150, and 3 fails with step 1004.
int16_t QonBGIOR_FPX::GetOutputSize(int32_t* width, int32_t* height, int32_t mode) {
  int32_t w, h;
  const int32_t n = levels_.Count();
  if (mode == 0 || mode == -1 || mode == -3) {
    w = fileWidth_;
    h = fileHeight_;
  } else if (mode == -2 && n > 0) {
    w = levels_.widths.back();
    h = levels_.heights.back();
  } else if (mode >= 1 && mode < n) {
    w = levels_.widths[static_cast<size_t>(mode)];
    h = levels_.heights[static_cast<size_t>(mode)];
  } else {
    SetLastStep(1004);
    return -3;
  }
  if (width) *width = w;
  if (height) *height = h;
  return 0;
}

int16_t QonBGIOR_FPX::FillBitmapInfo(plat::BitmapInfo* out) {
  header_ = plat::BitmapInfoHeader{};
  header_.size = 40;
  header_.width = outputWidth_;
  // A negative height marks a top-down DIB, matching ReadLines, which hands out the top row first.
  header_.height = -outputHeight_;
  header_.planes = 1;
  header_.bitCount = 24;
  header_.sizeImage = static_cast<uint32_t>(static_cast<int64_t>(outputRowBytes_) * outputHeight_);
  if (out == nullptr) {
    SetLastStep(1004);
    return -3;
  }
  std::memcpy(&out->header, &header_, 40);
  return 0;
}

void QonBGIOR_FPX::FreeOpenState() {
  // A failed open leaves the reader closed, so it may be opened again.
  SetOpenFlag(false);
  if (world_) FpxDeleteWorld(world_);
  world_ = nullptr;
  if (image_) FpxCloseImage(image_);
  image_ = nullptr;
  levels_.Clear();
}

// The last step tells which stage failed: 4001 the world, 4002 the image or its size, 4003 the
// image flag, 1003 the level tables. The open flag is set only after all of them have succeeded.
int16_t QonBGIOR_FPX::Open(const QonBSplitPath* path, const uint8_t* data, int32_t size) {
  if (open_) {
    SetLastStep(4006);
    return -8;
  }
  SetUseDevice(false);
  QonBGIOR::Open(path, data, size);
  SetLastStep(4000);
  if (FpxCreateWorld(&world_, 1000.0f, 1000.0f, QonBFpxColourSpace::Rgb, kClear) != 0) {
    world_ = nullptr;
    SetLastStep(4001);
    FreeOpenState();
    return -1;
  }
  const char* text = path_ ? path_->GetSplitPathText() : "";
  int32_t tileWidth = 0, tileHeight = 0;
  QonBFpxColourSpace space = QonBFpxColourSpace::Rgb;
  if (FpxOpenImageByFilename(text, nullptr, &fileWidth_, &fileHeight_, &tileWidth, &tileHeight, &space, &image_) !=
          0 ||
      fileWidth_ <= 0 || fileHeight_ <= 0) {
    SetLastStep(4002);
    FreeOpenState();
    return -1;
  }
  if (FpxSetImageFlag(image_, 1) != 0) {
    SetLastStep(4003);
    FreeOpenState();
    return -1;
  }
  int16_t recordCount = 0;
  if (FpxGetResolutionInfo(image_, &recordCount) == 0) SetSizeCount(QonBFpxLevelCountOf(recordCount));
  if (!levels_.Build(fileWidth_, fileHeight_, GetSizeCount())) {
    SetLastStep(1003);
    FreeOpenState();
    return -1;
  }
  outputWidth_ = fileWidth_;
  outputHeight_ = fileHeight_;
  outputRowBytes_ = static_cast<int32_t>(DIBRowBytes(fileWidth_, 24));
  // A thumbnail cached from an earlier file would otherwise be returned for this one.
  delete[] thumbnail_;
  thumbnail_ = nullptr;
  thumbnailSize_ = 0;
  SetOpenFlag(true);
  return 0;
}

int16_t QonBGIOR_FPX::Close() {
  if (!open_) {
    SetLastStep(4005);
    return -6;
  }
  delete[] thumbnail_;
  thumbnail_ = nullptr;
  thumbnailSize_ = 0;
  levels_.Clear();
  if (image_) FpxCloseImage(image_);
  image_ = nullptr;
  delete path_;
  path_ = nullptr;
  progress_->End();
  SetOpenFlag(false);
  if (world_) FpxDeleteWorld(world_);
  world_ = nullptr;
  return 0;
}

int16_t QonBGIOR_FPX::LoadImage(int32_t index) {
  bitCount_ = 24;
  // ReadLines turns this count into the level number of the full size, so LoadImage has to run
  // before rows are read straight from the image.
  fullSizeLevels_ = 0;
  FpxGetLevelCount(fileWidth_, fileHeight_, &fullSizeLevels_);
  progress_->SetRange(0, GetHeight());
  QonBGIOR::LoadImage(index);
  return 0;
}

// Renders the whole image at the output size, which may be up to 32,768 a side and need not be
// that of a level. On failure rendering_ is null, which ReadLines takes as the sign to read from
// the image itself.
int16_t QonBGIOR_FPX::BeginRead() {
  SetLastStep(4007);
  delete[] rendering_;
  rendering_ = nullptr;
  if (outputWidth_ <= 0 || outputHeight_ <= 0 || outputWidth_ > (1 << 15) || outputHeight_ > (1 << 15)) {
    SetLastStep(1004);
    return -1;
  }
  // The product is formed in size_t, since 30,000 by 30,000 pixels already need 3,600,000,000
  // bytes, more than int32_t holds.
  rendering_ = new (std::nothrow) uint8_t[static_cast<size_t>(outputWidth_) * static_cast<size_t>(outputHeight_) * 4]();
  if (rendering_ == nullptr) {
    SetLastStep(1003);
    return -1;
  }
  QonBFpxWorld world = nullptr;
  void* inWorld = nullptr;
  if (FpxCreateWorld(&world, 1000.0f, 1000.0f, QonBFpxColourSpace::Rgb, kOpaqueBlack) != 0) {
    SetLastStep(4001);
    delete[] rendering_;
    rendering_ = nullptr;
    return -1;
  }
  if (FpxAddImage(world, &inWorld, image_) != 0) {
    SetLastStep(4004);
    delete[] rendering_;
    rendering_ = nullptr;
    FpxDeleteWorld(world);
    return -1;
  }
  QonBFpxRegion region{0, 0, 0, 0};
  FpxGetImageRegion(image_, &region);
  QonBFpxWindow window = nullptr;
  window = FpxCreateWindow(world, &window, region.left, region.top, region.width, region.height, outputWidth_,
                           outputHeight_);
  // Set before the refresh, which is the call that fills rendering_. Afterwards the window goes
  // before the world it was created in.
  FpxSetViewBackgroundColor(QonBFpxColourSpace::Rgb, kOpaqueBlack);
  QonBFpxDescriptor d;
  FillFpx32Descriptor(&d, rendering_, outputWidth_, outputHeight_, 4);
  FpxRefreshWindow(window, &d);
  FpxDeleteWindow(window);
  FpxDeleteWorld(world);
  return 0;
}

// Returns buffer, or the reader's own lineBuffer_ when buffer is null; the caller must not free
// that one, and a later call may overwrite or replace it. On failure the result is null and
// currentLine_ and got are unchanged, so the next call starts at the same row.
uint8_t* QonBGIOR_FPX::ReadLines(int32_t count, int32_t* got, uint8_t* buffer) {
  SetLastStep(4009);
  const int32_t rowBytes = GetBytesPerLine();
  // With 600 rows and currentLine_ at 590, a request for 32 becomes 10.
  if (count > outputHeight_ - currentLine_) count = outputHeight_ - currentLine_;
  if (count <= 0) {
    SetLastStep(4008);
    return nullptr;
  }
  // Room for two rows of 4-byte pixels, the height the descriptor below declares; change both
  // together.
  std::unique_ptr<uint8_t[]> scratch(new (std::nothrow) uint8_t[static_cast<size_t>(outputWidth_) * 4 * 2]());
  if (!scratch) {
    SetLastStep(1003);
    return nullptr;
  }
  QonBFpxDescriptor d;
  FillFpx32Descriptor(&d, scratch.get(), outputWidth_, 2, 4);
  if (buffer == nullptr) {
    const int64_t need = static_cast<int64_t>(rowBytes) * count;
    if (lineBufferSize_ < need) {
      delete[] lineBuffer_;
      // Zeroed before the allocation, so if that fails the next call does not take the old size
      // for usable room.
      lineBufferSize_ = 0;
      lineBuffer_ = new (std::nothrow) uint8_t[static_cast<size_t>(need)];
      if (lineBuffer_ == nullptr) {
        SetLastStep(1003);
        return nullptr;
      }
      lineBufferSize_ = need;
    }
    buffer = lineBuffer_;
  }
  for (int32_t i = 0; i < count; ++i) {
    uint8_t* to = buffer + static_cast<size_t>(rowBytes) * static_cast<size_t>(i);
    const int32_t y = currentLine_ + i;
    // Without a rendering each row comes from the library at its full-size level, the last in its
    // numbering. Only this branch reports progress, and a nonzero Step ends the read.
    if (rendering_ == nullptr) {
      if (FpxReadImageRectangle(image_, 0, y, outputWidth_ - 1, y, fullSizeLevels_ - 1, &d) != 0) {
        SetLastStep(4010);
        return nullptr;
      }
      Drop4th(scratch.get(), to, outputWidth_);
      if (progress_->Step(y) != 0) return nullptr;
    } else {
      Drop4th(rendering_ + static_cast<size_t>(outputWidth_) * 4 * static_cast<size_t>(y), to, outputWidth_);
    }
  }
  currentLine_ += count;
  if (got) *got = count;
  return buffer;
}

// Turns the library's record into a packed DIB: a 40-byte header followed by 24-bit rows. For 64
// by 64 that is 192 bytes a row, 12,288 of pixels and 12,328 in all.
int16_t QonBGIOR_FPX::BuildThumbnail() {
  std::unique_ptr<QonBFpxThumbnail> record(new (std::nothrow) QonBFpxThumbnail);
  if (!record || FpxGetThumbnail(image_, record.get(), 1) != 0) {
    SetLastStep(4011);
    return -1;
  }
  const QonBFpxThumbnail& t = *record;
  const int64_t rowBytes = DIBRowBytes(t.width, 24);
  // Every byte the copy reads lies in the record and every byte it writes
  // in the DIB.
  const bool is32 = t.bitsPerPixel == 32;
  const int64_t readRow = is32 ? static_cast<int64_t>(t.width) * 4 : static_cast<int64_t>(t.rowStride);
  const int64_t pixelBytes = rowBytes * t.height;
  // The last row needs just its own bytes, not a full stride: 96 by 96 at 32 bits with stride 384
  // comes to exactly 36,864 and passes. Other depths are copied in one piece, stride included, so
  // the source must fit the target: width 10 has 32-byte DIB rows, and stride 40 is refused.
  if (t.width <= 0 || t.height <= 0 || t.rowStride <= 0 || readRow > t.rowStride ||
      static_cast<int64_t>(t.rowStride) * (t.height - 1) + readRow > QON_FPX_THUMBNAIL_CAPACITY ||
      (!is32 && static_cast<int64_t>(t.rowStride) * t.height > pixelBytes)) {
    SetLastStep(4011);
    return -1;
  }
  const size_t total = static_cast<size_t>(40 + pixelBytes);
  uint8_t* block = new (std::nothrow) uint8_t[total]();
  if (block == nullptr) {
    SetLastStep(1003);
    return -1;
  }
  plat::BitmapInfoHeader h{};
  h.size = 40;
  h.width = t.width;
  h.height = -t.height;
  h.planes = 1;
  h.bitCount = 24;
  h.sizeImage = static_cast<uint32_t>(pixelBytes);
  h.xPelsPerMeter = 1000;
  h.yPelsPerMeter = 1000;
  std::memcpy(block, &h, 40);
  if (is32) {
    for (int32_t y = 0; y < t.height; ++y)
      Drop4th(t.pixels + static_cast<size_t>(t.rowStride) * static_cast<size_t>(y),
              block + 40 + static_cast<size_t>(rowBytes) * static_cast<size_t>(y), t.width);
  } else {
    std::memcpy(block + 40, t.pixels, static_cast<size_t>(t.rowStride) * static_cast<size_t>(t.height));
  }
  // The old block is dropped only once the new one is complete, so a failed build keeps the cached
  // thumbnail.
  delete[] thumbnail_;
  thumbnail_ = block;
  thumbnailSize_ = static_cast<int32_t>(total);
  return 0;
}

// The first call builds and caches the thumbnail, later ones return its size. 0 means it could not
// be built.
int32_t QonBGIOR_FPX::GetThumbnailSize() {
  if (thumbnail_ && thumbnailSize_ > 0) return thumbnailSize_;
  return BuildThumbnail() == 0 ? thumbnailSize_ : 0;
}

// out must have room for GetThumbnailSize() bytes. The build comes before the null check, so a
// null out still leaves the thumbnail cached.
int16_t QonBGIOR_FPX::GetThumbnail(uint8_t* out) {
  if (thumbnail_ == nullptr) {
    const int16_t status = BuildThumbnail();
    if (status != 0) return status;
  }
  if (out == nullptr) return -3;
  std::memcpy(out, thumbnail_, static_cast<size_t>(thumbnailSize_));
  return 0;
}
