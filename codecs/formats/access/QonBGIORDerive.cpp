// The reader wrapper and the 24-bit reader.
#include "codecs/formats/access/QonBGIORDerive.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "codecs/formats/access/QonBGIORAccess.h"
#include "codecs/formats/access/QonBGlobalAccess.h"
#include "codecs/formats/devices/QonBMDevice.h"
#include "codecs/formats/devices/QonBMDeviceAccess.h"

namespace {

// A status operation: -14 when the reader throws.
template <class F>
int16_t Guarded(F f) {
  // The lambda's return leaves only the lambda, so cleanup that must follow a throw cannot sit
  // after a call inside it.
  try {
    return f();
  } catch (...) {
    return -14;
  }
}

// Any other operation: the value's zero when the reader throws.
template <class T, class F>
T GuardedValue(F f) {
  try {
    return f();
  } catch (...) {
    // Gives 0, false or null depending on T, so a caller cannot tell a throw from a real zero.
    return T();
  }
}

}  // namespace

// The forwarding bodies: without an inner reader a status answers -6 and
// anything else its zero.
#define QON_FWD_STATUS(call) return Guarded([&]() -> int16_t { return inner_ ? inner_->call : int16_t(-6); })
#define QON_FWD_VALUE(T, call) return GuardedValue<T>([&]() -> T { return inner_ ? static_cast<T>(inner_->call) : T(); })
// Unlike the other two this one does not return, so SetLoaded can use it twice in one body.
#define QON_FWD_VOID(call) GuardedValue<int>([&]() { if (inner_) inner_->call; return 0; })

// Close gives back reader and device through their choosers. DropOwn covers a failed OpenMemory or
// OpenStorage, which leaves its reader and stream behind with open_ unset.
QonBGIORDerive::~QonBGIORDerive() {
  if (open_) Close();
  DropOwn();
}

void QonBGIORDerive::DropOwn() {
  // inner_ may be the very reader about to be deleted, so it is cleared first. The reader then
  // goes before the stream it holds a pointer to.
  if (inner_ && inner_ == ownReader_) inner_ = nullptr;
  delete ownReader_;
  ownReader_ = nullptr;
  delete ownStream_;
  ownStream_ = nullptr;
}

void QonBGIORDerive::HandBack() {
  // A reader made by CreateBuiltin is owned here and left to DropOwn; only one found by a chooser
  // is released to it.
  if (inner_ && inner_ != ownReader_) {
    lastStep_ = inner_->GetLastStep();
    if (readerChooser_) readerChooser_->ReleaseObject(inner_);
  }
  inner_ = nullptr;
  // The device goes after the reader, because the reader's destructor may still return a stream to
  // it.
  if (device_ && deviceChooser_) deviceChooser_->DeleteDevice(device_);
  device_ = nullptr;
}

// Needs an inner reader already in place. Line order 1 is requested before open_ is set, so a
// reader that refuses it does not count as open.
int16_t QonBGIORDerive::Open(const QonBSplitPath* path, const uint8_t* data, int32_t size) {
  return Guarded([&]() -> int16_t {
    if (inner_ == nullptr) return -6;
    int16_t status = inner_->Open(path, data, size);
    if (status == 0) status = inner_->SetLineOrder(1);
    if (status == 0) open_ = true;
    return status;
  });
}

int16_t QonBGIORDerive::OpenPathText(const char* path, QonBMDeviceAccess* devices, QonBGIORAccess* readers,
                                     QonBProgress* progress) {
  if (path == nullptr) return -3;
  QonBSplitPath split(path);
  return OpenPath(&split, devices, readers, progress);
}

