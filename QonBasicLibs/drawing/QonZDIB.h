// Packed device-independent bitmap: the 40-byte information header, the
// optional channel masks, the colour table and the pixel rows in one block.
// The wrapper either owns its block or points into a block of the caller;
// the free functions size, allocate and free such blocks and expand
// run-length encoded bitmaps.
#pragma once

#include <cstddef>
#include <cstdint>

#include "QonBasicLibs/core/QonZPoint.h"
#include "QonBasicLibs/core/QonZRect.h"
#include "platform/BitmapInfo.h"

class QonZStorage;

class QonZDIB {
public:
  QonZDIB() = default;
  virtual ~QonZDIB();
  QonZDIB(const QonZDIB&) = delete;
  QonZDIB& operator=(const QonZDIB&) = delete;

  // Attaches a block built in memory (sizes from the header are trusted).
  bool Attach(void* packed);
  // Attaches bytes from outside: refuses a block shorter than header, masks,
  // colour table and pixel rows, and any total above 2^31 bytes.
  bool Attach(void* packed, size_t length);
  virtual bool Create(int32_t width, int32_t height, int32_t bitCount);
  bool Reformat(int32_t width, int32_t height, int32_t bitCount, int32_t mode, int32_t colours, int32_t extra);
  bool FreeOwned();
  void SetBits(void* bits) { bits_ = static_cast<uint8_t*>(bits); }
  bool IsValid() const { return header_ != nullptr; }

  int32_t GetWidth() const { return header_ ? header_->width : 0; }
  int32_t GetHeightSigned() const { return header_ ? header_->height : 0; }
  int32_t GetHeight() const;
  int32_t GetBitCount() const { return header_ ? header_->bitCount : 0; }
  bool GetSize(int32_t* width, int32_t* height, int32_t* bitCount) const;
  int32_t GetRowBytes() const { return header_ ? rowBytes_ : 0; }
  QonZRect GetRectAt(int32_t x, int32_t y) const;
  QonZRect GetRectAt(const QonZPoint& p) const { return GetRectAt(p.x, p.y); }
  int32_t GetBitsOffset(uint32_t flags) const;
  void GetResolutionDpi(int32_t* x, int32_t* y) const;
  void SetResolutionDpi(int32_t x, int32_t y);
  int32_t SetRowBytes(int32_t n);
  bool GetPaletteEntry(int32_t index, plat::RgbQuad* out) const;
  bool SetPaletteEntry(int32_t index, const plat::RgbQuad& value);
  uint32_t GetMask(int32_t index) const;
  bool SetMask(int32_t index, uint32_t value);

  // Row 0 is the top row whatever the storage order; null out of range.
  virtual uint8_t* GetRowPointer(int32_t row) const;
  bool WriteRow(int32_t row, const void* source);
  bool ReadRow(int32_t row, void* destination) const;
  // The stored value of one pixel (x outside the row: false).
  bool GetPixelRaw(int32_t x, int32_t y, uint64_t* out) const;
  // The colour as blue, green, red, fourth byte from the low byte up.
  bool GetPixelColor(int32_t x, int32_t y, uint32_t* out) const;
  bool GetPixelColor(const QonZPoint& p, uint32_t* out) const { return GetPixelColor(p.x, p.y, out); }
  uint32_t GetPixelColor(int32_t x, int32_t y) const;
  bool BeginRows(int32_t first, int32_t last);
  bool CopyFrom(const QonZDIB& source, int32_t x, int32_t y, int32_t width, int32_t height, int32_t sx, int32_t sy);
  bool CopyFromRect(const QonZDIB& source, const QonZRect& dest, const QonZPoint& sourcePoint) {
    return CopyFrom(source, dest.left, dest.top, dest.right - dest.left, dest.bottom - dest.top, sourcePoint.x,
                    sourcePoint.y);
  }

