// The area filter base: run set-up, destination size and steps, background,
// and the ring of source lines.
#include "imaging/filters/QonFAreaBase.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "QonBasicLibs/colour/GammaDecodeTable.h"
#include "QonBasicLibs/core/QonZMemTemp.h"
#include "codecs/raw/cpu/QonZCpuFeatures.h"

namespace {

constexpr uint32_t kMmxBit = 0x800;
constexpr uint32_t kSseBit = 0x1000;

// trunc(step x unit), kept inside 32 bits.
int32_t FixedStep(double step, double unit) {
  const double v = std::trunc(step * unit);
  if (!(v == v)) return 0;
  return int32_t(std::clamp(v, double(INT32_MIN), double(INT32_MAX)));
}

// A size worked out in double precision, or 0 when it is not a size of 1 or more
// that fits in 32 bits.
int32_t SizeOf(double v) { return v >= 1.0 && v <= double(INT32_MAX) ? int32_t(v) : 0; }

}  // namespace

int16_t AreaParamSetModeBits(AreaParam* params, int32_t mask, int32_t bits) {
  params->mode = (params->mode & ~mask) | bits;
  return 0;
}

QonFAreaBase::QonFAreaBase() {
  const uint32_t features = GetCpuFeatures();
  mmx_ = (features & kMmxBit) != 0;
  sse_ = (features & kSseBit) != 0;
}

QonFAreaBase::~QonFAreaBase() { FreeBuffers(); }

void QonFAreaBase::FreeBuffers() {
  workLine_.Alloc(0, true);
  ringPointers_.Alloc(0, true);
  ringRows_.Alloc(0, true);
  columnOffsets_.Alloc(0, true);
}

int16_t QonFAreaBase::Init(FilterInfo* info) {
  FreeBuffers();
  if (info) {
    info->prescan = 0;
    info->paramSize = kParamSize;
  }
  PrepareFilterTables();
  return 0;
}

int16_t QonFAreaBase::SetDefaultParam(void* block) {
  AreaParam p;
  std::memset(static_cast<void*>(&p), 0, sizeof p);
  p.destWidth = -1;
  p.destBitsPerPixel = -1;
  p.scale = 1.0;
  p.background[0] = p.background[1] = p.background[2] = 255;
  p.clampToSource = 1;
  p.stepX = p.stepY = -1.0;
  p.background16[0] = p.background16[1] = p.background16[2] = 4087;
  p.backgroundGamma = 1.8;
  std::memcpy(block, static_cast<const void*>(&p), sizeof p);
  return 0;
}

int16_t QonFAreaBase::CheckBitsPerPixel(int32_t bits) {
  return bits == 8 || bits == 24 || bits == 32 || bits == 48 || bits == 64 ? 0 : kFilterBadFormat;
}

void QonFAreaBase::ClearRunState() {
  reader_ = nullptr;
  rewindCallback_ = nullptr;
  skipCallback_ = nullptr;
  callbackContext_ = nullptr;
  source_ = nullptr;
  dest_ = nullptr;
  params_ = nullptr;
  sourceFilter_ = nullptr;
  rowStride_ = sourceWidth_ = sourceHeight_ = sourceBytesPerPixel_ = lineBytes_ = lastPixelOffset_ = 0;
  nextSourceLine_ = 0;
  sourcePosition_ = 0;
  currentLine_ = 0;
  ringHead_ = 0;
  outLine_ = nullptr;
  firstLoad_ = 1;
  source8_ = 1;
  dest8_ = 1;
}

int16_t QonFAreaBase::EndRun() {
  ClearRunState();
  return 0;
}

int16_t QonFAreaBase::ResetRun() {
  FreeBuffers();
  return 0;
}

