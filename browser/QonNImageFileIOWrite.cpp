// The image-file writer the tile store and the image elements save general
// image files and JPEG into memory through.
#include "browser/QonNImageFileIOWrite.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "QonBasicLibs/core/QonZStrSJIS.h"
#include "browser/QonNImageFileFIOMem.h"
#include "browser/QonNImageFileIOBridge.h"
#include "browser/QonNImageFileIORead.h"
#include "codecs/formats/access/QonBGIOWAccess.h"
#include "codecs/formats/devices/QonBMDeviceAccess.h"
#include "codecs/formats/devices/QonBTypedValue.h"
#include "codecs/formats/gif/QonBGIOW_DC1.h"

namespace {

// Saves one picture line by line, to a named file or as JPEG to a byte stream or memory. The opens
// only find a writer and a device; BeginWrite creates the output, picks the depth and passes
// options on, WriteLine converts each line into line_, and Close finishes the picture. opened_ and
// begun_ record how far that has gone, so that ReleaseWriter undoes just those steps. After Close
// the bridge and the memory stream stay, and the bytes can be fetched until FreeMemory or the next
// open.
constexpr int16_t kFormatRefused = -10004;
constexpr int16_t kBadState = -10005;
constexpr uint32_t kDepthsProperty = 0x73000004;
constexpr uint32_t kQualityOption = 0x73000005;
constexpr uint32_t kByteOption = 0x73000006;
constexpr uint32_t kKeyColourOption = 0x7300000A;
constexpr uint8_t kReplacementByte = 0xFE;

bool IsJpegFormat(const char* format) {
  return format && (std::strcmp(format, "jpg") == 0 || std::strcmp(format, "jpeg") == 0);
}

// A block of up to 4 bytes as a little-endian word (0 when it has none).
bool BlockValue(QonZImageFileIOLayerInfo* info, int32_t index, uint32_t* value) {
  *value = 0;
  // GetBlock takes no length, so a block over 4 bytes is read whole into a buffer of its own size
  // and its first 4 bytes are used. The bytes 34 12 give 0x1234.
  const int32_t size = info->GetBlockSize(index);
  if (size <= 0) return false;
  uint8_t bytes[4] = {};
  if (size <= 4) {
    if (info->GetBlock(index, bytes) != 0) return false;
  } else {
    std::vector<uint8_t> all(static_cast<size_t>(size));
    if (info->GetBlock(index, all.data()) != 0) return false;
    std::memcpy(bytes, all.data(), 4);
  }
  *value = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
  return true;
}

// Rounds a line up to whole 4-byte words: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4
// words, 16 bytes.
int64_t Stride(int64_t width, int32_t bits) { return ((width * bits + 31) / 32) * 4; }

}  // namespace

QonNImageFileIOWrite::QonNImageFileIOWrite(QonBMDeviceAccess* devices, QonBGIOWAccess* writers, uint8_t master)
    : master_(master), devices_(devices), writers_(writers) {}

// The writer may have come from jpegChooser_ and is given back to it, so the chooser is deleted
// last.
QonNImageFileIOWrite::~QonNImageFileIOWrite() {
  ReleaseWriter();
  FreeMemory();
  delete jpegChooser_;
}

QonZImageFileIOLayerInfo* QonNImageFileIOWrite::NewLayerInfo() { return new (std::nothrow) QonNImageFileIOLayerInfo; }

void QonNImageFileIOWrite::DeleteLayerInfo(QonZImageFileIOLayerInfo* info) { delete info; }

QonZImageFileIOWrite* QonNImageFileIOWrite::Clone() {
  return new (std::nothrow) QonNImageFileIOWrite(devices_, writers_, 0);
}

void QonNImageFileIOWrite::Delete(QonZImageFileIOWrite* writer) { delete writer; }

// Writing ends before the close, the writer goes back to the chooser it came from, and the device
// it was given goes after it. Pointers and flags are cleared, so a second call does nothing;
// bridge_ and memory_ are left to the callers.
void QonNImageFileIOWrite::ReleaseWriter() {
  if (writer_ && begun_) writer_->EndWrite();
  if (writer_ && opened_) writer_->Close();
  if (writer_ && writerOwner_) writerOwner_->ReleaseObject(writer_);
  writer_ = nullptr;
  writerOwner_ = nullptr;
  if (device_ && devices_) devices_->DeleteDevice(device_);
  device_ = nullptr;
  opened_ = begun_ = false;
  line_.clear();
}

