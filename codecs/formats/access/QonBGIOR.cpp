// The reader base: opening through devices and streams, the cached bitmap
// information and the line bookkeeping every format shares.
#include "codecs/formats/access/QonBGIOR.h"

#include <cstdlib>
#include <new>

#include "QonBasicLibs/drawing/QonZDIB.h"
#include "codecs/formats/devices/QonBMDevice.h"

// Implements the format-independent half of a reader. Open settles on a device and a stream, from
// a path, a memory block or a stream supplied beforehand, and Close undoes that. The size getters
// build the bitmap information anew through the subclass's GetBitmapInfoSize and FillBitmapInfo,
// then derive their answer from its header. Row positioning rests on StartRead and ReadLines:
// there is no random access, so a row is reached by reading the ones before it.
int32_t QonBGIOBytesPerLine(int32_t width, int32_t bitCount) {
  int64_t w = width;
  int64_t n;
  switch (bitCount) {
    // Pixels are rounded up to whole bytes first, then to a multiple of four: width 10 gives 2
    // bytes, then 4.
    case 1: n = ((w + 7) / 8 + 3) / 4 * 4; break;
    case 4: n = ((w + 1) / 2 + 3) / 4 * 4; break;
    case 8: n = (w + 3) / 4 * 4; break;
    case 16: n = (2 * w + 3) / 4 * 4; break;
    case 24: n = (3 * w + 3) / 4 * 4; break;
    case 32: n = (4 * w + 3) / 4 * 4; break;
    case 64: n = (8 * w + 3) / 4 * 4; break;
    default: return 0;
  }
  // The sum is 64-bit, so a row too long for int32_t is caught here: 600,000,000 pixels at 32 bits
  // need 2,400,000,000 bytes and give 0.
  return n < 0 || n > INT32_MAX ? 0 : static_cast<int32_t>(n);
}

QonBGIOR::QonBGIOR() {
  // Neither pointer has an initialiser in the class. ownProgress_ remembers the object to delete
  // once SetProgress points progress_ elsewhere.
  ownProgress_ = new QonBProgress;
  progress_ = ownProgress_;
}

QonBGIOR::~QonBGIOR() {
  delete path_;
  // The stream goes back before the devices are deleted, because device_ may be one of them. An
  // outside device must still be alive here if ownStream_ was not closed.
  if (stream_ && ownStream_ && device_) device_->DeleteRead(ownStream_);
  delete fileDevice_;
  delete memoryDevice_;
  delete ownProgress_;
  std::free(cachedInfo_);
}

// Each call frees the block the previous one returned, and GetWidth, GetHeight and the other size
// getters call it too. Copy what you need before asking again, and do not free the result.
const plat::BitmapInfo* QonBGIOR::GetBitmapInfo() {
  std::free(cachedInfo_);
  cachedInfo_ = nullptr;
  int32_t size = GetBitmapInfoSize();
  if (size < static_cast<int32_t>(sizeof(plat::BitmapInfoHeader))) return nullptr;
  // Zeroed memory means that fields FillBitmapInfo leaves alone read as 0.
  cachedInfo_ = static_cast<uint8_t*>(std::calloc(1, static_cast<size_t>(size)));
  if (cachedInfo_ == nullptr) return nullptr;
  if (FillBitmapInfo(reinterpret_cast<plat::BitmapInfo*>(cachedInfo_)) != 0) {
    std::free(cachedInfo_);
    cachedInfo_ = nullptr;
    return nullptr;
  }
  return reinterpret_cast<const plat::BitmapInfo*>(cachedInfo_);
}

uint8_t* QonBGIOR::ReadLinesFrom(int32_t first, int32_t count, int32_t* got, uint8_t* buffer) {
  if (StartRead() != 0) return nullptr;
  for (int32_t i = 0; i < first; ++i) {
    if (ReadLines(1, nullptr, nullptr) == nullptr) return nullptr;
  }
  return ReadLines(count, got, buffer);
}

