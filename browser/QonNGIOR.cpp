// The image line source of the browser's thumbnails.
#include "browser/QonNGIOR.h"

#include <algorithm>
#include <new>

#include "QonBasicLibs/QonY/QonYFile.h"
#include "QonBasicLibs/core/QonZStorageFile.h"
#include "QonBasicLibs/core/QonZStorageMemoryWrite.h"
#include "QonBasicLibs/metadata/QonZScrambledFile.h"
#include "browser/QonNScramble.h"
#include "browser/QonNScrambledPath.h"

// Delivers image lines by forwarding to one QonBGIOR24 reader, made in the constructor and deleted
// in the destructor. With a key text set beforehand, Open passes scrambled names through
// QonNRestoreScrambledFile, and the reader then works on bytes in memory; other names go to the
// reader by path. fileImage_ holds the restored bytes until the next scrambled open, Close or
// destruction. A status of 0 means success.
int16_t QonNRestoreScrambledFile(const std::string& path, const std::string& keyText, QonZBuffer<uint8_t>* out) {
  if (!out) return kQonNFail;
  QonZStorageFile file(path.c_str());
  if (file.Open(QON_FILE_READ) != 0) return kQonNFail;
  QonZScrambleKey key;
  if (SetHashedName(&key, keyText.c_str()) != 0) return kQonNFail;
  // The header tells where the plain bytes start; their size is the rest
  // of the file. Both bounds are checked before anything is allocated.
  const int64_t fileSize = file.GetSize();
  if (fileSize <= kScrambledHeaderSize) return kQonNFail;
  if (ReadScrambledHeader(key, &file, nullptr, nullptr, nullptr) != 0) return kQonNFail;
  const int64_t plainSize = fileSize - file.Tell();
  // A Tell() of -1 would make plainSize one more than fileSize and fail the second test. The upper
  // limit also makes the casts to int32_t below fit.
  if (plainSize < 1 || plainSize > fileSize || plainSize > kQonNMaxScrambledPlainSize) return kQonNFail;
  // The header was read only for its length; the conversion gets the file from its start again.
  if (file.Seek(0, QON_SEEK_BEGIN) != 0) return kQonNFail;

  auto* memory = new (std::nothrow) QonZStorageMemoryWrite;
  if (!memory) return kQonNFail;
  memory->SetGrowStep(int32_t(plainSize));
  int16_t status = ConvertScrambledFile(key, &file, memory, 0, nullptr, nullptr, 0);
  if (status == 0 && memory->Seek(0, QON_SEEK_BEGIN) != 0) status = kQonNFail;
  const int32_t size = status == 0 ? memory->GetSize() : 0;
  // The real output is measured again: an empty result, or one larger than the body of the file,
  // is refused before out is allocated.
  if (status == 0 && (size < 1 || size > plainSize)) status = kQonNFail;
  if (status == 0 && !out->Alloc(size, true)) status = kQonNFail;
  if (status == 0) {
    // length goes in as the bytes wanted and comes back as the bytes read, so a short read counts
    // as a failure.
    int32_t length = size;
    if (memory->Read(out->GetData(), &length) != 0 || length != size) status = kQonNFail;
  }
  delete memory;
  if (status != 0) {
    // A failure from the conversion on leaves out empty, not half filled. The earlier returns
    // leave it as it was.
    out->FreeIfOwned();
    return kQonNFail;
  }
  return 0;
}

QonNGIOR::QonNGIOR() : inner_(new QonBGIOR24) {}

QonNGIOR::~QonNGIOR() {
  delete inner_;
  fileImage_.FreeIfOwned();
}

// Without a key text the name is not examined, and even a scrambled file goes to the reader by
// path. Only kind 1 is restored here.
int16_t QonNGIOR::Open(const std::string& name, QonBMDeviceAccess* devices, QonBGIORAccess* readers,
                       QonBProgress* progress) {
  if (!keyText_.empty()) {
    int32_t kind = 0;
    std::string innerName;
    StripScrambledExtension(name, &kind, &innerName);
    if (kind == 1) return OpenScrambled(name, innerName, readers);
  }
  return inner_->OpenPathText(name.c_str(), devices, readers, progress);
}

int16_t QonNGIOR::OpenScrambled(const std::string& name, const std::string& innerName, QonBGIORAccess* readers) {
  fileImage_.FreeIfOwned();
  if (QonNRestoreScrambledFile(name, keyText_, &fileImage_) != 0) return kQonNFail;
  // Bytes in memory carry no name, so the format is taken from the inner name: for "a.jpg.$qons1"
  // that is "a.jpg", and the code comes from its extension. lastFormat_ is set even if the reader
  // then refuses the bytes, while a failed restore leaves the former value.
  const QonZStringEx2 extension = QonYFile::GetExtension(innerName.c_str(), false);
  const int32_t format = QonNScramble::GetImageKindFromExtension(extension.GetString());
  lastFormat_ = format;
  return inner_->OpenMemory(fileImage_.GetData(), fileImage_.GetCount(), format, readers);
}

