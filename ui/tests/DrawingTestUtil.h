// Helpers of the drawing tests: DIB blocks and .bmp files made by hand, and
// pixels decoded by ImageMagick.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ui/Bitmap.h"

namespace qon_test {

// A 40-byte header (with masks after it when given) as bytes.
inline std::vector<uint8_t> DibInfo(int32_t width, int32_t height, int32_t bits, const uint32_t* masks = nullptr,
                                    const std::vector<plat::RgbQuad>& table = {}) {
  plat::BitmapInfoHeader h{};
  h.size = 40;
  h.width = width;
  h.height = height;
  h.planes = 1;
  h.bitCount = static_cast<uint16_t>(bits);
  h.compression = masks ? plat::kBitmapBitFields : plat::kBitmapRgb;
  h.clrUsed = static_cast<uint32_t>(table.size());
  std::vector<uint8_t> out(40);
  std::memcpy(out.data(), &h, 40);
  if (masks) out.insert(out.end(), reinterpret_cast<const uint8_t*>(masks), reinterpret_cast<const uint8_t*>(masks) + 12);
  for (const plat::RgbQuad& q : table) out.insert(out.end(), {q.blue, q.green, q.red, q.reserved});
  return out;
}

// The bitmap as a .bmp file: file header, the bitmap's header (with masks),
// its pixel block as stored.
inline bool WriteBmp(const plat::Bitmap& b, const std::string& path) {
  const plat::PixelLayout& l = b.Layout();
  std::vector<uint8_t> info =
      DibInfo(b.Header().width, b.Header().height, l.bitCount, l.bitFields ? l.masks : nullptr);
  const uint32_t offset = 14 + static_cast<uint32_t>(info.size());
  const uint32_t total = offset + static_cast<uint32_t>(b.ImageBytes());
  uint8_t file[14] = {'B', 'M'};
  std::memcpy(file + 2, &total, 4);
  std::memcpy(file + 10, &offset, 4);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(file, 1, 14, f) == 14 && std::fwrite(info.data(), 1, info.size(), f) == info.size() &&
            std::fwrite(b.Bits(), 1, static_cast<size_t>(b.ImageBytes()), f) == static_cast<size_t>(b.ImageBytes());
  return std::fclose(f) == 0 && ok;
}

inline bool HaveProgram(const char* name) {
  const std::string cmd = std::string("command -v ") + name + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

// RGBA bytes of image files as ImageMagick decodes them, one after the
// other in one run (empty on failure).
inline std::vector<uint8_t> MagickRgba(const std::vector<std::string>& paths) {
  std::vector<uint8_t> out;
  std::string cmd = "convert";
  for (const std::string& p : paths) cmd += " '" + p + "'";
  cmd += " -depth 8 rgba:-";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  uint8_t buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.insert(out.end(), buf, buf + n);
  if (pclose(p) != 0) out.clear();
  return out;
}

}  // namespace qon_test
