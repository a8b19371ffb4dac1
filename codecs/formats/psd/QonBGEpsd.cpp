// The Photoshop document encoder.
#include "codecs/formats/psd/QonBGEpsd.h"

#include <cstring>
#include <new>
#include <vector>

#include "QonBasicLibs/drawing/QonZDIB.h"

namespace {

// Documents of this version hold sides up to 30,000 pixels.
constexpr int32_t kMaxSide = 30000;

// Big-endian, as the document format wants; bits above the low 16 are dropped.
void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v >> 16);
  Put16(out, v & 0xFFFF);
}

// Writes the letters alone, without terminator or length; a caller that needs a length byte adds
// it first.
void PutText(std::vector<uint8_t>& out, const char* text) {
  out.insert(out.end(), text, text + std::strlen(text));
}

// The fixed 26-byte header: signature, version, six reserved bytes, channel count, sides, 8 bits a
// channel and the colour mode. Rows come before columns.
void PutHeader(std::vector<uint8_t>& out, uint32_t channels, uint32_t rows, uint32_t columns) {
  PutText(out, "8BPS");
  Put16(out, 1);
  out.insert(out.end(), 6, 0);
  Put16(out, channels);
  Put32(out, rows);
  Put32(out, columns);
  Put16(out, 8);
  Put16(out, 3);  // RGB
}

}  // namespace

QonBGEpsd::QonBGEpsd(const char* path) : path_(path ? path : "") { DoClose(); }

// An encoder still open is closed here, which also finishes a running encode; the status is lost,
// so callers who need it must call Close themselves.
QonBGEpsd::~QonBGEpsd() {
  if (open_) Close();
  FreePlanes();
}

void QonBGEpsd::FreePlanes() {
  for (auto& p : planes_) p.reset();
}

void QonBGEpsd::DoClose() {
  open_ = false;
  width_ = height_ = rowBytes_ = 0;
  ResetEncode();
}

// Leaves sizes and planes alone, because EndEncode calls this before WriteDocument uses them.
void QonBGEpsd::ResetEncode() {
  encoding_ = false;
  row_ = 0;
}

// Creates the output at once, so a bad path fails here and not at the end. The stream is dropped
// on failure, which lets a later Open try again.
int32_t QonBGEpsd::Open(int32_t mode) {
  if (open_) return QON_BG_ALREADY_OPEN;
  if (mode != 1) return QON_BG_BAD_ARGUMENT;
  DoClose();
  if (!file_) {
    file_.reset(new (std::nothrow) QonBGFio);
    if (!file_) return QON_BG_NO_MEMORY;
    if (file_->Create(path_.c_str()) != 0) {
      file_.reset();
      return QON_BG_LIBRARY_FAILED;
    }
  }
  writeFailed_ = false;
  open_ = true;
  return 0;
}

// A running encode ends first, as it still needs the stream, and DoClose comes last, as it clears
// the sizes. The first failure is the one answered.
int32_t QonBGEpsd::Close() {
  if (!open_) return QON_BG_NOT_OPEN;
  int32_t status = 0;
  if (encoding_) status = EndEncode();
  if (file_) {
    // The stream puts the file in place only when every write succeeded.
    if (file_->Close() != 0 && status == 0) status = QON_BG_LIBRARY_FAILED;
    file_.reset();
  }
  // Repeats the failure of an EndEncode the caller made earlier, so checking Close alone is enough
  // to learn of it.
  if (writeFailed_ && status == 0) status = QON_BG_LIBRARY_FAILED;
  DoClose();
  return status;
}

// Arguments are checked before the old planes are freed, so a refused call leaves the earlier
// picture in place.
int32_t QonBGEpsd::SetImageInfo(int32_t width, int32_t height, int32_t bits, int32_t image) {
  if (image != 0) return QON_BG_BAD_ARGUMENT;
  if (bits != 24 && bits != 32) return QON_BG_BAD_ARGUMENT;
  if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) return QON_BG_BAD_ARGUMENT;
  FreePlanes();
  width_ = width;
  height_ = height;
  bits_ = bits;
  // The padded length of a caller's line: 3 pixels at 24 bits give 12. The planes themselves have
  // no padding.
  rowBytes_ = static_cast<int32_t>(DIBRowBytes(width, bits));
  const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
  const int planes = bits == 32 ? 4 : 3;
  for (int p = 0; p < planes; ++p) {
    // Rows never written stay 0.
    planes_[p].reset(new (std::nothrow) uint8_t[n]());
    // All planes go when one cannot be had, so BeginEncode, which tests only the first, refuses to
    // start.
    if (!planes_[p]) {
      FreePlanes();
      width_ = height_ = rowBytes_ = 0;
      return QON_BG_NO_MEMORY;
    }
  }
  return 0;
}