// Looks up a device and a reader for the path, joins them and opens the reader. On failure both
// are given back and the wrapper stays closed.
int16_t QonBGIORDerive::OpenPath(const QonBSplitPath* path, QonBMDeviceAccess* devices, QonBGIORAccess* readers,
                                 QonBProgress* progress) {
  return Guarded([&]() -> int16_t {
    if (open_) return -8;
    lastStep_ = 0;
    if (path == nullptr) return -3;
    // Both choosers are remembered because HandBack returns the objects to them at Close, so they
    // must live that long.
    deviceChooser_ = devices ? devices : GetGlobalDeviceAccess();
    readerChooser_ = readers ? readers : GetGlobalReaderAccess();
    HandBack();
    if (deviceChooser_ == nullptr || readerChooser_ == nullptr) return -1;
    device_ = deviceChooser_->FindByPath(path);
    if (device_ == nullptr) return -1;
    QonBGIOR* reader = readerChooser_->FindByPath(path);
    if (reader == nullptr) {
      HandBack();
      return -1;
    }
    // Device and progress go in before Open: the base Open makes its stream from device_ and
    // begins the progress at the end.
    reader->SetDevice(device_);
    if (progress) reader->SetProgress(progress);
    int16_t status = reader->Open(path, nullptr, 0);
    if (status == 0) status = reader->SetLineOrder(1);
    if (status != 0) {
      // Covers a reader that opened but refused the line order; one that failed to open has no
      // open flag to undo.
      if (reader->IsOpen()) reader->Close();
      // Set only so that HandBack finds the reader and releases it.
      inner_ = reader;
      HandBack();
      return status;
    }
    open_ = true;
    inner_ = reader;
    return 0;
  });
}

// Reads from memory with a built-in reader that the wrapper owns, bypassing FindByPath and the
// devices. Anything left from an earlier attempt is dropped first.
int16_t QonBGIORDerive::OpenMemory(const uint8_t* data, int32_t size, int32_t builtinIndex, QonBGIORAccess* chooser) {
  return Guarded([&]() -> int16_t {
    if (data == nullptr || size < 1 || chooser == nullptr) return -3;
    if (open_) return -8;
    DropOwn();
    auto* stream = new (std::nothrow) QonBMRead_Mem;
    if (stream == nullptr || stream->Open(nullptr, data, size) != 0) {
      delete stream;
      return -6;
    }
    ownStream_ = stream;
    readerChooser_ = chooser;
    ownReader_ = chooser->CreateBuiltin(builtinIndex);
    if (ownReader_ == nullptr) {
      // Frees the stream just stored, as no reader will use it.
      DropOwn();
      return -6;
    }
    inner_ = ownReader_;
    // The stream must be set before the Open below, whose empty arguments tell the base reader to
    // use a supplied stream unchanged.
    inner_->SetStream(ownStream_);
    return Open(nullptr, nullptr, 0);
  });
}

// Takes the same steps as OpenMemory, with a stream that reads from the storage object.
int16_t QonBGIORDerive::OpenStorage(QonZStorage* storage, int32_t builtinIndex, QonBGIORAccess* chooser) {
  return Guarded([&]() -> int16_t {
    if (storage == nullptr || chooser == nullptr) return -3;
    if (open_) return -8;
    DropOwn();
    auto* stream = new (std::nothrow) QonBMRead_ZStorage;
    if (stream == nullptr || stream->OpenStorage(storage) != 0) {
      delete stream;
      return -6;
    }
    ownStream_ = stream;
    readerChooser_ = chooser;
    ownReader_ = chooser->CreateBuiltin(builtinIndex);
    if (ownReader_ == nullptr) {
      DropOwn();
      return -6;
    }
    inner_ = ownReader_;
    inner_->SetStream(ownStream_);
    return Open(nullptr, nullptr, 0);
  });
}

// Works from the inside out: unload the image, close the reader, return what came from choosers,
// then delete what is owned. It answers 0 even when the inner Close reports a failure, and also
// when nothing was open.
int16_t QonBGIORDerive::Close() {
  return Guarded([&]() -> int16_t {
    if (inner_ && IsImageLoaded(0)) UnloadImage();
    if (inner_) {
      if (open_) inner_->Close();
      inner_->SetOpenFlag(false);
      if (inner_ == ownReader_) {
        inner_ = nullptr;
      }
    }
    HandBack();
    DropOwn();
    open_ = false;
    return 0;
  });
}

int16_t QonBGIORDerive::EnsureImageLoaded() {
  if (inner_ == nullptr) return -6;
  if (!inner_->IsImageLoaded(0)) {
    // The value is dropped, but the method is virtual, so a format can settle its count here
    // before LoadImage checks the index against it.
    GetImageCount();
    return LoadImage(0);
  }
  return 0;
}

// Brings the inner reader to the point where rows and headers can be asked for: image 0 loaded and
// an output size chosen. Most queries go through here, so even a getter may load the image.
int16_t QonBGIORDerive::EnsureReady() {
  int16_t status = EnsureImageLoaded();
  if (status != 0 || sizeChosen_) return status;
  int32_t w = 0, h = 0;
  // The size the reader names for index -1 becomes the default when the caller has not chosen one.
  status = GetOutputSize(&w, &h, -1);
  if (status == 0) status = SetOutputSize(w, h);
  return status;
}