int16_t QonFAreaBase::Execute(const FilterRunDescription* in, FilterRunDescription* out, FilterLineReader reader,
                              const void* params) {
  if (!params) return kFilterFailed;
  const AreaParam* p = static_cast<const AreaParam*>(params);
  ClearRunState();
  const int32_t src = in->bitsPerPixel;
  const int32_t dst = p->destBitsPerPixel == -1 ? src : p->destBitsPerPixel;
  if (int16_t st = CheckBitsPerPixel(src)) return st;
  // A source keeps its channels: 24 <-> 48, 32 <-> 64, 8 -> 8 or 16.
  const bool pairOk = src == 8 ? dst == 8 || dst == 16
                      : src == 24 || src == 48 ? dst == 24 || dst == 48
                                               : dst == 32 || dst == 64;
  if (!pairOk) return kFilterBadFormat;

  // Sizes, checked before anything is kept or allocated.
  const int32_t sw = in->width, sh = in->height;
  const int32_t bpp = (src + 7) / 8, dbpp = (dst + 7) / 8;
  int32_t dw = 0, dh = 0;
  double sx = 0, sy = 0;
  if (p->destWidth == -1) {
    dw = SizeOf(std::ceil(double(sw) * p->scale));
    dh = SizeOf(std::ceil(double(sh) * p->scale));
    sx = sy = p->scale;
  } else {
    dw = std::max(p->destWidth, 0);
    dh = std::max(p->destHeight, 0);
    if (p->stepX != -1.0 && p->stepY != -1.0) {
      sx = p->stepX;
      sy = p->stepY;
    } else if (p->scale == 1.0 && (dw != sw || dh != sh)) {
      sx = dw > sw && sw != 1 ? double(sw - 1) / double(dw - 1) : double(sw) / double(dw);
      sy = dh > sh && sh != 1 ? double(sh - 1) / double(dh - 1) : double(sh) / double(dh);
    } else {
      sx = sy = p->scale;
    }
  }
  const int64_t sourceLine = int64_t(sw) * bpp;
  const int64_t destLine = int64_t(dw) * dbpp;
  if (sw < 1 || sh < 1 || dw < 1 || dh < 1 || sourceLine > INT32_MAX - 3 || destLine > INT32_MAX ||
      !std::isfinite(sx) || !std::isfinite(sy))
    return kFilterFailed;

  source8_ = src >= 48 ? 0 : 1;
  dest8_ = dst >= 48 || (src == 8 && dst == 16) ? 0 : 1;
  dest_ = out;
  reader_ = reader;
  source_ = in;
  params_ = p;
  rewindCallback_ = p->rewindCallback;
  skipCallback_ = p->skipCallback;
  callbackContext_ = p->callbackContext;
  sourceFilter_ = p->sourceFilter;
  sourceBits_ = src;
  sourceWidth_ = sw;
  sourceHeight_ = sh;
  sourceBytesPerPixel_ = bpp;
  lineBytes_ = int32_t(sourceLine);
  rowStride_ = (lineBytes_ + 3) & ~3;
  lastPixelOffset_ = bpp * (sw - 1);
  channels_ = src >= 48 ? bpp / 2 : bpp;
  destWidth_ = dw;
  destHeight_ = dh;
  destBits_ = dst;
  destBytesPerPixel_ = dbpp;
  stepX_ = sx;
  stepY_ = sy;
  stepY1024_ = FixedStep(sy, 1024.0);
  stepX1024_ = FixedStep(sx, 1024.0);
  stepY20_ = FixedStep(sy, 1048576.0);
  stepX20_ = FixedStep(sx, 1048576.0);
  stepX16_ = FixedStep(sx, 65536.0);

  const int32_t columns = std::max(sw, 1024);
  if (!columnOffsets_.Alloc(columns, true) || !workLine_.Alloc(rowStride_, true)) {
    ClearRunState();
    FreeBuffers();
    return -1;
  }
  for (int32_t i = 0; i < columns; ++i) *columnOffsets_.At(i) = int32_t(std::min<int64_t>(int64_t(i) * bpp, INT32_MAX));

  std::memcpy(background8_, p->background, 4);
  if (p->backgroundMode == 1) {
    void* memory = QonZMemTemp::Alloc(sizeof(GammaDecodeTable));
    if (!memory) {
      ClearRunState();
      FreeBuffers();
      return -1;
    }
    GammaDecodeTable* table = new (memory) GammaDecodeTable;
    table->Init(p->backgroundGamma, p->backgroundGamma, p->backgroundGamma, 255, 255, 255, 1);
    for (int32_t c = 0; c < 3; ++c) background16_[c] = table->Get(c, background8_[c]);
    background16_[3] = uint16_t(std::min(background8_[3] * 16 + 7, 4087));
    table->~GammaDecodeTable();
    QonZMemTemp::Free(memory);
  } else if (p->backgroundMode == 2) {
    std::memcpy(background16_, p->background16, sizeof background16_);
  } else {
    for (int32_t c = 0; c < 3; ++c) background16_[c] = uint16_t(background8_[c] * 16 + 7);
    background16_[3] = uint16_t(background8_[3] * 16);
  }

  if (out) {
    *out = *in;
    out->x = 0;
    out->y = 0;
    out->width = out->imageWidth = dw;
    out->height = out->imageHeight = dh;
    out->bitsPerPixel = dst;
  }
  return 0;
}

