// The encoder-backed writers: what they share, and the writer over the
// encoder front end.
#include "codecs/formats/codec/QonBGIOW_G3NoExifDLL.h"

#include <cstring>
#include <new>

// Turns writer calls into calls on an encoder front end and reduces its statuses to 0 or -1. The
// format index picks a table row, which supplies the texts, the depths and the encoder id. Create
// or OpenOnStream makes a new front end for that row, BeginWrite starts it and learns the row
// size, WriteLines feeds it rows, and EndWrite and Close finish. The index must therefore be set
// before opening, and the options before BeginWrite.
int16_t QonBGIOWEncoderWriter::GetClassName(char* out) {
  const FormatRow* row = GetFormatRow();
  // No buffer length is passed, so out must hold the longest text and its terminator: 33 bytes for
  // the PNG row.
  if (out) std::strcpy(out, row ? row->filterText : "");
  return 0;
}

// The answer tells only whether index lies in 0 to 3; call GetProperty itself to learn whether out
// was filled.
int16_t QonBGIOWEncoderWriter::GetPropertyByIndex(int32_t index, QonBTypedValue* out) {
  static const uint32_t kCodes[4] = {QON_PROP_EXTENSION, QON_PROP_FILTER_TEXT, QON_PROP_DEPTHS, QON_OPT_0A};
  if (index < 0 || index > 3) return -1;
  GetProperty(kCodes[index], out);
  return 0;
}

int16_t QonBGIOWEncoderWriter::GetProperty(uint32_t code, QonBTypedValue* out) {
  const FormatRow* row = GetFormatRow();
  // Answered before row and out are looked at, so this code succeeds without a row and leaves out
  // untouched.
  if (code == QON_OPT_0A) return 0;
  if (row == nullptr || out == nullptr) return -1;
  switch (code) {
    case QON_PROP_EXTENSION: return out->SetTypedValueText(row->extension, code) == 0 ? 0 : -1;
    case QON_PROP_FILTER_TEXT: return out->SetTypedValueText(row->filterText, code) == 0 ? 0 : -1;
    case QON_PROP_DEPTHS: return out->SetTypedValueLong(row->depths, code) == 0 ? 0 : -1;
    default: return -1;
  }
}

int16_t QonBGIOWEncoderWriter::WriteLines(int32_t count, int32_t* written, const uint8_t* buffer) {
  if (buffer == nullptr && count > 0) return -1;
  for (int32_t i = 0; i < count; ++i) {
    // The offset is computed in 64 bits: with rows of 30000 bytes, row 100000 starts at
    // 3000000000, beyond a 32-bit int. BeginWrite must have set rowBytes_, since at 0 each pass
    // would send the same row.
    if (EncoderWriteLine(buffer + static_cast<int64_t>(rowBytes_) * i) != 0) return -1;
  }
  if (written) *written = count;
  return 0;
}

int16_t QonBGIOWEncoderWriter::SetBitmapInfo(const plat::BitmapInfo* info, uint32_t size) {
  if (info == nullptr || !CheckBitmapInfo(&info->header)) return -1;
  return EncoderSetBitmapInfo(info, size, imageIndex_) == 0 ? 0 : -1;
}

int16_t QonBGIOWEncoderWriter::SetOptionByIndex(int32_t index, const QonBTypedValue* value) {
  static const uint32_t kCodes[3] = {QON_OPT_QUALITY, QON_OPT_PROGRESSIVE, QON_OPT_0A};
  if (index >= 0 && index <= 2) SetOption(kCodes[index], value);
  return 0;
}

int16_t QonBGIOWEncoderWriter::SetOption(uint32_t code, const QonBTypedValue* value) {
  if (value == nullptr || value->GetTag() != code) return -1;
  switch (code) {
    case QON_OPT_QUALITY: {
      uint32_t q = 0;
      if (value->GetSize() != 4 || value->GetTypedValueLong(&q) != 0) return -1;
      quality_ = static_cast<int16_t>(q);
      return 0;
    }
    case QON_OPT_PROGRESSIVE: {
      uint8_t on = 0;
      if (value->GetSize() != 1 || value->GetTypedValueByte(&on) != 0) return -1;
      // Other formats accept the flag without keeping it, so the format index has to be set before
      // this option.
      if (IsJpegRow()) progressive_ = on;
      return 0;
    }
    case QON_OPT_0A: return value->GetSize() > 0 ? 0 : -1;
    default: return -1;
  }
}

