// The tile stream's JPEG hooks for the drawing tests, over libjpeg: the
// decoder writes the colour into the image at the stream's corner with
// alpha 255, the encoder codes the image's valid rectangle at the quality
// asked for and notes each quality it was asked for.
#pragma once

#include <jpeglib.h>
#include <setjmp.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "QonBasicLibs/core/QonZRect.h"
#include "QonBasicLibs/tiles/QonZTccb.h"

namespace jpeg_test {

// Qualities the encoder was asked for, in order.
inline std::vector<int32_t>& Encoded() {
  static std::vector<int32_t> v;
  return v;
}

// The libjpeg manager must stay the first member: libjpeg keeps only a pointer to it in c->err,
// and Exit casts that pointer back to the whole struct to reach the jump buffer.
struct Error {
  jpeg_error_mgr mgr;
  jmp_buf jump;
};

// libjpeg expects error_exit not to return. The jump lands in the setjmp of whichever of Decode or
// Encode is running, which then sees 1, destroys its libjpeg object and answers -1.
inline void Exit(j_common_ptr c) { longjmp(reinterpret_cast<Error*>(c->err)->jump, 1); }

inline int16_t Decode(QonZTccb* t, const uint8_t* data, int64_t length, int32_t left, int32_t top, int32_t) {
  jpeg_decompress_struct c;
  Error err;
  c.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = Exit;
  std::vector<uint32_t> px;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&c);
    return -1;
  }
  jpeg_create_decompress(&c);
  jpeg_mem_src(&c, data, static_cast<unsigned long>(length));
  jpeg_read_header(&c, TRUE);
  // This colour space gives four bytes a pixel, B G R and then 255, so one row fills exactly w
  // values of px.
  c.out_color_space = JCS_EXT_BGRA;
  jpeg_start_decompress(&c);
  const int32_t w = static_cast<int32_t>(c.output_width), h = static_cast<int32_t>(c.output_height);
  px.resize(size_t(w) * size_t(h));
  while (c.output_scanline < c.output_height) {
    JSAMPROW row = reinterpret_cast<JSAMPROW>(&px[size_t(c.output_scanline) * size_t(w)]);
    jpeg_read_scanlines(&c, &row, 1);
  }
  jpeg_finish_decompress(&c);
  jpeg_destroy_decompress(&c);
  // The decoded size sets the target: a 16 x 8 picture at left 32, top 64 goes to QonZRect(32, 64,
  // 48, 72).
  return t->CopyBlocksFrom(QonZRect(left, top, left + w, top + h), QonZRect(0, 0, w, h), px.data(), w, h);
}

inline int16_t Encode(QonZTccb* t, uint8_t** data, int64_t* length, int32_t quality) {
  // Noted before any check, so a request that fails later is recorded too, with the quality as
  // given and not the 75 used for zero or less.
  Encoded().push_back(quality);
  QonZRect r;
  t->GetRect(&r);
  const int32_t w = r.Width(), h = r.Height();
  if (w < 1 || h < 1) return -1;
  std::vector<uint32_t> px(size_t(w) * size_t(h));
  if (t->CopyRectPixels(r, QonZRect(0, 0, w, h), px.data(), w, h) != 0) return -1;
  jpeg_compress_struct c;
  Error err;
  c.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = Exit;
  unsigned char* out = nullptr;
  unsigned long size = 0;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&c);
    std::free(out);
    return -1;
  }
  jpeg_create_compress(&c);
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = static_cast<JDIMENSION>(w);
  c.image_height = static_cast<JDIMENSION>(h);
  c.input_components = 4;
  c.in_color_space = JCS_EXT_BGRA;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, quality > 0 ? quality : 75, TRUE);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = reinterpret_cast<JSAMPROW>(&px[size_t(c.next_scanline) * size_t(w)]);
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  *data = new uint8_t[size];
  // libjpeg's buffer comes from malloc, so the result is copied into a new[] array for the caller
  // and the original goes back through free.
  std::memcpy(*data, out, size);
  *length = static_cast<int64_t>(size);
  std::free(out);
  return 0;
}

}  // namespace jpeg_test
