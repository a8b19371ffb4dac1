// Fixed-layout raw line readers.
#include "codecs/raw/readers/QonBRawReadFixedLayout.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "QonBasicLibs/core/QonZStorage.h"

namespace {

constexpr int16_t kFail = -1;
constexpr int32_t kHeaderSize = 2048;
// The Cheez sensor is 640 x 484 from this storage size on.
constexpr int32_t kCheezLargeSize = 309760;

using Layout = QonBRawFixedLayout;
using Start = QonBRawFixedLayout::Start;
using Unpack = QonBRawFixedLayout::Unpack;

constexpr Layout kKyocera{"QonBRawReadKyocera", 3072, 2046, Start::kHeaderAndSkip, 0, Unpack::kPacked12, 1, 70};
constexpr Layout kKyocera16{"QonBRawReadKyocera16", 2460, 1638, Start::kOffset, 2460 * 2, Unpack::kLe16Inner, 1, -1};
constexpr Layout kChinon{"QonBRawReadChinon", 1798, 1198, Start::kOffset, 3680, Unpack::kChinon, 1, -1};
constexpr Layout kPanasonic0{"QonBRawReadPanasonic0", 1632, 1224, Start::kOffset, 12288, Unpack::kLe16, 1, -1};
constexpr Layout kCheez{"QonBRawReadCheez", 640, 484, Start::kBottomUp, 0, Unpack::kBytes128, 1, -1};
constexpr Layout kSanyo{"QonBRawReadSanyo", 1352, 978, Start::kOffset, 2724, Unpack::kSanyo, 1, -1};
constexpr Layout kOlympus{"QonBRawReadOlympus", 2256, 1684, Start::kOffset, 0, Unpack::kOlympus, 1, -1};
constexpr Layout kMamiya{"QonBRawReadMamiya", 3072, 2048, Start::kOffset, 6658, Unpack::kMamiya, 1, -1};
constexpr Layout kFuji{"QonBRawReadFuji", 1312, 1062, Start::kOffset, 0, Unpack::kFuji, 1, -1};
constexpr Layout kNikonD1{"QonBRawReadNikonD1", 2012, 1322, Start::kOffset, 62660, Unpack::kPacked12, 8, -1};

// Black of the Fuji sensor by row ((line + 2) mod 4) and column parity.
constexpr uint16_t kFujiBlack[4][2] = {{26, 24}, {24, 20}, {27, 24}, {24, 20}};

inline uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint16_t Be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

int32_t RecordLength(Unpack unpack, int32_t width) {
  switch (unpack) {
    case Unpack::kPacked12:
      return width * 3 / 2;
    case Unpack::kChinon:
      return width * 2 + 4;
    case Unpack::kBytes128:
      return width + 4;
    default:
      return width * 2;
  }
}

// Positions 0 and width - 1 copy their neighbours two steps in.
void CopyEnds(uint16_t* line, int32_t width) {
  line[0] = line[2];
  line[width - 1] = line[width - 3];
}

}  // namespace

QonBRawReadFixedLayout::~QonBRawReadFixedLayout() {
  if (IsOpen()) Close();
  std::free(line_);
  std::free(packed_);
}

void QonBRawReadFixedLayout::SizeFor(int32_t* width, int32_t* height) const {
  *width = layout_.width;
  *height = layout_.height;
}

int32_t QonBRawReadFixedLayout::GetRecordLength() const {
  int32_t w = 0, h = 0;
  SizeFor(&w, &h);
  return RecordLength(layout_.unpack, w);
}

int16_t QonBRawReadFixedLayout::GetSize(int32_t* width, int32_t* height) {
  if (!IsOpen()) return kFail;
  int32_t w = 0, h = 0;
  SizeFor(&w, &h);
  if (width) *width = w;
  if (height) *height = h;
  return 0;
}

int16_t QonBRawReadFixedLayout::Open(QonZStorage* storage, int32_t* width, int32_t* height, const int32_t* area,
                                     int32_t* left, int32_t* top) {
  if (BeginUncroppedOpen(storage, area, left, top) != 0) return kFail;
  auto fail = [&](int16_t st) {
    Close();
    return st;
  };
  int16_t st = 0;
  storageSize_ = storage->GetSize();
  if (layout_.start == Start::kHeaderAndSkip) {
    int32_t n = 0;
    if ((st = ReadData(header_, kHeaderSize, &n)) != 0) return fail(st);
    if (n != kHeaderSize) return fail(kFail);
  } else if (layout_.start == Start::kOffset) {
    if ((st = SeekData(layout_.dataStart, QON_SEEK_BEGIN)) != 0) return fail(st);
  }
  int32_t w = 0, h = 0;
  if (GetSize(&w, &h) != 0 || w < 3 || h < 1) return fail(kFail);
  recordLength_ = RecordLength(layout_.unpack, w);
  if (layout_.start == Start::kHeaderAndSkip && (st = SeekData(recordLength_, QON_SEEK_CURRENT)) != 0)
    return fail(st);
  width_ = w;
  height_ = h;
  line_ = static_cast<uint16_t*>(std::malloc(size_t(w) * 2));
  packed_ = static_cast<uint8_t*>(std::malloc(size_t(recordLength_)));
  if (!line_ || !packed_) return fail(kFail);
  currentLine_ = 0;
  if (width) *width = w;
  if (height) *height = h;
  return 0;
}

