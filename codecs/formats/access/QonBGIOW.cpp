// The writer base: creating through devices and streams and the shared
// header checks.
#include "codecs/formats/access/QonBGIOW.h"

#include <cstdlib>
#include <new>

#include "codecs/formats/access/QonBGIOR.h"
#include "codecs/formats/devices/QonBMDevice.h"

// Runs the life of a picture writer from opening to closing. Create and OpenExisting share
// OpenCommon, which stores path and memory, picks a device, gets a write stream from it and starts
// the progress; OpenOnStream takes a ready stream instead. Close ends the progress and drops
// stream and path. The size getters go through GetBitmapInfo, which has the subclass fill a header
// kept in one shared buffer.
QonBGIOW::QonBGIOW() {
  ownProgress_ = new QonBProgress;
  progress_ = ownProgress_;
}

QonBGIOW::~QonBGIOW() {
  // The stream goes back to the device that made it, so this must run before the devices below are
  // deleted. A given stream is left to its owner.
  if (stream_ && !streamGiven_ && device_) device_->DeleteWrite(stream_);
  delete path_;
  delete ownProgress_;
  delete fileDevice_;
  delete memoryDevice_;
  std::free(cachedInfo_);
}

bool QonBGIOW::CheckBitmapInfo(const plat::BitmapInfoHeader* header) {
  if (header == nullptr) return false;
  if (header->width <= 0 || header->width > maxWidth_) return false;
  if (header->height >= 0) return false;
  // Widened to 64 bits first, as negating INT32_MIN would overflow in 32. A header of 640 by -480
  // gives h = 480 and 307200 pixels and passes.
  int64_t h = -static_cast<int64_t>(header->height);
  if (h > maxHeight_) return false;
  return static_cast<uint64_t>(header->width) * static_cast<uint64_t>(h) <= maxPixels_;
}

// Each call frees the previous header, so a pointer from an earlier call dies, also when GetWidth,
// GetHeight or GetBytesPerLine is called in between. Null when the size is below a bare header,
// memory runs out or the filling fails.
const plat::BitmapInfo* QonBGIOW::GetBitmapInfo() {
  std::free(cachedInfo_);
  cachedInfo_ = nullptr;
  int32_t size = GetBitmapInfoSize();
  if (size < static_cast<int32_t>(sizeof(plat::BitmapInfoHeader))) return nullptr;
  cachedInfo_ = static_cast<uint8_t*>(std::calloc(1, static_cast<size_t>(size)));
  if (cachedInfo_ == nullptr) return nullptr;
  if (FillBitmapInfo(reinterpret_cast<plat::BitmapInfo*>(cachedInfo_)) != 0) {
    std::free(cachedInfo_);
    cachedInfo_ = nullptr;
    return nullptr;
  }
  return reinterpret_cast<const plat::BitmapInfo*>(cachedInfo_);
}

int16_t QonBGIOW::OpenCommon(const QonBSplitPath* path, const uint8_t* data, int32_t size, bool existing) {
  if (path) {
    if (path_ == nullptr) path_ = new (std::nothrow) QonBSplitPath;
    if (path_ == nullptr) return -2;
    path_->CopySplitPath(*path);
  }
  if (data) {
    memoryData_ = const_cast<uint8_t*>(data);
    memorySize_ = size;
  }
  // A device already set wins; otherwise a non-empty memory block goes before the path.
  if (device_ == nullptr) {
    if (memoryData_ && memorySize_ != 0) {
      if (!existing && memoryDevice_ == nullptr) memoryDevice_ = new (std::nothrow) QonBMDevice_Mem;
      device_ = memoryDevice_;
    } else if (path_) {
      device_ = fileDevice_;
    }
  }
  // With the device in use a path is needed even for a memory block, else -3. With it off no
  // stream is made here.
  if (useDevice_) {
    if (path_ == nullptr) return -3;
    if (device_ == nullptr) return -1;
    stream_ = device_->CreateWrite();
    streamGiven_ = false;
    if (stream_ == nullptr) return -1;
    int16_t status = existing ? stream_->OpenExisting(path_, memoryData_, memorySize_)
                              : stream_->Create(path_, memoryData_, memorySize_);
    if (status != 0) return status;
  }
  int16_t begun = progress_->Begin();
  if (begun != 0) return begun;
  SetOpenFlag(true);
  return 0;
}

int16_t QonBGIOW::Create(const QonBSplitPath* path, const uint8_t* data, int32_t size) {
  return OpenCommon(path, data, size, false);
}

int16_t QonBGIOW::OpenExisting(const QonBSplitPath* path, const uint8_t* data, int32_t size) {
  return OpenCommon(path, data, size, true);
}

int16_t QonBGIOW::OpenOnStream(QonBMWrite* stream) {
  SetStream(stream);
  int16_t begun = progress_->Begin();
  if (begun != 0) return begun;
  SetOpenFlag(true);
  return 0;
}

// The stream is given back even when its own Close fails, and that status is the answer. Device
// and memory block stay set for the next opening.
int16_t QonBGIOW::Close() {
  SetOpenFlag(false);
  int16_t status = 0;
  if (useDevice_ && stream_ && device_) {
    status = stream_->Close();
    if (!streamGiven_) device_->DeleteWrite(stream_);
    stream_ = nullptr;
  }
  stream_ = nullptr;
  progress_->End();
  delete path_;
  path_ = nullptr;
  return status;
}

int16_t QonBGIOW::SetPath(const QonBSplitPath* path) {
  delete path_;
  path_ = nullptr;
  if (path == nullptr) return 0;
  path_ = new (std::nothrow) QonBSplitPath(*path);
  return path_ ? 0 : -1;
}

int16_t QonBGIOW::GetPath(QonBSplitPath* out) {
  if (path_ == nullptr) return -1;
  if (out) out->CopySplitPath(*path_);
  return 0;
}

int32_t QonBGIOW::GetHeight() {
  const plat::BitmapInfo* info = GetBitmapInfo();
  if (info == nullptr) return 0;
  int32_t h = info->header.height;
  // -480 gives 480; INT32_MIN has no positive counterpart in 32 bits and gives 0.
  return h < 0 ? (h == INT32_MIN ? 0 : -h) : h;
}

int32_t QonBGIOW::GetWidth() {
  const plat::BitmapInfo* info = GetBitmapInfo();
  return info ? info->header.width : 0;
}

int32_t QonBGIOW::GetBytesPerLine() {
  const plat::BitmapInfo* info = GetBitmapInfo();
  return info ? QonBGIOBytesPerLine(info->header.width, info->header.bitCount) : 0;
}
