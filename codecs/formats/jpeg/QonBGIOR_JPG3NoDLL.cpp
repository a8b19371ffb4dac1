// The JPEG reader: probing at Open, the header at LoadImage and a fresh
// libjpeg decode, at the chosen scale, per read.
#include "codecs/formats/jpeg/QonBGIOR_JPG3NoDLL.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "codecs/formats/devices/QonBMDevice.h"
#include "platform/FileSystem.h"

namespace {

// Reads one JPEG picture through the base reader's stream, with a new libjpeg decompressor for
// each stage, which rewinds the stream first. Open only probes that decoding can start; LoadImage
// copies the bitmap header and full size into the reader; SetOutputSize may then pick a reduced
// size; BeginRead starts the real decode, ReadLines hands out rows and EndRead drops the decoder.
// The output fields and the header in info_ describe the chosen size, and line_ counts the rows
// already delivered, so a size change belongs before BeginRead.
struct JpegFormatRow {
  const char* extension;
  const char* filter;
};

constexpr JpegFormatRow kFormats[] = {
    {"jpg", "JPEG [*.jpg]"},
    {"jpeg", "JPEG [*.jpeg]"},
    {"jfif", "JPEG [*.jfif]"},
    {"jpe", "JPEG [*.jpe]"},
};
constexpr int32_t kFormatCount = 4;

int32_t ClampIndex(int32_t index) { return index < 0 || index >= kFormatCount ? 0 : index; }

// Padded bytes of a row of width pixels of bits each.
int32_t RowBytes(int32_t width, int32_t bits) {
  // Computed in 64 bits and rounded up to a multiple of 4: 97 pixels of 24 bits give 291 bytes,
  // then 292. A row size that does not fit 32 bits gives 0.
  int64_t n = (int64_t{width} * bits / 8 + 3) / 4 * 4;
  return n > INT32_MAX ? 0 : static_cast<int32_t>(n);
}

}  // namespace

QonBGIOR_JPG3NoDLL::QonBGIOR_JPG3NoDLL() {
  lineOrder_ = 1;
  // Paths are opened through a file device of the reader's own.
  fileDevice_ = new (std::nothrow) QonBMDevice_MSDOS;
}

QonBGIOR_JPG3NoDLL::~QonBGIOR_JPG3NoDLL() {
  DropDecompressor();
  std::free(info_);
  std::free(lineBuffer_);
}

const char* QonBGIOR_JPG3NoDLL::GetExtension(int32_t index) { return kFormats[ClampIndex(index)].extension; }
const char* QonBGIOR_JPG3NoDLL::GetFilterText(int32_t index) { return kFormats[ClampIndex(index)].filter; }

int16_t QonBGIOR_JPG3NoDLL::SetFormatIndex(int32_t index) {
  if (index < 0 || index >= kFormatCount) return -10121;
  formatIndex_ = index;
  return 0;
}

int16_t QonBGIOR_JPG3NoDLL::GetClassName(char* out) {
  if (out) std::strcpy(out, GetFilterText(formatIndex_));
  return 0;
}

void QonBGIOR_JPG3NoDLL::DropDecompressor() {
  // The decompressor goes first: its destructor may still call Close on the source that fio_
  // points to.
  delete decompressor_;
  decompressor_ = nullptr;
  delete fio_;
  fio_ = nullptr;
}

// Accepts only a size that matches one of the four scales exactly. The loop starts at full size,
// so when several scales round to the same size the least reduction wins. For 97 x 61, asking for
// 13 x 8 sets scale 8. A running decoder keeps the scale it was started with.
int16_t QonBGIOR_JPG3NoDLL::SetOutputSize(int32_t width, int32_t height) {
  if (info_ == nullptr) return -10021;
  auto* header = reinterpret_cast<plat::BitmapInfoHeader*>(info_);
  for (int32_t i = 0; i < kSizeCount; ++i) {
    const int32_t scale = ScaleOfIndex(i);
    const int32_t w = JpegScaledDimension(fullWidth_, scale), h = JpegScaledDimension(fullHeight_, scale);
    if (width != w || height != h) continue;
    scale_ = scale;
    outWidth_ = w;
    outHeight_ = h;
    outRowBytes_ = RowBytes(w, header->bitCount);
    header->width = w;
    header->height = lineOrder_ == 1 ? -h : h;
    header->sizeImage = static_cast<uint32_t>(static_cast<int64_t>(outRowBytes_) * h);
    // Derived from the full-size density, not from the header's current value, so repeated size
    // changes do not compound: 2834 becomes 354 at scale 8.
    header->xPelsPerMeter = pelsX_ / scale;
    header->yPelsPerMeter = pelsY_ / scale;
    return 0;
  }
  return -10021;
}

int16_t QonBGIOR_JPG3NoDLL::GetOutputSize(int32_t* width, int32_t* height, int32_t resolution) {
  int32_t scale;
  switch (resolution) {
    case -3:
    case -1: scale = 1; break;
    case -2: scale = ScaleOfIndex(kSizeCount - 1); break;  // the smallest
    default:
      if (resolution < 0 || resolution >= kSizeCount) return -10012;
      scale = ScaleOfIndex(resolution);
      break;
  }
  if (width) *width = JpegScaledDimension(fullWidth_, scale);
  if (height) *height = JpegScaledDimension(fullHeight_, scale);
  return 0;
}

