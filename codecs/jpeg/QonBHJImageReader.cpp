// Sources of the JPEG encoder.
#include "codecs/jpeg/QonBHJImageReader.h"

#include <immintrin.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "QonBasicLibs/core/QonZStorage.h"
#include "codecs/jpeg/QonBHError.h"
#include "codecs/jpeg/QonBHJFDCT.h"
#include "codecs/jpeg/QonBHJProductTables.h"
#include "codecs/jpeg/QonBHJTargetClones.h"

namespace {

// One product of the table form, computed: sign x ((m x v) >> shift).
inline int32_t Product(const QonBHJProductForm& f, uint32_t v) {
  const int32_t p = static_cast<int32_t>((f.multiplier * v) >> f.shift);
  return (p ^ f.negate) - f.negate;
}

// A row of n pixels of 4 bytes (blue, green, red, alpha) to samples of one
// component: the three products of the tables and the offset, for eight
// pixels at a time in vector lanes.
QON_AVX2_CLONES void ConvertRow4(const uint8_t* p, int32_t n, const QonBHJProductForm* forms, int32_t offset,
                                 int32_t* out) {
  const QonBHJProductForm fr = forms[0], fg = forms[1], fb = forms[2];
  for (int32_t i = 0; i < n; ++i) {
    uint32_t px;
    std::memcpy(&px, p + 4 * i, 4);
    out[i] = Product(fr, (px >> 16) & 0xFF) + Product(fg, (px >> 8) & 0xFF) + Product(fb, px & 0xFF) + offset;
  }
}

// The magnitude of a product of the table form: (m x v) >> shift.
inline int32_t Magnitude(const QonBHJProductForm& f, uint32_t v) { return static_cast<int32_t>((f.multiplier * v) >> f.shift); }

// The signs of the products of each component (Y: + + +, Cb: - - +, Cr:
// + - -); the row kernel below subtracts the negative ones.
constexpr int32_t kProductSigns[3][3] = {{0, 0, 0}, {-1, -1, 0}, {0, -1, -1}};

// One row of n pixels to the three components, with the signs of
// kProductSigns.
__attribute__((always_inline)) inline void ConvertRowThree(const uint8_t* p, int32_t n,
                                                           const QonBHJProductForm (&f)[9], int32_t* y, int32_t* cb,
                                                           int32_t* cr) {
  for (int32_t i = 0; i < n; ++i) {
    uint32_t px;
    std::memcpy(&px, p + 4 * i, 4);
    const uint32_t r = (px >> 16) & 0xFF, g = (px >> 8) & 0xFF, b = px & 0xFF;
    y[i] = Magnitude(f[0], r) + Magnitude(f[1], g) + Magnitude(f[2], b) - 32768;
    cb[i] = Magnitude(f[5], b) - Magnitude(f[3], r) - Magnitude(f[4], g);
    cr[i] = Magnitude(f[6], r) - Magnitude(f[7], g) - Magnitude(f[8], b);
  }
}

// rows x n pixels (rows stride bytes apart) to the three components in
// rows of outWidth samples; the forms are set up once for the whole area,
// and the usual width of 16 has a loop of fixed length. ahead > 0 fetches
// each row's bytes that far to the right meanwhile.
QON_AVX2_CLONES void ConvertRowsThree(const uint8_t* p, size_t stride, int32_t rows, int32_t n, int32_t outWidth,
                                      int32_t ahead, const QonBHJProductForm (*forms)[3], int32_t* y, int32_t* cb,
                                      int32_t* cr) {
  QonBHJProductForm f[9];
  for (int32_t k = 0; k < 9; ++k) f[k] = forms[k / 3][k % 3];
  for (int32_t j = 0; j < rows; ++j, p += stride, y += outWidth, cb += outWidth, cr += outWidth) {
    if (ahead > 0) __builtin_prefetch(p + ahead);
    if (n == 16)
      ConvertRowThree(p, 16, f, y, cb, cr);
    else
      ConvertRowThree(p, n, f, y, cb, cr);
  }
}

// Eight pixels of 4 bytes to the three components by the same arithmetic
// as ConvertRowThree: each product's magnitude by a 32-bit multiply and a
// shift.
struct WideForms {
  __m256i multiplier[9];
};

// The shifts of the single-precision coefficients' forms, which the
// kernel below has as constants.
constexpr int32_t kUsualShifts[9] = {17, 15, 19, 17, 17, 0, 0, 17, 19};

__attribute__((target("avx2"), always_inline)) inline __m256i ProductAvx2(const WideForms& w, int32_t k,
                                                                          __m256i v) {
  return _mm256_srli_epi32(_mm256_mullo_epi32(v, w.multiplier[k]), kUsualShifts[k]);
}

__attribute__((target("avx2"), always_inline)) inline void ConvertEightAvx2(const uint8_t* p, const WideForms& w,
                                                                             int32_t* y, int32_t* cb, int32_t* cr) {
  const __m256i px = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i byte = _mm256_set1_epi32(0xFF);
  const __m256i r = _mm256_and_si256(_mm256_srli_epi32(px, 16), byte);
  const __m256i g = _mm256_and_si256(_mm256_srli_epi32(px, 8), byte);
  const __m256i b = _mm256_and_si256(px, byte);
  const __m256i vy = _mm256_add_epi32(_mm256_add_epi32(ProductAvx2(w, 0, r), ProductAvx2(w, 1, g)),
                                      _mm256_sub_epi32(ProductAvx2(w, 2, b), _mm256_set1_epi32(32768)));
  const __m256i vcb =
      _mm256_sub_epi32(_mm256_sub_epi32(ProductAvx2(w, 5, b), ProductAvx2(w, 3, r)), ProductAvx2(w, 4, g));
  const __m256i vcr =
      _mm256_sub_epi32(_mm256_sub_epi32(ProductAvx2(w, 6, r), ProductAvx2(w, 7, g)), ProductAvx2(w, 8, b));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(y), vy);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(cb), vcb);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(cr), vcr);
}

