// The image-file reader the tile store and the image elements load general
// image files and JPEG in memory through.
#include "browser/QonNImageFileIORead.h"

#include <cstring>
#include <new>
#include <string>

#include "QonBasicLibs/core/QonZComparePath.h"
#include "browser/QonNImageFileFIOMem.h"
#include "browser/QonNImageFileIOBridge.h"
#include "codecs/formats/access/QonBGIORAccess.h"
#include "codecs/formats/access/QonBGIORDerive.h"
#include "codecs/formats/devices/QonBImageSizeProbe.h"
#include "codecs/formats/devices/QonBTypedValue.h"

namespace {

// Opens a picture from a named file, a byte stream or memory through one 24/32-bit reader, then
// hands out layer records and pixel lines. For a stream or memory the reader works through
// bridge_, and for memory the bridge reads memory_. ReadLayerInfo and BeginRead select a layer
// first, ReadLine counts linesLeft_ down, and EndRead leaves the file open for another layer.
// DropReader takes the whole chain down from the top, and the opens run it before they build a new
// one.
constexpr int16_t kOpenFailed = -10004;
constexpr int16_t kBadState = -10005;
constexpr uint32_t kDepth32 = 0x8020;
constexpr uint32_t kLayerOption = 0x73000009;
constexpr uint32_t kHeaderOption = 0x73000010;
constexpr uint32_t kLayerBlockOption = 0x73000011;

// A 24/32-bit reader that can be handed a decoder made by a chooser of its
// owner's, which it gives back to that chooser when it closes.
class AdoptingReader : public QonBGIOR24 {
public:
  void Adopt(QonBGIORAccess* chooser, QonBGIOR* reader) {
    readerChooser_ = chooser;
    SetInner(reader);
  }
};

bool IsJpegFormat(const char* format) {
  return format && (std::strcmp(format, "jpg") == 0 || std::strcmp(format, "jpeg") == 0);
}

// Only a dot after the last slash counts, so "scan.d/page.tif" gives "tif" and "scan.d/page" gives
// an empty text.
std::string ExtensionOf(const char* name) {
  const char* slash = std::strrchr(name, '/');
  const char* base = slash ? slash + 1 : name;
  const char* dot = std::strrchr(base, '.');
  return dot ? std::string(dot + 1) : std::string();
}

}  // namespace

QonNImageFileIORead::QonNImageFileIORead(QonBMDeviceAccess* devices, QonBGIORAccess* readers, uint8_t master)
    : master_(master), devices_(devices), readers_(readers) {}

// The reader goes first, because closing it gives an adopted decoder back to jpegChooser_, which
// must still exist then.
QonNImageFileIORead::~QonNImageFileIORead() {
  DropReader();
  delete jpegChooser_;
}

// Frees the reader, then the bridge it reads through, then the stream under the bridge; another
// order would leave a live object pointing at a freed one. With nothing open it only resets the
// line state.
void QonNImageFileIORead::DropReader() {
  if (reader_) {
    if (reader_->GetReadingFlag()) reader_->EndRead();
    reader_->Close();
  }
  delete reader_;
  reader_ = nullptr;
  delete bridge_;
  bridge_ = nullptr;
  delete memory_;
  memory_ = nullptr;
  line_.clear();
  linesLeft_ = 0;
}

QonZImageFileIOLayerInfo* QonNImageFileIORead::NewLayerInfo() { return new (std::nothrow) QonNImageFileIOLayerInfo; }

void QonNImageFileIORead::DeleteLayerInfo(QonZImageFileIOLayerInfo* info) { delete info; }

QonZImageFileIORead* QonNImageFileIORead::Clone() {
  return new (std::nothrow) QonNImageFileIORead(devices_, readers_, 0);
}

void QonNImageFileIORead::Delete(QonZImageFileIORead* reader) { delete reader; }

// reader_ stays in place even when the open fails, which is why GetLayerCount tests the open flag
// and not just the pointer.
int16_t QonNImageFileIORead::Open(const char* name) {
  if (master_ || !devices_ || !readers_ || !name) return kOpenFailed;
  DropReader();
  reader_ = new (std::nothrow) AdoptingReader;
  if (!reader_) return kOpenFailed;
  reader_->SetOutputDepth(kDepth32);
  return reader_->OpenPathText(name, devices_, readers_, nullptr) == 0 ? int16_t(0) : kOpenFailed;
}