int16_t QonNImageFileIOWrite::Open(const char* name) {
  if (master_ || !name || !devices_ || !writers_) return kBadState;
  ReleaseWriter();
  // A null bridge_ is what makes BeginWrite create a file instead of writing to a stream.
  delete bridge_;
  bridge_ = nullptr;
  device_ = devices_->FindByFileName(name);
  writer_ = writers_->FindByFileName(name);
  writerOwner_ = writers_;
  if (!device_ || !writer_) {
    ReleaseWriter();
    return kBadState;
  }
  path_ = name;
  const char* slash = std::strrchr(name, '/');
  const char* dot = std::strrchr(slash ? slash + 1 : name, '.');
  std::string ext = dot ? dot + 1 : "";
  QonZStrLowerSJIS(ext.data());
  // "shot.PSD" is lowered to "psd" and gives 1, which lets BeginWrite keep 32 bits; 2 allows the
  // key colour handling in WriteLine.
  kind_ = ext == "gif" ? 2 : ext == "psd" ? 1 : 0;
  return 0;
}

int16_t QonNImageFileIOWrite::Close() {
  if (!writer_) return kBadState;
  int16_t status = 0;
  if (begun_) EndWrite();
  if (opened_) {
    // Most writers finish the picture at EndImage and the file at Close;
    // the GIF and plain-TIFF writer writes the file at Close from the
    // picture EndImage would drop, so it ends the picture after.
    const bool picturesAtClose = dynamic_cast<QonBGIOW_DC1*>(writer_) != nullptr;
    if (!picturesAtClose) writer_->EndImage();
    status = writer_->Close();
    if (picturesAtClose) writer_->EndImage();
    opened_ = false;
  }
  ReleaseWriter();
  // Memory is trimmed only after the writer is gone, and a failed trim is reported only when no
  // earlier error is.
  if (memory_ && !memory_->TrimToSize() && status == 0) status = kBadState;
  return status;
}

int16_t QonNImageFileIOWrite::BeginWrite(QonZImageFileIOLayerInfo* info, int32_t bitsPerPixel) {
  // One picture per open: once opened_ is set a second call is refused, even if the first failed
  // after that point. Close still closes the output then.
  if (!writer_ || !info || opened_ || (bitsPerPixel != 24 && bitsPerPixel != 32)) return kBadState;
  int32_t w = 0, h = 0;
  if (info->GetEntry(&w, &h, -1) != 0 || w <= 0 || h <= 0) return kBadState;
  int16_t status = writer_->SetDevice(device_);
  if (status != 0) return status;
  if (bridge_) {
    if ((status = writer_->OpenOnStream(bridge_)) != 0) return status;
    // 64-bit: the product of two 32-bit sizes does not fit 32 bits.
    bridge_->SetGrowStep(std::min<int64_t>(int64_t(w) * int64_t(h) / 4 + 1024, kMaxGrowStep));
  } else {
    QonBSplitPath path(path_.c_str());
    if ((status = writer_->Create(&path, nullptr, 0)) != 0) return status;
  }
  opened_ = true;
  srcDepth_ = bitsPerPixel;
  if ((status = writer_->SetImageCount(1)) != 0) return status;
  if ((status = writer_->BeginImage(0)) != 0) return status;

  QonBTypedValue depths;
  uint32_t bits = 0;
  if (writer_->GetProperty(kDepthsProperty, &depths) != 0 || depths.GetTypedValueLong(&bits) != 0) return kBadState;
  // The mask prefers 32 bits (0x20) to 24 (0x10). With 0x30 a target of kind 1 gets 32, and the
  // test after this choice brings the other kinds down to 24.
  if (bits & 0x20) {
    outDepth_ = 32;
  } else if (bits & 0x10) {
    outDepth_ = 24;
  } else {
    return kBadState;
  }
  if (kind_ != 1) outDepth_ = 24;

  uint32_t value = 0;
  if (BlockValue(info, 1, &value)) {
    QonBTypedValue v;
    if (v.SetTypedValueByte(uint8_t(value & 0xFF), kByteOption) == 0) writer_->SetOption(kByteOption, &v);
  }
  if (BlockValue(info, 2, &value)) {
    QonBTypedValue v;
    if (v.SetTypedValueLong(value, kQualityOption) == 0) writer_->SetOption(kQualityOption, &v);
  }
  hasKey_ = false;
  // A non-zero value only switches the key on; the colour used is key_, not the block's value.
  if (BlockValue(info, 4, &value) && value != 0) {
    QonBTypedValue v;
    if (v.SetTypedValue(kKeyColourOption, 4, key_) == 0) writer_->SetOption(kKeyColourOption, &v);
    hasKey_ = true;
  }
  width_ = w;

  const int64_t stride = Stride(w, outDepth_);
  if (stride > INT32_MAX) return kBadState;
  plat::BitmapInfo bmi{};
  bmi.header.size = 40;
  bmi.header.width = w;
  bmi.header.height = -h;
  bmi.header.planes = 1;
  bmi.header.bitCount = uint16_t(outDepth_);
  bmi.header.sizeImage = uint32_t(std::min<int64_t>(stride * h, UINT32_MAX));
  if ((status = writer_->SetBitmapInfo(&bmi, 40)) != 0) return status;
  if ((status = writer_->BeginWrite()) != 0) return status;
  try {
    line_.assign(static_cast<size_t>(stride), 0);
  } catch (const std::bad_alloc&) {
    // begun_ is not set yet, so ReleaseWriter would not end this writing.
    writer_->EndWrite();
    return kBadState;
  }
  begun_ = true;
  return 0;
}