int16_t QonBGIORDerive::SetOutputSize(int32_t width, int32_t height) {
  return Guarded([&]() -> int16_t {
    if (inner_ == nullptr) return -6;
    int16_t status = inner_->SetOutputSize(width, height);
    if (status == 0) {
      // Set before the call returns. QonBGIOR24 goes on to ask for the bitmap information, which
      // runs EnsureReady again, and this flag is what stops the two from calling each other
      // without end.
      sizeChosen_ = true;
      // Clearing the flag makes the next ReadLines call BeginRead again, so the row geometry
      // follows the new size.
      inner_->SetReadingFlag(false);
    }
    return status;
  });
}

int16_t QonBGIORDerive::GetOutputSize(int32_t* width, int32_t* height, int32_t index) {
  return Guarded([&]() -> int16_t {
    // Asks for a loaded image only. EnsureReady calls this method to find the default size, so
    // demanding readiness here would recurse.
    int16_t status = EnsureImageLoaded();
    return status != 0 ? status : inner_->GetOutputSize(width, height, index);
  });
}

int32_t QonBGIORDerive::GetBitmapInfoSize() {
  return GuardedValue<int32_t>([&]() -> int32_t { return EnsureReady() == 0 ? inner_->GetBitmapInfoSize() : 0; });
}

// The pointer is the inner reader's; with the base implementation it is good until the next bitmap
// information query.
const plat::BitmapInfo* QonBGIORDerive::GetBitmapInfo() {
  return GuardedValue<const plat::BitmapInfo*>(
      [&]() -> const plat::BitmapInfo* { return EnsureReady() == 0 ? inner_->GetBitmapInfo() : nullptr; });
}

int16_t QonBGIORDerive::FillBitmapInfo(plat::BitmapInfo* out) {
  return Guarded([&]() -> int16_t {
    int16_t status = EnsureReady();
    return status != 0 ? status : inner_->FillBitmapInfo(out);
  });
}

uint8_t* QonBGIORDerive::ReadLinesFrom(int32_t first, int32_t count, int32_t* got, uint8_t* buffer) {
  return GuardedValue<uint8_t*>([&]() -> uint8_t* {
    if (inner_ == nullptr) return nullptr;
    if (!inner_->GetReadingFlag()) {
      int16_t status = BeginRead();
      if (status != 0) {
        // got can carry a negative status alongside a null result, so test the pointer before
        // using it as a count.
        if (got) *got = status;
        return nullptr;
      }
    }
    inner_->SetReadingFlag(true);
    if (EnsureReady() != 0) return nullptr;
    return inner_->ReadLinesFrom(first, count, got, buffer);
  });
}

// Reading starts by itself: if the reading flag is off, BeginRead runs first. Later calls continue
// from where the last one stopped.
uint8_t* QonBGIORDerive::ReadLines(int32_t count, int32_t* got, uint8_t* buffer) {
  return GuardedValue<uint8_t*>([&]() -> uint8_t* {
    if (inner_ == nullptr) return nullptr;
    int32_t local = 0;
    // Gives the status below, and the inner reader, a place to write when the caller passes none.
    if (got == nullptr) got = &local;
    if (!inner_->GetReadingFlag()) {
      int16_t status = BeginRead();
      if (status != 0) {
        *got = status;
        return nullptr;
      }
    }
    inner_->SetReadingFlag(true);
    if (EnsureReady() != 0) return nullptr;
    return inner_->ReadLines(count, got, buffer);
  });
}

// Leaves the reading flag alone, so if it is off a following ReadLines still goes through
// BeginRead.
int16_t QonBGIORDerive::StartRead() {
  return Guarded([&]() -> int16_t {
    int16_t status = EnsureReady();
    return status != 0 ? status : inner_->StartRead();
  });
}

