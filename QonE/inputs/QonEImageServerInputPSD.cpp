// Photoshop input.
#include "QonE/inputs/QonEImageServerInputPSD.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "QonBasicLibs/core/QonZBuffer.h"
#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonBasicLibs/metadata/QonZPSFile.h"
#include "QonBasicLibs/metadata/QonZTiffExif.h"
#include "QonE/server/QonEImageInfo.h"

namespace {

// Turns the planar channel rows of a Photoshop file into interleaved blue, green, red, alpha
// pixels. ReadHeader parses the file into a fresh reader_ and settles the pixel format from the
// sample depth; ReadFormatLine then pulls one row per channel from that same reader and weaves
// them together. Rows can therefore be read only between a successful ReadHeader and CloseFormat,
// which drops the reader.
constexpr uint16_t kColourModeRgb = 3;
constexpr uint16_t kColourModeCmyk = 4;
// The image resource that holds the Exif data as a TIFF structure.
constexpr uint16_t kResourceExif = 1058;

}  // namespace

QonEImageServerInputPSD::QonEImageServerInputPSD() : reader_(new (std::nothrow) QonZPSFile()) {}

QonEImageServerInputPSD::~QonEImageServerInputPSD() { Detach(); }

QonEImageServerInput* QonEImageServerInputPSD::CreateNew() { return new (std::nothrow) QonEImageServerInputPSD(); }

int16_t QonEImageServerInputPSD::CloseFormat() {
  reader_.reset();
  return 0;
}

int16_t QonEImageServerInputPSD::ReadHeader(QonZStorage* storage, int32_t pixelFormat, int32_t* outFormat,
                                            QonZRect* outRect, uint16_t outMinima[4], uint16_t outMaxima[4],
                                            QonEImageInfo* info) {
  if (storage == nullptr) return kFail;
  // Every header read starts from a fresh reader: one that failed once
  // stays unusable.
  reader_.reset(new (std::nothrow) QonZPSFile());
  if (!reader_) return kFail;
  int16_t st = reader_->ReadFrom(storage);
  if (st != 0) return st;
  const bool deep = reader_->GetDepth() == 16;
  // The depth alone fixes the format: a caller passes -2 to take whatever the file has, or must
  // name exactly that format, as nothing is converted between 8 and 16 bits here.
  const int32_t own = deep ? kFormatRGBA64 : kFormatRGBA32;
  if (pixelFormat != -2 && pixelFormat != own) return kFail;
  const uint32_t width = reader_->GetColumns(), height = reader_->GetRows();
  // The image rectangle holds signed 32-bit edges, so a larger unsigned size would turn negative
  // in the casts below.
  constexpr uint32_t kMax = std::numeric_limits<int32_t>::max();
  if (width < 1 || height < 1 || width > kMax || height > kMax) return kFail;
  const QonZPSImageResource* resources = reader_->GetImageResource();
  if (resources == nullptr || resources->GetCount() < 1) return kFail;
  for (int32_t i = 0; i < resources->GetCount(); ++i) {
    const QonZPSImageResourceElem* block = resources->GetElem(i);
    // A TIFF header alone takes 8 bytes, so a shorter block cannot hold Exif data.
    if (block == nullptr || block->GetId() != kResourceExif || block->GetLength() < 8) continue;
    std::unique_ptr<QonZTiffExif> exif(new (std::nothrow) QonZTiffExif());
    if (!exif) break;
    QonZStorageMemBrowse bytes(block->GetData(), static_cast<int32_t>(block->GetLength()));
    // Exif data that cannot be parsed do not fail the open; the image is served without them. The
    // first fitting block ends the search either way.
    if (exif->ReadFrom(&bytes) == 0) SetTiffExif(exif.get());
    break;
  }
  if (outFormat) *outFormat = own;
  if (outRect) *outRect = QonZRect(0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height));
  for (int i = 0; i < 4; ++i) {
    if (outMinima) outMinima[i] = 0;
    if (outMaxima) outMaxima[i] = deep ? 65535 : 255;
  }
  if (info) {
    info->SetTiffExif(GetTiffExif());
    info->SetOutputFormat(25);
  }
  return 0;
}

