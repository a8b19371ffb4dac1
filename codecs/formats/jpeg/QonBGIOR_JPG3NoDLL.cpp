// The JPEG reader: probing at Open, the header at LoadImage, a fresh libjpeg
// decode per full-size read and the whole-picture DC-only decode of the
// one-eighth read.
#include "codecs/formats/jpeg/QonBGIOR_JPG3NoDLL.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "codecs/jpeg/JDIBWriter.h"
#include "codecs/jpeg/JPEGDecoder.h"
#include "codecs/jpeg/JXERR.h"

#include "codecs/formats/devices/QonBMDevice.h"
#include "platform/FileSystem.h"

namespace {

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

// The older decoder over the reader's stream and progress object.
class JDec : public JPEGDecoder {
public:
  JDec(QonBMRead* stream, QonBProgress* progress) : stream_(stream), progress_(progress) {}

  int32_t Read(uint8_t* destination, int32_t count) override {
    if (stream_ == nullptr || count <= 0) return 0;
    int32_t got = 0;
    stream_->Read(count, &got, destination, nullptr);
    return got < 0 ? 0 : (got > count ? count : got);
  }
  bool Progress(int32_t percent) override { return progress_ == nullptr || progress_->Step(percent) == 0; }

private:
  QonBMRead* stream_;
  QonBProgress* progress_;
};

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
  std::free(reducedImage_);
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
  delete decompressor_;
  decompressor_ = nullptr;
  delete fio_;
  fio_ = nullptr;
}

int16_t QonBGIOR_JPG3NoDLL::SetOutputSize(int32_t width, int32_t height) {
  if (info_ == nullptr) return -10021;
  auto* header = reinterpret_cast<plat::BitmapInfoHeader*>(info_);
  if (width == fullWidth_ && height == fullHeight_) {
    header->width = fullWidth_;
    header->height = lineOrder_ == 1 ? -fullHeight_ : fullHeight_;
    header->xPelsPerMeter = pelsX_;
    header->yPelsPerMeter = pelsY_;
    reduced_ = false;
    return 0;
  }
  if (width == fullWidth_ / 8 && height == fullHeight_ / 8) {
    int32_t signedHeight = lineOrder_ == 1 ? -fullHeight_ : fullHeight_;
    header->width = fullWidth_ / 8;
    header->height = signedHeight / 8;
    header->sizeImage = static_cast<uint32_t>(static_cast<int64_t>(ReducedRowBytes()) * (fullHeight_ / 8));
    header->xPelsPerMeter = pelsX_ / 8;
    header->yPelsPerMeter = pelsY_ / 8;
    reduced_ = true;
    return 0;
  }
  return -10021;
}

int16_t QonBGIOR_JPG3NoDLL::GetOutputSize(int32_t* width, int32_t* height, int32_t resolution) {
  bool eighth;
  switch (resolution) {
    case -3:
    case -1:
    case 0: eighth = false; break;
    case -2: eighth = !noReducedSize_; break;
    case 1:
      if (noReducedSize_) return -10011;
      eighth = true;
      break;
    default: return -10012;
  }
  if (width) *width = eighth ? fullWidth_ / 8 : fullWidth_;
  if (height) *height = eighth ? fullHeight_ / 8 : fullHeight_;
  return 0;
}

int16_t QonBGIOR_JPG3NoDLL::FillBitmapInfo(plat::BitmapInfo* out) {
  if (info_ == nullptr || out == nullptr) return -10031;
  std::memcpy(out, info_, static_cast<size_t>(infoSize_));
  return 0;
}