int32_t QonBGIORDerive::GetPropertyCount() { QON_FWD_VALUE(int32_t, GetPropertyCount()); }
int16_t QonBGIORDerive::GetPropertyByIndex(int32_t index, QonBTypedValue* out) {
  QON_FWD_STATUS(GetPropertyByIndex(index, out));
}
int16_t QonBGIORDerive::GetProperty(uint32_t code, QonBTypedValue* out) { QON_FWD_STATUS(GetProperty(code, out)); }
int16_t QonBGIORDerive::SetProperty(uint32_t code, const QonBTypedValue* value) {
  QON_FWD_STATUS(SetProperty(code, value));
}
int32_t QonBGIORDerive::GetThumbnailSize() { QON_FWD_VALUE(int32_t, GetThumbnailSize()); }
int16_t QonBGIORDerive::GetThumbnail(uint8_t* out) { QON_FWD_STATUS(GetThumbnail(out)); }
int16_t QonBGIORDerive::SetMatteColour(const uint32_t* colour) { QON_FWD_STATUS(SetMatteColour(colour)); }
// Asks the inner reader and not open_, so it is false when there is none.
bool QonBGIORDerive::IsOpen() { QON_FWD_VALUE(bool, IsOpen()); }
int16_t QonBGIORDerive::Reserved23(uint32_t value) { QON_FWD_STATUS(Reserved23(value)); }

int32_t QonBGIORDerive::GetImageByteSize() {
  return GuardedValue<int32_t>([&]() -> int32_t { return EnsureReady() == 0 ? inner_->GetImageByteSize() : 0; });
}

int16_t QonBGIORDerive::LoadImage(int32_t index) {
  return Guarded([&]() -> int16_t {
    if (inner_ == nullptr) return -6;
    // Another image can be loaded only after UnloadImage, even if the index differs.
    if (inner_->IsImageLoaded(0)) return -1;
    int16_t status = inner_->LoadImage(index);
    if (status == 0) {
      inner_->SetLoadedFlag(true);
      // Images in one file may differ in size, so the earlier choice must not carry over;
      // EnsureReady picks again.
      sizeChosen_ = false;
      inner_->SetReadingFlag(false);
    }
    return status;
  });
}

bool QonBGIORDerive::IsImageLoaded(int32_t index) { QON_FWD_VALUE(bool, IsImageLoaded(index)); }

int16_t QonBGIORDerive::UnloadImage() {
  return Guarded([&]() -> int16_t {
    if (inner_ == nullptr) return -6;
    // Reading ends while the image is still loaded, which also clears the stored row geometry.
    if (inner_->GetReadingFlag()) EndRead();
    int16_t status = inner_->UnloadImage();
    if (status == 0) {
      inner_->SetLoadedFlag(false);
      sizeChosen_ = false;
      inner_->SetReadingFlag(false);
    }
    return status;
  });
}

int32_t QonBGIORDerive::GetLineOrder() { QON_FWD_VALUE(int32_t, GetLineOrder()); }
int32_t QonBGIORDerive::GetImageCount() {
  // Uses open_, so a reader that is attached but not opened gives 0.
  return GuardedValue<int32_t>([&]() -> int32_t { return inner_ && open_ ? inner_->GetImageCount() : 0; });
}
int32_t QonBGIORDerive::GetSizeCount() {
  // Needs the image but no chosen size, so asking for the count does not settle on one.
  return GuardedValue<int32_t>([&]() -> int32_t { return EnsureImageLoaded() == 0 ? inner_->GetSizeCount() : 0; });
}
int16_t QonBGIORDerive::GetResolution(int32_t* x, int32_t* y) {
  return Guarded([&]() -> int16_t {
    int16_t status = EnsureReady();
    return status != 0 ? status : inner_->GetResolution(x, y);
  });
}

// These getters prepare the reader when needed and give 0 if that fails, so 0 may mean failure as
// well as a real zero.
#define QON_READY_VALUE(call) \
  return GuardedValue<int32_t>([&]() -> int32_t { return EnsureReady() == 0 ? inner_->call : 0; })
int32_t QonBGIORDerive::GetCurrentLine() { QON_READY_VALUE(GetCurrentLine()); }
int32_t QonBGIORDerive::GetHeight() { QON_READY_VALUE(GetHeight()); }
int32_t QonBGIORDerive::GetWidth() { QON_READY_VALUE(GetWidth()); }
int32_t QonBGIORDerive::GetBytesPerLine() { QON_READY_VALUE(GetBytesPerLine()); }
#undef QON_READY_VALUE

int16_t QonBGIORDerive::BeginRead() {
  return Guarded([&]() -> int16_t {
    if (inner_ == nullptr) return -1;
    int16_t status = EnsureReady();
    if (status == 0) status = inner_->BeginRead();
    if (status != 0) return status;
    // Taken after the inner BeginRead and straight from the inner reader, so they describe source
    // rows even when a derived class delivers another depth.
    width_ = inner_->GetWidth();
    height_ = inner_->GetHeight();
    bytesPerLine_ = inner_->GetBytesPerLine();
    // Reached only on success; after a failure with the flag off, the next ReadLines tries
    // BeginRead again.
    inner_->SetReadingFlag(true);
    return 0;
  });
}

