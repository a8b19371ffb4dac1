// The JPEG writer over the codec-layer JPEG encoder.
#include "codecs/formats/jpeg/QonBGIOW_G3_JPGNoExifDLL.h"

#include <new>

#include "codecs/formats/devices/QonBMDevice.h"

// Writes a JPEG picture by forwarding rows to the codec-layer encoder, whose output goes either to
// a file created here or through an adapter to the caller's device stream. Create and OpenOnStream
// each drop the earlier output before building their own, so at most one of the two targets
// exists. BeginWrite passes the options and starts encoding, EndWrite ends it, and Close closes
// the encoder before its target. The encoder holds a plain pointer to that target, so it is
// deleted first.
int32_t QonBGIOW_G3_JPGNoExifDLL_FIO::Read(uint8_t* buffer, int32_t count, const uint8_t** data) {
  if (stream_ == nullptr) return 0;
  int32_t got = 0;
  uint8_t* answer = stream_->Read(count, &got, buffer);
  if (answer == nullptr) return 0;
  if (data) *data = answer;
  return got;
}

int32_t QonBGIOW_G3_JPGNoExifDLL_FIO::Write(const uint8_t* buffer, int32_t count) {
  if (stream_ == nullptr) return 0;
  int32_t written = 0;
  // A failed status is reported as 0 bytes written, even if the stream set a count.
  return stream_->Write(count, &written, buffer) == 0 ? written : 0;
}

int32_t QonBGIOW_G3_JPGNoExifDLL_FIO::Seek(int32_t offset, int32_t origin) {
  if (stream_ == nullptr || origin < 0 || origin > 2) return 0;
  return stream_->Seek(offset, QonBGDeviceSeekOrigin(origin));
}

int32_t QonBGIOW_G3_JPGNoExifDLL_FIO::GetSize() { return stream_ ? stream_->GetSize() : 0; }
int32_t QonBGIOW_G3_JPGNoExifDLL_FIO::Tell() { return stream_ ? stream_->Tell() : 0; }

namespace {

const QonBGIOWEncoderWriter::FormatRow kJpegRows[] = {
    {"jpg", "JPEG [*.jpg]", 0x10, 5},
    {"jpeg", "JPEG [*.jpeg]", 0x10, 5},
    {"jfif", "JPEG [*.jfif]", 0x10, 5},
    {"jpe", "JPEG [*.jpe]", 0x10, 5},
};

}  // namespace

QonBGIOW_G3_JPGNoExifDLL::~QonBGIOW_G3_JPGNoExifDLL() {
  delete encoder_;
  if (file_) file_->Close();
  delete file_;
  delete adapter_;
}

const QonBGIOWEncoderWriter::FormatRow* QonBGIOW_G3_JPGNoExifDLL::GetFormatRow() const {
  return formatIndex_ >= 0 && formatIndex_ < 4 ? &kJpegRows[formatIndex_] : nullptr;
}

int32_t QonBGIOW_G3_JPGNoExifDLL::EncoderWriteLine(const uint8_t* line) {
  return encoder_ ? encoder_->WriteLine(line) : -1;
}

int32_t QonBGIOW_G3_JPGNoExifDLL::EncoderSetBitmapInfo(const plat::BitmapInfo* info, uint32_t size, int32_t image) {
  return encoder_ ? encoder_->SetBitmapInfo(info, size, image) : -1;
}

void QonBGIOW_G3_JPGNoExifDLL::DropOutput() {
  delete encoder_;
  encoder_ = nullptr;
  if (file_) file_->Close();
  delete file_;
  file_ = nullptr;
  delete adapter_;
  adapter_ = nullptr;
}

int16_t QonBGIOW_G3_JPGNoExifDLL::Create(const QonBSplitPath* path, const uint8_t*, int32_t) {
  // Tested before DropOutput, so a null path leaves the earlier output in place; OpenOnStream
  // drops first and then tests its argument.
  if (path == nullptr) return -1;
  RememberPath(path);
  imageIndex_ = 0;
  DropOutput();
  file_ = new (std::nothrow) QonBGFio;
  if (file_ == nullptr || file_->Create(path->GetSplitPathText()) != 0) {
    delete file_;
    file_ = nullptr;
    return -1;
  }
  encoder_ = new (std::nothrow) QonBGEjpgv6(file_);
  return encoder_ && encoder_->Open(1) == 0 ? 0 : -1;
}

int16_t QonBGIOW_G3_JPGNoExifDLL::OpenOnStream(QonBMWrite* stream) {
  imageIndex_ = 0;
  DropOutput();
  if (stream == nullptr) return -1;
  adapter_ = new (std::nothrow) QonBGIOW_G3_JPGNoExifDLL_FIO(stream);
  if (adapter_ == nullptr) return -1;
  encoder_ = new (std::nothrow) QonBGEjpgv6(adapter_);
  return encoder_ && encoder_->Open(1) == 0 ? 0 : -1;
}

int16_t QonBGIOW_G3_JPGNoExifDLL::Close() {
  // The file is closed even if the encoder's close fails, and either failure gives -1. A caller's
  // stream is not closed here; only the adapter goes.
  int32_t status = encoder_ ? encoder_->Close() : 0;
  delete encoder_;
  encoder_ = nullptr;
  if (file_ && file_->Close() != 0) status = -1;
  delete file_;
  file_ = nullptr;
  delete adapter_;
  adapter_ = nullptr;
  return status == 0 ? 0 : -1;
}

int16_t QonBGIOW_G3_JPGNoExifDLL::BeginWrite() {
  if (encoder_ == nullptr) return -1;
  if (IsJpegRow()) {
    // The flag travels in the item argument, with no value pointer. For the other variants both
    // calls are skipped, and a new encoder keeps its initial quality of 80 and stays
    // non-progressive.
    encoder_->SetProperty(QON_BG_PROP_OPTION11, nullptr, progressive_ != 0, 0, -1);
    encoder_->Reserved15(static_cast<uint32_t>(quality_));
  }
  if (encoder_->BeginEncode(0) != 0) return -1;
  encoder_->GetImageInfo(&width_, &height_, &rowBytes_, nullptr, nullptr, 0, -1);
  return 0;
}

int16_t QonBGIOW_G3_JPGNoExifDLL::EndWrite() {
  if (encoder_ == nullptr || encoder_->EndEncode() != 0) return -1;
  return 0;
}