int16_t QonBGIOR_JPG3NoDLL::StartRead() {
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
  // The older decoder's DIB writer takes 24-bit pictures only: greyscale,
  // progressive and CMYK pictures have no reduced size.
  noReducedSize_ = header.bitCount != 24 || probe.IsProgressive() || probe.GetColourMode() == 4;
  fullWidth_ = probe.GetWidth();
  fullHeight_ = probe.GetHeight();
  if (fullWidth_ < 8 || fullHeight_ < 8) noReducedSize_ = true;
  fullRowBytes_ = probe.GetBytesPerLine();
  reduced_ = false;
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

int32_t QonBGIOR_JPG3NoDLL::GetHeight() { return reduced_ ? fullHeight_ / 8 : fullHeight_; }
int32_t QonBGIOR_JPG3NoDLL::GetWidth() { return reduced_ ? fullWidth_ / 8 : fullWidth_; }
int32_t QonBGIOR_JPG3NoDLL::GetBytesPerLine() { return reduced_ ? ReducedRowBytes() : fullRowBytes_; }

int32_t QonBGIOR_JPG3NoDLL::GetImageByteSize() {
  int64_t n = static_cast<int64_t>(GetBytesPerLine()) * GetHeight();
  return n > INT32_MAX ? 0 : static_cast<int32_t>(n);
}

int16_t QonBGIOR_JPG3NoDLL::BeginRead() {
  line_ = 0;
  currentLine_ = 0;
  return reduced_ ? BeginReducedRead() : BeginFullRead();
}

int16_t QonBGIOR_JPG3NoDLL::BeginFullRead() {
  DropDecompressor();
  fio_ = new (std::nothrow) QonBGIOR_JPEG3NoDLL_FIO(GetStream());
  if (fio_) decompressor_ = new (std::nothrow) QonBJpegDecompressor(fio_);
  if (decompressor_ == nullptr) {
    DropDecompressor();
    return -10131;
  }
  decompressor_->SetStrict(strict_);
  if (decompressor_->Start() != 0 || decompressor_->BuildBitmapInfo() != 0) {
    DropDecompressor();
    return -10131;
  }
  if (decompressor_->PrepareScanlines() != 0) return -10093;
  progress_->SetRange(0, fullHeight_);
  reading_ = true;
  return 0;
}

int16_t QonBGIOR_JPG3NoDLL::BeginReducedRead() {
  progress_->SetRange(0, 100);
  QonBMRead* stream = GetStream();
  if (stream) stream->SeekTo(0);
  std::free(reducedImage_);
  // A failed decode leaves no reduced picture: stale rows of an earlier
  // read are never handed out.
  reducedImage_ = DecodeReduced();
  reading_ = true;
  return 0;
}

uint8_t* QonBGIOR_JPG3NoDLL::DecodeReduced() {
  if (info_ == nullptr) return nullptr;
  const auto* header = reinterpret_cast<const plat::BitmapInfoHeader*>(info_);
  int32_t width = fullWidth_ / 8, height = fullHeight_ / 8;
  int64_t rowBytes = ReducedRowBytes();
  if (width < 1 || height < 1) return nullptr;
  size_t bytes = static_cast<size_t>(rowBytes * height);
  try {
    JDec decoder(GetStream(), progress_);
    JImageInfo frame;
    decoder.ReadHeader(&frame);
    // The decode starts again from the first byte.
    if (GetStream()) GetStream()->SeekTo(0);
    JDIBHeader dib;
    dib.width = header->width;
    dib.height = header->height < 0 ? -header->height : header->height;
    dib.bitCount = header->bitCount;
    dib.compression = header->compression;
    std::unique_ptr<uint8_t[]> bottomUp(new uint8_t[bytes]());
    JDIBWriter writer(&frame, &dib, bottomUp.get());
    if (!decoder.Decode(&writer, true)) return nullptr;
    auto* rows = static_cast<uint8_t*>(std::malloc(bytes));
    if (rows == nullptr) return nullptr;
    if (lineOrder_ == 1) {
      for (int32_t i = 0; i < height; ++i)
        std::memcpy(rows + rowBytes * i, bottomUp.get() + rowBytes * (height - 1 - i), static_cast<size_t>(rowBytes));
    } else {
      std::memcpy(rows, bottomUp.get(), bytes);
    }
    return rows;
  } catch (const JXBase&) {
    return nullptr;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

int16_t QonBGIOR_JPG3NoDLL::EndRead() {
  reading_ = false;
  if (!reduced_) {
    if (decompressor_ == nullptr) return -10101;
    decompressor_->EndScanlines();
    decompressor_->Finish();
    DropDecompressor();
  }
  return 0;
}

uint8_t* QonBGIOR_JPG3NoDLL::ReadLines(int32_t count, int32_t* got, uint8_t* buffer) {
  if (got) *got = 0;
  if (count < 1) return nullptr;
  uint8_t* answer = reduced_ ? ReadReducedLines(count, got, buffer) : ReadFullLines(count, got, buffer);
  currentLine_ = line_;
  return answer;
}

uint8_t* QonBGIOR_JPG3NoDLL::ReadFullLines(int32_t count, int32_t* got, uint8_t* buffer) {
  if (decompressor_ == nullptr) return nullptr;
  int64_t rowBytes = fullRowBytes_;
  uint8_t* rows = buffer;
  if (rows == nullptr) {
    int64_t need = rowBytes * count;
    if (need > lineBufferBytes_) {
      std::free(lineBuffer_);
      lineBuffer_ = static_cast<uint8_t*>(std::calloc(1, static_cast<size_t>(need)));
      lineBufferBytes_ = lineBuffer_ ? need : 0;
      if (lineBuffer_ == nullptr) return nullptr;
    }
    rows = lineBuffer_;
  }
  int32_t n = 0;
  while (n < count && line_ < fullHeight_) {
    if (decompressor_->ReadScanline(rows + rowBytes * n) == nullptr) break;
    ++n;
    ++line_;
  }
  if (got) *got = n;
  if (n == 0) return nullptr;
  if (progress_->Step(line_) != 0) {
    if (got) *got = -1;
    return nullptr;
  }
  return rows;
}

uint8_t* QonBGIOR_JPG3NoDLL::ReadReducedLines(int32_t count, int32_t* got, uint8_t* buffer) {
  if (reducedImage_ == nullptr) return nullptr;
  int32_t height = fullHeight_ / 8;
  int64_t rowBytes = ReducedRowBytes();
  int32_t first = line_;
  int32_t n = count < height - first ? count : height - first;
  if (n <= 0) return nullptr;
  uint8_t* answer;
  if (buffer) {
    std::memcpy(buffer, reducedImage_ + rowBytes * first, static_cast<size_t>(rowBytes * n));
    answer = buffer;
  } else {
    answer = reducedImage_ + rowBytes * first;
  }
  line_ = first + n;
  if (got) *got = n;
  if (progress_->Step(100 + static_cast<int32_t>(static_cast<int64_t>(line_) * 100 / fullHeight_)) != 0) {
    if (got) *got = -1;
    return nullptr;
  }
  return answer;
}
