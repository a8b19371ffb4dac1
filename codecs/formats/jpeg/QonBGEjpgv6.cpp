// The codec-layer JPEG encoder over libjpeg.
#include "codecs/formats/jpeg/QonBGEjpgv6.h"

#include <cstring>

#include <jerror.h>

namespace {

// Zig-zag position -> natural (row-major) index of an 8 x 8 block.
constexpr uint8_t kZigZag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                 12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

const char* const kExtensions[2] = {"jpg", "jpeg"};
const char* const kFilters[2] = {"JPEG [*.jpg]", "JPEG [*.jpeg]"};

}  // namespace

QonBGEjpgv6::QonBGEjpgv6(QonBGFioBase* stream) : stream_(stream), sink_(stream) {
  std::memset(&cinfo_, 0, sizeof cinfo_);
  std::memset(&record_, 0, sizeof record_);
  cinfo_.err = JpegInstallErrorJump(&jump_, true);
}

QonBGEjpgv6::~QonBGEjpgv6() {
  if (created_) jpeg_destroy_compress(&cinfo_);
}

int32_t QonBGEjpgv6::Fail() {
  if (created_) jpeg_destroy_compress(&cinfo_);
  created_ = false;
  encoding_ = false;
  return -1;
}

int32_t QonBGEjpgv6::Open(int32_t mode) {
  if (mode != 1) return -1;
  if (setjmp(jump_.context)) return Fail();
  if (stream_ == nullptr) return -1;
  if (created_) jpeg_destroy_compress(&cinfo_);
  created_ = false;
  record_.read = nullptr;
  record_.write = JpegWriteCallback;
  record_.fio = &sink_;
  jpeg_CreateCompress(&cinfo_, JPEG_LIB_VERSION, sizeof(jpeg_compress_struct));
  created_ = true;
  JpegUseCallbackDestination(&cinfo_, &record_);
  open_ = true;
  encoding_ = false;
  return 0;
}

int32_t QonBGEjpgv6::Close() {
  if (created_) jpeg_destroy_compress(&cinfo_);
  created_ = false;
  encoding_ = false;
  if (stream_ == nullptr) return -1;
  open_ = false;
  return 0;
}

int32_t QonBGEjpgv6::SetImageInfo(int32_t width, int32_t height, int32_t bits, int32_t image) {
  if (image != 0) return -1;
  if (bits == 24) {
    rowBytes_ = static_cast<int32_t>((static_cast<int64_t>(width) * 3 + 3) & ~int64_t{3});
  } else if (bits == 32) {
    rowBytes_ = width * 4;
  } else {
    return -1;
  }
  width_ = width;
  height_ = height;
  bits_ = bits;
  return 0;
}

int32_t QonBGEjpgv6::GetImageInfo(int32_t* width, int32_t* height, int32_t* rowBytes, int32_t* bits,
                                  int32_t* compression, int32_t image, int32_t resolution) {
  if (!QonBGIsImageZero(image, resolution)) return -1;
  if (width) *width = width_;
  if (height) *height = height_;
  if (rowBytes) *rowBytes = rowBytes_;
  if (bits) *bits = bits_;
  if (compression) *compression = 0;
  return 0;
}

int32_t QonBGEjpgv6::SetProperty(uint32_t id, const void* value, int32_t item, int32_t image, int32_t resolution) {
  if (!QonBGIsImageZero(image, resolution)) return -1;
  switch (id) {
    case QON_BG_PROP_RESOLUTION:
      if (value == nullptr) return -1;
      std::memcpy(&resolution_, value, sizeof resolution_);
      return 0;
    case QON_BG_PROP_OPTION11: progressive_ = item != 0; return 0;
    case QON_BG_PROP_EXIF_LAYOUT: exifLayout_ = item != 0; return 0;
    default: return 0;
  }
}

int32_t QonBGJpegTextProperty(uint32_t id, void* out, int32_t item) {
  if (out == nullptr || id < QON_BG_PROP_EXTENSION_COUNT || id > QON_BG_PROP_FILTER_TEXT) return -1;
  if (id == QON_BG_PROP_EXTENSION_COUNT) {
    *static_cast<int32_t*>(out) = 2;
    return 0;
  }
  if (item != 0 && item != 1) return -1;
  std::strcpy(static_cast<char*>(out), id == QON_BG_PROP_EXTENSION ? kExtensions[item] : kFilters[item]);
  return 0;
}

int32_t QonBGEjpgv6::GetProperty(uint32_t id, void* out, int32_t item, int32_t image, int32_t) {
  if (image != 0 || id < 2 || id > 5) return -1;
  if (id == QON_BG_PROP_RESOLUTION) {
    if (out == nullptr) return -1;
    std::memcpy(out, &resolution_, sizeof resolution_);
    return 0;
  }
  return QonBGJpegTextProperty(id, out, item);
}