int16_t QonBGIORDerive::EndRead() {
  return Guarded([&]() -> int16_t {
    // The stored geometry is cleared even when no reading was under way and the answer is -1.
    width_ = height_ = bytesPerLine_ = 0;
    if (inner_ == nullptr || !inner_->GetReadingFlag()) return -1;
    inner_->EndRead();
    inner_->SetReadingFlag(false);
    return 0;
  });
}

int16_t QonBGIORDerive::SetPath(const QonBSplitPath* path) { QON_FWD_STATUS(SetPath(path)); }
int16_t QonBGIORDerive::GetPath(QonBSplitPath* out) { QON_FWD_STATUS(GetPath(out)); }
int16_t QonBGIORDerive::SetMemory(const uint8_t* data, int32_t size) { QON_FWD_STATUS(SetMemory(data, size)); }
// The macro writes T(), which needs a single type name; a pointer type spelled out there would not
// compile.
const uint8_t* QonBGIORDerive::GetMemory(int32_t* size) { using Bytes = const uint8_t*;
  QON_FWD_VALUE(Bytes, GetMemory(size)); }
int16_t QonBGIORDerive::SetDevice(QonBMDevice* device) { QON_FWD_STATUS(SetDevice(device)); }
QonBMDevice* QonBGIORDerive::GetDevice() { using Device = QonBMDevice*;
  QON_FWD_VALUE(Device, GetDevice()); }
int16_t QonBGIORDerive::SetProgress(QonBProgress* progress) { QON_FWD_STATUS(SetProgress(progress)); }
QonBProgress* QonBGIORDerive::GetProgress() { using Progress = QonBProgress*;
  QON_FWD_VALUE(Progress, GetProgress()); }
int16_t QonBGIORDerive::SetStream(QonBMRead* stream) { QON_FWD_STATUS(SetStream(stream)); }
QonBMRead* QonBGIORDerive::GetStream() { using Stream = QonBMRead*;
  QON_FWD_VALUE(Stream, GetStream()); }
// Reports the bare flag, while IsImageLoaded in the base also requires the reader to be open.
bool QonBGIORDerive::IsLoaded() { QON_FWD_VALUE(bool, GetLoadedFlag()); }
int16_t QonBGIORDerive::SetLineOrder(int32_t order) { QON_FWD_STATUS(SetLineOrder(order)); }
void QonBGIORDerive::SetImageCount(int32_t n) { QON_FWD_VOID(SetImageCount(n)); }
void QonBGIORDerive::SetSizeCount(int32_t n) { QON_FWD_VOID(SetSizeCount(n)); }

void QonBGIORDerive::SetLoaded(bool on) {
  QON_FWD_VOID(SetLoadedFlag(on));
  // Turning the flag either way drops the chosen size and the reading state, so the next access
  // prepares again.
  sizeChosen_ = false;
  QON_FWD_VOID(SetReadingFlag(false));
}

void QonBGIORDerive::SetUseDevice(bool on) { QON_FWD_VOID(SetUseDevice(on)); }
bool QonBGIORDerive::GetUseDevice() { QON_FWD_VALUE(bool, GetUseDevice()); }
void QonBGIORDerive::SetResolution(int32_t x, int32_t y) { QON_FWD_VOID(SetResolution(x, y)); }
void QonBGIORDerive::SetCurrentLine(int32_t line) { QON_FWD_VOID(SetCurrentLine(line)); }
void QonBGIORDerive::SetReadingFlag(bool on) { QON_FWD_VOID(SetReadingFlag(on)); }
bool QonBGIORDerive::GetReadingFlag() { QON_FWD_VALUE(bool, GetReadingFlag()); }
uint32_t QonBGIORDerive::GetLastStep() { QON_FWD_VALUE(uint32_t, GetLastStep()); }

int16_t QonBGIORDerive::SeekLine(int32_t line) {
  return Guarded([&]() -> int16_t {
    int16_t status = EnsureReady();
    return status != 0 ? status : inner_->SeekLine(line);
  });
}

