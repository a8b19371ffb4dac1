// The PhotoCD decoder.
#include "codecs/formats/pcd/QonBGDpcd.h"

#include <cstring>
#include <new>

#include "QonBasicLibs/drawing/QonZDIB.h"

// Decodes one resolution level of a PhotoCD file into 24-bit rows. Open packs the levels that the
// library reports into arrays, BeginDecode chooses one and sets resolution and transform on the
// file object, and ReadLine then fetches rectangles one row high. The order is Open, BeginDecode,
// ReadLine, EndDecode, Close; DoClose is the common reset behind the constructor, a failed Open
// and Close. Methods here answer 0 for success, while Open, Levels, SetResolution, SetTransform
// and Close of the file object answer 0 for failure.
QonBGDpcd::QonBGDpcd(const char* path) {
  loaded_ = QonBPcdLibrary().HasDecoderCalls();
  if (path) {
    const size_t n = std::strlen(path);
    path_ = new (std::nothrow) char[n + 1];
    if (path_) std::memcpy(path_, path, n + 1);
  }
  information_ = new (std::nothrow) uint8_t[QON_PCD_INFO_BYTES]();
  DoClose();
}

QonBGDpcd::~QonBGDpcd() {
  // Close ends in DoClose, which sets file_ to null, so the delete below does not free it twice.
  if (open_) Close();
  delete[] path_;
  delete file_;
  delete[] information_;
}

int32_t QonBGDpcd::Open() {
  if (path_ == nullptr || !loaded_) return 1003;
  DoClose();
  file_ = new (std::nothrow) QonBPcdFile;
  if (file_ == nullptr || file_->Open(path_) == 0) {
    DoClose();
    return QON_BG_NO_STREAM;
  }
  // Set before DoOpen, which refuses to run while the flag is false; DoClose clears it again on
  // failure.
  open_ = true;
  const int32_t status = DoOpen();
  if (status != 0) {
    file_->Close();
    DoClose();
    return status;
  }
  return 0;
}

int32_t QonBGDpcd::DoOpen() {
  if (!open_) return QON_BG_NOT_OPEN;
  uint32_t mask = 0;
  int16_t count = 0;
  if (file_->Levels(&mask, &count) == 0) return QON_BG_LIBRARY_FAILED;
  rotation_ = file_->Rotation();
  defaultLevel_ = 0;
  levelCount_ = 0;
  for (int32_t i = 0; i < count && i < QON_PCD_LEVELS; ++i) {
    // Absent levels leave no gap. With mask 0b1011 and count 4, levels 0, 1 and 3 land at places
    // 0, 1 and 2, and defaultLevel_ becomes 2. Without level 3 the default stays at place 0.
    if ((mask & (1u << i)) == 0) continue;
    if (i == 3) defaultLevel_ = levelCount_;
    levelWidth_[levelCount_] = kQonPcdLevelWidth[i];
    levelHeight_[levelCount_] = kQonPcdLevelHeight[i];
    levelNumber_[levelCount_] = i;
    ++levelCount_;
  }
  file_->ReadInformation(information_);
  return 0;
}

void QonBGDpcd::DoClose() {
  open_ = false;
  levelCount_ = defaultLevel_ = 0;
  rotation_ = 0;
  delete file_;
  file_ = nullptr;
  ResetDecode();
}

int32_t QonBGDpcd::ResetDecode() {
  decoding_ = false;
  decodeWidth_ = decodeHeight_ = line_ = 0;
  return 0;
}

int32_t QonBGDpcd::Close() {
  int32_t result = 0;
  if (decoding_) result = EndDecode();
  // A failed library close replaces the status of EndDecode, and the state is reset either way.
  if (open_ && file_->Close() == 0) result = QON_BG_LIBRARY_FAILED;
  DoClose();
  return result;
}

bool QonBGDpcd::CheckSignature() {
  if (path_ == nullptr || !loaded_) return false;
  // A separate file object does the probing, so a decode in progress on file_ keeps its state.
  QonBPcdFile probe;
  if (probe.Open(path_) == 0) return false;
  probe.Close();
  return true;
}

// Turns a resolution into a place in the packed arrays: -3 is the widest level, -2 the narrowest,
// -1 the default, and 0 upwards the place itself. On an error *index is left unset.
int32_t QonBGDpcd::LookUp(int32_t resolution, int32_t* index) const {
  if (levelCount_ < 1) return QON_BG_BAD_ARGUMENT;
  int32_t found = 0;
  if (resolution == -3 || resolution == -2) {
    for (int32_t i = 1; i < levelCount_; ++i) {
      if (resolution == -3 ? levelWidth_[i] > levelWidth_[found] : levelWidth_[i] < levelWidth_[found]) found = i;
    }
  } else if (resolution == -1) {
    found = defaultLevel_;
  } else if (resolution >= 0 && resolution < levelCount_) {
    found = resolution;
  } else {
    return QON_BG_BAD_ARGUMENT;
  }
  *index = found;
  return 0;
}