  plat::BitmapInfoHeader* GetHeader() const { return header_; }
  plat::BitmapInfo* GetInfo() const { return reinterpret_cast<plat::BitmapInfo*>(header_); }
  uint8_t* GetBits() const { return bits_; }
  int64_t GetImageSize() const { return imageSize_; }
  int64_t GetTotalSize() const { return totalSize_; }
  int32_t GetColorCount() const { return colourCount_; }
  uint8_t* GetCurrentRow() const { return walkRow_; }
  int64_t GetRowStep() const { return walkStep_; }

  // Reads a whole .bmp file from the storage into a new bitmap of its own:
  // 0; -10005 for a file that is not a usable bitmap (every size, count and
  // offset is checked against the file before anything is allocated),
  // -10002 when run-length data cannot be expanded, -10316 when memory runs
  // out, or the storage's failure.
  int16_t ReadBmp(QonZStorage* storage);
  // Sets the masked channels of every pixel of rect (clipped to the bitmap)
  // to the colour's bytes, channel 3 only at 32 bits. 0 (also for mask 0,
  // and for an alpha-only mask without alpha); -10001 without a bitmap,
  // -10002 unless it has 24 or 32 bits.
  int16_t FillMasked(const QonZRect& rect, const uint8_t colour[4], uint32_t mask);

private:
  bool AttachChecked(void* packed, size_t length);
  uint32_t ChannelByte(uint32_t pixel, int channel) const;

  uint8_t* owned_ = nullptr;
  plat::BitmapInfoHeader* header_ = nullptr;
  uint8_t* bits_ = nullptr;
  plat::RgbQuad* colours_ = nullptr;
  uint32_t* masks_ = nullptr;
  int32_t rowBytes_ = 0;
  int64_t imageSize_ = 0;
  int64_t totalSize_ = 0;
  int32_t maskBytes_ = 0;
  int32_t colourCount_ = 0;
  int32_t channelBits_[4] = {0, 0, 0, 0};
  int32_t channelShift_[4] = {0, 0, 0, 0};
  int32_t walkFirst_ = 0;
  int32_t walkLast_ = 0;
  uint8_t* walkRow_ = nullptr;
  int64_t walkStep_ = 0;
  int64_t spareBytes_ = 0;
};

// Largest packed bitmap accepted: 2^31 bytes.
constexpr int64_t kDIBMaxTotal = int64_t{1} << 31;

// A new packed bitmap (mode 0 header only, 1 with colour table, 2 with
// pixels too; bit 15 of bitCount suppresses the masks), or null.
void* DIBAllocate(int32_t width, int32_t height, int32_t bitCount, int32_t mode, int32_t colours,
                  int64_t* totalSize, int32_t extra);
bool DIBFree(void* block);
bool DIBIsRLE(const plat::BitmapInfoHeader* header);
// Bytes a destination block needs to hold the expanded form of an RLE
// bitmap (header, colour table, pixels); -1 when it cannot be expanded.
int64_t DIBDecodedSize(const plat::BitmapInfoHeader* header);
// Expands an RLE4 or RLE8 bitmap of rleLength bytes into dest (destLength
// bytes, at least DIBDecodedSize). The encoded data follow the colour table
// unless given separately; no run, absolute run or delta reads past them.
bool DIBDecodeRLE(const void* rle, size_t rleLength, void* dest, size_t destLength, const uint8_t* data = nullptr,
                  size_t dataLength = 0);
int64_t DIBRowBytes(int32_t width, int32_t bitCount);
// Bytes of one unpadded row; -1 for a depth other than 1, 4, 8, 16, 24, 32, 48.
int64_t DIBPackedRowBytes(int64_t width, int32_t bitCount);
int64_t DIBImageBytes(int32_t width, int32_t height, int32_t bitCount);
int32_t DIBColorCountForBits(int32_t bitCount);
int32_t DIBColorTableLength(int32_t bitCount, uint32_t clrUsed);
int32_t DIBMaskBytes(int32_t bitCount);
int32_t DIBColorTableBytes(int32_t entries);