int16_t QonBGIORDerive::AttachTag(uint32_t value) { QON_FWD_STATUS(AttachTag(value)); }
int16_t QonBGIORDerive::DetachTag() { QON_FWD_STATUS(DetachTag()); }
bool QonBGIORDerive::HasTag() { QON_FWD_VALUE(bool, HasTag()); }

#undef QON_FWD_STATUS
#undef QON_FWD_VALUE
#undef QON_FWD_VOID

// ---- QonBGIOR24 ----

QonBGIOR24::~QonBGIOR24() {
  // Each block is freed by the counterpart of its allocator: the two buffers here come from calloc
  // and malloc, outInfo_ from DIBAllocate.
  std::free(sourceInfo_);
  DIBFree(outInfo_);
  std::free(lineBuffer_);
}

int16_t QonBGIOR24::SetOutputDepth(uint32_t depth) {
  // Bit 0x8000 is a marker beside the depth and is masked off for the test: 0x8020 counts as 32.
  // depth_ keeps the marker, which GetBitmapInfoSize looks at later.
  const uint32_t bits = depth & ~0x8000u;
  if (bits != 24 && bits != 32) return -3;
  depth_ = depth;
  return 0;
}

bool QonBGIOR24::SourceIsCmyk() const {
  // A 32-bit source with compression 4 is read as four ink bytes per pixel, so ReadLines converts
  // it even if the output is 32 bits too.
  return sourceInfo_ && sourceBits_ == 32 && reinterpret_cast<plat::BitmapInfoHeader*>(sourceInfo_)->compression == 4;
}

// Fetches the source's bitmap information, checks it, attaches dib_ to it and builds the matching
// output header. It replaces both blocks, so pointers into the old ones are dead afterwards.
int16_t QonBGIOR24::Prepare24() {
  // The class name is spelled out to reach the source's information. This class's own overrides
  // call Prepare24 and would recurse.
  const int32_t size = QonBGIORDerive::GetBitmapInfoSize();
  if (size < 40) return -1;
  std::free(sourceInfo_);
  sourceInfo_ = static_cast<uint8_t*>(std::calloc(1, size_t(size)));
  sourceInfoSize_ = size;
  if (sourceInfo_ == nullptr) return -2;
  int16_t status = QonBGIORDerive::FillBitmapInfo(reinterpret_cast<plat::BitmapInfo*>(sourceInfo_));
  if (status != 0) return status;
  // The header's table and masks must lie in what the reader gave.
  auto* h = reinterpret_cast<plat::BitmapInfoHeader*>(sourceInfo_);
  const int32_t colours = DIBColorTableLength(h->bitCount, h->clrUsed);
  // Header, masks and colour table together: 256 colours need 40 + 0 + 1024 = 1064 bytes, so a
  // block of 1000 is refused. Without this check dib_ could look up colours past the end of
  // sourceInfo_.
  const int64_t need = 40 + (h->compression == plat::kBitmapBitFields ? 12 : 0) + int64_t{colours} * 4;
  if (colours < 0 || need > size || !dib_.Attach(sourceInfo_)) return -1;
  dib_.GetSize(&sourceWidth_, &sourceHeight_, &sourceBits_);
  DIBFree(outInfo_);
  // The signed height keeps the source's row direction in the output header.
  outInfo_ = DIBAllocate(sourceWidth_, dib_.GetHeightSigned(), int32_t(depth_), 0, -1, nullptr, 0);
  if (outInfo_ == nullptr) return -2;
  auto* out = static_cast<plat::BitmapInfoHeader*>(outInfo_);
  // DIBAllocate is not told the resolution, so it is carried over by hand.
  out->xPelsPerMeter = h->xPelsPerMeter;
  out->yPelsPerMeter = h->yPelsPerMeter;
  outBytesPerLine_ = int32_t(DIBRowBytes(sourceWidth_, out->bitCount));
  // Decided afresh for every source: a reader reopened on a picture of
  // another depth must not pass its rows through unconverted.
  sameFormat_ = uint32_t(sourceBits_) == (depth_ & ~0x8000u);
  // Lets ReadLines and the byte-size getters use the stored results without fetching the source
  // information again.
  prepared_ = true;
  return 0;
}

int16_t QonBGIOR24::SetOutputSize(int32_t width, int32_t height) {
  // The wrapper's version must succeed first, because it marks the size as chosen and Prepare24
  // depends on that.
  int16_t status = QonBGIORDerive::SetOutputSize(width, height);
  return status != 0 ? status : Prepare24();
}