int16_t QonBRawReadFixedLayout::Close() {
  std::free(line_);
  std::free(packed_);
  line_ = nullptr;
  packed_ = nullptr;
  currentLine_ = 0;
  DetachStorage();
  return 0;
}

uint16_t* QonBRawReadFixedLayout::ReadNextLine() {
  if (!IsOpen() || !line_ || currentLine_ >= height_) return nullptr;
  if (layout_.start == Start::kBottomUp &&
      SeekData(recordLength_ * (height_ - currentLine_ - 1), QON_SEEK_BEGIN) != 0)
    return nullptr;
  int32_t n = 0;
  if (ReadData(packed_, recordLength_, &n) != 0 || n != recordLength_) return nullptr;
  Unpack();
  ++currentLine_;
  return line_;
}

void QonBRawReadFixedLayout::Unpack() {
  const int32_t w = width_;
  const uint8_t* p = packed_;
  switch (layout_.unpack) {
    case Unpack::kPacked12: {
      const int32_t pairs = (w - 3) / 2 + 1;
      const uint16_t s = uint16_t(layout_.scale);
      for (int32_t k = 0; k < pairs; ++k, p += 3) {
        line_[1 + 2 * k] = uint16_t((p[0] << 4 | p[1] >> 4) * s);
        line_[2 + 2 * k] = uint16_t(((p[1] & 15) << 8 | p[2]) * s);
      }
      CopyEnds(line_, w);
      break;
    }
    case Unpack::kLe16Inner:
      for (int32_t i = 0; i < w - 2; ++i) line_[i + 1] = Le16(p + 2 * i);
      CopyEnds(line_, w);
      break;
    case Unpack::kChinon:
      for (int32_t i = 0; i < w; ++i) {
        const int32_t v = (int32_t(Le16(p + 2 + 2 * i) & 0xFFC0) - 2048) >> 1;
        line_[i] = uint16_t(v < 0 ? 0 : v);
      }
      break;
    case Unpack::kLe16:
      for (int32_t i = 0; i < w; ++i) line_[i] = Le16(p + 2 * i);
      break;
    case Unpack::kBytes128:
      for (int32_t i = 0; i < w; ++i) line_[i] = uint16_t(p[1 + i] * 128);
      break;
    case Unpack::kSanyo:
      for (int32_t i = 0; i < w; ++i) {
        const int32_t v = int32_t(Le16(p + 2 * i)) - 128;
        line_[i] = uint16_t(v < 1 ? 0 : v);
      }
      break;
    case Unpack::kOlympus:
      for (int32_t i = 0; i < w; ++i) {
        const int32_t v = (int32_t(Be16(p + 2 * i) & 0xFFC0) - 2048) >> 2;
        line_[i] = uint16_t(v < 0 ? 0 : v);
      }
      break;
    case Unpack::kMamiya: {
      for (int32_t i = 0; i < w; ++i) line_[i] = Be16(p + 2 * i);
      const int32_t black = (int32_t(line_[0]) + line_[1] + line_[2]) / 3;
      for (int32_t i = 0; i < w; ++i) {
        int32_t v = int32_t(line_[i]) - black;
        v = v < 0 ? 0 : (v > 2047 ? 2047 : v);
        line_[i] = uint16_t(v * 16);
      }
      break;
    }
    case Unpack::kFuji: {
      const uint16_t* black = kFujiBlack[(currentLine_ + 2) % 4];
      for (int32_t i = 0; i < w; ++i) {
        const int32_t v = int32_t(Le16(p + 2 * i)) - black[i & 1];
        line_[i] = uint16_t(v < 1 ? 0 : v * 64);
      }
      break;
    }
  }
}

// ---------------------------------------------------------------- Kyocera

QonBRawReadKyocera::QonBRawReadKyocera() : QonBRawReadFixedLayout(kKyocera) {}

int16_t QonBRawReadKyocera::SkipLines(int32_t count) {
  if (!IsOpen()) return kFail;
  const int64_t bytes = int64_t(count) * GetRecordLength();
  if (count < 0 || bytes > INT32_MAX) return kFail;
  const int16_t st = SeekData(int32_t(bytes), QON_SEEK_CURRENT);
  currentLine_ += count;
  return st;
}

