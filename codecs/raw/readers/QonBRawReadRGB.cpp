// Headerless RGB dump line reader.
#include "codecs/raw/readers/QonBRawReadRGB.h"

#include <cstdlib>
#include <new>

namespace {
// Open fixes the line width, allocates one buffer for the raw bytes and one for the samples, and
// builds the gamma table; ReadNextLine then pulls one line of bytes per call and maps it through
// that table. Size and gamma set later take effect in the next Open.
constexpr int16_t kFail = -1;
}  // namespace

QonBRawReadBase* CreateQonBRawReadRGB() {
  QonBRawReadRGB* r = new (std::nothrow) QonBRawReadRGB();
  if (r) {
    r->SetDumpSize(352, 287);
    r->SetGamma(1.0);
  }
  return r;
}

// Close nulls both pointers, so the frees after it do nothing then; they serve a reader that is
// not open.
QonBRawReadRGB::~QonBRawReadRGB() {
  if (IsOpen()) Close();
  std::free(line_);
  std::free(bytes_);
}

int16_t QonBRawReadRGB::SetGamma(double gamma) {
  gamma_ = gamma;
  return 0;
}

int16_t QonBRawReadRGB::SetDumpSize(int32_t width, int32_t height) {
  width_ = width;
  height_ = height;
  return 0;
}

int16_t QonBRawReadRGB::GetSize(int32_t* width, int32_t* height) {
  if (!IsOpen()) return kFail;
  if (width) *width = width_;
  if (height) *height = height_;
  return 0;
}

int16_t QonBRawReadRGB::Open(QonZStorage* storage, int32_t* width, int32_t* height, const int32_t* area,
                             int32_t* left, int32_t* top) {
  if (BeginUncroppedOpen(storage, area, left, top) != 0) return kFail;
  int32_t w = 0, h = 0;
  // The upper bound on w keeps 3 * lineWidth_ in ReadNextLine within int32_t.
  if (GetSize(&w, &h) != 0 || w < 1 || h < 1 || w > INT32_MAX / 3) {
    Close();
    return kFail;
  }
  std::free(line_);
  std::free(bytes_);
  line_ = static_cast<uint16_t*>(std::malloc(size_t(w) * 2));
  bytes_ = static_cast<uint8_t*>(std::malloc(size_t(w) * 3));
  if (!line_ || !bytes_) {
    Close();
    return kFail;
  }
  lineWidth_ = w;
  currentLine_ = 0;
  table_.Init(gamma_, gamma_, gamma_, 255, 255, 255, 0);
  if (width) *width = w;
  if (height) *height = h;
  return 0;
}

int16_t QonBRawReadRGB::Close() {
  std::free(line_);
  std::free(bytes_);
  line_ = nullptr;
  bytes_ = nullptr;
  DetachStorage();
  return 0;
}

uint16_t* QonBRawReadRGB::ReadNextLine() {
  if (!IsOpen() || !line_ || !bytes_) return nullptr;
  // The width of the open: a size set since then waits for the next Open.
  const int32_t length = 3 * lineWidth_;
  int32_t n = 0;
  if (ReadData(bytes_, length, &n) != 0 || n != length) return nullptr;
  const uint16_t* t = table_.GetTable(0);
  // Pixel 2 takes byte 6; bytes 7 and 8 are read but not used.
  for (int32_t i = 0; i < lineWidth_; ++i) line_[i] = t[bytes_[3 * i]];
  ++currentLine_;
  return line_;
}