int32_t QonBGIOR24::GetBitmapInfoSize() {
  if (Prepare24() != 0) return 0;
  // Plain 32 gives 52, the 40-byte header plus the 12 bytes that three colour masks take. 24 bits,
  // or 32 with the marker bit (0x8020), gives 40.
  return depth_ == 24 || (depth_ & 0x8000) ? 40 : 52;
}

const plat::BitmapInfo* QonBGIOR24::GetBitmapInfo() {
  // Points into outInfo_, which stays owned here and is replaced by the next Prepare24, including
  // those run by GetBitmapInfoSize and FillBitmapInfo.
  return Prepare24() == 0 ? static_cast<const plat::BitmapInfo*>(outInfo_) : nullptr;
}

// The caller's block must hold GetBitmapInfoSize bytes, which is 40 or 52 here.
int16_t QonBGIOR24::FillBitmapInfo(plat::BitmapInfo* out) {
  if (out == nullptr) return -7;
  if (Prepare24() != 0) return -1;
  const int32_t size = GetBitmapInfoSize();
  if (size < 1) return -1;
  std::memcpy(out, outInfo_, size_t(size));
  return 0;
}

int32_t QonBGIOR24::GetImageByteSize() {
  // Unlike GetBitmapInfo this does not rebuild once prepared, so a pointer from GetBitmapInfo
  // survives the call.
  if (!prepared_ && Prepare24() != 0) return 0;
  return int32_t(static_cast<plat::BitmapInfoHeader*>(outInfo_)->sizeImage);
}

int32_t QonBGIOR24::GetBytesPerLine() {
  if (!prepared_ && Prepare24() != 0) return 0;
  return outBytesPerLine_;
}

// Picks up the source's transparent colour index before reading begins, because ReadLines needs it
// for each pixel it converts from an indexed picture.
int16_t QonBGIOR24::BeginRead() {
  uint32_t values[2] = {0, 0};
  const uint32_t codes[2] = {QON_PROP_TRANSPARENT, QON_PROP_TRANSPARENT_INDEX};
  for (int i = 0; i < 2; ++i) {
    QonBTypedValue v;
    // A missing, empty or non-numeric property ends up as 0, which turns transparency off or
    // selects index 0.
    if (GetProperty(codes[i], &v) == 0 && v.GetTypedValueLong(&values[i]) != 0) values[i] = 0;
    if (v.GetSize() == 0) values[i] = 0;
  }
  transparent_ = values[0];
  transparentIndex_ = values[1];
  return QonBGIORDerive::BeginRead();
}

namespace {
// Higher bytes mean lighter here, and k darkens: v 200 with k 100 gives 45, v 100 with k 100 gives
// 0, and 255 with 255 stays 255.
inline uint8_t Cmyk(uint32_t v, uint32_t k) { return uint8_t(v + k > 255 ? v + k - 255 : 0); }
}  // namespace

