// The embedded JPEG preview of Pentax raw files.
#include "codecs/raw/readers/QonBRawReadScreenNail.h"

#include <algorithm>
#include <new>

#include "QonBasicLibs/core/QonZStorage.h"
#include "QonBasicLibs/metadata/QonZTiffExifPentax.h"
#include "codecs/jpeg/QonBHError.h"
#include "codecs/jpeg/QonBHJDIBWriter.h"
#include "codecs/jpeg/QonBHJImageInfo.h"
#include "codecs/jpeg/QonBHJpegReadStorage.h"

namespace {

constexpr int16_t kFail = -1;
// DecodeNext may work through markers without delivering a row; this many
// calls in a row without one end the image.
constexpr int32_t kIdleCallLimit = 1 << 16;
// Previews are small; a frame wider than this is refused.
constexpr int32_t kMaxWidth = 1 << 16;

}  // namespace

QonBRawReadScreenNail::QonBRawReadScreenNail() = default;

QonBRawReadScreenNail::~QonBRawReadScreenNail() { Release(); }

bool QonBRawReadScreenNail::HoldsAnything() const {
  return decoder_ || writer_ || header_ || row_.GetCount() > 0 || output_.GetCount() > 0;
}

void QonBRawReadScreenNail::Release() {
  if (decoder_) decoder_->Detach();
  decoder_.reset();
  writer_.reset();
  header_.reset();
  row_.Alloc(0, true);
  output_.Alloc(0, true);
  width_ = 0;
}

int16_t QonBRawReadScreenNail::Open(QonZStorage* storage, int32_t* width, int32_t* height) {
  // An open reader keeps its decoder on the storage: refuse before moving it.
  if (open_) return kFail;
  if (!storage) return kFail;
  const int32_t start = storage->Tell();
  QonZTiffExifPentax exif;
  int16_t st = exif.ReadFrom(storage);
  if (st != 0) return st;
  int32_t offset = -1;
  for (int32_t i = 0; i < exif.GetIfdCount() && offset < 0; ++i) offset = exif.GetJpegInterchangeFormat(i);
  if (offset < 0 || start < 0 || offset > INT32_MAX - start) return kFail;
  if (storage->Seek(start + offset, QON_SEEK_BEGIN) != 0) return kFail;

  Release();
  bool ok = false;
  try {
    decoder_.reset(new (std::nothrow) QonBHJpegReadStorage());
    header_.reset(new (std::nothrow) QonBHJImageInfo());
    ok = decoder_ && header_ && decoder_->Attach(storage, 1) && decoder_->ReadHeader(header_.get(), false) &&
         header_->colourKind == QON_JPEG_COLOUR_YCBCR && header_->width > 0 && header_->height > 0 &&
         header_->width <= kMaxWidth;
    if (ok) {
      writer_.reset(new (std::nothrow) QonBHJDIBWriter(header_.get()));
      ok = writer_ != nullptr;
    }
  } catch (const QonBHError&) {
    ok = false;
  }
  if (ok) {
    decoder_->RewindStorage();
    decoder_->sink = writer_.get();
    width_ = header_->width;
    // The decoder writes a row of the frame's width and a few spare bytes.
    ok = row_.Alloc(width_ * 3 + 4, true) != nullptr && output_.Alloc(width_ * 4, true) != nullptr;
  }
  if (!ok) {
    Release();
    return kFail;
  }
  open_ = 1;
  if (width) *width = header_->width;
  if (height) *height = header_->height;
  return 0;
}

int16_t QonBRawReadScreenNail::Close() {
  const int16_t st = open_ ? 0 : kFail;
  open_ = 0;
  Release();
  return st;
}

uint8_t* QonBRawReadScreenNail::ReadNextLine() {
  if (!open_ || !decoder_) return nullptr;
  const int32_t before = decoder_->linesDelivered;
  bool got = false;
  for (int32_t idle = 0; idle < kIdleCallLimit && !got; ++idle) {
    if (!decoder_->DecodeNext(row_.GetData())) return nullptr;
    got = decoder_->linesDelivered != before;
  }
  if (!got) return nullptr;
  const uint8_t* in = row_.GetData();
  uint8_t* out = output_.GetData();
  for (int32_t i = 0; i < width_; ++i) {
    out[4 * i] = in[3 * i];
    out[4 * i + 1] = in[3 * i + 1];
    out[4 * i + 2] = in[3 * i + 2];
    out[4 * i + 3] = 255;
  }
  return out;
}