// The key text plays no part here: a split path goes straight to the reader.
int16_t QonNGIOR::OpenPath(const QonBSplitPath* path, QonBMDeviceAccess* devices, QonBGIORAccess* readers,
                           QonBProgress* progress) {
  return inner_->OpenPath(path, devices, readers, progress);
}

int16_t QonNGIOR::Close() {
  fileImage_.FreeIfOwned();
  fileImage_.Alloc(0, true);
  return inner_->Close();
}

int16_t QonNGIOR::SetDecodeSize(int32_t w, int32_t h) { return inner_->SetOutputSize(w, h); }
int16_t QonNGIOR::GetSizeAt(int32_t* w, int32_t* h, int32_t index) { return inner_->GetOutputSize(w, h, index); }
int32_t QonNGIOR::GetInfoSize() { return inner_->GetBitmapInfoSize(); }
const plat::BitmapInfo* QonNGIOR::GetInfoPointer() { return inner_->GetBitmapInfo(); }
int16_t QonNGIOR::GetInfo(plat::BitmapInfo* out) { return inner_->FillBitmapInfo(out); }
uint8_t* QonNGIOR::ReadLines(int32_t count, int32_t* got, uint8_t* buffer) {
  return inner_->ReadLines(count, got, buffer);
}
int16_t QonNGIOR::Rewind() { return inner_->StartRead(); }
int32_t QonNGIOR::GetPropertyCount() { return inner_->GetPropertyCount(); }
int16_t QonNGIOR::GetPropertyByIndex(int32_t index, QonBTypedValue* out) {
  return inner_->GetPropertyByIndex(index, out);
}
int16_t QonNGIOR::GetOption(uint32_t id, QonBTypedValue* out) { return inner_->GetProperty(id, out); }
int16_t QonNGIOR::SetOption(uint32_t id, const QonBTypedValue* value) { return inner_->SetProperty(id, value); }
int32_t QonNGIOR::GetThumbnailSize() { return inner_->GetThumbnailSize(); }
int16_t QonNGIOR::ReadThumbnail(uint8_t* out) { return inner_->GetThumbnail(out); }
int16_t QonNGIOR::SetMatteColour(const uint32_t* colour) { return inner_->SetMatteColour(colour); }
bool QonNGIOR::IsReaderOpen() { return inner_->IsOpen(); }
int16_t QonNGIOR::ReaderReserved(uint32_t value) { return inner_->Reserved23(value); }
// A negative answer of the reader, such as -1, becomes 0.
int64_t QonNGIOR::GetImageBytes() { return std::max<int64_t>(inner_->GetImageByteSize(), 0); }
bool QonNGIOR::HasLayer(int32_t index) { return inner_->IsImageLoaded(index); }
int16_t QonNGIOR::UnloadLayer() { return inner_->UnloadImage(); }
int32_t QonNGIOR::GetLineOrder() { return inner_->GetLineOrder(); }
int32_t QonNGIOR::GetLayerCount() { return inner_->GetImageCount(); }
int32_t QonNGIOR::GetSizeCount() { return inner_->GetSizeCount(); }
int16_t QonNGIOR::GetResolution(int32_t* x, int32_t* y) { return inner_->GetResolution(x, y); }
int32_t QonNGIOR::GetCurrentLine() { return inner_->GetCurrentLine(); }
int32_t QonNGIOR::GetHeight() { return inner_->GetHeight(); }
int32_t QonNGIOR::GetWidth() { return inner_->GetWidth(); }
int32_t QonNGIOR::GetStride() { return inner_->GetBytesPerLine(); }
int16_t QonNGIOR::BeginRead() { return inner_->BeginRead(); }
int16_t QonNGIOR::EndRead() { return inner_->EndRead(); }
int16_t QonNGIOR::SeekLine(int32_t line) { return inner_->SeekLine(line); }
int16_t QonNGIOR::SetDepth(uint32_t bits) { return inner_->SetOutputDepth(bits); }
uint32_t QonNGIOR::GetDepth() { return inner_->GetOutputDepth(); }

int16_t QonNGIOR::SelectLayer(int32_t index) {
  const int16_t status = inner_->LoadImage(index);
  if (status != 0) return status;
  // Clearing the bit is an extra: if the reader lacks the option or its value is no long, the
  // layer stays selected and the answer is still 0.
  if (clearOptionBit_) {
    QonBTypedValue value;
    uint32_t bits = 0;
    if (inner_->GetProperty(kQonNLayerOption, &value) == 0 && value.GetTypedValueLong(&bits) == 0) {
      QonBTypedValue cleared;
      // Only bit 2 goes: 7 becomes 3, 4 becomes 0 and 3 stays as it is.
      if (cleared.SetTypedValueLong(bits & ~uint32_t(4), kQonNLayerOption) == 0)
        inner_->SetProperty(kQonNLayerOption, &cleared);
    }
  }
  return 0;
}

int16_t QonNGIOR::GetClassName(char* out) {
  if (out) *out = '\0';
  return kQonNFail;
}