int16_t QonFAreaBase::ProcessNextLine(void* lineContext, void* outLine) {
  if (lineContext) callbackContext_ = lineContext;
  outLine_ = outLine;
  return 0;
}

bool QonFAreaBase::SetRing(int32_t lines, int32_t ahead) {
  if (lines < 1 || ahead < 0 || ahead > lines || rowStride_ < 1) return false;
  const int64_t bytes = int64_t(lines) * rowStride_;
  if (bytes > INT32_MAX || !ringRows_.Alloc(int32_t(bytes), true) || !ringPointers_.Alloc(lines, true)) {
    ringRows_.Alloc(0, true);
    ringPointers_.Alloc(0, true);
    return false;
  }
  std::memset(ringRows_.GetData(), 0, size_t(bytes));
  for (int32_t i = 0; i < lines; ++i) *ringPointers_.At(i) = ringRows_.GetData() + int64_t(i) * rowStride_;
  ringLines_ = lines;
  linesAhead_ = ahead;
  ringHead_ = 0;
  return true;
}

bool QonFAreaBase::SeekLine(int32_t y) {
  if (y == currentLine_) return true;
  if (y < 0 || y > destHeight_) return false;
  if (y > currentLine_) {
    const int32_t n = y - currentLine_;
    return SkipLines(n) == n;
  }
  if (!Rewind()) return false;
  return y == 0 || SkipLines(y) == y;
}

int32_t QonFAreaBase::SkipLines(int32_t n) {
  const int32_t k = std::clamp(std::min(n, destHeight_ - currentLine_), 0, INT32_MAX);
  currentLine_ += k;
  sourcePosition_ += k * stepY_;
  return k;
}

uint32_t QonFAreaBase::GetPixel(int32_t, int32_t) { return 0; }

bool QonFAreaBase::HasPixelAtOrigin() { return GetPixel(0, 0) != 0; }

int32_t QonFAreaBase::GetOutputWidth() { return destWidth_; }

int32_t QonFAreaBase::GetOutputHeight() { return destHeight_; }

int16_t QonFAreaBase::ReadSourceLine(void* context, void* buffer) {
  if (reader_) return reader_(context, buffer);
  if (sourceFilter_) return sourceFilter_->ProcessNextLine(context, buffer);
  return kFilterFailed;
}

int32_t QonFAreaBase::SkipSourceLines(int32_t n) {
  if (n <= 0) return 0;
  int32_t k = 0;
  if (skipCallback_) {
    k = std::clamp(skipCallback_(callbackContext_, n), 0, n);
  } else if (sourceFilter_ && !reader_ && dynamic_cast<QonFAreaBase*>(sourceFilter_)) {
    k = std::clamp(static_cast<QonFAreaBase*>(sourceFilter_)->SkipLines(n), 0, n);
  } else {
    while (k < n && workLine_.GetData() && ReadSourceLine(callbackContext_, workLine_.GetData()) == 0) ++k;
  }
  nextSourceLine_ += k;
  return k;
}