int32_t QonBGDpcd::GetImageInfo(int32_t* width, int32_t* height, int32_t* rowBytes, int32_t* bits,
                                int32_t* compression, int32_t image, int32_t resolution) {
  if (!open_) return QON_BG_NOT_OPEN;
  if (image != 0) return QON_BG_BAD_ARGUMENT;
  if (bits) *bits = 24;
  if (compression) *compression = 0;
  int32_t index = 0;
  const int32_t status = LookUp(resolution, &index);
  if (status != 0) return status;
  if (width) *width = levelWidth_[index];
  if (height) *height = levelHeight_[index];
  if (rowBytes) *rowBytes = static_cast<int32_t>(DIBRowBytes(levelWidth_[index], 24));
  return 0;
}

int32_t QonBGDpcd::GetProperty(uint32_t id, void* out, int32_t item, int32_t image, int32_t resolution) {
  if (!QonBGIsImageZero(image, resolution) || out == nullptr) return QON_BG_BAD_ARGUMENT;
  // Answered before the item check, so the count does not depend on item.
  if (id == QON_BG_PROP_EXTENSION_COUNT) {
    *static_cast<int32_t*>(out) = 1;
    return 0;
  }
  if (item != 0) return QON_BG_BAD_ARGUMENT;
  if (id == QON_BG_PROP_EXTENSION) {
    // Four bytes take in the terminating zero, so out needs room for it.
    std::memcpy(out, "pcd", 4);
    return 0;
  }
  if (id == QON_BG_PROP_FILTER_TEXT) {
    std::memcpy(out, "PhotoCD[*.pcd]", 15);
    return 0;
  }
  return QON_BG_BAD_ARGUMENT;
}

int32_t QonBGDpcd::GetResolutionCount(int32_t image) { return open_ && image == 0 ? levelCount_ : 0; }

int32_t QonBGDpcd::BeginDecode(int32_t image, int32_t resolution) {
  if (!open_) return QON_BG_NOT_OPEN;
  if (decoding_) return QON_BG_ALREADY_DECODING;
  if (image != 0) return QON_BG_BAD_ARGUMENT;
  int32_t index = 0;
  const int32_t status = LookUp(resolution, &index);
  if (status != 0) return status;
  // The library is asked for the level itself, not its place in the list.
  if (file_->SetResolution(levelNumber_[index]) == 0) return QON_BG_LIBRARY_FAILED;
  // Flips bit 0 and drops bit 2, the quarter turn, so the unswapped level width and height stay
  // right. Rotation 0 gives 1, 5 gives 0 and 6 gives 3.
  const int32_t transform = static_cast<int32_t>(((rotation_ ^ 1u) & ~4u) & 7u);
  if (file_->SetTransform(transform) == 0) return QON_BG_LIBRARY_FAILED;
  decodeWidth_ = levelWidth_[index];
  decodeHeight_ = levelHeight_[index];
  line_ = 0;
  decoding_ = true;
  return 0;
}

int32_t QonBGDpcd::EndDecode() {
  if (!open_) return QON_BG_NOT_OPEN;
  if (!decoding_) return QON_BG_NOT_DECODING;
  // Ends the decoding state, so the next BeginDecode may start again.
  ResetDecode();
  return 0;
}

int32_t QonBGDpcd::ReadLine(uint8_t* out) {
  if (!open_) return QON_BG_NOT_OPEN;
  if (!decoding_) return QON_BG_NOT_DECODING;
  if (out == nullptr) return QON_BG_BAD_ARGUMENT;
  if (line_ >= decodeHeight_) return QON_BG_PAST_END;
  const int32_t top = decodeHeight_ - line_ - 1;
  const int32_t rowBytes = static_cast<int32_t>(DIBRowBytes(decodeWidth_, 24));
  if (file_->GetBlockForDecoder(0, top, decodeWidth_, top + 1, out, rowBytes) != 0) return QON_BG_LIBRARY_FAILED;
  // Advances after a successful call, so a failed row can be asked for again.
  ++line_;
  return 0;
}

int32_t QonBGDpcd::SetLinePosition(int32_t line) {
  // Only lines of the image: ReadLine turns the line into a rectangle.
  if (open_ && decoding_ && line >= 0 && line < decodeHeight_) line_ = line;
  return 0;
}