// ConvertRowsThree for rows of 16 pixels, with the usual shifts.
__attribute__((target("avx2"))) void ConvertRowsOf16Avx2(const uint8_t* p, size_t stride, int32_t rows,
                                                          int32_t outWidth, int32_t ahead,
                                                          const QonBHJProductForm (*forms)[3], int32_t* y, int32_t* cb,
                                                          int32_t* cr) {
  WideForms w;
  for (int32_t k = 0; k < 9; ++k) w.multiplier[k] = _mm256_set1_epi32(int32_t(forms[k / 3][k % 3].multiplier));
  for (int32_t j = 0; j < rows; ++j, p += stride, y += outWidth, cb += outWidth, cr += outWidth) {
    if (ahead > 0) __builtin_prefetch(p + ahead);
    ConvertEightAvx2(p, w, y, cb, cr);
    ConvertEightAvx2(p + 32, w, y + 8, cb + 8, cr + 8);
  }
}

// Builds the product tables and the computed forms of the products; whether
// the computed forms serve pixels of that size (4 bytes, blue, green, red in
// a little-endian word). signsKnown: the forms have the signs the
// three-component kernel assumes.
bool SetUpProducts(int32_t bytesPerPixel, QonBHJProductForm (&forms)[3][3], bool* signsKnown) {
  BuildProductTables();
  constexpr int32_t kTables[3][3] = {{kProductYR, kProductYG, kProductYB},
                                     {kProductCbR, kProductCbG, kProductHalf},
                                     {kProductHalf, kProductCrG, kProductCrB}};
  bool exact = bytesPerPixel == 4 && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;
  for (int32_t c = 0; c < 3; ++c)
    for (int32_t k = 0; k < 3; ++k) exact = GetProductForm(kTables[c][k], &forms[c][k]) && exact;
  *signsKnown = true;
  for (int32_t c = 0; c < 3; ++c)
    for (int32_t k = 0; k < 3; ++k) *signsKnown = *signsKnown && forms[c][k].negate == kProductSigns[c][k];
  return exact;
}

// n pixels of 4 bytes to samples of one component: the computed forms, or
// the product tables.
void ConvertPixels(const uint8_t* p, int32_t n, int32_t bytesPerPixel, bool computed,
                   const QonBHJProductForm (&forms)[3][3], int32_t component, int32_t* out) {
  const int32_t *tr, *tg, *tb;
  int32_t offset = 0;
  if (component == 0) {
    tr = GetProductTable(kProductYR);
    tg = GetProductTable(kProductYG);
    tb = GetProductTable(kProductYB);
    offset = -32768;
  } else if (component == 1) {
    tr = GetProductTable(kProductCbR);
    tg = GetProductTable(kProductCbG);
    tb = GetProductTable(kProductHalf);
  } else {
    tr = GetProductTable(kProductHalf);
    tg = GetProductTable(kProductCrG);
    tb = GetProductTable(kProductCrB);
  }
  if (computed)
    ConvertRow4(p, n, forms[component < 0 || component > 2 ? 2 : component], offset, out);
  else
    for (int32_t i = 0; i < n; ++i, p += bytesPerPixel) out[i] = tr[p[2]] + tg[p[1]] + tb[p[0]] + offset;
}