bool QonFAreaBase::Rewind() {
  if (!rewindCallback_ || rewindCallback_(callbackContext_) != 0) return false;
  sourcePosition_ = 0;
  nextSourceLine_ = 0;
  currentLine_ = 0;
  firstLoad_ = 1;
  return true;
}

int32_t QonFAreaBase::WrapRingIndex(int32_t i) {
  if (i >= ringLines_) i -= ringLines_;
  if (i < 0) i += ringLines_;
  return i;
}

uint8_t* QonFAreaBase::GetRingLine(int32_t i) {
  if (i < 0 || i >= ringPointers_.GetCount()) return nullptr;
  return *ringPointers_.At(i);
}

uint8_t* QonFAreaBase::GetSourcePixel(int32_t x, int32_t row) {
  return GetRingLine(WrapRingIndex(ringHead_ + row)) + *columnOffsets_.At(x);
}

int32_t QonFAreaBase::GetSample(int32_t x, int32_t row, int32_t channel) {
  const uint8_t* p = GetSourcePixel(x, row);
  if (source8_) return p[channel];
  uint16_t v;
  std::memcpy(&v, p + 2 * channel, 2);
  return v;
}

int32_t QonFAreaBase::GetSample8(int32_t x, int32_t row, int32_t channel) {
  const int32_t v = GetSample(x, row, channel);
  return source8_ ? v : v >> 4;
}

void QonFAreaBase::GetPixelSamples(int32_t x, int32_t row, int32_t* destination) {
  for (int32_t c = 0; c < channels_; ++c) destination[c] = GetSample(x, row, c);
}

void QonFAreaBase::CopyRingRow(int32_t to, int32_t from) {
  if (to != from) std::memcpy(GetRingLine(to), GetRingLine(from), size_t(rowStride_));
}

bool QonFAreaBase::LoadLines(int32_t n) {
  const int32_t r = ringLines_, a = linesAhead_;
  if (n < 0 || ringPointers_.GetCount() != r) return false;
  if (n == 0) return true;
  if (n > r) {
    if (SkipSourceLines(n - r) != n - r) return false;
    n = r;
  }
  const int32_t toRead = std::clamp(sourceHeight_ - nextSourceLine_, 0, n);
  const int32_t dup = n - toRead;
  const bool first = firstLoad_ != 0;
  if (first && toRead == 0) return false;
  const int32_t oldHead = ringHead_;
  int32_t start = 0;
  if (toRead > 0) {
    if (first) {
      ringHead_ = 0;
    } else if (n == r) {
      ringHead_ = r - a;
    } else {
      start = WrapRingIndex(oldHead + a);
      ringHead_ = WrapRingIndex(oldHead + n);
    }
    for (int32_t j = 0; j < toRead; ++j) {
      const int16_t status = ReadSourceLine(callbackContext_, GetRingLine(WrapRingIndex(start + j)));
      ++nextSourceLine_;
      if (status != 0) return false;
    }
  } else {
    start = WrapRingIndex(oldHead + a);
    ringHead_ = WrapRingIndex(oldHead + dup);
  }
  // The rows past the source's end repeat its last line (the last one read,
  // or the ring's newest row when none was read).
  if (dup > 0) {
    nextSourceLine_ += dup;
    const int32_t last = WrapRingIndex(start + toRead - 1 + (toRead == 0 ? r : 0));
    for (int32_t j = 0; j < dup; ++j) CopyRingRow(WrapRingIndex(start + toRead + j), last);
  }
  if (first) {
    // The rows above the first line repeat it.
    firstLoad_ = 0;
    ringHead_ = std::max(n - a, 0);
    for (int32_t i = n; i < r; ++i) CopyRingRow(i, 0);
  }
  return true;
}
