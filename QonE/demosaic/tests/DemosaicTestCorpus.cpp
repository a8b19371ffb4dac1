// The corpus photo of the demosaic quality tests, read through libtiff.
#include <tiffio.h>

#include <string>

#include "DemosaicTestSupport.h"

namespace qontest {

// Decodes the photo into packed RGBA, crops it to even sizes and scales its 8-bit samples to 12
// bits; out is written only after the decode succeeded, so a false return leaves it untouched.
bool LoadCorpusScene(Scene* out) {
  const std::string path = std::string(QON_TEST_CORPUS_DIR) + "/TIFF/libtiffpic_dscf0013.tif";
  TIFFSetWarningHandler(nullptr);
  TIFF* t = TIFFOpen(path.c_str(), "r");
  if (t == nullptr) return false;
  uint32_t w = 0, h = 0;
  TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
  bool ok = w > 0 && h > 0 && w <= 8192 && h <= 8192;
  std::vector<uint32_t> rgba;
  if (ok) {
    rgba.resize(size_t(w) * h);
    // Asks for the top line first; libtiff's plain RGBA read would start at the bottom.
    ok = TIFFReadRGBAImageOriented(t, w, h, rgba.data(), ORIENTATION_TOPLEFT, 0) == 1;
  }
  TIFFClose(t);
  if (!ok) return false;
  // Even sizes keep every phase of the mosaic complete.
  out->width = int32_t(w & ~1u);
  out->height = int32_t(h & ~1u);
  out->rgb.resize(size_t(out->width) * out->height * 3);
  for (int32_t y = 0; y < out->height; ++y)
    for (int32_t x = 0; x < out->width; ++x) {
      const uint32_t p = rgba[size_t(y) * w + x];
      const uint32_t c[3] = {TIFFGetR(p), TIFFGetG(p), TIFFGetB(p)};
      // Truncates: 128 gives 2055, while 255 gives exactly 4095.
      for (int32_t k = 0; k < 3; ++k) out->rgb[(size_t(y) * out->width + x) * 3 + k] = uint16_t(c[k] * 4095 / 255);
    }
  return true;
}

}  // namespace qontest