int32_t QonBGEpsd::GetImageInfo(int32_t* width, int32_t* height, int32_t* rowBytes, int32_t* bits,
                                int32_t* compression, int32_t image, int32_t resolution) {
  if (!QonBGIsImageZero(image, resolution)) return QON_BG_BAD_ARGUMENT;
  if (width) *width = width_;
  if (height) *height = height_;
  if (rowBytes) *rowBytes = rowBytes_;
  if (bits) *bits = bits_;
  if (compression) *compression = 0;
  return 0;
}

// Accepts any property for image 0 and ignores it.
int32_t QonBGEpsd::SetProperty(uint32_t, const void*, int32_t, int32_t image, int32_t resolution) {
  return QonBGIsImageZero(image, resolution) ? 0 : QON_BG_BAD_ARGUMENT;
}

// Texts are copied with their terminator; out must have room for 12 bytes for the filter text.
int32_t QonBGEpsd::GetProperty(uint32_t id, void* out, int32_t item, int32_t image, int32_t resolution) {
  if (!QonBGIsImageZero(image, resolution) || out == nullptr) return QON_BG_BAD_ARGUMENT;
  switch (id) {
    case QON_BG_PROP_EXTENSION_COUNT: *static_cast<int32_t*>(out) = 1; return 0;
    case QON_BG_PROP_EXTENSION:
      if (item != 0) return QON_BG_BAD_ARGUMENT;
      std::strcpy(static_cast<char*>(out), "psd");
      return 0;
    case QON_BG_PROP_FILTER_TEXT:
      if (item != 0) return QON_BG_BAD_ARGUMENT;
      std::strcpy(static_cast<char*>(out), "PSD [*.psd]");
      return 0;
    default: return QON_BG_BAD_ARGUMENT;
  }
}

int32_t QonBGEpsd::BeginEncode(int32_t reserved) {
  if (!open_) return QON_BG_NOT_OPEN;
  if (encoding_) return QON_BG_ALREADY_ENCODING;
  if (reserved != 0) return QON_BG_BAD_ARGUMENT;
  if (!planes_[0]) return QON_BG_BAD_ARGUMENT;  // no SetImageInfo
  row_ = 0;
  encoding_ = true;
  return 0;
}

// Splits a line of blue, green, red (and alpha) into planes ordered red, green, blue, alpha.
// Padding at the line's end is not read. At width 3, row 2 starts at plane offset 6.
int32_t QonBGEpsd::WriteLine(const uint8_t* line) {
  if (!open_) return QON_BG_NOT_OPEN;
  if (!encoding_) return QON_BG_NOT_ENCODING;
  if (row_ >= height_) return QON_BG_PAST_END;
  if (!line) return QON_BG_BAD_ARGUMENT;
  const size_t at = static_cast<size_t>(row_) * static_cast<size_t>(width_);
  const int32_t step = bits_ / 8;
  for (int32_t x = 0; x < width_; ++x) {
    const uint8_t* px = line + static_cast<size_t>(x) * step;
    planes_[0][at + x] = px[2];
    planes_[1][at + x] = px[1];
    planes_[2][at + x] = px[0];
    if (step == 4) planes_[3][at + x] = px[3];
  }
  ++row_;
  return 0;
}

int32_t QonBGEpsd::EndEncode() {
  if (!open_) return QON_BG_NOT_OPEN;
  if (!encoding_) return QON_BG_NOT_ENCODING;
  // Encoding counts as ended even if writing fails, so Close does not try the document a second
  // time.
  ResetEncode();
  try {
    if (!WriteDocument()) {
      writeFailed_ = true;
      return QON_BG_LIBRARY_FAILED;
    }
  } catch (...) {
    writeFailed_ = true;
    return QON_BG_EXCEPTION;
  }
  return 0;
}

