// Metal pens.
#include "QonBasicLibs/drawing/QonZPenMetal.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <new>

#include "QonBasicLibs/colour/QonZColorLookupTables.h"
#include "QonBasicLibs/colour/QonZThreadRandom.h"

// Shades a pen's height field as metal by turning surface slopes into positions in a reflection
// picture and passing its colours through a per-channel level table. SetEnvironment, UpdateScales
// and SetLight prepare the masks, scales and rotation that ShadeMetal combines for each pixel,
// using EnvColour to read and WritePixel to store. Shading draws nothing until an environment is
// set, and gives black without a material. The built-in picture is shared by the pens under one
// lock. The noise variant roughens the brush profile before shading.
const QonZMetalAttribute MetalMaterialPresets[6] = {
    {{1, 1, 1}, {255, 255, 255}, {0, 0, 0}},         {{6, 0.68, 0.4}, {200, 245, 255}, {14, 14, 14}},
    {{1.21, 1.08, 1}, {251, 253, 255}, {30, 34, 35}}, {{12, 1.52, 0.6}, {162, 209, 255}, {18, 18, 18}},
    {{1, 0.98, 0.96}, {252, 255, 255}, {9, 9, 12}},   {{0.8, 0.8, 0.9}, {175, 175, 175}, {50, 50, 55}},
};

namespace {
constexpr int16_t kNoMemory = -10001;

// Guards both the picture pointer and the pen count. It is not recursive, so code holding it must
// not call a function that takes it.
std::mutex g_sharedLock;
QonZDIB* PenSharedEnvironment = nullptr;
int32_t g_livingPens = 0;

// The built-in reflection picture: a bright sky fading to a soft horizon at
// mid height, then a darker ground getting lighter toward the bottom, with
// a faint sideways shading. Stored bottom row first, 256 bytes a row.
uint8_t DefaultGrey(int32_t x, int32_t storedRow) {
  const double t = (255 - storedRow) / 255.0;  // 0 at the top
  double v = t < 0.5 ? 250.0 - 150.0 * (t / 0.5) * (t / 0.5) : 60.0 + 80.0 * (t - 0.5) / 0.5;
  v += 8.0 * std::cos((x - 128) * 3.14159265358979 / 256.0);
  return uint8_t(std::clamp(int32_t(v), 0, 255));
}

// Builds the picture on first use and hands the same one to later callers. The global pointer is
// set only after the pixels are filled, so a failure leaves it null and the next call tries again.
const QonZDIB* BuildDefaultEnvironment() {
  std::lock_guard<std::mutex> lock(g_sharedLock);
  if (PenSharedEnvironment) return PenSharedEnvironment;
  auto* dib = new (std::nothrow) QonZDIB();
  if (!dib) return nullptr;
  if (!dib->Create(256, 256, 24)) {
    delete dib;
    return nullptr;
  }
  for (int32_t y = 0; y < 256; ++y) {
    uint8_t* row = dib->GetRowPointer(y);
    for (int32_t x = 0; x < 256; ++x) row[x * 3] = row[x * 3 + 1] = row[x * 3 + 2] = DefaultGrey(x, 255 - y);
  }
  PenSharedEnvironment = dib;
  return dib;
}

// Gives the largest power of two not above n, less one, as a wrap mask: 300 gives 255, so only the
// first 256 columns of such a picture are looked up.
int32_t LowMask(int32_t n) {
  int32_t p = 1;
  while (p <= n / 2) p *= 2;
  return n < 1 ? 0 : p - 1;
}

uint8_t Clamp8(int64_t v) { return uint8_t(std::clamp<int64_t>(v, 0, 255)); }
}  // namespace

QonZPenMetalMaterial::QonZPenMetalMaterial() {
  for (int i = 0; i < 256; ++i) table[i][0] = table[i][1] = table[i][2] = uint8_t(i);
}

void QonZPenMetalMaterial::Reset() { SetPreset(0); }

void QonZPenMetalMaterial::SetAttribute(double gammaBlue, double gammaGreen, double gammaRed, int32_t scaleBlue,
                                        int32_t scaleGreen, int32_t scaleRed, int32_t offsetBlue, int32_t offsetGreen,
                                        int32_t offsetRed) {
  gamma[0] = gammaBlue, gamma[1] = gammaGreen, gamma[2] = gammaRed;
  scale[0] = scaleBlue, scale[1] = scaleGreen, scale[2] = scaleRed;
  offset[0] = offsetBlue, offset[1] = offsetGreen, offset[2] = offsetRed;
  for (int i = 0; i < 256; ++i) {
    const double x = i * 0.00392156862745098;
    for (int k = 0; k < 3; ++k) {
      const double v = std::trunc(std::pow(x, gamma[k]) * scale[k] + offset[k]);
      // Clamping comes before the narrowing because scale plus offset can pass a byte: scale 255
      // with offset 35 reaches 290 at level 255.
      table[i][k] = uint8_t(std::clamp(v, 0.0, 255.0));
    }
  }
}

