// Whole-file loader.
#include "QonE/inputs/QonELoadImageFileToTccb.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <strings.h>
#include <vector>

#include "QonBasicLibs/core/QonZRect.h"
#include "QonBasicLibs/tiles/QonXTccbHost.h"
#include "QonBasicLibs/tiles/QonYTccbSection.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonE/server/QonEEngineObjects.h"

namespace {

// Larger images are refused rather than held whole in memory.
constexpr uint64_t kMaxPixels = uint64_t{1} << 28;
// Rows handed to the tile image at a time.
constexpr uint32_t kBandRows = 64;

// Ignores case, and wants at least one character before the extension: "a.QIF" matches, a path of
// just ".qif" does not.
bool HasExtension(const char* path, const char* ext) {
  const size_t n = std::strlen(path), e = std::strlen(ext);
  return n > e && strcasecmp(path + n - e, ext) == 0;
}

struct FileCloser {
  void operator()(FILE* f) const {
    if (f) std::fclose(f);
  }
};

// libpng requires that its error handler does not return, so this jumps back to the setjmp in
// DecodePng.
void PngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngWarning(png_structp, png_const_charp) {}

// Decodes the whole PNG into 32-bit pixels (blue, green, red, alpha); false
// for anything libpng refuses.
bool DecodePng(FILE* file, std::vector<uint32_t>* pixels, std::vector<png_bytep>* rows, uint32_t* width,
               uint32_t* height) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  // Everything libpng's error exit may jump over lives outside this frame.
  if (setjmp(png_jmpbuf(png))) {
    // Any libpng call below can land here. png and info are not modified between setjmp and such a
    // jump, so their values are still defined.
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_init_io(png, file);
  png_read_info(png, info);
  const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
  // The 64-bit product admits 16384 x 16384 exactly, 1 GiB of pixels. It also keeps both sides
  // small enough for the int32_t casts in LoadPng.
  if (w == 0 || h == 0 || uint64_t{w} * h > kMaxPixels) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  // These transforms bring palette, grey, 16-bit and alpha-less images to one shape of four 8-bit
  // channels. The filler is added only where no alpha exists.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_set_bgr(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  // Confirms 4 bytes a pixel before libpng writes through row pointers spaced that far apart.
  if (png_get_rowbytes(png, info) != size_t{w} * 4) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  try {
    pixels->assign(size_t{w} * h, 0);
    rows->resize(h);
  } catch (const std::bad_alloc&) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  // Taken only after the resize, as the pointers lead into the pixel vector's storage.
  for (png_uint_32 y = 0; y < h; ++y) (*rows)[y] = reinterpret_cast<png_bytep>(pixels->data() + size_t{y} * w);
  png_read_image(png, rows->data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  *width = w;
  *height = h;
  return true;
}

QonZTccb* LoadPng(const char* path) {
  std::unique_ptr<FILE, FileCloser> file(std::fopen(path, "rb"));
  if (!file) return nullptr;
  uint8_t signature[8];
  if (std::fread(signature, 1, 8, file.get()) != 8 || png_sig_cmp(signature, 0, 8) != 0) return nullptr;
  // libpng is not told that the signature was consumed, so it must find it again.
  std::rewind(file.get());
  std::vector<uint32_t> pixels;
  std::vector<png_bytep> rows;
  uint32_t w = 0, h = 0;
  if (!DecodePng(file.get(), &pixels, &rows, &w, &h)) return nullptr;
  QonZTccb* tccb = CreateEngineTccb(4);
  if (tccb == nullptr) return nullptr;
  const int32_t width = static_cast<int32_t>(w);
  // An image of 150 rows goes over in bands of 64, 64 and 22.
  for (uint32_t top = 0; top < h; top += kBandRows) {
    const int32_t rows = static_cast<int32_t>(std::min(kBandRows, h - top));
    const QonZRect d(0, static_cast<int32_t>(top), width, static_cast<int32_t>(top) + rows);
    // The source rectangle starts at row 0 because the pixel pointer is already advanced to the
    // band.
    if (tccb->CopyBlocksFrom(d, QonZRect(0, 0, width, rows), pixels.data() + size_t{top} * w, width, rows) != 0) {
      tccb->DeleteSelf();
      return nullptr;
    }
  }
  return tccb;
}

}  // namespace

QonZTccb* LoadImageFileToTccb(const char* path, int32_t) {
  if (path == nullptr || *path == 0) return nullptr;
  // Any other extension is tried as PNG, where the signature decides, not the name.
  if (HasExtension(path, ".qif")) {
    QonYTccbSection* section = QonXTccbHost::GetDefaultSection();
    if (section == nullptr) return nullptr;
    return section->LoadTccbFile(path, 0, -1, 0, "ImageFile", nullptr);
  }
  return LoadPng(path);
}