int16_t QonNImageFileIORead::Close() {
  const bool had = reader_ != nullptr;
  int16_t status = 0;
  if (reader_) {
    if (reader_->GetReadingFlag()) reader_->EndRead();
    status = reader_->Close();
  }
  // The reader is freed here so that its close status is kept; DropReader then finds reader_ null
  // and frees only the bridge and the stream.
  delete reader_;
  reader_ = nullptr;
  DropReader();
  return had ? status : kBadState;
}

int32_t QonNImageFileIORead::GetLayerCount() {
  return reader_ && reader_->GetOpenFlag() ? reader_->GetImageCount() : 0;
}

// Relies on the caller having checked reader_ and the layer number. A running read is ended and a
// loaded image unloaded before the new layer is loaded.
int16_t QonNImageFileIORead::SelectLayer(int32_t layer) {
  if (reader_->GetReadingFlag()) reader_->EndRead();
  if (reader_->IsImageLoaded(0)) reader_->UnloadImage();
  return reader_->LoadImage(layer);
}

// Moves bit 2 of the layer option into the record's number. With bits = 5 the record gets 1 and
// the option is written back as 1; with bits = 3 it gets 0 and 3 goes back. A null info, as from
// BeginRead, only clears the bit.
void QonNImageFileIORead::ClearLayerOptionBit(QonZImageFileIOLayerInfo* info) {
  QonBTypedValue value;
  uint32_t bits = 0;
  if (reader_->GetProperty(kLayerOption, &value) != 0 || value.GetTypedValueLong(&bits) != 0) return;
  if (info) info->SetNumber((bits & 4) ? 1 : 0);
  QonBTypedValue cleared;
  if (cleared.SetTypedValueLong(bits & ~uint32_t(4), kLayerOption) == 0) reader_->SetProperty(kLayerOption, &cleared);
}

int16_t QonNImageFileIORead::ReadLayerInfo(QonZImageFileIOLayerInfo* info, int32_t layer) {
  if (!reader_ || !info || layer < 0 || layer >= GetLayerCount()) return kBadState;
  int16_t status = SelectLayer(layer);
  if (status != 0) return status;
  ClearLayerOptionBit(info);
  int32_t w = 0, h = 0;
  if ((status = reader_->GetOutputSize(&w, &h, -1)) != 0) return status;
  if ((status = info->SetEntry(w, h, -1)) != 0) return status;
  int32_t x = 0, y = 0;
  if ((status = reader_->GetPair(&x, &y)) != 0) return status;
  if ((status = info->SetPair(x, y)) != 0) return status;
  const int32_t n = reader_->GetSizeCount();
  if ((status = info->SetCount(n > 0 ? n : 0)) != 0) return status;
  // A size the reader cannot give ends the list early without failing the call.
  for (int32_t i = 0; i < n; ++i) {
    if (reader_->GetOutputSize(&w, &h, i) != 0) break;
    info->SetEntry(w, h, i);
  }
  QonBTypedValue block;
  // The block is copied only when it holds all the record's values, so memcpy cannot read past its
  // end. A missing or shorter block is skipped and the call still succeeds.
  if (reader_->GetProperty(kHeaderOption, &block) == 0 &&
      block.GetSize() >= int32_t(sizeof(int32_t) * QonZImageFileIOLayerInfo::kRecordAValues) && block.GetData()) {
    int32_t values[QonZImageFileIOLayerInfo::kRecordAValues];
    std::memcpy(values, block.GetData(), sizeof values);
    info->SetRecordA(values);
  }
  QonBTypedValue layerBlock;
  if (reader_->GetProperty(kLayerBlockOption, &layerBlock) == 0 &&
      layerBlock.GetSize() >= int32_t(sizeof(int32_t) * QonZImageFileIOLayerInfo::kRecordBValues) &&
      layerBlock.GetData()) {
    int32_t values[QonZImageFileIOLayerInfo::kRecordBValues];
    std::memcpy(values, layerBlock.GetData(), sizeof values);
    info->SetRecordB(values);
  }
  reader_->FinishAccess();
  return 0;
}

int16_t QonNImageFileIORead::BeginRead(int32_t bitsPerPixel, int32_t layer, int32_t sizeIndex) {
  if (!reader_ || bitsPerPixel != 32 || layer < 0 || layer >= GetLayerCount()) return kBadState;
  int16_t status = SelectLayer(layer);
  if (status != 0) return status;
  ClearLayerOptionBit(nullptr);
  int32_t w = 0, h = 0;
  if ((status = reader_->GetOutputSize(&w, &h, sizeIndex)) != 0) return status;
  if ((status = reader_->SetOutputSize(w, h)) != 0) return status;
  const int32_t stride = reader_->GetBytesPerLine();
  // A line must hold w pixels of 4 bytes. The product is taken in 64 bits: w = 600000000 needs
  // 2400000000 bytes, more than a signed 32-bit number holds.
  if (stride < int64_t(w) * 4 || stride <= 0) return kBadState;
  try {
    line_.assign(static_cast<size_t>(stride), 0);
  } catch (const std::bad_alloc&) {
    return kBadState;
  }
  status = reader_->BeginRead();
  linesLeft_ = status == 0 ? reader_->GetHeight() : 0;
  return status;
}