void QonZPenMetalMaterial::SetAttributeFrom(const QonZMetalAttribute& r) {
  SetAttribute(r.gamma[0], r.gamma[1], r.gamma[2], r.scale[0], r.scale[1], r.scale[2], r.offset[0], r.offset[1],
               r.offset[2]);
}

void QonZPenMetalMaterial::GetAttribute(double* gb, double* gg, double* gr, int32_t* sb, int32_t* sg, int32_t* sr,
                                        int32_t* ob, int32_t* og, int32_t* orr) const {
  if (gb) *gb = gamma[0];
  if (gg) *gg = gamma[1];
  if (gr) *gr = gamma[2];
  if (sb) *sb = scale[0];
  if (sg) *sg = scale[1];
  if (sr) *sr = scale[2];
  if (ob) *ob = offset[0];
  if (og) *og = offset[1];
  if (orr) *orr = offset[2];
}

bool QonZPenMetalMaterial::SetPreset(int32_t n) {
  if (n < 0 || n >= 6) return false;
  SetAttributeFrom(MetalMaterialPresets[n]);
  return true;
}

bool QonZPenMetalMaterial::CopyFrom(const QonZPenMetalMaterial& other) {
  SetAttributeFrom(other);
  // SetAttributeFrom has just recomputed the table; overwriting it carries over exactly a table
  // not made by the formula, such as the constructor's ramp.
  std::copy(&other.table[0][0], &other.table[0][0] + 256 * 3, &table[0][0]);
  return true;
}

QonZPenMetalMaterial* QonZPenMetalMaterial::Clone() const {
  auto* m = new (std::nothrow) QonZPenMetalMaterial();
  if (m) m->CopyFrom(*this);
  return m;
}

QonZPenMetal::QonZPenMetal() {
  std::lock_guard<std::mutex> lock(g_sharedLock);
  ++g_livingPens;
}

// The shared picture goes only with the last pen, because env_ of a living pen may point at it.
QonZPenMetal::~QonZPenMetal() {
  DeleteMaterial();
  std::lock_guard<std::mutex> lock(g_sharedLock);
  if (--g_livingPens == 0) {
    delete PenSharedEnvironment;
    PenSharedEnvironment = nullptr;
  }
}

bool QonZPenMetal::SharedEnvironmentBuilt() {
  std::lock_guard<std::mutex> lock(g_sharedLock);
  return PenSharedEnvironment != nullptr;
}

int32_t QonZPenMetal::LivingPens() {
  std::lock_guard<std::mutex> lock(g_sharedLock);
  return g_livingPens;
}

// Frees the former material, so pointers from earlier calls become invalid. The pen owns the new
// one; if allocation fails it holds none.
QonZPenMetalMaterial* QonZPenMetal::CreateMaterial() {
  DeleteMaterial();
  material_ = new (std::nothrow) QonZPenMetalMaterial();
  return material_;
}

void QonZPenMetal::DeleteMaterial() {
  delete material_;
  material_ = nullptr;
}

int16_t QonZPenMetal::Reset() {
  if (!CreateMaterial()) return kNoMemory;
  QonZPenMetaBase::Reset();
  SetLevel(255);
  SetLight(0, 0);
  SetEnvironmentOffset(QonZPoint(0, 0));
  return SetEnvironment(nullptr);
}

int16_t QonZPenMetal::Terminate() { return QonZPenMetaBase::Terminate(); }

// Keeps the pointer without copying the picture, so a caller's bitmap must outlive its use by the
// pen. A refused bitmap returns before any member changes, leaving the former environment in
// place.
int16_t QonZPenMetal::SetEnvironment(const QonZDIB* bitmap) {
  if (bitmap) {
    const int32_t bits = bitmap->GetBitCount();
    // Only 24- and 32-bit pictures of at least one pixel can be looked up.
    if (!bitmap->IsValid() || bitmap->GetWidth() < 1 || bitmap->GetHeight() < 1 || (bits != 24 && bits != 32) ||
        !bitmap->GetRowPointer(0))
      return -1;
  } else {
    bitmap = BuildDefaultEnvironment();
    if (!bitmap) return kNoMemory;
  }
  env_ = bitmap;
  envWidth_ = bitmap->GetWidth();
  envHeight_ = bitmap->GetHeight();
  centreX_ = envWidth_ / 2;
  centreY_ = envHeight_ / 2;
  maskX_ = LowMask(envWidth_);
  maskY_ = LowMask(envHeight_);
  UpdateScales();
  return 0;
}

