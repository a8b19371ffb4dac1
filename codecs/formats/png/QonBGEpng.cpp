// The PNG encoder of the codec layer.
#include "codecs/formats/png/QonBGEpng.h"

#include <png.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include "QonBasicLibs/drawing/QonZDIB.h"
#include "codecs/formats/bmp/QonBGCodecTexts.h"
#include "codecs/formats/codec/QonBGFio.h"

namespace {

// Encodes one picture, 8-bit indexed or 24-bit, into a PNG file at the path given on construction.
// The calls go in order: Open, SetImageInfo, BeginEncode, WriteLine for the rows from the top
// down, then EndEncode or Close. Rows are gathered in image_, and nothing reaches libpng or the
// disk before EndEncode calls WriteFile. That compresses the picture into a PngSink in memory and
// saves the result only if the whole encoding succeeded. A libpng error jumps back into EncodePng,
// which returns false, and WriteFile then frees the buffers.
void OnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void OnWarning(png_structp, png_const_charp) {}

// The encoded bytes, collected in memory before they are saved.
struct PngSink {
  uint8_t* data = nullptr;
  size_t size = 0;
  size_t capacity = 0;
  bool failed = false;
};

// libpng's write callback, appending to the sink. Capacity starts at 4096 and doubles until the
// bytes fit: with 4000 held and 200 more coming, it grows to 8192.
void WriteData(png_structp png, png_bytep bytes, size_t n) {
  auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
  if (sink->size + n > sink->capacity) {
    size_t capacity = sink->capacity ? sink->capacity : 4096;
    while (capacity < sink->size + n) capacity *= 2;
    // The result goes into its own variable because a failed realloc leaves the old block
    // allocated; sink->data must still point to it so that WriteFile can free it.
    auto* grown = static_cast<uint8_t*>(std::realloc(sink->data, capacity));
    if (grown == nullptr) {
      sink->failed = true;
      png_error(png, "out of memory");
    }
    sink->data = grown;
    sink->capacity = capacity;
  }
  std::memcpy(sink->data + sink->size, bytes, n);
  sink->size += n;
}

// There is nothing to flush, as the bytes stay in memory until WriteFile saves them.
void FlushData(png_structp) {}

// The libpng calls of one write, under the saved jump context: no object
// with a destructor lives in this frame. rows and plte are the caller's.
bool EncodePng(png_structp png, png_infop info, PngSink* sink, int32_t width, int32_t height, int32_t bits,
               png_bytep* rows, png_colorp plte) {
  // libpng errors, including a failed WriteData, return here. Everything to be freed belongs to
  // WriteFile, so returning false is enough.
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, sink, WriteData, FlushData);
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8,
               bits == 24 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // A palette picture must have its PLTE set before png_write_info writes the header chunks.
  if (bits == 8) png_set_PLTE(png, info, plte, 256);
  png_set_pHYs(png, info, 0, 0, PNG_RESOLUTION_METER);
  png_write_info(png, info);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  // The rows hold blue first, while PNG stores red first; libpng swaps them as it writes.
  if (bits == 24) png_set_bgr(png);
  png_write_image(png, rows);
  png_write_end(png, info);
  return true;
}

}  // namespace

QonBGEpng::QonBGEpng(const char* path) {
  if (path && *path) path_ = path;
  Reset();
}

QonBGEpng::~QonBGEpng() {
  // Close finishes an encoding still in progress, so destroying the object can write the file.
  if (open_) Close();
  Reset();
}

// Zeroing rowBytes_ makes BeginEncode refuse until SetImageInfo is called again.
void QonBGEpng::Reset() {
  open_ = false;
  width_ = height_ = rowBytes_ = 0;
  ResetEncode();
}

void QonBGEpng::ResetEncode() {
  linesWritten_ = 0;
  encoding_ = false;
  std::free(image_);
  image_ = nullptr;
}

int32_t QonBGEpng::Open(int32_t mode) {
  if (open_) return QON_BG_ALREADY_OPEN;
  if (mode != 1) return QON_BG_BAD_ARGUMENT;
  // Clears any size set earlier, so SetImageInfo has to come after Open.
  Reset();
  open_ = true;
  return 0;
}

int32_t QonBGEpng::Close() {
  int32_t status = 0;
  // The status is kept across the Reset below, so a failed save is still reported to the caller of
  // Close.
  if (encoding_) status = EndEncode();
  if (!open_) return QON_BG_NOT_OPEN;
  Reset();
  return status;
}

int32_t QonBGEpng::SetImageInfo(int32_t width, int32_t height, int32_t bits, int32_t image) {
  if (image != 0) return QON_BG_BAD_ARGUMENT;
  if (bits != 8 && bits != 24) return QON_BG_BAD_ARGUMENT;
  if (width < 1 || height < 1 || DIBImageBytes(width, height, bits) > kDIBMaxTotal) return QON_BG_BAD_ARGUMENT;
  width_ = width;
  height_ = height;
  bits_ = bits;
  // Rows are held at the bitmap's row size, padding included: 5 pixels at 24 bits take 16 bytes,
  // not 15.
  rowBytes_ = int32_t(DIBRowBytes(width, bits));
  return 0;
}