// Each call overwrites line_, so a caller must use or copy a line before asking for the next one;
// EndRead and Close end the pointer too.
const uint8_t* QonNImageFileIORead::ReadLine() {
  if (!reader_ || line_.empty() || linesLeft_ <= 0) return nullptr;
  int32_t got = 0;
  const uint8_t* line = reader_->ReadLines(1, &got, line_.data());
  if (!line || got != 1) {
    // A failed read zeroes the count, so later calls answer null instead of going on past the gap.
    linesLeft_ = 0;
    return nullptr;
  }
  --linesLeft_;
  return line_.data();
}

void QonNImageFileIORead::EndRead() {
  if (!reader_) return;
  line_.clear();
  linesLeft_ = 0;
  if (reader_->GetReadingFlag()) reader_->EndRead();
  reader_->FinishAccess();
}

int16_t QonNImageFileIORead::GetImageSize(const char* name, int32_t* width, int32_t* height) {
  if (!name) return kOpenFailed;
  const std::string ext = ExtensionOf(name);
  const bool bmp = QonZComparePath(ext.c_str(), "bmp") == 0;
  if (bmp || QonZComparePath(ext.c_str(), "tif") == 0) {
    uint32_t w = 0, h = 0;
    const int32_t ok = bmp ? GetBmpImageSize(name, &w, &h) : GetTiffImageSize(name, &w, &h);
    // A side above 2147483647 is refused because the cast would turn it negative; nothing is
    // written to the outputs then.
    if (!ok || w > INT32_MAX || h > INT32_MAX) return kOpenFailed;
    if (width) *width = int32_t(w);
    if (height) *height = int32_t(h);
    return 0;
  }
  return QonZImageFileIORead::GetImageSize(name, width, height);
}

int16_t QonNImageFileIORead::OpenFIO(QonZImageFileFIO* stream, const char* format) {
  if (master_) return kOpenFailed;
  if (!stream || !IsJpegFormat(format) || !devices_) return kBadState;
  if (!jpegChooser_) jpegChooser_ = new (std::nothrow) QonBGIORAccess_JpegNoDLL;
  if (!jpegChooser_) return kBadState;
  // The previous file goes, but a stream this call is given stays.
  QonZImageFileFIO* keep = memory_ == stream ? memory_ : nullptr;
  // OpenMemory passes memory_ itself as the stream. DropReader deletes memory_, so it is set aside
  // for that call and put back; with another stream, the memory stream of an earlier open is
  // freed.
  if (keep) memory_ = nullptr;
  DropReader();
  memory_ = keep;
  auto* reader = new (std::nothrow) AdoptingReader;
  QonBGIOR* inner = reader ? jpegChooser_->CreateByIndex(0) : nullptr;
  bridge_ = inner ? new (std::nothrow) QonNImageFileIOTaviFIORead(stream) : nullptr;
  if (!bridge_) {
    // The reader has not adopted the decoder yet, so it has to be given back to the chooser by
    // hand.
    if (inner) jpegChooser_->ReleaseObject(inner);
    delete reader;
    return kBadState;
  }
  reader->Adopt(jpegChooser_, inner);
  reader->SetStream(bridge_);
  reader->SetOutputDepth(kDepth32);
  reader_ = reader;
  if (reader->Open(nullptr, nullptr, 0) != 0) {
    reader->Close();  // gives the decoder back to the JPEG chooser
    delete reader;
    reader_ = nullptr;
    delete bridge_;
    bridge_ = nullptr;
    return kBadState;
  }
  return 0;
}

int16_t QonNImageFileIORead::OpenMemory(const void* data, uint32_t size, const char* format) {
  if (master_) return kOpenFailed;
  if (!data || size == 0) return kBadState;
  DropReader();
  memory_ = new (std::nothrow) QonNImageFileFIOMem(data, int64_t(size), -1);
  if (!memory_) return kBadState;
  const int16_t status = OpenFIO(memory_, format);
  // A failed OpenFIO leaves memory_ set but no bridge over it, so the stream can be freed here.
  if (status != 0) {
    delete memory_;
    memory_ = nullptr;
  }
  return status;
}