int16_t QonNImageFileIOWrite::WriteLine(const uint8_t* line) {
  if (!begun_ || !line) return kBadState;
  const int32_t sb = srcDepth_ / 8;
  const int32_t ob = outDepth_ / 8;
  const bool gifKey = kind_ == 2 && hasKey_;
  uint8_t* out = line_.data();
  for (int32_t x = 0; x < width_; ++x) {
    const uint8_t* s = line + int64_t(x) * sb;
    uint8_t* o = out + int64_t(x) * ob;
    o[0] = s[0];
    o[1] = s[1];
    o[2] = s[2];
    if (gifKey) {
      // The key test comes first and the alpha test last. An opaque FE FF FF becomes FE FE FF,
      // while a pixel with alpha 0 ends as FE FF FF whatever it held. 24-bit lines have no alpha,
      // so only the first test applies to them.
      if (s[0] == key_[0] && s[1] == key_[1] && s[2] == key_[2]) o[1] = kReplacementByte;
      if (sb == 4 && s[3] == 0) std::memcpy(o, key_, 3);
    }
    if (ob == 4) o[3] = sb == 4 ? s[3] : 0xFF;
  }
  int32_t written = 0;
  return writer_->WriteLines(1, &written, out);
}

void QonNImageFileIOWrite::EndWrite() {
  if (!begun_) return;
  begun_ = false;
  writer_->EndWrite();
  line_.clear();
}

int16_t QonNImageFileIOWrite::OpenFIO(QonZImageFileFIO* stream, const char* format) {
  if (master_ || !stream || !devices_) return kBadState;
  if (!IsJpegFormat(format)) return kFormatRefused;
  // The old writer is closed before its bridge is deleted below, since closing may still write
  // through it.
  ReleaseWriter();
  device_ = devices_->Create(0);
  if (!device_) return kBadState;
  if (!jpegChooser_) jpegChooser_ = new (std::nothrow) QonBGIOWAccess_JpegNoDLL;
  writer_ = jpegChooser_ ? jpegChooser_->CreateByIndex(0) : nullptr;
  writerOwner_ = jpegChooser_;
  delete bridge_;
  bridge_ = writer_ ? new (std::nothrow) QonNImageFileIOTaviFIOWrite(stream) : nullptr;
  if (!bridge_) {
    ReleaseWriter();
    return kBadState;
  }
  kind_ = 0;
  return 0;
}

int16_t QonNImageFileIOWrite::OpenMemory(const char* format) {
  if (master_) return kBadState;
  FreeMemory();
  memory_ = new (std::nothrow) QonNImageFileFIOMem;
  if (!memory_) return kBadState;
  const int16_t status = OpenFIO(memory_, format);
  if (status != 0) FreeMemory();
  return status;
}

const uint8_t* QonNImageFileIOWrite::GetMemoryData() {
  if (!bridge_ || !memory_) return nullptr;
  const int32_t size = bridge_->GetSize();
  if (size <= 0 || bridge_->SeekTo(0) != 0) return nullptr;
  int32_t got = 0;
  // With no buffer given the bytes land in the bridge's scratch buffer, so the pointer ends with
  // the bridge, at FreeMemory or the next open. A short read gives null.
  const uint8_t* data = bridge_->Read(size, &got, nullptr);
  return got == size ? data : nullptr;
}

uint32_t QonNImageFileIOWrite::GetMemorySize() {
  return memory_ ? uint32_t(std::clamp<int64_t>(memory_->GetSize(), 0, UINT32_MAX)) : 0;
}

// The bridge goes before the stream it uses. A stream the caller gave to OpenFIO is not deleted,
// and a save to a named file goes on undisturbed, because bridge_ is null for it.
void QonNImageFileIOWrite::FreeMemory() {
  // A writer still on the stream is finished first.
  if (writer_ && bridge_) ReleaseWriter();
  delete bridge_;
  bridge_ = nullptr;
  delete memory_;
  memory_ = nullptr;
}