namespace {

// The position in the table is the format index. IsJpegRow counts on the JPEG rows being 0 and 1,
// and the bound 7 in GetFormatRow has to follow the number of rows.
const QonBGIOWEncoderWriter::FormatRow kFrontEndRows[] = {
    {"jpg", "JPEG [*.jpg]", 0x10, 5},
    {"jpeg", "JPEG [*.jpeg]", 0x10, 5},
    {"tif", "Tag Image Format[*.tif]", 0x14, 7},
    {"png", "Portable Network Graphics[*.png]", 0x14, 11},
    {"q0", "Q0[*.q0]", 0x10, 10},
    {"rgb", "RGB[*.rgb]", 0x10, 9},
    {"psd", "PSD[*psd]", 0x30, 12},
};

}  // namespace

QonBGIOW_G3NoExifDLL::~QonBGIOW_G3NoExifDLL() {
  // The front end may have been opened on the adapter, so it is deleted first.
  delete frontEnd_;
  delete adapter_;
}

const QonBGIOWEncoderWriter::FormatRow* QonBGIOW_G3NoExifDLL::GetFormatRow() const {
  return formatIndex_ >= 0 && formatIndex_ < 7 ? &kFrontEndRows[formatIndex_] : nullptr;
}

int32_t QonBGIOW_G3NoExifDLL::EncoderWriteLine(const uint8_t* line) {
  return frontEnd_ ? frontEnd_->WriteLine(line) : -1;
}

int32_t QonBGIOW_G3NoExifDLL::EncoderSetBitmapInfo(const plat::BitmapInfo* info, uint32_t size, int32_t image) {
  return frontEnd_ ? frontEnd_->SetBitmapInfo(info, size, image) : -1;
}

// Drops the previous front end before the row is checked, so a failed reopen leaves none and later
// calls answer -1.
bool QonBGIOW_G3NoExifDLL::Renew(uint32_t* id) {
  imageIndex_ = 0;
  delete frontEnd_;
  frontEnd_ = nullptr;
  const FormatRow* row = GetFormatRow();
  if (row == nullptr) return false;
  frontEnd_ = new (std::nothrow) QonBGEncodeNoExifDLL;
  *id = row->encoderId;
  return frontEnd_ != nullptr;
}

int16_t QonBGIOW_G3NoExifDLL::Create(const QonBSplitPath* path, const uint8_t*, int32_t) {
  uint32_t id = 0;
  if (!Renew(&id)) return -1;
  if (path == nullptr) {
    QonBMWrite* stream = GetStream();
    if (stream == nullptr) return -1;
    // Renew has already deleted the front end that used the old adapter, so nothing refers to it
    // here.
    delete adapter_;
    adapter_ = new (std::nothrow) QonBWriteBGFio(stream);
    if (adapter_ == nullptr) return -1;
    return frontEnd_->OpenStream(adapter_, 1, id) == 0 ? 0 : -1;
  }
  RememberPath(path);
  return frontEnd_->OpenFile(path->GetSplitPathText(), 1, id) == 0 ? 0 : -1;
}

int16_t QonBGIOW_G3NoExifDLL::OpenOnStream(QonBMWrite* stream) {
  uint32_t id = 0;
  if (!Renew(&id) || stream == nullptr) return -1;
  delete adapter_;
  adapter_ = new (std::nothrow) QonBWriteBGFio(stream);
  if (adapter_ == nullptr) return -1;
  return frontEnd_->OpenStream(adapter_, 1, id) == 0 ? 0 : -1;
}

// Keeps the front end object; the next Renew or the destructor deletes it. Without one there is
// nothing to close, which counts as success.
int16_t QonBGIOW_G3NoExifDLL::Close() {
  if (frontEnd_ && frontEnd_->Close() != 0) return -1;
  return 0;
}

int16_t QonBGIOW_G3NoExifDLL::BeginWrite() {
  if (frontEnd_ == nullptr) return -1;
  // Both settings go in before BeginEncode, so that they are in place when encoding starts.
  if (IsJpegRow()) {
    frontEnd_->SetOption11(progressive_ != 0);
    frontEnd_->Reserved15(static_cast<uint32_t>(quality_));
  }
  if (frontEnd_->BeginEncode(0) != 0) return -1;
  frontEnd_->GetImageInfo(&width_, &height_, &rowBytes_, nullptr, nullptr, 0, -1);
  return 0;
}

int16_t QonBGIOW_G3NoExifDLL::EndWrite() {
  if (frontEnd_ == nullptr || frontEnd_->EndEncode() != 0) return -1;
  return 0;
}
