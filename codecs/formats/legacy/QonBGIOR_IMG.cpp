// The ".img" picture reader.
#include "codecs/formats/legacy/QonBGIOR_IMG.h"

#include <cstring>
#include <new>

#include "codecs/formats/devices/QonBMDevice.h"

namespace {

// Reads a 24-bit picture row by row through a decoder that sits on the reader's stream. LoadImage
// builds the stream adapter and the decoder and keeps the picture's size; StartRead goes back to
// the first row, and ReadLines then pulls rows in order into the caller's buffer or its own. Rows
// cannot be picked freely: currentLine_ only follows the decoder. Failures leave a step code
// beside the returned status.
constexpr uint32_t kStepRewind = 7000;
constexpr uint32_t kStepLoading = 7001;
constexpr uint32_t kStepNoInput = 7003;
constexpr uint32_t kStepNoStream = 7004;
constexpr uint32_t kStepRowRead = 7005;
constexpr uint32_t kStepNoRow = 7006;
constexpr uint32_t kStepBadSize = 7007;
constexpr uint32_t kStepNoMemory = 1003;
constexpr uint32_t kStepBadArgument = 1004;

}  // namespace

int32_t QonBGIOR_IMG_QonBDecodeIMGFIO::Read(uint8_t* buffer, int32_t count) {
  int32_t got = 0;
  int16_t status = 0;
  // A null answer becomes -1; a short read is no error here and returns the smaller count.
  if (stream_->Read(count, &got, buffer, &status) == nullptr) return -1;
  return got;
}

int32_t QonBGIOR_IMG_QonBDecodeIMGFIO::Seek(int32_t offset, int32_t origin) {
  // The index is the decoder's origin, 0 to 2, so the order of the entries matters.
  static const int32_t kStreamOrigin[] = {QON_BM_SEEK_START, QON_BM_SEEK_CURRENT, QON_BM_SEEK_END};
  if (origin < 0 || origin > 2) return -1;
  return stream_->Seek(offset, kStreamOrigin[origin]) == 0 ? 0 : -1;
}

int32_t QonBGIOR_IMG_QonBDecodeIMGFIO::GetSize() { return stream_->GetSize(); }

int16_t QonBGIOR_IMG::GetClassName(char* out) {
  if (out == nullptr) return -7;
  // The name and its end mark take 13 bytes in out.
  std::strcpy(out, "QonBGIOR_IMG");
  return 0;
}

// The reader does not scale, so only the loaded size is accepted.
int16_t QonBGIOR_IMG::SetOutputSize(int32_t width, int32_t height) {
  if (width == width_ && height == height_) return 0;
  SetLastStep(kStepBadArgument);
  return -1;
}

int16_t QonBGIOR_IMG::GetOutputSize(int32_t* width, int32_t* height, int32_t mode) {
  if (mode < -3 || mode > 0) {
    SetLastStep(kStepBadArgument);
    return -1;
  }
  if (width) *width = width_;
  if (height) *height = height_;
  return 0;
}

int16_t QonBGIOR_IMG::FillBitmapInfo(plat::BitmapInfo* out) {
  if (out == nullptr) {
    SetLastStep(kStepBadArgument);
    return -1;
  }
  plat::BitmapInfoHeader& h = out->header;
  std::memset(&h, 0, sizeof h);
  h.size = 40;
  h.width = width_;
  // A negative height marks a bitmap stored top row first, which is the order ReadLines delivers.
  h.height = -height_;
  h.planes = 1;
  h.bitCount = 24;
  h.sizeImage = static_cast<uint32_t>(int64_t{rowBytes_} * height_);
  return 0;
}