int32_t QonBGEpng::GetImageInfo(int32_t* width, int32_t* height, int32_t* rowBytes, int32_t* bits,
                                int32_t* compression, int32_t image, int32_t resolution) {
  if (!QonBGIsImageZero(image, resolution)) return QON_BG_BAD_ARGUMENT;
  if (width) *width = width_;
  if (height) *height = height_;
  if (rowBytes) *rowBytes = rowBytes_;
  if (bits) *bits = bits_;
  if (compression) *compression = 0;
  return 0;
}

int32_t QonBGEpng::SetProperty(uint32_t, const void*, int32_t, int32_t image, int32_t resolution) {
  // Properties are accepted and ignored; only the image and resolution numbers are checked.
  return QonBGIsImageZero(image, resolution) ? 0 : QON_BG_BAD_ARGUMENT;
}

int32_t QonBGEpng::GetProperty(uint32_t id, void* out, int32_t item, int32_t image, int32_t resolution) {
  if (!QonBGIsImageZero(image, resolution)) return QON_BG_BAD_ARGUMENT;
  return QonBGCodecTextProperty(id, out, item, "png", "PNG [*.png]", QON_BG_BAD_ARGUMENT);
}

int32_t QonBGEpng::WriteLine(const uint8_t* line) {
  if (!open_) return QON_BG_NOT_OPEN;
  if (!encoding_) return QON_BG_NOT_ENCODING;
  if (linesWritten_ >= height_) return QON_BG_PAST_END;
  if (line == nullptr) return QON_BG_BAD_ARGUMENT;
  // Copies a full rowBytes_, so the caller's line must be that long, padding included.
  std::memcpy(image_ + size_t(linesWritten_) * size_t(rowBytes_), line, size_t(rowBytes_));
  ++linesWritten_;
  return 0;
}

int32_t QonBGEpng::BeginEncode(int32_t reserved) {
  if (!open_) return QON_BG_NOT_OPEN;
  if (encoding_) return QON_BG_ALREADY_ENCODING;
  if (reserved != 0 || rowBytes_ == 0) return QON_BG_BAD_ARGUMENT;
  ResetEncode();
  // Zeroed memory, so rows that are not written before EndEncode come out as index 0 or black.
  image_ = static_cast<uint8_t*>(std::calloc(size_t(height_), size_t(rowBytes_)));
  if (image_ == nullptr) return QON_BG_LIBRARY_FAILED;
  encoding_ = true;
  return 0;
}

int32_t QonBGEpng::EndEncode() {
  if (!open_) return QON_BG_NOT_OPEN;
  if (!encoding_) return QON_BG_NOT_ENCODING;
  encoding_ = false;
  const int32_t status = WriteFile();
  // The rows are dropped whether or not the save worked; a retry has to start again from
  // BeginEncode.
  ResetEncode();
  return status == 0 ? 0 : QON_BG_LIBRARY_FAILED;
}

int32_t QonBGEpng::WriteFile() {
  // A missing path is noticed only here, so the calls before EndEncode succeed without one.
  if (path_.empty() || image_ == nullptr) return -1;
  png_color plte[256];
  for (int32_t i = 0; i < 256; ++i) {
    uint32_t c = 0;
    // Entries beyond the palette's own count stay black, since EncodePng hands libpng 256 colours
    // whatever that count is.
    if (i < palette_.GetCount()) palette_.GetEntry(&c, i);
    plte[i].blue = uint8_t(c);
    plte[i].green = uint8_t(c >> 8);
    plte[i].red = uint8_t(c >> 16);
  }
  auto* rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * size_t(height_)));
  if (rows == nullptr) return -1;
  for (int32_t y = 0; y < height_; ++y) rows[y] = image_ + size_t(y) * size_t(rowBytes_);
  PngSink sink;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool ok = info != nullptr && EncodePng(png, info, &sink, width_, height_, bits_, rows, plte) && !sink.failed;
  if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
  std::free(rows);
  // Saved through a temporary file beside the target, renamed over it.
  if (ok) {
    QonBGFio file;
    // Write takes a 32-bit signed count, hence the size test before the file is created. The
    // result of Close counts as well: the save has succeeded only once it returns 0.
    ok = sink.size <= size_t(INT32_MAX) && file.Create(path_.c_str()) == 0 &&
         file.Write(sink.data, int32_t(sink.size)) == int32_t(sink.size) && file.Close() == 0;
  }
  std::free(sink.data);
  return ok ? 0 : -1;
}

int32_t QonBGEpng::SetPalette(const uint8_t* colours, int32_t byteCount) {
  if (colours == nullptr || byteCount < 0) return QON_BG_BAD_ARGUMENT;
  return palette_.SetBytes(colours, byteCount) ? 0 : QON_BG_LIBRARY_FAILED;
}

int32_t QonBGEpng::GetPaletteCount(int32_t image, int32_t resolution) {
  return QonBGIsImageZero(image, resolution) ? palette_.GetCount() : QON_BG_BAD_ARGUMENT;
}

int32_t QonBGEpng::GetPalette(uint8_t* out, int32_t image, int32_t resolution) {
  if (!QonBGIsImageZero(image, resolution) || out == nullptr) return QON_BG_BAD_ARGUMENT;
  palette_.CopyTo(out);
  return 0;
}
