// The PNG sources of the shipped control pictures (resources/res/png/<file
// stem>/<position>-<element name>.png), read through libpng: the element's
// name, its image's top-left (the oFFs chunk in pixels, else (0, 0)) and
// its pixels as 0xAARRGGBB.
#pragma once

#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Brelmonte/CBrelTccbAccess.h"
#include "QonBasicLibs/tiles/TccbDefaultSection.h"
#include "QonBasicLibs/drawing/QonZBSBitmap.h"
#include "QonBasicLibs/tiles/QonZTccb.h"

namespace cbrel_test {

struct PngSource {
  std::string name;
  int32_t left = 0, top = 0, w = 0, h = 0;
  std::vector<uint32_t> pixels;
};

// One PNG file; false when libpng cannot read it.
inline bool ReadPngSource(const std::string& path, PngSource* out) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool ok = false;
  if (png && info && !setjmp(png_jmpbuf(png))) {
    png_init_io(png, f);
    png_read_info(png, info);
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
    out->w = int32_t(png_get_image_width(png, info));
    out->h = int32_t(png_get_image_height(png, info));
    png_int_32 x = 0, y = 0;
    int unit = 0;
    if (png_get_oFFs(png, info, &x, &y, &unit) && unit == PNG_OFFSET_PIXEL) {
      out->left = x;
      out->top = y;
    }
    std::vector<uint8_t> rgba(size_t(out->w) * size_t(out->h) * 4);
    std::vector<png_bytep> rows(size_t(out->h));
    for (int32_t r = 0; r < out->h; ++r) rows[size_t(r)] = &rgba[size_t(r) * size_t(out->w) * 4];
    png_read_image(png, rows.data());
    out->pixels.resize(size_t(out->w) * size_t(out->h));
    for (size_t i = 0; i < out->pixels.size(); ++i)
      out->pixels[i] = uint32_t(rgba[i * 4 + 3]) << 24 | uint32_t(rgba[i * 4]) << 16 | uint32_t(rgba[i * 4 + 1]) << 8 |
                       rgba[i * 4 + 2];
    ok = true;
  }
  png_destroy_read_struct(png ? &png : nullptr, info ? &info : nullptr, nullptr);
  std::fclose(f);
  return ok;
}

// The sources of one layer file in their positions; empty when the folder
// is missing or a file cannot be read.
inline std::vector<PngSource> ReadPngSources(const std::string& folder) {
  namespace fs = std::filesystem;
  std::vector<std::pair<int, std::string>> files;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) {
    const std::string n = e.path().filename().string();
    const size_t dash = n.find('-');
    if (dash == std::string::npos || n.size() < 5 || n.substr(n.size() - 4) != ".png") continue;
    files.emplace_back(std::stoi(n.substr(0, dash)), e.path().string());
  }
  std::sort(files.begin(), files.end());
  std::vector<PngSource> out;
  for (const auto& [position, path] : files) {
    PngSource s;
    if (!ReadPngSource(path, &s)) return {};
    const std::string n = std::filesystem::path(path).stem().string();
    s.name = n.substr(n.find('-') + 1);
    out.push_back(std::move(s));
  }
  return out;
}

// A named bitmap object whose image covers (left, top) .. (left + w,
// top + h).
inline QonZBSBitmap* BitmapOf(const PngSource& s) {
  static const uint8_t kClear[4] = {0, 0, 0, 0};
  QonZTccb* t = CreateTccbInDefaultSection(4, kClear, 4, 0, nullptr);
  if (!t) return nullptr;
  if (t->CopyBlocksFrom(QonZRect(s.left, s.top, s.left + s.w, s.top + s.h), QonZRect(0, 0, s.w, s.h),
                        s.pixels.data(), s.w, s.h) != 0) {
    t->DeleteSelf();
    return nullptr;
  }
  auto* b = new QonZBSBitmap(t);
  b->SetName(s.name.c_str());
  return b;
}

}  // namespace cbrel_test
