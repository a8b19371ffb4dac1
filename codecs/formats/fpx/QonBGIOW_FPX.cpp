// The FlashPix writer.
#include "codecs/formats/fpx/QonBGIOW_FPX.h"

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "codecs/formats/access/QonBGIOR.h"

namespace {

// Takes top-down rows from the caller and passes them one at a time to the FlashPix library,
// through a small file object that holds the image handle and counts the lines written. Create on
// the writer only notes the path and starts the library. SetBitmapInfo stores the header, and
// BeginWrite makes the file from path, header and quality. WriteLines then hands over the rows,
// and Close fills up a wide, unfinished image before the library closes it.
constexpr QonBFpxBackground kClear{{0, 0, 0, 0}};

}  // namespace

int32_t QonBFpxFile::Create(const char* path, int32_t width, int32_t height, int32_t bitCount) {
  if (open_) return -1;
  if (FpxCreateImageByFilename(path, width, height, 64, 64, QonBFpxColourSpace::Rgb, kClear, 3, &image_) != 0) {
    image_ = nullptr;
    return -1;
  }
  width_ = width;
  height_ = height;
  bitCount_ = bitCount;
  open_ = true;
  linesWritten_ = 0;
  return 0;
}

int32_t QonBFpxFile::WriteLine(const uint8_t* line) {
  if (!open_ || (bitCount_ != 24 && bitCount_ != 32)) return -1;
  QonBFpxDescriptor d;
  FillFpxLineDescriptor(&d, const_cast<uint8_t*>(line), width_, bitCount_ == 24 ? 3 : 4);
  if (FpxWriteImageLine(image_, &d) != 0) return -1;
  // Counts only lines the library accepted; Close works out from this how many are missing.
  ++linesWritten_;
  return 0;
}

int32_t QonBFpxFile::SetQuality(int32_t quality) { return FpxSetJPEGCompression(image_, quality) == 0 ? 0 : -1; }

int32_t QonBFpxFile::Close() {
  if (!open_) return -1;
  // A 24-bit image of 4097 x 10 with 3 lines written gets 7 more, each of 4097 * 3 = 12291 zero
  // bytes. open_ must still be true here, because WriteLine refuses a closed file.
  if (width_ > 4096 && linesWritten_ < height_) {
    // When the zero line can't be allocated, the padding is skipped and the image is still closed.
    try {
      const std::vector<uint8_t> zero(static_cast<size_t>(width_) * (bitCount_ == 32 ? 4 : 3), 0);
      while (linesWritten_ < height_)
        if (WriteLine(zero.data()) != 0) break;
    } catch (...) {
    }
  }
  open_ = false;
  const int32_t answer = FpxCloseImage(image_) == 0 ? 0 : -1;
  image_ = nullptr;
  return answer;
}

// Asks once per object and drops both results, so a library that can't start is noticed only when
// the image is created.
int32_t QonBFpxFile::AskForInitialisation() {
  if (!asked_) {
    FpxStartUp();
    FpxLibraryInit(8000000);
    asked_ = true;
  }
  return 0;
}

QonBGIOW_FPX::~QonBGIOW_FPX() { delete[] header_; }

int16_t QonBGIOW_FPX::GetClassName(char* out) {
  if (out == nullptr) return -3;
  std::memcpy(out, "QONBGIOW_FPX", 13);
  return 0;
}

int16_t QonBGIOW_FPX::GetProperty(uint32_t code, QonBTypedValue* out) {
  if (out == nullptr) return -1;
  if (code == QON_PROP_EXTENSION) return out->SetTypedValueText("fpx", code) == 0 ? 0 : -1;
  if (code == QON_PROP_FILTER_TEXT) return out->SetTypedValueText("FlashPix [*.fpx]", code) == 0 ? 0 : -1;
  if (code == QON_PROP_DEPTHS) return out->SetTypedValueLong(16, code) == 0 ? 0 : -1;
  return -1;
}

int16_t QonBGIOW_FPX::GetPropertyByIndex(int32_t index, QonBTypedValue* out) {
  static const uint32_t kCodes[] = {QON_PROP_EXTENSION, QON_PROP_FILTER_TEXT, QON_PROP_DEPTHS};
  if (index < 0 || index > 2) return -1;
  return GetProperty(kCodes[index], out);
}