// The slope scales have 15 fraction bits and map a slope of fullScale to half the picture: width
// 256 and fullScale 4096 give 256 * 32768 / 8192 = 1024, and 4096 * 1024 >> 15 is 128 pixels. They
// depend on both picture size and heights, so a change of either must come through here.
void QonZPenMetal::UpdateScales() {
  twiceFullScale_ = int32_t(2 * int64_t{active_->fullScale});
  peakHeight_ = active_->capHeight + active_->baseHeight;
  const int64_t k2 = 2 * int64_t{active_->fullScale};
  slopeScaleX_ = k2 ? int32_t(int64_t{envWidth_} * 32768 / k2) : 0;
  slopeScaleY_ = k2 ? int32_t(int64_t{envHeight_} * 32768 / k2) : 0;
}

int16_t QonZPenMetal::SetHeightParam(const PenHeightParam* param) {
  const int16_t st = QonZPenMetaBase::SetHeightParam(param);
  if (st != 0) return st;
  UpdateScales();
  return 0;
}

// A full turn is close to 65534 angle steps. Sine and cosine use 32768 as one and are truncated,
// so angle 16384 stores 32767 and -1. Only the low byte of smooth counts: 256 becomes 0 and
// selects the nearest look-up.
int16_t QonZPenMetal::SetLight(uint16_t angle, int32_t smooth) {
  lightAngle_ = angle;
  const double rad = angle * 9.587672516830327e-05;
  lightSin_ = int32_t(std::trunc(std::sin(rad) * 32768));
  lightCos_ = int32_t(std::trunc(std::cos(rad) * 32768));
  smooth_ = smooth & 0xFF;
  return 0;
}

int16_t QonZPenMetal::SetMaterial(const QonZPenMetalMaterial* material) {
  if (!CreateMaterial()) return kNoMemory;
  if (material) material_->CopyFrom(*material);
  return 0;
}

int16_t QonZPenMetal::GetMaterial(QonZPenMetalMaterial* out) const {
  if (!out || !material_) return kNoMemory;
  out->CopyFrom(*material_);
  return 0;
}

void QonZPenMetal::EnvColour(int32_t x, int32_t y, int32_t out[3]) const {
  const uint8_t* row = env_ ? env_->GetRowPointer(y) : nullptr;
  if (!row || x < 0 || x >= envWidth_ || !material_) {
    out[0] = out[1] = out[2] = 0;
    return;
  }
  const uint8_t* p = row + int64_t{x} * (env_->GetBitCount() / 8);
  for (int k = 0; k < 3; ++k) out[k] = material_->table[p[k]][k];
}

// Mode 1 blends over the existing pixel, mode 2 stores the unblended colour with coverage in the
// fourth byte, and other modes ignore the coverage. In mode 1, c and a must lie in 0 to 255
// because their product indexes the division table.
void QonZPenMetal::WritePixel(uint8_t* p, const int32_t c[3], int32_t a) const {
  for (int k = 0; k < 3; ++k) {
    if (shadingMode == 1)
      p[k] = Clamp8(int32_t(CeilDiv255Table[c[k] * a]) + CeilDiv255Table[p[k] * (255 - a)]);
    else
      p[k] = Clamp8(c[k]);
  }
  if (p[0] == 255) p[0] = 254;
  if (shadingMode == 2) p[3] = uint8_t(a);
}

