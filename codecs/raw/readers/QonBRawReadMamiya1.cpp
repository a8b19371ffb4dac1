// Mamiya TIFF line reader (kind 51).
#include "codecs/raw/readers/QonBRawReadMamiya1.h"

#include "codecs/raw/readers/QonBRawReaderSupport.h"
#include <cstdlib>
#include <new>

#include "QonBasicLibs/core/QonZBuffer.h"
#include "QonBasicLibs/core/QonZStorage.h"
#include "QonBasicLibs/metadata/QonZTiffExifMamiya.h"

namespace {
// Decodes a strip-based 16-bit TIFF raw image one row at a time. Open checks the tags, copies the
// strip offsets into a fixed array, seeks to the first strip and allocates the buffers.
// ReadNextLine then reads rows in sequence and seeks only when a strip is used up, so it relies on
// the storage position staying where the previous call left it.
constexpr int16_t kFail = -1;
}  // namespace

QonBRawReadBase* CreateQonBRawReadMamiya1() { return new (std::nothrow) QonBRawReadMamiya1(); }

QonBRawReadMamiya1::~QonBRawReadMamiya1() {
  if (IsOpen()) Close();
  std::free(line_);
  std::free(packed_);
}

int16_t QonBRawReadMamiya1::GetSize(int32_t* width, int32_t* height) {
  if (!IsOpen()) return kFail;
  if (width) *width = width_;
  if (height) *height = height_;
  return 0;
}

int16_t QonBRawReadMamiya1::Open(QonZStorage* storage, int32_t* width, int32_t* height, const int32_t* area,
                                 int32_t* left, int32_t* top) {
  if (BeginUncroppedOpen(storage, area, left, top) != 0) return kFail;
  // Every later failure goes through Close, so a failed Open leaves neither buffers nor an
  // attached storage.
  auto fail = [&]() {
    Close();
    return kFail;
  };
  QonZTiffExifMamiya exif;
  if (exif.ReadFrom(storage) != 0) return fail();
  const int32_t w = exif.GetImageWidth(0), h = exif.GetImageLength(0), rps = exif.GetRowsPerStrip(0);
  if (w < 1 || h < 1 || rps < 1 || !QonBRawFrameSizeFits(w, h, storage->GetSize(), 64 * 16)) return fail();
  if (exif.GetBitsPerSample(0) != 16 || exif.GetSamplesPerPixel(0) != 1) return fail();
  QonZBuffer<uint32_t> offsets;
  if (exif.GetStripOffsets(&offsets, 0) != 0) return fail();
  const int32_t count = offsets.GetCount();
  // The strips together must cover the image: 3 strips of 100 rows serve a height of up to 300.
  // The product is taken in 64 bits, and the width limit keeps w * 2 below within int32_t.
  if (count < 1 || count > kMaxStrips || int64_t(count) * rps < h || w > INT32_MAX / 2) return fail();
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t o = *offsets.At(i);
    // Offsets are unsigned in the file but are kept and sought as int32_t, so larger ones would
    // turn negative.
    if (o > uint32_t(INT32_MAX)) return fail();
    stripOffsets_[i] = int32_t(o);
  }
  stripCount_ = count;
  rowsPerStrip_ = rps;
  if (SeekData(stripOffsets_[0], QON_SEEK_BEGIN) != 0) return fail();
  width_ = w;
  height_ = h;
  recordLength_ = w * 2;
  line_ = static_cast<uint16_t*>(std::malloc(size_t(recordLength_)));
  packed_ = static_cast<uint8_t*>(std::malloc(size_t(recordLength_)));
  if (!line_ || !packed_) return fail();
  currentLine_ = 0;
  stripIndex_ = 0;
  lineInStrip_ = 0;
  if (width) *width = w;
  if (height) *height = h;
  return 0;
}

int16_t QonBRawReadMamiya1::Close() {
  std::free(line_);
  std::free(packed_);
  line_ = nullptr;
  packed_ = nullptr;
  // With a height of 0, ReadNextLine has no line left to give.
  width_ = height_ = 0;
  stripCount_ = 0;
  DetachStorage();
  return 0;
}

uint16_t* QonBRawReadMamiya1::ReadNextLine() {
  if (!IsOpen() || !line_ || currentLine_ >= height_) return nullptr;
  bool seekFailed = false;
  if (lineInStrip_ >= rowsPerStrip_) {
    if (stripIndex_ + 1 >= stripCount_) return nullptr;
    ++stripIndex_;
    lineInStrip_ = 0;
    // A failed seek is only remembered here, so that the counters below still move on and the line
    // counts as used.
    seekFailed = SeekData(stripOffsets_[stripIndex_], QON_SEEK_BEGIN) != 0;
  }
  int32_t n = 0;
  const int16_t st = ReadData(packed_, recordLength_, &n);
  ++lineInStrip_;
  ++currentLine_;
  if (seekFailed || st != 0 || n != recordLength_) return nullptr;
  // The low byte comes first: bytes 34 12 give 0x1234.
  for (int32_t i = 0; i < width_; ++i) line_[i] = uint16_t(packed_[2 * i] | packed_[2 * i + 1] << 8);
  return line_;
}
