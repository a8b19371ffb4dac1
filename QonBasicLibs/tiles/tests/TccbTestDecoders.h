// Decoders of image files into B, G, R, A rows through libpng, libtiff and
// libjpeg (the slow integer DCT, as djpeg's default), for reader adapters
// in tests.
#pragma once

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Decodes PNG, TIFF and JPEG files into one layout: four bytes per pixel as B, G, R, A, rows
// packed without padding, top row first. DecodeAny picks a decoder by file extension and passes
// its arguments straight on; the decoders share no state. Each one sizes out to width x height x
// 4, and returns false with w, h and out untouched when the file cannot be opened.
inline bool DecodePng(const char* name, int32_t* w, int32_t* h, std::vector<uint8_t>* out) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, name)) return false;
  img.format = PNG_FORMAT_BGRA;
  out->resize(PNG_IMAGE_SIZE(img));
  *w = static_cast<int32_t>(img.width), *h = static_cast<int32_t>(img.height);
  const bool ok = png_image_finish_read(&img, nullptr, out->data(), 0, nullptr) != 0;
  png_image_free(&img);
  return ok;
}

inline bool DecodeTiff(const char* name, int32_t* w, int32_t* h, std::vector<uint8_t>* out) {
  TIFF* tif = TIFFOpen(name, "r");
  if (!tif) return false;
  uint32_t tw = 0, th = 0;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &tw);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &th);
  std::vector<uint32_t> rgba(size_t{tw} * th);
  // libtiff's plain RGBA read puts the bottom row first, hence the explicit top-left orientation;
  // the last 0 lets decoding continue past read errors.
  const bool ok = TIFFReadRGBAImageOriented(tif, tw, th, rgba.data(), ORIENTATION_TOPLEFT, 0) != 0;
  TIFFClose(tif);
  out->resize(rgba.size() * 4);
  for (size_t i = 0; i < rgba.size(); ++i) {
    const uint32_t p = rgba[i];
    (*out)[i * 4 + 0] = uint8_t(TIFFGetB(p));
    (*out)[i * 4 + 1] = uint8_t(TIFFGetG(p));
    (*out)[i * 4 + 2] = uint8_t(TIFFGetR(p));
    (*out)[i * 4 + 3] = uint8_t(TIFFGetA(p));
  }
  *w = int32_t(tw), *h = int32_t(th);
  return ok;
}

inline bool DecodeJpeg(const char* name, int32_t* w, int32_t* h, std::vector<uint8_t>* out) {
  std::FILE* f = std::fopen(name, "rb");
  if (!f) return false;
  jpeg_decompress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_decompress(&c);
  jpeg_stdio_src(&c, f);
  jpeg_read_header(&c, TRUE);
  // This libjpeg-turbo colour space writes 255 into the fourth byte, so JPEG pixels come out
  // opaque.
  c.out_color_space = JCS_EXT_BGRA;
  c.dct_method = JDCT_ISLOW;
  jpeg_start_decompress(&c);
  *w = int32_t(c.output_width), *h = int32_t(c.output_height);
  out->resize(size_t(*w) * *h * 4);
  while (c.output_scanline < c.output_height) {
    // jpeg_read_scanlines advances output_scanline, which both moves this address and ends the
    // loop.
    JSAMPROW row = out->data() + size_t(c.output_scanline) * *w * 4;
    jpeg_read_scanlines(&c, &row, 1);
  }
  jpeg_finish_decompress(&c);
  jpeg_destroy_decompress(&c);
  std::fclose(f);
  return true;
}

inline bool DecodeAny(const char* name, int32_t* w, int32_t* h, std::vector<uint8_t>* out) {
  const std::string n = name;
  // The name must contain a dot, as substr throws at npos. The match is case-sensitive: "a.PNG"
  // and "a.jpeg" give false.
  const std::string ext = n.substr(n.rfind('.'));
  if (ext == ".png") return DecodePng(name, w, h, out);
  if (ext == ".tif") return DecodeTiff(name, w, h, out);
  if (ext == ".jpg") return DecodeJpeg(name, w, h, out);
  return false;
}