// At 24 bits writes a flat document: header, three empty sections, compression 0, planes. At 32
// bits it adds one layer that keeps the real alpha, followed by the merged image.
bool QonBGEpsd::WriteDocument() {
  if (!file_) return false;
  // At most 30,000 x 30,000 = 900,000,000, which fits both this type and the signed count in
  // write. The largest section length below, 3,600,000,132, also fits 32 bits.
  const uint32_t n = static_cast<uint32_t>(width_) * static_cast<uint32_t>(height_);
  auto write = [this](const uint8_t* data, size_t count) {
    return file_->Write(data, static_cast<int32_t>(count)) == static_cast<int32_t>(count);
  };
  std::vector<uint8_t> head;
  if (bits_ == 24) {
    PutHeader(head, 3, height_, width_);
    Put32(head, 0);
    Put32(head, 0);
    Put32(head, 0);
    Put16(head, 0);
    if (!write(head.data(), head.size())) return false;
    for (int p = 0; p < 3; ++p)
      if (!write(planes_[p].get(), n)) return false;
    return true;
  }
  // Each layer channel has a 2-byte compression code before its pixels.
  const uint32_t channelLength = n + 2;
  PutHeader(head, 4, height_, width_);
  Put32(head, 0);
  Put32(head, 0);
  // The second length covers the layer data: 2 count, 16 rectangle, 2 channel count, 24 channel
  // entries, 8 blend keys, 4 flags, 4 extra length and 56 extra, 116 in all. The first adds that
  // length field and the empty mask length in tail, 8 more. A 2 x 2 picture gives 148 and 140.
  Put32(head, 124 + 4 * channelLength);
  Put32(head, 116 + 4 * channelLength);
  Put16(head, 0xFFFF);  // -1: the first alpha channel is the merged image's transparency
  Put32(head, 0);
  Put32(head, 0);
  Put32(head, height_);
  Put32(head, width_);
  Put16(head, 4);
  // 0xFFFF is -1, the layer's transparency; 0, 1, 2 are red, green, blue. The order table below
  // must match this sequence.
  const uint16_t ids[4] = {0xFFFF, 0, 1, 2};
  for (uint16_t id : ids) {
    Put16(head, id);
    Put32(head, channelLength);
  }
  PutText(head, "8BIMnorm");
  head.insert(head.end(), {255, 0, 0, 0});
  // The extra data: 4 bytes of empty mask, a 4-byte length, 40 bytes of blending ranges and 8 of
  // name.
  Put32(head, 56);
  Put32(head, 0);
  Put32(head, 40);
  for (int i = 0; i < 10; ++i) head.insert(head.end(), {0, 0, 255, 255});
  // The name's length byte; with seven letters it fills 8 bytes, a multiple of four, so no padding
  // follows.
  head.push_back(7);
  PutText(head, "LAYER-1");
  if (!write(head.data(), head.size())) return false;
  // Layer channels in entry order: alpha, red, green, blue.
  const int order[4] = {3, 0, 1, 2};
  const uint8_t rawCompression[2] = {0, 0};
  for (int p : order) {
    if (!write(rawCompression, 2) || !write(planes_[p].get(), n)) return false;
  }
  std::vector<uint8_t> tail;
  Put32(tail, 0);
  Put16(tail, 0);
  if (!write(tail.data(), tail.size())) return false;
  // The merged image: the colour over white, then an opaque alpha.
  uint8_t* alpha = planes_[3].get();
  // Overwrites the planes, so it must come after the layer channels are written. Colour 100 at
  // alpha 128 gives (12800 + 32385) / 255 = 177; alpha 0 gives white.
  for (int p = 0; p < 3; ++p) {
    uint8_t* c = planes_[p].get();
    for (uint32_t i = 0; i < n; ++i) c[i] = static_cast<uint8_t>((c[i] * alpha[i] + 255 * (255 - alpha[i])) / 255);
  }
  std::memset(alpha, 255, n);
  for (int p = 0; p < 4; ++p)
    if (!write(planes_[p].get(), n)) return false;
  return true;
}