// Entry i of the height rows shades pixel i - 2, so count entries fill count - 4 pixels and fewer
// than 5 draw nothing.
void QonZPenMetal::ShadeMetal(const uint16_t* above, const uint16_t* line, const uint16_t* below, int32_t count,
                              uint32_t* pixels, int32_t depthFactor) {
  if (count - 2 < 3 || !env_) return;
  const int64_t K = active_->fullScale, A = active_->capHeight, B = active_->baseHeight;
  for (int32_t i = 2; i <= count - 3; ++i) {
    uint8_t* p = reinterpret_cast<uint8_t*>(pixels + (i - 2));
    const int64_t h = line[i];
    // At or below the base height there is no metal: mode 2 marks the pixel uncovered, other modes
    // leave it untouched.
    if (h <= B) {
      if (shadingMode == 2) p[3] = 0;
      continue;
    }
    int64_t dx = int64_t{line[i + 1]} - line[i - 1], dy = int64_t{below[i]} - above[i];
    if (smooth_ == 0) {
      dx = (dx * depthFactor) >> 12;
      dy = (dy * depthFactor) >> 12;
    }
    // This weight falls as the height rises and reaches 0 at h = K + B, so an equal slope shifts
    // the reflection less on higher ground.
    const int64_t t = ((K - h + B) * 32768) / (A + B);
    const int64_t gx = (t * dx) >> 15, gy = (t * dy) >> 15;
    const int64_t nx = (gx * slopeScaleX_) >> 15, ny = (gy * slopeScaleY_) >> 15;
    // Coverage sets height above the base against steepness, which softens low, steep edges:
    // height 100 with slopes summing to 399 gives 51200 / 400 = 128. The added 1 avoids dividing
    // by zero on flat spots.
    const int32_t a = int32_t(std::clamp<int64_t>(((h - B) * 512) / (std::llabs(dx) + std::llabs(dy) + 1), 0, 255));
    int32_t c[3];
    if (smooth_ == 0) {
      int64_t u, v;
      // A shortcut: the rotated formulas give the same result with sine 0 and cosine 32768.
      if (lightAngle_ == 0) {
        u = centreX_ - nx;
        v = centreY_ - ny;
      } else {
        u = ((lightSin_ * ny - lightCos_ * nx) >> 15) + centreX_;
        v = (-(lightSin_ * nx + lightCos_ * ny) >> 15) + centreY_;
      }
      // The masks also wrap negative positions, since -1 & 255 is 255.
      EnvColour(int32_t((envOffset_.x + u) & maskX_), int32_t((envOffset_.y + v) & maskY_), c);
    } else {
      // U and V carry 15 fraction bits, so half the width is envWidth_ * 16384. At light angle 0
      // with even picture sizes the fractions are 0 and one look-up is enough.
      int64_t U, V;
      if (lightAngle_ == 0) {
        U = int64_t{envWidth_} * 16384 - nx * 32768;
        V = int64_t{envHeight_} * 16384 - ny * 32768;
      } else {
        U = lightSin_ * ny - lightCos_ * nx + int64_t{envWidth_} * 16384;
        V = int64_t{envHeight_} * 16384 - lightSin_ * nx - lightCos_ * ny;
      }
      U += int64_t{envOffset_.x} * 32768;
      V += int64_t{envOffset_.y} * 32768;
      const int64_t fx = U & 0x7FFF, fy = V & 0x7FFF;
      const int32_t ix = int32_t((U >> 15) & maskX_), iy = int32_t((V >> 15) & maskY_);
      EnvColour(ix, iy, c);
      if (fx != 0 || fy != 0) {
        int32_t c10[3], c01[3];
        EnvColour((nx >= 0 ? ix + 1 : ix - 1) & maskX_, iy, c10);
        EnvColour(ix, (ny >= 0 ? iy + 1 : iy - 1) & maskY_, c01);
        // Mixes in the x neighbour first, then the y neighbour; the diagonal pixel is not read.
        for (int k = 0; k < 3; ++k) {
          const int64_t cx = (c[k] * (32768 - fx) + c10[k] * fx) >> 15;
          c[k] = int32_t((cx * (32768 - fy) + c01[k] * fy) >> 15);
        }
      }
    }
    WritePixel(p, c, a);
  }
}

void QonZPenMetal::ShadeLine(int32_t, int32_t, const uint16_t* above, const uint16_t* line, const uint16_t* below,
                             int32_t count, uint32_t* pixels) {
  ShadeMetal(above, line, below, count, pixels, 4096);
}

QonZPenNoiseMetal::QonZPenNoiseMetal() { QonZThreadRandomSeed(0); }

QonZPenNoiseMetal::~QonZPenNoiseMetal() { delete[] noise_; }

void QonZPenNoiseMetal::MakeBrushProfile() {
  QonZPenMetaBase::MakeBrushProfile();
  if (noiseAmplitude < 1 || !profile_) return;
  const int64_t n = int64_t{profileSize_} * profileSize_;
  // The buffer only grows, and the old one is freed once its replacement exists. If allocation
  // fails, the base profile stays as it is, without noise.
  if (noiseCapacity_ < n) {
    int32_t* grown = new (std::nothrow) int32_t[size_t(n)];
    if (!grown) return;
    delete[] noise_;
    noise_ = grown;
    noiseCapacity_ = int32_t(n);
  }
  // Empty profile entries get no noise, so the brush keeps its outline. A draw of 32767 at
  // amplitude 128 gives 16384 * 128 / 327670, stored as 6.
  for (int64_t i = 0; i < n; ++i)
    noise_[i] = profile_[i] ? int32_t((int64_t(PenRandom()) - 16383) * noiseAmplitude / 327670) : 0;
  for (int64_t i = 0; i < n; ++i)
    if (profile_[i]) profile_[i] = uint16_t(std::clamp<int64_t>(int64_t{profile_[i]} + noise_[i], 0, 65535));
}