uint8_t* QonBGIOR_IMG::ReadLines(int32_t count, int32_t* got, uint8_t* buffer) {
  // Only the rows that are left are read (and given room).
  const int32_t left = height_ - currentLine_ > 0 ? height_ - currentLine_ : 0;
  // With 10 rows and currentLine_ at 8, a request for 5 reads 2. The buffer is still returned, got
  // is 2 and the last step says that no row was left.
  const int32_t n = count < 0 ? 0 : count > left ? left : count;
  // Without a caller's buffer the rows go into lineBuffer_, which the reader owns. The next such
  // call may overwrite or replace it, and BeginRead and EndRead free it.
  if (buffer == nullptr) {
    const int64_t need = int64_t{rowBytes_} * n;
    if (lineBuffer_ && lineBufferSize_ < need) {
      lineBuffer_.reset();
      lineBufferSize_ = 0;
    }
    if (!lineBuffer_) {
      // At least one byte is allocated, so a request for no rows still returns a pointer and null
      // keeps meaning failure.
      lineBuffer_.reset(new (std::nothrow) uint8_t[static_cast<size_t>(need > 0 ? need : 1)]());
      if (!lineBuffer_) {
        SetLastStep(kStepNoMemory);
        return nullptr;
      }
      lineBufferSize_ = need;
    }
    buffer = lineBuffer_.get();
  }
  int32_t i = 0;
  for (; i < n; ++i) {
    if (!decoder_ || decoder_->ReadRow(buffer + int64_t{rowBytes_} * i) != 0) {
      SetLastStep(kStepRowRead);
      // got is not written on this path, though currentLine_ already counts the rows read before
      // the failure.
      return nullptr;
    }
    ++currentLine_;
  }
  if (count > n) SetLastStep(kStepNoRow);
  if (got) *got = i;
  return buffer;
}

int16_t QonBGIOR_IMG::StartRead() {
  currentLine_ = 0;
  // IsValid answers 0 for a usable decoder. The tests run in this order so that a missing decoder
  // is never called.
  if (!decoder_ || decoder_->IsValid() != 0 || decoder_->Rewind() != 0) {
    SetLastStep(kStepRewind);
    return -1;
  }
  return 0;
}

int16_t QonBGIOR_IMG::GetPropertyByIndex(int32_t index, QonBTypedValue* out) {
  if (index == 0) GetProperty(QON_PROP_EXTENSION, out);
  else if (index == 1) GetProperty(QON_PROP_FILTER_TEXT, out);
  else return -1;
  return 0;
}

int16_t QonBGIOR_IMG::GetProperty(uint32_t code, QonBTypedValue* out) {
  if (out == nullptr) return -1;
  if (code == QON_PROP_EXTENSION) return out->SetTypedValueText("img", code) == 0 ? 0 : -1;
  if (code == QON_PROP_FILTER_TEXT) return out->SetTypedValueText("WrenCollage2 image file[*.img]", code) == 0 ? 0 : -1;
  return -1;
}

// Drops the old row buffer but does not move the decoder; StartRead does the rewinding.
int16_t QonBGIOR_IMG::BeginRead() {
  lineBuffer_.reset();
  lineBufferSize_ = 0;
  SetCurrentLine(0);
  return 0;
}

int16_t QonBGIOR_IMG::EndRead() {
  lineBuffer_.reset();
  lineBufferSize_ = 0;
  return 0;
}

int16_t QonBGIOR_IMG::LoadImage(int32_t index) {
  SetLastStep(kStepLoading);
  if (index != -3 && index != -2 && index != 0) {
    SetLastStep(kStepBadArgument);
    return -1;
  }
  QonBMRead* stream = GetStream();
  if (stream == nullptr) {
    SetLastStep(kStepNoStream);
    return -1;
  }
  // The decoder was built on input_, so it must go before input_ is replaced.
  decoder_.reset();
  input_.reset(new (std::nothrow) QonBGIOR_IMG_QonBDecodeIMGFIO(stream));
  if (input_) decoder_.reset(new (std::nothrow) QonBDecodeIMG(input_.get()));
  bool ok = false;
  if (!input_ || !decoder_) {
    SetLastStep(kStepNoMemory);
  } else if (decoder_->Open() != 0) {
    SetLastStep(kStepNoInput);
  } else if (!decoder_->Check()) {
    SetLastStep(kStepBadSize);
  } else {
    ok = true;
  }
  // Both objects are dropped on failure, so later ReadLines and StartRead calls find no decoder
  // and fail cleanly.
  if (!ok) {
    decoder_.reset();
    input_.reset();
    return -1;
  }
  width_ = decoder_->GetWidth();
  height_ = decoder_->GetHeight();
  rowBytes_ = decoder_->GetRowBytes();
  currentLine_ = 0;
  return QonBGIOR::LoadImage(0);
}

int16_t QonBGIOR_IMG::UnloadImage() {
  if (decoder_ && decoder_->IsValid() == 0) decoder_->Close();
  decoder_.reset();
  input_.reset();
  SetLastStep(0);
  // The decoder is released even when nothing was marked as loaded; only the status tells the
  // difference.
  if (!loaded_) return -1;
  loaded_ = false;
  return 0;
}