int16_t QonEImageServerInputPSD::ReadFormatLine(QonZStorage* storage, void* buffer, int32_t pixelFormat,
                                                const QonZRect* imageRect, const QonZRect* currentRect,
                                                const uint16_t*, const uint16_t maxima[4], int32_t row) {
  if (!reader_ || currentRect == nullptr) return kFail;
  const int32_t channels = reader_->GetChannels();
  // The current rectangle is in image coordinates, the channel rows start at column 0. With 120
  // columns, left 100 and n 50 the sum is 150 and the row is refused; the 64-bit sum keeps the
  // check from overflowing.
  const int32_t left = currentRect->left - (imageRect ? imageRect->left : 0);
  const int32_t n = currentRect->Width();
  if (left < 0 || int64_t{left} + n > int64_t{reader_->GetColumns()}) return kFail;
  const uint16_t alphaWord = maxima ? maxima[3] : 0xFFFF;
  QonZBuffer<uint8_t> rows[4];
  uint8_t* out = static_cast<uint8_t*>(buffer);

  if (pixelFormat == kFormatRGBA64) {
    if (reader_->GetColorMode() != kColourModeRgb || channels != 3 || reader_->GetDepth() != 16) return -2;
    for (int c = 0; c < 3; ++c) {
      const int16_t st = reader_->ReadRow(storage, c, row, &rows[c]);
      if (st != 0) return st;
      // Two bytes per sample: left 10 and n 5 need at least 30 bytes in the row.
      if (int64_t{rows[c].GetCount()} < (int64_t{left} + n) * 2) return kFail;
    }
    // Without a buffer the channel rows have still been read and checked, so a caller learns of a
    // read error even when it skips the pixels.
    if (out == nullptr) return 0;
    // Samples are stored most significant byte first.
    auto sample = [&](int c, int32_t x) {
      const uint8_t* p = rows[c].GetData() + size_t(x) * 2;
      // Bytes 0x12, 0x34 give 0x1234 whatever the byte order of the machine.
      return static_cast<uint16_t>(p[0] << 8 | p[1]);
    };
    for (int32_t i = 0; i < n; ++i, out += 8) {
      const int32_t x = left + i;
      // Channels are stored red, green, blue, hence the order 2, 1, 0.
      const uint16_t px[4] = {sample(2, x), sample(1, x), sample(0, x), alphaWord};
      std::memcpy(out, px, 8);
    }
    return 0;
  }
  if (pixelFormat != kFormatRGBA32 || reader_->GetDepth() != 8 || channels < 1) return kFail;
  // Channels past the fourth are left unread.
  const int32_t used = std::min(channels, 4);
  for (int c = 0; c < used; ++c) {
    const int16_t st = reader_->ReadRow(storage, c, row, &rows[c]);
    if (st != 0) return st;
    if (int64_t{rows[c].GetCount()} < int64_t{left} + n) return kFail;
  }
  if (out == nullptr) return 0;
  // The maximum can be 65535 when no maxima are given; clamping gives 255, and also keeps a value
  // such as 256 from being cut to 0, which would be transparent.
  const uint8_t alpha = static_cast<uint8_t>(std::min<uint16_t>(alphaWord, 255));
  // Channels that were not read stay null, so each branch below may touch only those that its test
  // on used guarantees.
  const uint8_t* ch[4] = {rows[0].GetData(), used > 1 ? rows[1].GetData() : nullptr,
                          used > 2 ? rows[2].GetData() : nullptr, used > 3 ? rows[3].GetData() : nullptr};
  if (reader_->GetColorMode() == kColourModeCmyk && used >= 4) {
    // Photoshop stores CMYK inverted, 255 meaning no ink. Colour 200 with black 100 gives 45, both
    // at 255 give white, and a sum below 255 is held at 0 instead of wrapping.
    auto ink = [](int colour, int black) { return static_cast<uint8_t>(std::max(colour + black - 255, 0)); };
    for (int32_t i = 0; i < n; ++i, out += 4) {
      const int32_t x = left + i;
      out[0] = ink(ch[2][x], ch[3][x]);
      out[1] = ink(ch[1][x], ch[3][x]);
      out[2] = ink(ch[0][x], ch[3][x]);
      out[3] = alpha;
    }
  } else if (used < 3) {
    // Grey, also with an extra channel beside it: channel 0 alone.
    for (int32_t i = 0; i < n; ++i, out += 4) {
      out[0] = out[1] = out[2] = ch[0][left + i];
      out[3] = alpha;
    }
  } else {
    for (int32_t i = 0; i < n; ++i, out += 4) {
      const int32_t x = left + i;
      out[0] = ch[2][x];
      out[1] = ch[1][x];
      out[2] = ch[0][x];
      out[3] = alpha;
    }
  }
  return 0;
}
