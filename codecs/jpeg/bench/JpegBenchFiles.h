// The picture of the decode benchmarks, 6000 x 4000 with smooth areas and
// texture, encoded at quality 90 by the independent library with the
// luminance sampling factors given (chroma 1 x 1), baseline or progressive.
#pragma once

#include <jpeglib.h>
#include <stdlib.h>

#include <cstdint>
#include <vector>

constexpr int kBenchWidth = 6000;
constexpr int kBenchHeight = 4000;

inline std::vector<uint8_t> MakeBenchJpeg(int hSamp, int vSamp, bool progressive) {
  std::vector<uint8_t> rgb(static_cast<size_t>(kBenchWidth) * 3);
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &out, &size);
  cinfo.image_width = kBenchWidth;
  cinfo.image_height = kBenchHeight;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 90, TRUE);
  cinfo.comp_info[0].h_samp_factor = hSamp;
  cinfo.comp_info[0].v_samp_factor = vSamp;
  if (progressive) jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  for (int y = 0; y < kBenchHeight; ++y) {
    for (int x = 0; x < kBenchWidth; ++x) {
      uint8_t* p = &rgb[static_cast<size_t>(x) * 3];
      p[0] = static_cast<uint8_t>(x * 255 / kBenchWidth);
      p[1] = static_cast<uint8_t>(y * 255 / kBenchHeight);
      p[2] = static_cast<uint8_t>((x * 7 + y * 13) % 251);
    }
    JSAMPROW row = rgb.data();
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::vector<uint8_t> bytes(out, out + size);
  free(out);
  return bytes;
}