// Delivers rows at the chosen depth in one of two ways. Rows already at that depth pass through,
// with ink colours converted in place; others are fetched one at a time and rebuilt pixel by
// pixel. Null means nothing usable came back, though got may still hold a status or the number of
// rows finished.
uint8_t* QonBGIOR24::ReadLines(int32_t count, int32_t* got, uint8_t* buffer) {
  return GuardedValue<uint8_t*>([&]() -> uint8_t* {
    int32_t local = 0;
    if (got == nullptr) got = &local;
    if (inner_ == nullptr) return nullptr;
    if (!inner_->GetReadingFlag()) {
      int16_t status = BeginRead();
      if (status != 0) {
        *got = status;
        return nullptr;
      }
    }
    if (!prepared_ && Prepare24() != 0) return nullptr;
    const bool cmyk = SourceIsCmyk();
    if (sameFormat_) {
      uint8_t* answer = QonBGIORDerive::ReadLines(count, got, buffer);
      // Without a caller's buffer the rows lie where the inner reader put them, and the ink
      // conversion then rewrites them there.
      uint8_t* rows = buffer ? buffer : answer;
      if (cmyk && rows && *got > 0) {
        // Rows of 32-bit pixels need no padding, so all of them can be walked as one run: 2 rows
        // of 400 bytes are 200 pixels.
        const int64_t n = int64_t{*got} * outBytesPerLine_ / 4;
        for (int64_t i = 0; i < n; ++i) {
          uint8_t* p = rows + i * 4;
          // All four bytes are read first, because the first and third swap places.
          const uint8_t c0 = p[0], c1 = p[1], c2 = p[2], k = p[3];
          p[0] = Cmyk(c2, k);
          p[1] = Cmyk(c1, k);
          p[2] = Cmyk(c0, k);
          p[3] = 255;
        }
      }
      return answer;
    }
    const int32_t left = sourceHeight_ - inner_->GetCurrentLine();
    if (count > left) count = left;
    if (count < 1) {
      *got = 0;
      return nullptr;
    }
    if (buffer == nullptr) {
      const int64_t need = int64_t{count} * outBytesPerLine_;
      // The buffer only grows and is reused, so the returned rows last until the next call and
      // must not be freed by the caller.
      if (need > lineBufferBytes_) {
        std::free(lineBuffer_);
        lineBuffer_ = static_cast<uint8_t*>(std::malloc(size_t(need)));
        // A failed allocation records 0, so the next call tries again.
        lineBufferBytes_ = lineBuffer_ ? need : 0;
      }
      if (lineBuffer_ == nullptr) {
        *got = 0;
        return nullptr;
      }
      buffer = lineBuffer_;
    }
    // The wrapper addresses one source row at a time.
    reinterpret_cast<plat::BitmapInfoHeader*>(sourceInfo_)->height = 1;
    const bool wide = (depth_ & ~0x8000u) == 32;
    const bool indexed = sourceBits_ == 1 || sourceBits_ == 4 || sourceBits_ == 8;
    // These depths can carry alpha of their own, which is kept; for the others a 32-bit output
    // gets 255.
    const bool ownAlpha = sourceBits_ == 32 || sourceBits_ == 16;
    for (int32_t i = 0; i < count; ++i) {
      int32_t one = 0;
      // Calling the wrapper's version by name avoids re-entering this override. The row stays in
      // the inner reader's memory, so it is converted before the next one is fetched.
      uint8_t* row = QonBGIORDerive::ReadLines(1, &one, nullptr);
      if (row == nullptr || one < 1) {
        *got = i;
        return nullptr;
      }
      uint8_t* out = buffer + int64_t{i} * outBytesPerLine_;
      // dib_ sees each row as a picture one row high, which is why pixels are read at y 0.
      dib_.SetBits(row);
      for (int32_t x = 0; x < sourceWidth_; ++x) {
        uint8_t* o = out + int64_t{x} * (wide ? 4 : 3);
        if (cmyk) {
          const uint8_t* s = row + int64_t{x} * 4;
          // Output bytes run blue, green, red, the reverse of the ink order in the source, hence
          // s[2] first.
          o[0] = Cmyk(s[2], s[3]);
          o[1] = Cmyk(s[1], s[3]);
          o[2] = Cmyk(s[0], s[3]);
          if (wide) o[3] = 255;
          continue;
        }
        const uint32_t c = dib_.GetPixelColor(x, 0);
        // The low byte of the colour is blue, so it goes first.
        o[0] = uint8_t(c);
        o[1] = uint8_t(c >> 8);
        o[2] = uint8_t(c >> 16);
        if (!wide) continue;
        o[3] = ownAlpha ? uint8_t(c >> 24) : 255;
        uint64_t index = 0;
        // The raw palette index is compared, not the colour: with index 5 transparent, another
        // entry of the same colour stays opaque. A 24-bit output has no alpha byte and never gets
        // here.
        if (transparent_ && indexed && dib_.GetPixelRaw(x, 0, &index) && index == transparentIndex_) o[3] = 0;
      }
    }
    *got = count;
    return buffer;
  });
}

// Either pointer may be null here, whereas the base GetResolution refuses that; the local pair
// makes the difference.
int16_t QonBGIOR24::GetPair(int32_t* first, int32_t* second) {
  int32_t x = 0, y = 0;
  int16_t status = GetResolution(&x, &y);
  if (status != 0) return status;
  if (first) *first = x;
  if (second) *second = y;
  return 0;
}

// Ends whatever is in progress but keeps the file open, so another image can be loaded afterwards.
int16_t QonBGIOR24::FinishAccess() {
  if (inner_ == nullptr) return -6;
  if (!IsImageLoaded(0)) {
    if (inner_->GetReadingFlag()) EndRead();
    return 0;
  }
  // UnloadImage ends reading itself, so no EndRead is needed on this path.
  return UnloadImage();
}