int16_t QonBGIOR_JPG3NoDLL::FillBitmapInfo(plat::BitmapInfo* out) {
  if (info_ == nullptr || out == nullptr) return -10031;
  std::memcpy(out, info_, static_cast<size_t>(infoSize_));
  return 0;
}

int16_t QonBGIOR_JPG3NoDLL::StartRead() {
  // libjpeg cannot step back to an earlier row, so a restart in the middle of a read is a new
  // decode from the first byte.
  if (reading_) {
    EndRead();
    BeginRead();
  }
  line_ = 0;
  currentLine_ = 0;
  return 0;
}

int16_t QonBGIOR_JPG3NoDLL::GetPropertyByIndex(int32_t index, QonBTypedValue* out) {
  if (index == 0) return GetProperty(QON_PROP_EXTENSION, out);
  if (index == 1) return GetProperty(QON_PROP_FILTER_TEXT, out);
  return -10051;
}

int16_t QonBGIOR_JPG3NoDLL::GetProperty(uint32_t code, QonBTypedValue* out) {
  switch (code) {
    case QON_PROP_EXTENSION:
      if (out == nullptr || out->SetTypedValueText(GetExtension(formatIndex_), code) != 0) return -10061;
      return 0;
    case QON_PROP_FILTER_TEXT:
      if (out == nullptr || out->SetTypedValueText(GetFilterText(formatIndex_), code) != 0) return -10062;
      return 0;
    case 0x7300000C:
    case 0x7300000D: return 0;
    default: return -10065;
  }
}

int16_t QonBGIOR_JPG3NoDLL::SetProperty(uint32_t code, const QonBTypedValue* value) {
  uint8_t byte = 0;
  if (code != QON_PROP_JPEG_STRICT || value == nullptr || value->GetSize() != 1 || value->GetTypedValueByte(&byte) != 0)
    return -10071;
  // Handed to a decompressor when one is created, so a change affects the next Open, LoadImage or
  // BeginRead and not a decode in progress.
  strict_ = byte != 0;
  return 0;
}

int16_t QonBGIOR_JPG3NoDLL::Open(const QonBSplitPath* path, const uint8_t* data, int32_t size) {
  openByte_ = false;
  if (path) {
    plat::PathStatus status;
    if (!plat::QueryPathStatus(path->GetSplitPathText(), &status)) return -10081;
  }
  int16_t status = QonBGIOR::Open(path, data, size);
  if (status != 0) return status;
  auto* fio = new (std::nothrow) QonBGIOR_JPEG3NoDLL_FIO(GetStream());
  if (fio == nullptr) return -10082;
  auto* probe = new (std::nothrow) QonBJpegDecompressor(fio);
  if (probe == nullptr) {
    delete fio;
    return -10083;
  }
  probe->SetStrict(strict_);
  // Start goes as far as beginning decompression, so more than the file signature is tested. If it
  // fails, Finish is skipped and the probe's destructor closes the source, which is why probe is
  // deleted before fio.
  int16_t answer = probe->Start() == 0 && probe->Finish() == 0 ? 0 : -10084;
  delete probe;
  delete fio;
  return answer;
}

int16_t QonBGIOR_JPG3NoDLL::Close() {
  if (reading_) EndRead();
  DropDecompressor();
  return QonBGIOR::Close();
}

int16_t QonBGIOR_JPG3NoDLL::LoadImage(int32_t index) {
  if (index != 0 || imageOpen_ != 0) return -10001;
  QonBGIOR_JPEG3NoDLL_FIO fio(GetStream());
  QonBJpegDecompressor probe(&fio);
  probe.SetStrict(strict_);
  if (probe.Start() != 0) return -10002;
  if (probe.BuildBitmapInfo() != 0 || probe.GetBitmapInfoSize() < 1) return -10003;
  // The probe frees its own bitmap block when it goes out of scope, so the reader keeps a copy.
  // The old info_ is replaced only once this copy is complete, which leaves the previous header in
  // place on failure.
  auto* copy = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(probe.GetBitmapInfoSize())));
  if (copy == nullptr || probe.CopyBitmapInfo(copy) != 0) {
    std::free(copy);
    return -10004;
  }
  std::free(info_);
  info_ = copy;
  infoSize_ = probe.GetBitmapInfoSize();
  const plat::BitmapInfoHeader& header = probe.GetBitmapInfo()->header;
  pelsX_ = header.xPelsPerMeter;
  pelsY_ = header.yPelsPerMeter;
  fullWidth_ = probe.GetWidth();
  fullHeight_ = probe.GetHeight();
  fullRowBytes_ = probe.GetBytesPerLine();
  // A new image starts at full size, so a reduction chosen earlier has to be set again.
  scale_ = 1;
  outWidth_ = fullWidth_;
  outHeight_ = fullHeight_;
  outRowBytes_ = fullRowBytes_;
  if (probe.Finish() == 0) {
    line_ = 0;
    imageOpen_ = 1;
    loaded_ = true;
  }
  return 0;
}