int16_t QonBGIOW_FPX::SetOption(uint32_t code, const QonBTypedValue* value) {
  if (value == nullptr || value->GetTag() != code || code != QON_PROP_FPX_QUALITY) return -1;
  uint32_t v = 0;
  if (value->GetSize() != 4 || value->GetTypedValueLong(&v) != 0) return -1;
  // Keeps the low 16 bits without a range check. BeginWrite passes the quality to the library, so
  // a value set after it doesn't reach the file being written.
  quality_ = static_cast<int16_t>(v & 0xFFFF);
  return 0;
}

int16_t QonBGIOW_FPX::SetBitmapInfo(const plat::BitmapInfo* info, uint32_t size) {
  if (info == nullptr || size < 40 || !CheckBitmapInfo(&info->header)) return -1;
  delete[] header_;
  header_ = nullptr;
  headerSize_ = 0;
  header_ = new (std::nothrow) uint8_t[size];
  if (header_ == nullptr) return -2;
  std::memcpy(header_, info, size);
  plat::BitmapInfoHeader h;
  std::memcpy(&h, header_, 40);
  // A negative height means top-down rows: -10 is stored as height_ 10. A header refused here
  // leaves headerSize_ at 0, which makes FillBitmapInfo and BeginWrite ignore the copy.
  if ((h.bitCount != 24 && h.bitCount != 32) || h.height > 0) return -1;
  headerSize_ = size;
  height_ = -h.height;
  width_ = h.width;
  return 0;
}

int16_t QonBGIOW_FPX::FillBitmapInfo(plat::BitmapInfo* out) {
  if (out == nullptr) return -3;
  if (header_ && headerSize_) std::memcpy(out, header_, headerSize_);
  return 0;
}

int16_t QonBGIOW_FPX::Create(const QonBSplitPath* path, const uint8_t* data, int32_t size) {
  if (IsOpen()) return -8;
  SetUseDevice(false);
  const int16_t status = QonBGIOW::Create(path, data, size);
  if (status != 0) return status;
  file_.AskForInitialisation();
  SetOpenFlag(true);
  return 0;
}

int16_t QonBGIOW_FPX::BeginWrite() {
  std::unique_ptr<QonBSplitPath> path(new (std::nothrow) QonBSplitPath);
  if (!path) return -2;
  const int16_t status = GetPath(path.get());
  if (status != 0) return status;
  const int32_t height = GetHeight(), width = GetWidth();
  plat::BitmapInfoHeader h{};
  if (header_ && headerSize_ >= 40) std::memcpy(&h, header_, 40);
  if (file_.Create(path->GetSplitPathText(), width, height, h.bitCount) != 0) return -1;
  if (file_.SetQuality(quality_) != 0) return -1;
  SetOpenFlag(true);
  progress_->SetRange(0, height);
  linesWritten_ = 0;
  return 0;
}

int16_t QonBGIOW_FPX::WriteLines(int32_t count, int32_t* written, const uint8_t* buffer) {
  if (buffer == nullptr && count > 0) return -1;
  int16_t status = 0;
  int32_t i = 0;
  const int32_t rowBytes = GetBytesPerLine();
  for (; i < count; ++i) {
    // The offset is computed in size_t because the product can pass the int32_t range, as with
    // 20000 bytes * 150000 rows.
    if (file_.WriteLine(buffer + static_cast<size_t>(rowBytes) * static_cast<size_t>(i)) != 0) return -1;
    ++linesWritten_;
    if (progress_->Step(linesWritten_) != 0) {
      status = -4;
      break;
    }
  }
  if (written) *written = i;
  return status;
}

int16_t QonBGIOW_FPX::Close() {
  quality_ = 75;
  width_ = height_ = 0;
  delete[] header_;
  header_ = nullptr;
  headerSize_ = 0;
  linesWritten_ = 0;
  // The file object keeps its own width, height and line count, so the resets above don't disturb
  // its padding. Its answer is dropped.
  file_.Close();
  return 0;
}