// The path is copied, but only the pointer to data is kept, so the block must outlive the reading.
// An argument left null keeps what SetPath or SetMemory stored earlier.
int16_t QonBGIOR::Open(const QonBSplitPath* path, const uint8_t* data, int32_t size) {
  lastStep_ = 0;
  if (path) {
    if (path_ == nullptr) path_ = new (std::nothrow) QonBSplitPath;
    if (path_ == nullptr) return -2;
    path_->CopySplitPath(*path);
  }
  if (data) {
    memoryData_ = data;
    memorySize_ = size;
  }
  bool skipDevice = false;
  if (path == nullptr && data == nullptr && size == 0) {
    if (stream_ == nullptr) return -1;
    skipDevice = true;  // a stream set with SetStream is used unchanged
  }
  if (!skipDevice) {
    if (device_ == nullptr) {
      // A device already set wins; otherwise memory comes before the path. This class does not
      // create fileDevice_, so a path needs SetDevice or a subclass that fills it in.
      if (memoryData_ && memorySize_ != 0) {
        if (memoryDevice_ == nullptr) memoryDevice_ = new (std::nothrow) QonBMDevice_Mem;
        device_ = memoryDevice_;
      } else if (path_) {
        device_ = fileDevice_;
      }
    }
    if (useDevice_) {
      if (path_ == nullptr && !(memoryData_ && memorySize_ != 0)) return -3;
      if (device_ == nullptr) return -1;
      if (stream_ == nullptr) {
        ownStream_ = device_->CreateRead();
        if (ownStream_ == nullptr) return -1;
        stream_ = ownStream_;
      }
      // When this fails, stream_ and ownStream_ stay set: a later Open reuses them.
      int16_t status = stream_->Open(path_, memoryData_, memorySize_);
      if (status != 0) return status;
    }
  }
  int16_t begun = progress_->Begin();
  if (begun != 0) return begun;
  open_ = true;
  return 0;
}

// The answer is the stream's status. The path is dropped, and so is a stream from SetStream after
// being closed, while the memory pointer stays.
int16_t QonBGIOR::Close() {
  open_ = false;
  int16_t status = 0;
  if (useDevice_ && stream_ && device_) {
    status = stream_->Close();
    if (!streamGiven_ && ownStream_) {
      device_->DeleteRead(ownStream_);
      ownStream_ = nullptr;
    }
    stream_ = nullptr;
  }
  progress_->End();
  delete path_;
  path_ = nullptr;
  return status;
}

int16_t QonBGIOR::SetPath(const QonBSplitPath* path) {
  delete path_;
  path_ = nullptr;
  if (path == nullptr) return -3;
  path_ = new (std::nothrow) QonBSplitPath(*path);
  return path_ ? 0 : -1;
}

int16_t QonBGIOR::GetPath(QonBSplitPath* out) {
  if (path_ == nullptr) return -1;
  if (out) out->CopySplitPath(*path_);
  return 0;
}

int16_t QonBGIOR::GetResolution(int32_t* x, int32_t* y) {
  if (x == nullptr || y == nullptr) return -3;
  *x = resolutionX_;
  *y = resolutionY_;
  return 0;
}

int32_t QonBGIOR::GetHeight() {
  const plat::BitmapInfo* info = GetBitmapInfo();
  if (info == nullptr) return 0;
  int32_t h = info->header.height;
  // Top-down bitmaps carry a negative height. INT32_MIN has no positive counterpart and gives 0.
  return h < 0 ? (h == INT32_MIN ? 0 : -h) : h;
}

int32_t QonBGIOR::GetWidth() {
  const plat::BitmapInfo* info = GetBitmapInfo();
  return info ? info->header.width : 0;
}

int32_t QonBGIOR::GetBytesPerLine() {
  const plat::BitmapInfo* info = GetBitmapInfo();
  return info ? QonBGIOBytesPerLine(info->header.width, info->header.bitCount) : 0;
}

int32_t QonBGIOR::GetImageByteSize() {
  const plat::BitmapInfo* info = GetBitmapInfo();
  if (info == nullptr) return 0;
  int64_t n = DIBImageBytes(info->header.width, info->header.height, info->header.bitCount);
  return n < 0 || n > INT32_MAX ? 0 : static_cast<int32_t>(n);
}

int16_t QonBGIOR::SeekLine(int32_t line) {
  int16_t status = StartRead();
  if (status != 0) return status;
  // SeekLine(3) restarts, reads rows 0, 1 and 2, and leaves row 3 next. Zero or less only
  // restarts.
  for (int32_t i = 0; i < line; ++i) {
    if (ReadLines(1, nullptr, nullptr) == nullptr) return -1;
  }
  return 0;
}

int16_t QonBGIOR::LoadImage(int32_t index) {
  if (!open_) return -6;
  if (index < 0 || index >= imageCount_) return -3;
  if (loaded_) return -1;
  loaded_ = true;
  return 0;
}

int16_t QonBGIOR::UnloadImage() {
  if (!loaded_) return -1;
  loaded_ = false;
  return 0;
}

// Zero sets the flag but keeps the earlier tag value; a SetTag that refuses leaves the flag as it
// was.
int16_t QonBGIOR::AttachTag(uint32_t value) {
  if (value != 0) {
    int16_t status = SetTag(value);
    if (status != 0) return status;
  }
  tagFlag_ = true;
  return 0;
}

int16_t QonBGIOR::DetachTag() {
  if (!tagFlag_) return -1;
  tagFlag_ = false;
  return 0;
}
