// Helpers of the BMP and PNG tests: reading a file through the general BMP
// reader or any packed-bitmap rows into blue-green-red bytes, ImageMagick's
// pixels of a file, and small BMP files put together byte by byte.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "QonBasicLibs/drawing/QonZDIB.h"
#include "codecs/formats/tiff/tests/TiffTestFiles.h"

namespace qon_test {

inline bool HaveImageMagick() { return Sh("command -v convert && command -v identify"); }

// ImageMagick's pixels of a file in the given raw form ("bgr", "bgra").
inline std::vector<uint8_t> MagickPixels(const std::string& path, const std::string& form,
                                         const std::string& options = "-depth 8") {
  return Bytes(Output("convert " + path + " " + options + " " + form + ":-"));
}

// Colours of top-down rows of a packed bitmap described by info (40 + 12 +
// 1024 bytes: header, masks or table; rows hold
// rowBytes each) as bytes per pixel (3: blue, green, red; 4: and the fourth
// byte).
inline std::vector<uint8_t> RowsToColours(const uint8_t* info, const std::vector<uint8_t>& rows, int32_t rowBytes,
                                          int32_t channels) {
  std::vector<uint8_t> header(info, info + 40 + 12 + 1024);
  auto* h = reinterpret_cast<plat::BitmapInfoHeader*>(header.data());
  const int32_t height = h->height < 0 ? -h->height : h->height;
  h->height = 1;
  h->sizeImage = uint32_t(DIBImageBytes(h->width, 1, h->bitCount));
  QonZDIB dib;
  std::vector<uint8_t> out;
  if (!dib.Attach(header.data())) return out;
  for (int32_t y = 0; y < height; ++y) {
    dib.SetBits(const_cast<uint8_t*>(rows.data()) + int64_t{y} * rowBytes);
    for (int32_t x = 0; x < h->width; ++x) {
      uint32_t c = 0;
      dib.GetPixelColor(x, 0, &c);
      for (int32_t k = 0; k < channels; ++k) out.push_back(uint8_t(c >> (8 * k)));
    }
  }
  return out;
}

// A BMP file: file header, 40-byte header, colour table, the given pixel
// bytes (as stored).
inline std::vector<uint8_t> TinyBmp(int32_t width, int32_t height, int32_t bits, uint32_t compression,
                                    const std::vector<uint8_t>& palette, const std::vector<uint8_t>& pixels) {
  std::vector<uint8_t> f(54 + palette.size());
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) f[at + i] = uint8_t(v >> (8 * i));
  };
  f[0] = 'B';
  f[1] = 'M';
  put32(2, uint32_t(f.size() + pixels.size()));
  put32(10, uint32_t(f.size()));
  put32(14, 40);
  put32(18, uint32_t(width));
  put32(22, uint32_t(height));
  f[26] = 1;
  f[28] = uint8_t(bits);
  put32(30, compression);
  put32(34, uint32_t(pixels.size()));
  put32(38, 2835);
  put32(42, 2835);
  put32(46, uint32_t(palette.size() / 4));
  if (!palette.empty()) std::memcpy(f.data() + 54, palette.data(), palette.size());
  f.insert(f.end(), pixels.begin(), pixels.end());
  return f;
}

}  // namespace qon_test
