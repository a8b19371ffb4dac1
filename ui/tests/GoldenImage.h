// Golden pictures of the window-layer tests: a composed window image
// compared pixel for pixel with a PNG checked in under ui/tests/golden/.
// QON_UPDATE_GOLDEN=1 in the environment writes the PNG instead (on purpose
// only: look at the picture before committing it).
#pragma once

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ui/Bitmap.h"

namespace plat_test {

inline std::string GoldenPath(const std::string& name) { return std::string(QON_GOLDEN_DIR) + "/" + name + ".png"; }

// RGB rows of a 32-bit bitmap.
inline std::vector<uint8_t> RgbOf(const plat::Bitmap& b) {
  std::vector<uint8_t> out;
  out.reserve(size_t(b.Width()) * size_t(b.Height()) * 3);
  for (int32_t y = 0; y < b.Height(); ++y)
    for (int32_t x = 0; x < b.Width(); ++x) {
      plat::ColorRef c = b.GetPixel(x, y);
      out.push_back(uint8_t(plat::RedOf(c)));
      out.push_back(uint8_t(plat::GreenOf(c)));
      out.push_back(uint8_t(plat::BlueOf(c)));
    }
  return out;
}

inline bool WritePng(const std::string& path, int32_t w, int32_t h, const std::vector<uint8_t>& rgb) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, uint32_t(w), uint32_t(h), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int32_t y = 0; y < h; ++y) png_write_row(png, rgb.data() + size_t(y) * size_t(w) * 3);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(f) == 0;
}

inline bool ReadPng(const std::string& path, int32_t* w, int32_t* h, std::vector<uint8_t>* rgb) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_read_info(png, info);
  png_set_strip_alpha(png);
  png_set_expand(png);
  png_set_strip_16(png);
  png_read_update_info(png, info);
  *w = int32_t(png_get_image_width(png, info));
  *h = int32_t(png_get_image_height(png, info));
  bool ok = png_get_channels(png, info) == 3;
  if (ok) {
    rgb->assign(size_t(*w) * size_t(*h) * 3, 0);
    for (int32_t y = 0; y < *h; ++y) png_read_row(png, rgb->data() + size_t(y) * size_t(*w) * 3, nullptr);
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return ok;
}

// Empty when the image equals its golden (or the golden was written);
// else what differs.
inline std::string CompareWithGolden(const std::string& name, const plat::Bitmap& image) {
  std::vector<uint8_t> rgb = RgbOf(image);
  const char* update = std::getenv("QON_UPDATE_GOLDEN");
  if (update && std::string(update) == "1")
    return WritePng(GoldenPath(name), image.Width(), image.Height(), rgb) ? "" : "cannot write " + GoldenPath(name);
  int32_t w = 0, h = 0;
  std::vector<uint8_t> golden;
  if (!ReadPng(GoldenPath(name), &w, &h, &golden)) return "no golden " + GoldenPath(name) + " (QON_UPDATE_GOLDEN=1 makes it)";
  if (w != image.Width() || h != image.Height())
    return "size " + std::to_string(image.Width()) + "x" + std::to_string(image.Height()) + " against " +
           std::to_string(w) + "x" + std::to_string(h);
  size_t differing = 0, first = 0;
  for (size_t i = 0; i < rgb.size(); i += 3)
    if (rgb[i] != golden[i] || rgb[i + 1] != golden[i + 1] || rgb[i + 2] != golden[i + 2]) {
      if (!differing) first = i / 3;
      ++differing;
    }
  if (!differing) return "";
  // The picture as it came out, beside the build, for a look.
  WritePng(std::string(std::getenv("QON_TEST_TMP") ? std::getenv("QON_TEST_TMP") : "/tmp") + "/" + name + ".actual.png",
           image.Width(), image.Height(), rgb);
  return std::to_string(differing) + " pixels differ, first at (" + std::to_string(first % size_t(w)) + ", " +
         std::to_string(first / size_t(w)) + ")";
}

// The same check in the form the menu, toolbar and status-bar tests use.
inline std::string CheckGolden(const plat::Bitmap& image, const std::string& name) {
  return CompareWithGolden(name, image);
}

#define EXPECT_GOLDEN(image, name) EXPECT_EQ(plat_test::CheckGolden((image), (name)), "")

}  // namespace plat_test