// The samples of an area of width x height of which only cols x rows lie in
// the image: the last column and row repeated into the rest.
void ReplicateEdges(int32_t* const* out, int32_t cols, int32_t rows, int32_t width, int32_t height) {
  if (cols < width)
    for (int32_t c = 0; c < 3; ++c)
      for (int32_t j = 0; j < rows; ++j) {
        int32_t* o = out[c] + size_t(j) * width;
        for (int32_t i = cols; i < width; ++i) o[i] = o[cols - 1];
      }
  for (int32_t c = 0; c < 3; ++c)
    for (int32_t j = rows; j < height; ++j)
      std::memcpy(out[c] + size_t(j) * width, out[c] + size_t(j - 1) * width, size_t(width) * sizeof(int32_t));
}

}  // namespace

const uint16_t kJpegStandardLuminanceQuant[64] = {
    16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,  14, 13, 16, 24, 40,  57,
    69, 56, 14, 17, 22,  29,  51,  87,  80, 62, 18, 22, 37,  56,  68,  109, 103, 77, 24, 35, 55,  64,
    81, 104, 113, 92, 49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
const uint16_t kJpegStandardChrominanceQuant[64] = {
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99,
    99, 99, 47, 66, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

QonBHJTccbReader::QonBHJTccbReader(QonZTccb* tccb) : tccb_(tccb) {
  if (tccb == nullptr) ThrowJpegErr(QON_JPEG_ERR_NULL_IMAGE);
  tccb->GetRect(&rect_);
  bytesPerPixel_ = tccb->GetBytesPerPixel();
  blockWidth_ = tccb->GetBlockWidth();
  blockHeight_ = tccb->GetBlockHeight();
  bytesPerBlockRow_ = bytesPerPixel_ * blockWidth_;
  direct_ = blockWidth_ > 0 && blockHeight_ > 0 && rect_.left % blockWidth_ == 0 && rect_.top % blockHeight_ == 0;
  if (!direct_) {
    private_ = new (std::nothrow) uint8_t[size_t(bytesPerBlockRow_) * size_t(blockHeight_)];
    if (private_ == nullptr) ThrowJpegErr(QON_JPEG_ERR_MEMORY);
  }
  computed_ = SetUpProducts(bytesPerPixel_, forms_, &signsKnown_);
  usualShifts_ = true;
  for (int32_t k = 0; k < 9; ++k)
    usualShifts_ = usualShifts_ && forms_[k / 3][k % 3].shift == uint32_t(kUsualShifts[k]);
}

QonBHJTccbReader::~QonBHJTccbReader() {
  ReleaseBlock();
  delete[] private_;
}

void QonBHJTccbReader::ReleaseBlock() {
  if (holding_ && direct_) tccb_->UnlockBlock(&ref_, false);
  holding_ = false;
  heldColumn_ = heldRow_ = -1;
  data_ = nullptr;
}

bool QonBHJTccbReader::GetFrameInfo(QonBHJImageInfo* info) {
  if (info == nullptr) return false;
  FillStandardFrame(info, rect_.right - rect_.left, rect_.bottom - rect_.top, xDensity, yDensity);
  return true;
}

void QonBHJTccbReader::FillStandardFrame(QonBHJImageInfo* info, int32_t width, int32_t height, int32_t xDensity,
                                         int32_t yDensity) {
  *info = QonBHJImageInfo();
  info->samplePrecision = 8;
  info->width = width;
  info->height = height;
  info->xDensity = xDensity;
  info->yDensity = yDensity;
  info->componentCount = 3;
  for (int32_t c = 0; c < 3; ++c) {
    QonBHJComponentInfo& ci = info->components[c];
    ci.id = c + 1;
    ci.dcTable = ci.acTable = ci.quantTable = c == 0 ? 0 : 1;
    ci.hRatio = ci.vRatio = c == 0 ? 1 : 2;
  }
  std::memcpy(info->quantTables[0], kJpegStandardLuminanceQuant, sizeof kJpegStandardLuminanceQuant);
  std::memcpy(info->quantTables[1], kJpegStandardChrominanceQuant, sizeof kJpegStandardChrominanceQuant);
  info->colourKind = QON_JPEG_COLOUR_YCBCR;
}

int16_t QonBHJTccbReader::Acquire(int32_t column, int32_t row) {
  if (holding_ && column == heldColumn_ && row == heldRow_) return 0;
  ReleaseBlock();
  if (direct_) {
    int16_t st = tccb_->LockBlockRead(&ref_, column, row);
    if (st != 0) return st;
    data_ = static_cast<const uint8_t*>(ref_.data);
  } else {
    const int32_t l = rect_.left + column, t = rect_.top + row;
    QonZRect src(l, t, l + blockWidth_, t + blockHeight_);
    QonZRect dst(0, 0, blockWidth_, blockHeight_);
    int16_t st = tccb_->CopyRectPixels(src, dst, private_, blockWidth_, blockHeight_);
    if (st != 0) return st;
    data_ = private_;
  }
  holding_ = true;
  heldColumn_ = column;
  heldRow_ = row;
  return 0;
}

int16_t QonBHJTccbReader::ReadBlock(int32_t x, int32_t y, int32_t width, int32_t height, int32_t component,
                                    int32_t* out) {
  const int32_t frameW = rect_.right - rect_.left, frameH = rect_.bottom - rect_.top;
  const int32_t cols = std::min(width, frameW - x);
  const int32_t rows = std::min(height, frameH - y);
  if (cols < 1 || rows < 1) {
    std::fill(out, out + size_t(width) * size_t(height), 0);
    return 0;
  }
  int32_t column, row, offX, offY;
  if (direct_) {
    const int64_t ax = int64_t{rect_.left} + x, ay = int64_t{rect_.top} + y;
    column = int32_t(QonZFloorDiv(ax, blockWidth_));
    row = int32_t(QonZFloorDiv(ay, blockHeight_));
    offX = int32_t(ax - int64_t{column} * blockWidth_);
    offY = int32_t(ay - int64_t{row} * blockHeight_);
  } else {
    column = x & ~(blockWidth_ - 1);
    row = y & ~(blockHeight_ - 1);
    offX = x - column;
    offY = y - row;
  }
  int16_t st = Acquire(column, row);
  if (st != 0) return st;

  const uint8_t* line = data_ + (size_t(blockWidth_) * offY + offX) * bytesPerPixel_;
  int32_t* o = out;
  for (int32_t j = 0; j < rows; ++j) {
    ConvertPixels(line, cols, bytesPerPixel_, computed_, forms_, component, o);
    for (int32_t i = cols; i < width; ++i) o[i] = o[cols - 1];
    o += width;
    line += bytesPerBlockRow_;
  }
  for (int32_t j = rows; j < height; ++j, o += width) std::memcpy(o, o - width, size_t(width) * sizeof(int32_t));
  return 0;
}

bool QonBHJTccbReader::ReadComponents(int32_t x, int32_t y, int32_t width, int32_t height, int32_t* const* out,
                                      int16_t* status) {
  if (!computed_ || !direct_ || !signsKnown_) return false;
  const int32_t frameW = rect_.right - rect_.left, frameH = rect_.bottom - rect_.top;
  const int32_t cols = std::min(width, frameW - x);
  const int32_t rows = std::min(height, frameH - y);
  if (cols < 1 || rows < 1) return false;
  const int64_t ax = int64_t{rect_.left} + x, ay = int64_t{rect_.top} + y;
  const int32_t column = int32_t(QonZFloorDiv(ax, blockWidth_));
  const int32_t row = int32_t(QonZFloorDiv(ay, blockHeight_));
  const int32_t offX = int32_t(ax - int64_t{column} * blockWidth_);
  const int32_t offY = int32_t(ay - int64_t{row} * blockHeight_);
  // ReadBlock reads each area from the one block its corner lies in; one
  // pass gives the same samples only when the whole area lies there.
  if (offX + width > blockWidth_ || offY + height > blockHeight_) return false;
  *status = Acquire(column, row);
  if (*status != 0) return true;
  const uint8_t* line = data_ + (size_t(blockWidth_) * offY + offX) * 4;
  // The next areas to the right are asked for next: their bytes are
  // fetched while this one is converted (the rows of a block lie far
  // apart, which the processor does not foresee).
  const int32_t ahead = offX + 3 * width <= blockWidth_ ? 2 * width * 4 : 0;
  if (cols == 16 && usualShifts_ && GetJpegEncodeAvx2())
    ConvertRowsOf16Avx2(line, size_t(bytesPerBlockRow_), rows, width, ahead, forms_, out[0], out[1], out[2]);
  else
    ConvertRowsThree(line, size_t(bytesPerBlockRow_), rows, cols, width, ahead, forms_, out[0], out[1], out[2]);
  ReplicateEdges(out, cols, rows, width, height);
  // The last area of a block: the block to its right, asked for next, is
  // taken now and the first bytes of the same rows fetched while this
  // area's samples are transformed and coded. A failure shows when that
  // block is asked for.
  if (offX + width == blockWidth_ && x + width < frameW && Acquire(column + 1, row) == 0) {
    const uint8_t* next = data_ + size_t(blockWidth_) * offY * 4;
    for (int32_t j = 0; j < rows; ++j, next += bytesPerBlockRow_) {
      __builtin_prefetch(next);
      __builtin_prefetch(next + 64);
    }
  }
  return true;
}

// ---- rows pulled in order ---------------------------------------------------------

QonBHJRowReader::QonBHJRowReader(int32_t width, int32_t height, Pull pull)
    : width_(width), height_(height), rowBytes_(size_t(width > 0 ? width : 0) * 4), pull_(std::move(pull)) {
  if (width < 1 || height < 1 || !pull_) ThrowJpegErr(QON_JPEG_ERR_NULL_IMAGE);
  window_.reset(new (std::nothrow) uint8_t[rowBytes_ * kWindowRows]);
  if (!window_) ThrowJpegErr(QON_JPEG_ERR_MEMORY);
  computed_ = SetUpProducts(4, forms_, &signsKnown_);
}

QonBHJRowReader::~QonBHJRowReader() = default;

bool QonBHJRowReader::GetFrameInfo(QonBHJImageInfo* info) {
  if (info == nullptr) return false;
  QonBHJTccbReader::FillStandardFrame(info, width_, height_, xDensity, yDensity);
  return true;
}

int16_t QonBHJRowReader::Reach(int32_t first, int32_t last) {
  while (status_ == 0 && pulled_ <= last) {
    status_ = pull_(window_.get() + size_t(pulled_ % kWindowRows) * rowBytes_);
    if (status_ == 0) ++pulled_;
  }
  if (status_ != 0) return status_;
  return first < pulled_ - kWindowRows ? int16_t(QON_STORAGE_ERR_READ) : 0;
}

int16_t QonBHJRowReader::ReadBlock(int32_t x, int32_t y, int32_t width, int32_t height, int32_t component,
                                   int32_t* out) {
  const int32_t cols = std::min(width, width_ - x);
  const int32_t rows = std::min(height, height_ - y);
  if (cols < 1 || rows < 1 || x < 0 || y < 0) {
    std::fill(out, out + size_t(width) * size_t(height), 0);
    return 0;
  }
  const int16_t st = Reach(y, y + rows - 1);
  if (st != 0) return st;
  int32_t* o = out;
  for (int32_t j = 0; j < rows; ++j, o += width) {
    ConvertPixels(Row(y + j) + size_t(x) * 4, cols, 4, computed_, forms_, component, o);
    for (int32_t i = cols; i < width; ++i) o[i] = o[cols - 1];
  }
  for (int32_t j = rows; j < height; ++j, o += width) std::memcpy(o, o - width, size_t(width) * sizeof(int32_t));
  return 0;
}

bool QonBHJRowReader::ReadComponents(int32_t x, int32_t y, int32_t width, int32_t height, int32_t* const* out,
                                     int16_t* status) {
  if (!computed_ || !signsKnown_) return false;
  const int32_t cols = std::min(width, width_ - x);
  const int32_t rows = std::min(height, height_ - y);
  if (cols < 1 || rows < 1 || x < 0 || y < 0) return false;
  *status = Reach(y, y + rows - 1);
  if (*status != 0) return true;
  for (int32_t j = 0; j < rows; ++j) {
    const size_t at = size_t(j) * size_t(width);
    ConvertRowsThree(Row(y + j) + size_t(x) * 4, rowBytes_, 1, cols, width, 0, forms_, out[0] + at, out[1] + at,
                     out[2] + at);
  }
  ReplicateEdges(out, cols, rows, width, height);
  return true;
}