int32_t QonBGEjpgv6::Reserved15(uint32_t value) {
  int64_t q = static_cast<int32_t>(value);
  quality_ = q < 1 ? 1 : (q > 100 ? 100 : static_cast<int32_t>(q));
  return 0;
}

int32_t QonBGEjpgv6::BeginEncode(int32_t reserved) {
  if (setjmp(jump_.context)) return Fail();
  if (reserved != 0 || !created_) return -1;
  cinfo_.image_width = static_cast<JDIMENSION>(width_);
  cinfo_.image_height = static_cast<JDIMENSION>(height_);
  // The caller's blue-green-red bytes go in as they are.
  cinfo_.input_components = bits_ == 32 ? 4 : 3;
  cinfo_.in_color_space = bits_ == 32 ? JCS_EXT_BGRX : JCS_EXT_BGR;
  jpeg_set_defaults(&cinfo_);
  if (resolution_.unit == 1) {
    cinfo_.X_density = static_cast<UINT16>(resolution_.x);
    cinfo_.Y_density = static_cast<UINT16>(resolution_.y);
    cinfo_.density_unit = 1;
  } else if (resolution_.unit == 2) {
    cinfo_.X_density = static_cast<UINT16>(resolution_.x * 0.0254);
    cinfo_.Y_density = static_cast<UINT16>(resolution_.y * 0.0254);
    cinfo_.density_unit = 1;
  }
  jpeg_set_quality(&cinfo_, quality_, TRUE);
  if (progressive_) jpeg_simple_progression(&cinfo_);
  if (exifLayout_) {
    cinfo_.write_JFIF_header = FALSE;
    // Every table is marked as sent; the combined segments go out by hand
    // before the first scanline.
    jpeg_suppress_tables(&cinfo_, TRUE);
    jpeg_start_compress(&cinfo_, FALSE);
  } else {
    jpeg_start_compress(&cinfo_, TRUE);
  }
  tablesPending_ = exifLayout_;
  linesWritten_ = 0;
  encoding_ = true;
  return 0;
}

void QonBGEjpgv6::WriteCombinedTables() {
  // Progressive scans need tables of their own; the camera layout has no
  // place for them.
  if (cinfo_.progressive_mode) ERREXIT1(&cinfo_, JERR_NO_QUANT_TABLE, 0);
  uint8_t dqt[2 * 65];
  for (int t = 0; t < 2; ++t) {
    const JQUANT_TBL* table = cinfo_.quant_tbl_ptrs[t];
    if (table == nullptr) ERREXIT1(&cinfo_, JERR_NO_QUANT_TABLE, t);
    dqt[t * 65] = static_cast<uint8_t>(t);
    for (int i = 0; i < 64; ++i) {
      unsigned value = table->quantval[kZigZag[i]];
      if (value > 255) ERREXIT1(&cinfo_, JERR_NO_QUANT_TABLE, t);
      dqt[t * 65 + 1 + i] = static_cast<uint8_t>(value);
    }
  }
  jpeg_write_marker(&cinfo_, 0xDB, dqt, sizeof dqt);
  // DC 0, AC 0, DC 1, AC 1.
  uint8_t dht[4 * (17 + 256)];
  unsigned length = 0;
  for (int k = 0; k < 4; ++k) {
    int id = k / 2;
    bool ac = (k % 2) == 1;
    const JHUFF_TBL* table = ac ? cinfo_.ac_huff_tbl_ptrs[id] : cinfo_.dc_huff_tbl_ptrs[id];
    if (table == nullptr) ERREXIT1(&cinfo_, JERR_NO_HUFF_TABLE, (ac ? 0x10 : 0) | id);
    dht[length++] = static_cast<uint8_t>((ac ? 0x10 : 0) | id);
    unsigned count = 0;
    for (int i = 1; i <= 16; ++i) {
      dht[length++] = table->bits[i];
      count += table->bits[i];
    }
    if (count > 256) ERREXIT1(&cinfo_, JERR_NO_HUFF_TABLE, (ac ? 0x10 : 0) | id);
    std::memcpy(dht + length, table->huffval, count);
    length += count;
  }
  jpeg_write_marker(&cinfo_, 0xC4, dht, length);
}

int32_t QonBGEjpgv6::WriteLine(const uint8_t* line) {
  if (setjmp(jump_.context)) return Fail();
  if (!created_ || !encoding_ || line == nullptr) return -1;
  if (tablesPending_) {
    tablesPending_ = false;
    WriteCombinedTables();
  }
  // libjpeg reads the row only; the cast drops const for its interface.
  JSAMPROW row = const_cast<uint8_t*>(line);
  if (jpeg_write_scanlines(&cinfo_, &row, 1) != 1) return -1;
  ++linesWritten_;
  return 0;
}

int32_t QonBGEjpgv6::EndEncode() {
  encoding_ = false;
  if (setjmp(jump_.context)) return Fail();
  if (!created_) return -1;
  jpeg_finish_compress(&cinfo_);
  return 0;
}
