// Mamiya cropping line readers.
#include "codecs/raw/readers/QonBRawReadMamiyaCrop.h"

#include <cstdlib>
#include <new>

#include "QonBasicLibs/core/QonZRect.h"
#include "QonBasicLibs/core/QonZStorage.h"
#include "codecs/raw/readers/QonBRawReaderDevelop.h"

namespace {

// Reads a rectangular part of a headerless big-endian 16-bit dump. Open intersects the asked area
// with the sensor and keeps the result in crop_; ReadNextLine computes each row's byte position
// from it, so no line depends on where the last read ended. The framed variant reads into a
// separate buffer because its samples move one place to the right, while the other converts inside
// the line buffer.
constexpr int16_t kFail = -1;
constexpr uint16_t kWhite = 4095;

inline uint16_t Clamped(const uint8_t* p) {
  const uint16_t v = uint16_t(p[0] << 8 | p[1]);
  return v > kWhite ? kWhite : v;
}

}  // namespace

QonBRawReadBase* CreateQonBRawReadMamiya2() { return new (std::nothrow) QonBRawReadMamiya2(); }
QonBRawReadBase* CreateQonBRawReadMamiya3() { return new (std::nothrow) QonBRawReadMamiya3(); }

QonBRawReadMamiyaCrop::~QonBRawReadMamiyaCrop() {
  if (IsOpen()) Close();
  std::free(line_);
  std::free(record_);
}

int16_t QonBRawReadMamiyaCrop::GetSize(int32_t* width, int32_t* height) {
  if (!IsOpen()) return kFail;
  if (width) *width = sensorWidth_;
  if (height) *height = sensorHeight_;
  return 0;
}

int16_t QonBRawReadMamiyaCrop::GetFullSize(int32_t* width, int32_t* height) {
  if (!IsOpen()) return kFail;
  if (width) *width = fullWidth_;
  if (height) *height = fullHeight_;
  return 0;
}

int16_t QonBRawReadMamiyaCrop::Open(QonZStorage* storage, int32_t* width, int32_t* height, const int32_t* area,
                                    int32_t* left, int32_t* top) {
  if (IsOpen()) Close();
  AttachStorage(storage);
  if (!storage) return kFail;
  // GetSize answers only with a storage attached, so AttachStorage has to come first. The result
  // is cached for GetFullSize and for the row positions.
  int16_t st = GetSize(&fullWidth_, &fullHeight_);
  if (st != 0) {
    Close();
    return st;
  }
  if (fullWidth_ < 1 || fullHeight_ < 1) {
    Close();
    return kFail;
  }
  QonZRect crop(0, 0, fullWidth_, fullHeight_);
  if (area) crop.Intersect(QonZRect(area[0], area[1], area[2], area[3]));
  const int32_t cw = crop.Width(), ch = crop.Height();
  if (crop.IsEmpty() || cw < 1 || ch < 1) return kFail;
  // Kept as left, top, right, bottom in sensor coordinates; right and bottom are exclusive.
  crop_[0] = crop.left;
  crop_[1] = crop.top;
  crop_[2] = crop.right;
  crop_[3] = crop.bottom;
  if (left) *left = crop.left;
  if (top) *top = crop.top;
  if (width) *width = cw;
  if (height) *height = ch;
  std::free(line_);
  std::free(record_);
  record_ = nullptr;
  line_ = static_cast<uint16_t*>(std::malloc(size_t(cw) * 2 + 2));
  if (framed_) record_ = static_cast<uint8_t*>(std::malloc(size_t(cw) * 2 + 2));
  if (!line_ || (framed_ && !record_)) {
    Close();
    return kFail;
  }
  // Counts sensor rows, not delivered lines, so it starts at the crop's top and ends at crop_[3].
  currentLine_ = crop.top;
  return 0;
}

int16_t QonBRawReadMamiyaCrop::Close() {
  std::free(line_);
  std::free(record_);
  line_ = nullptr;
  record_ = nullptr;
  DetachStorage();
  return 0;
}

uint16_t* QonBRawReadMamiyaCrop::ReadNextLine() {
  if (!IsOpen() || !line_ || currentLine_ >= crop_[3]) return nullptr;
  const int32_t cw = crop_[2] - crop_[0];
  // Two bytes per sample: with a full width of 4008, row 10 and left 100 give (40080 + 100) * 2 =
  // 80360.
  const int64_t at = (int64_t(fullWidth_) * currentLine_ + crop_[0]) * 2;
  if (at > INT32_MAX || SeekData(int32_t(at), QON_SEEK_BEGIN) != 0) return nullptr;
  uint8_t* bytes = framed_ ? record_ : reinterpret_cast<uint8_t*>(line_);
  int32_t n = 0;
  // On failure currentLine_ stays put, so the next call tries the same row again.
  if (ReadData(bytes, cw * 2, &n) != 0 || n != cw * 2) return nullptr;
  if (framed_) {
    line_[0] = 0;
    // Word i - 1 goes to position i. A crop 6 wide gives 0, w0, w1, w2, w3, 0; the last two words
    // read are not used.
    for (int32_t i = 1; i < cw - 1; ++i) line_[i] = Clamped(bytes + 2 * (i - 1));
    line_[cw - 1] = 0;
  } else {
    // In place: word i is read before sample i is written.
    for (int32_t i = 0; i < cw; ++i) line_[i] = Clamped(bytes + 2 * i);
  }
  ++currentLine_;
  return line_;
}

int16_t QonBRawReadMamiyaCrop::PrepareDevelop(QonFDevelopParam* record, const QonBRawReadParam* param, int32_t* flag) {
  QonBRawCameraDevelop camera;
  // Gains, matrix and white level are constants here; nothing is taken from the file.
  camera.family = QonBRawDevelopFamily::kMamiya;
  camera.gains[0] = 1.07;
  camera.gains[1] = 1.7;
  const double* m = MamiyaCameraMatrix();
  for (int i = 0; i < 9; ++i) camera.matrix[i] = m[i];
  camera.white = framed_ ? 3855 : 4095;
  return PrepareCameraDevelop(camera, record, param, flag);
}