namespace {

// count bytes from the end of the run backwards, then a zero byte.
void Reversed(char* out, const uint8_t* header, int32_t from, int32_t count) {
  for (int32_t i = 0; i < count; ++i) out[i] = char(header[from + count - 1 - i]);
  out[count] = 0;
}

uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

}  // namespace

int16_t QonBRawReadKyocera::GetHeaderInfo(KyoceraHeaderInfo* out) const {
  if (!out || !IsOpen()) return kFail;
  const uint8_t* h = header_;
  std::memset(out, 0, sizeof *out);
  Reversed(out->text1, h, 0, 10);
  Reversed(out->text2, h, 10, 11);
  Reversed(out->text3, h, 21, 11);
  Reversed(out->text4, h, 32, 20);
  out->byte55 = h[55];
  out->exposure = std::pow(2.0, h[59] / 8.0) / 16384.0;
  out->gainGreen = Be16(h + 66) / 64.0;
  if (out->gainGreen == 0.0) {
    out->gainRed = out->gainBlue = out->gainGreen = 1.0;
  } else {
    out->gainRed = Be16(h + 62) / 64.0 / out->gainGreen;
    out->gainBlue = Be16(h + 74) / 64.0 / out->gainGreen;
  }
  out->modes[0] = h[79];
  out->modes[1] = h[83];
  out->modes[2] = h[87];
  for (int32_t k = 0; k < 4; ++k) {
    const uint32_t num = Be32(h + 88 + 8 * k), den = Be32(h + 92 + 8 * k);
    out->ratios[k] = den == 0 ? 0.0 : double(num) / double(den);
  }
  std::memcpy(out->words, h + 120, 12);
  std::memcpy(&out->word132, h + 132, 2);
  out->byte134[0] = h[134];
  out->byte134[1] = 0;
  Reversed(out->text5, h, 135, 6);
  return 0;
}

// ---------------------------------------------------------------- the others

QonBRawReadKyocera16::QonBRawReadKyocera16() : QonBRawReadFixedLayout(kKyocera16) {}
QonBRawReadChinon::QonBRawReadChinon() : QonBRawReadFixedLayout(kChinon) {}
QonBRawReadPanasonic0::QonBRawReadPanasonic0() : QonBRawReadFixedLayout(kPanasonic0) {}
QonBRawReadCheez::QonBRawReadCheez() : QonBRawReadFixedLayout(kCheez) {}
QonBRawReadSanyo::QonBRawReadSanyo() : QonBRawReadFixedLayout(kSanyo) {}
QonBRawReadOlympus::QonBRawReadOlympus() : QonBRawReadFixedLayout(kOlympus) {}
QonBRawReadMamiya::QonBRawReadMamiya() : QonBRawReadFixedLayout(kMamiya) {}
QonBRawReadFuji::QonBRawReadFuji() : QonBRawReadFixedLayout(kFuji) {}
QonBRawReadNikonD1::QonBRawReadNikonD1() : QonBRawReadFixedLayout(kNikonD1) {}

void QonBRawReadCheez::SizeFor(int32_t* width, int32_t* height) const {
  const bool large = storageSize_ - GetStartPosition() >= kCheezLargeSize;
  *width = large ? 640 : 320;
  *height = large ? 484 : 242;
}

template <class Reader>
static QonBRawReadBase* CreateReader() {
  return new (std::nothrow) Reader();
}

QonBRawReadBase* CreateQonBRawReadKyocera() { return CreateReader<QonBRawReadKyocera>(); }
QonBRawReadBase* CreateQonBRawReadKyocera16() { return CreateReader<QonBRawReadKyocera16>(); }
QonBRawReadBase* CreateQonBRawReadChinon() { return CreateReader<QonBRawReadChinon>(); }
QonBRawReadBase* CreateQonBRawReadPanasonic0() { return CreateReader<QonBRawReadPanasonic0>(); }
QonBRawReadBase* CreateQonBRawReadCheez() { return CreateReader<QonBRawReadCheez>(); }
QonBRawReadBase* CreateQonBRawReadSanyo() { return CreateReader<QonBRawReadSanyo>(); }
QonBRawReadBase* CreateQonBRawReadOlympus() { return CreateReader<QonBRawReadOlympus>(); }
QonBRawReadBase* CreateQonBRawReadMamiya() { return CreateReader<QonBRawReadMamiya>(); }
QonBRawReadBase* CreateQonBRawReadFuji() { return CreateReader<QonBRawReadFuji>(); }
QonBRawReadBase* CreateQonBRawReadNikonD1() { return CreateReader<QonBRawReadNikonD1>(); }