int16_t QonBGIOR_JPG3NoDLL::UnloadImage() {
  if (imageOpen_ == 0) return -10041;
  imageOpen_ = 0;
  loaded_ = false;
  progress_->End();
  return 0;
}

int16_t QonBGIOR_JPG3NoDLL::SetLineOrder(int32_t order) {
  if (order != 1) return -10111;
  lineOrder_ = 1;
  return 0;
}

int32_t QonBGIOR_JPG3NoDLL::GetHeight() { return outHeight_; }
int32_t QonBGIOR_JPG3NoDLL::GetWidth() { return outWidth_; }
int32_t QonBGIOR_JPG3NoDLL::GetBytesPerLine() { return outRowBytes_; }

int32_t QonBGIOR_JPG3NoDLL::GetImageByteSize() {
  // 64-bit product; more than INT32_MAX answers 0, as for 30000 x 30000 at 24 bits, which needs
  // 2,700,000,000 bytes.
  int64_t n = static_cast<int64_t>(GetBytesPerLine()) * GetHeight();
  return n > INT32_MAX ? 0 : static_cast<int32_t>(n);
}

int16_t QonBGIOR_JPG3NoDLL::BeginRead() {
  line_ = 0;
  currentLine_ = 0;
  return BeginScaledRead();
}

int16_t QonBGIOR_JPG3NoDLL::BeginScaledRead() {
  DropDecompressor();
  fio_ = new (std::nothrow) QonBGIOR_JPEG3NoDLL_FIO(GetStream());
  if (fio_) decompressor_ = new (std::nothrow) QonBJpegDecompressor(fio_);
  if (decompressor_ == nullptr) {
    DropDecompressor();
    return -10131;
  }
  decompressor_->SetStrict(strict_);
  // Has to precede Start, which passes the scale to libjpeg before decompression begins.
  decompressor_->SetScale(scale_);
  // The stream must decode at the size the header announced: a file that
  // changed since LoadImage is refused rather than overrunning rows.
  if (decompressor_->Start() != 0 || decompressor_->BuildBitmapInfo() != 0 ||
      decompressor_->GetWidth() != outWidth_ || decompressor_->GetHeight() != outHeight_ ||
      decompressor_->GetBytesPerLine() != outRowBytes_) {
    DropDecompressor();
    return -10131;
  }
  if (decompressor_->PrepareScanlines() != 0) return -10093;
  progress_->SetRange(0, outHeight_);
  reading_ = true;
  return 0;
}

int16_t QonBGIOR_JPG3NoDLL::EndRead() {
  reading_ = false;
  if (decompressor_ == nullptr) return -10101;
  // Finishes libjpeg only when all rows were delivered; after an early end the decoder is simply
  // discarded. The answers of these two calls are not used, so stopping early still returns 0.
  decompressor_->EndScanlines();
  decompressor_->Finish();
  DropDecompressor();
  return 0;
}

uint8_t* QonBGIOR_JPG3NoDLL::ReadLines(int32_t count, int32_t* got, uint8_t* buffer) {
  if (got) *got = 0;
  if (count < 1) return nullptr;
  uint8_t* answer = ReadScaledLines(count, got, buffer);
  currentLine_ = line_;
  return answer;
}

// Returns buffer, or lineBuffer_ when buffer is null; the latter belongs to the reader and is
// overwritten by the next such call. A caller's buffer needs outRowBytes_ bytes for each row,
// padding included.
uint8_t* QonBGIOR_JPG3NoDLL::ReadScaledLines(int32_t count, int32_t* got, uint8_t* buffer) {
  if (decompressor_ == nullptr) return nullptr;
  int64_t rowBytes = outRowBytes_;
  // The reader's own buffer holds no more rows than are left to read.
  if (count > outHeight_ - line_) count = outHeight_ - line_;
  if (count < 1) return nullptr;
  uint8_t* rows = buffer;
  if (rows == nullptr) {
    int64_t need = rowBytes * count;
    if (need > lineBufferBytes_) {
      std::free(lineBuffer_);
      lineBuffer_ = static_cast<uint8_t*>(std::calloc(1, static_cast<size_t>(need)));
      // A failed allocation records size 0, so the next call allocates again instead of relying on
      // the freed block's size.
      lineBufferBytes_ = lineBuffer_ ? need : 0;
      if (lineBuffer_ == nullptr) return nullptr;
    }
    rows = lineBuffer_;
  }
  int32_t n = 0;
  while (n < count && line_ < outHeight_) {
    // A decode failure ends the loop but keeps the rows already read: if the fourth of ten fails,
    // the answer holds three.
    if (decompressor_->ReadScanline(rows + rowBytes * n) == nullptr) break;
    ++n;
    ++line_;
  }
  if (got) *got = n;
  if (n == 0) return nullptr;
  // Reached only with at least one new row. A non-zero answer withholds the rows and sets the
  // count to -1, although line_ has already moved past them.
  if (progress_->Step(line_) != 0) {
    if (got) *got = -1;
    return nullptr;
  }
  return rows;
}
