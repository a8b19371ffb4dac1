// DNG Bayer input.
#include "QonE/bayer/QonEISInputBayerDNG.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "QonBasicLibs/colour/QonZColorSpace.h"
#include "QonBasicLibs/colour/QonZPlanckianLocus.h"
#include "QonBasicLibs/core/QonZStorage.h"
#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonBasicLibs/metadata/QonZTiffExif.h"
#include "QonBasicLibs/metadata/QonZExifOrientation.h"
#include "QonBasicLibs/metadata/QonZTiffExifIFD.h"
#include "QonE/bayer/QonEBayerRefusal.h"
#include "QonE/inputs/OpenEmbeddedImage.h"
#include "QonE/chain/QonERawInfo.h"
#include "QonE/server/QonEImageInfo.h"
#include "codecs/jpeg/QonBHError.h"
#include "codecs/jpeg/QonBHJLossLessDecoder.h"

namespace {

// Largest decoded tile (samples) the input keeps; larger tiles are refused.
constexpr int64_t kMaxTileSamples = int64_t{1} << 26;
// Whole bytes a tile's stream may hold between its last code and the
// end-of-image marker (the codes end in the last byte before it), and bytes
// after the marker (a writer may pad a tile to a word or a block).
constexpr int64_t kBeforeImageEndSlack = 0;
constexpr int64_t kAfterImageEndSlack = 64;

// 3x3 matrices in column-vector notation (y = M x), row-major.
struct Mat {
  double a[3][3];
};

Mat Identity() {
  Mat m{};
  for (int i = 0; i < 3; ++i) m.a[i][i] = 1.0;
  return m;
}

Mat Mul(const Mat& x, const Mat& y) {
  Mat r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) r.a[i][j] += x.a[i][k] * y.a[k][j];
  return r;
}

double Det(const Mat& m) {
  const auto& a = m.a;
  return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
         a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
}

// Each element a ratio of determinants (cofactor over determinant).
Mat Inverse(const Mat& m, double det) {
  const auto& a = m.a;
  Mat r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      const int r0 = (j + 1) % 3, r1 = (j + 2) % 3, c0 = (i + 1) % 3, c1 = (i + 2) % 3;
      r.a[i][j] = (a[r0][c0] * a[r1][c1] - a[r0][c1] * a[r1][c0]) / det;
    }
  return r;
}

// Nine values of a tag, row-major; false when absent. A tag of another
// count, or with a value that is no number, is damaged (*damaged set).
bool ReadNine(QonZTiffExifIFD* ifd, uint16_t id, Mat* out, bool* damaged) {
  QonZTiffExifTag tag;
  if (ifd == nullptr || ifd->FindTag(&tag, id, nullptr) != 0) return false;
  if (tag.GetCount() != 9) {
    *damaged = true;
    return false;
  }
  for (uint32_t i = 0; i < 9; ++i) {
    double v = 0;
    if (tag.GetDoubleAt(&v, i) != 0 || !std::isfinite(v)) {
      *damaged = true;
      return false;
    }
    out->a[i / 3][i % 3] = v;
  }
  return true;
}

// Whether an entry of one of the ids was in the IFD but could not be kept
// (no values, or a count no tag can hold).
bool HadUnkept(QonZTiffExifIFD* ifd, std::initializer_list<uint16_t> ids) {
  for (uint16_t id : ids)
    if (ifd->HadUnkeptEntry(id)) return true;
  return false;
}

// The standard illuminant index of a calibration illuminant code.
int32_t IlluminantIndex(int32_t code) {
  switch (code) {
    case 3: case 17: return 0;  // A
    case 18: return 1;          // B
    case 19: return 2;          // C
    case 20: return 4;          // D55
    case 22: return 6;          // D75
    default: return 5;          // D65
  }
}

// XYZ to camera (P = AB x CC x CM) into a matrix and a balance item: gains
// of the camera neutral under the illuminant, its temperature and tint, and
// the camera-to-sRGB matrix of the camera primaries at the illuminant's
// white, stored in blue, green, red order. -1 for a singular P.
int16_t Calibrate(QonERawMatrixItem* matrix, QonERawBalanceItem* balance, const Mat& cm, const Mat& cc,
                  const Mat& ab, int32_t illuminant) {
  QonZVector2 white;
  if (GetStandardIlluminant(white, IlluminantIndex(illuminant)) != 0) GetStandardIlluminant(white, 5);
  const Mat p = Mul(ab, Mul(cc, cm));
  const double wxyz[3] = {white.x / white.y, 1.0, (1.0 - white.x - white.y) / white.y};
  double neutral[3];
  for (int i = 0; i < 3; ++i) neutral[i] = p.a[i][0] * wxyz[0] + p.a[i][1] * wxyz[1] + p.a[i][2] * wxyz[2];
  const double det = Det(p);
  if (det == 0.0 || !std::isfinite(det)) return -1;
  if (neutral[0] != 0.0 && neutral[2] != 0.0) {
    balance->redGain = neutral[1] / neutral[0];
    balance->blueGain = neutral[1] / neutral[2];
  }
  balance->set = 1;
  double kelvin = 0, tint = 0;
  if (ChromaticityToKelvin(&kelvin, white, &tint) == 0) {
    balance->kelvin = kelvin;
    balance->tint = tint;
  }
  const Mat inv = Inverse(p, det);
  QonZVector2 primaries[3];
  for (int k = 0; k < 3; ++k) {
    const double sum = inv.a[0][k] + inv.a[1][k] + inv.a[2][k];
    primaries[k] = sum == 0.0 ? QonZVector2(1.0 / 3, 1.0 / 3) : QonZVector2(inv.a[0][k] / sum, inv.a[1][k] / sum);
  }
  QonZVector2 srgb[3], srgbWhite;
  GetSRGBChromaticities(srgb, &srgbWhite);
  QonZMatrix3 toSrgb;
  if (BuildRGBToRGBMatrix(toSrgb, primaries, white, srgb, white) != 0) return -1;
  toSrgb.Reversed(matrix->matrix);
  matrix->set = 1;
  return 0;
}

uint16_t ClampLevel(double x) {
  const double v = std::floor(x + 0.5);
  if (!(v >= 0)) return 0;  // negative, or not a number
  return static_cast<uint16_t>(v > 65535 ? 65535 : v);
}

// The colour (0 red, 1 green, 2 blue) at cell position p (row-major) of a
// layout code 0-3.
int32_t CellColour(int32_t code, int32_t p) {
  static const int32_t kCells[4][4] = {{0, 1, 1, 2}, {1, 0, 2, 1}, {1, 2, 0, 1}, {2, 1, 1, 0}};
  return kCells[code & 3][p & 3];
}

// Level slot (0 red, 1 green on red rows, 2 green on blue rows, 3 blue) of
// cell position p of layout code 0-3.
int32_t LevelSlot(int32_t code, int32_t p) {
  const int32_t c = CellColour(code, p);
  if (c == 0) return 0;
  if (c == 2) return 3;
  // A green shares its row with red or blue.
  return CellColour(code, p ^ 1) == 0 ? 1 : 2;
}

void SwapBytes(uint16_t* s, int64_t n) {
  for (int64_t i = 0; i < n; ++i) s[i] = static_cast<uint16_t>((s[i] >> 8) | (s[i] << 8));
}

}  // namespace

QonEISInputBayerDNG::~QonEISInputBayerDNG() {
  Detach();
  FreeAll();
}

void QonEISInputBayerDNG::FreeBand() {
  band_.clear();
  band_.shrink_to_fit();
  lastDecodedRow_ = -1;
}

void QonEISInputBayerDNG::FreeAll() {
  FreeBand();
  for (auto& t : tables_) {
    t.clear();
    t.shrink_to_fit();
  }
  packedLine_.clear();
  packedLine_.shrink_to_fit();
  tileBytes_.clear();
  tileBytes_.shrink_to_fit();
  stripOffsets_.Alloc(0, true);
  stripByteCounts_.Alloc(0, true);
  tileOffsets_.Alloc(0, true);
  tileByteCounts_.Alloc(0, true);
}

int16_t QonEISInputBayerDNG::BeginRect(const QonZRect* rect, QonZProgress* progress) {
  lastDecodedRow_ = -1;
  return QonEImageServerInputStorage::BeginRect(rect, progress);
}

int16_t QonEISInputBayerDNG::EndRect() {
  FreeBand();
  return QonEImageServerInputStorage::EndRect();
}

int16_t QonEISInputBayerDNG::CloseFormat() {
  FreeAll();
  return 0;
}

namespace {
// Selector bits that ask for the DNG's small preview (the preview IFD) and
// for its large one (the largest preview image after IFD0).
constexpr uint32_t kPreviewFlags = 0xF00F1;
constexpr uint32_t kLargePreviewFlags = 0xF00000;

// A rendition: a reduced-resolution RGB, YCbCr or grey image (NewSubFileType
// bit 0 set, not a transparency mask).
bool IsRendition(QonZTiffExifIFD* ifd) {
  int32_t type = 0;
  if (ifd == nullptr || ifd->GetIntegerTag(&type, 254) != 0 || (type & 1) == 0 || (type & 4) != 0) return false;
  const int32_t photometric = ifd->GetPhotometricInterpretation();
  return photometric == 1 || photometric == 2 || photometric == 6;
}

// The image of an IFD as a node: a JPEG-compressed image (compression 7)
// in one strip as a JPEG input over that strip, anything else as a TIFF
// input; null when neither opens.
QonEImageServer* OpenIfdImage(QonZStorage* storage, QonZTiffExif* exif, QonZTiffExifIFD* ifd, int32_t orientation,
                              int32_t targetSize) {
  const int64_t base = exif->GetTiffHeaderOffset();
  if (ifd->GetCompression() == 7) {
    QonZBuffer<uint32_t> offsets, counts;
    if (ifd->GetStripOffsets(&offsets) != 0 || offsets.GetCount() != 1) return nullptr;
    if (ifd->GetStripByteCounts(&counts) != 0 || counts.GetCount() != 1 || counts.GetData()[0] < 4) return nullptr;
    const int64_t at = base + offsets.GetData()[0];
    const int64_t size = storage->GetSize();
    if (at < 0 || (size > 0 && at + int64_t{counts.GetData()[0]} > size)) return nullptr;
    return OpenEmbeddedJpeg(storage, at, orientation, targetSize);
  }
  return OpenEmbeddedTiff(storage, orientation, ifd, base, exif->IsBigEndian(), targetSize, -2);
}
}  // namespace

int16_t QonEISInputBayerDNG::OpenEmbeddedImage(QonZObjRef* out, QonZStorage* storage, QonZTiffExif* exif,
                                               uint32_t flags, int32_t targetSize) {
  if (out == nullptr) return 0;
  out->SetLocked(nullptr);
  if (storage == nullptr || exif == nullptr || (flags & (kPreviewFlags | kLargePreviewFlags)) == 0) return 0;
  QonZTiffExifIFD* raw = nullptr;
  QonZTiffExifIFD* preview = nullptr;
  if (FindRawIfd(exif, &raw, &preview) != 0 || raw == nullptr) return 0;
  if ((flags & kPreviewFlags) == 0) preview = FindLargestRendition(exif, raw);
  if (preview == nullptr) return 0;
  const int32_t orientation = CheckExifOrientation(exif->GetOrientation(0), true);
  out->SetLocked(OpenIfdImage(storage, exif, preview, orientation, targetSize));
  return 0;
}

QonZTiffExifIFD* QonEISInputBayerDNG::FindLargestRendition(QonZTiffExif* exif, QonZTiffExifIFD* raw) {
  // IFD0 beside a raw SubIFD is the file's thumbnail, not a preview.
  std::vector<QonZTiffExifIFD*> images;
  ListImageIfds(exif, &images);
  QonZTiffExifIFD* best = nullptr;
  int64_t bestArea = 0;
  for (QonZTiffExifIFD* ifd : images) {
    if (ifd == raw || !IsRendition(ifd)) continue;
    const int64_t w = ifd->GetImageWidth(), h = ifd->GetImageLength();
    if (w < 1 || h < 1 || w * h <= bestArea) continue;
    best = ifd;
    bestArea = w * h;
  }
  return best;
}

void QonEISInputBayerDNG::ListImageIfds(QonZTiffExif* exif, std::vector<QonZTiffExifIFD*>* out) {
  out->clear();
  if (exif == nullptr) return;
  uint32_t hp = 0;
  for (int32_t i = 1; i < exif->GetIfdCount(); ++i)
    if (QonZTiffExifIFD* ifd = exif->GetIfdPointer(i, &hp)) out->push_back(ifd);
  // The SubIFD set lists IFD0's SubIFDs first, in the order of its tag.
  QonZTiffExifTag subIfds;
  if (exif->GetIfdCount() < 1 || exif->GetIfdTag(&subIfds, 0, 330, nullptr) != 0) return;
  const int32_t n = std::min<int64_t>(subIfds.GetCount(), exif->GetSubIfdCount());
  for (int32_t i = 0; i < n; ++i)
    if (QonZTiffExifIFD* ifd = exif->GetSubIfdPointer(i, &hp)) out->push_back(ifd);
}

namespace {
// Colour filter array or linear raw data.
bool HoldsRawData(QonZTiffExifIFD* ifd) {
  const int32_t photometric = ifd->GetPhotometricInterpretation();
  return photometric == 32803 || photometric == 34892;
}
}  // namespace

int16_t QonEISInputBayerDNG::FindRawIfd(QonZTiffExif* exif, QonZTiffExifIFD** raw, QonZTiffExifIFD** preview) {
  std::vector<QonZTiffExifIFD*> images;
  ListImageIfds(exif, &images);
  uint32_t hp = 0;
  QonZTiffExifIFD* ifd0 = exif ? exif->GetIfdPointer(0, &hp) : nullptr;
  if (ifd0 == nullptr) return kBayerRefusedNoRawImage;
  // A full-size image IFD (NewSubFileType bit 0 clear, or no such tag: the
  // TIFF default) of raw data; a transparency mask or an RGB rendition is
  // passed by.
  for (QonZTiffExifIFD* ifd : images) {
    if (ifd->IsReducedImage() != 1 && HoldsRawData(ifd)) {
      if (raw) *raw = ifd;
      if (preview) *preview = ifd0;
      return 0;
    }
  }
  // Cameras that write DNG themselves keep the raw image in IFD0, often
  // with no other IFD; the preview is then the first reduced image, if any.
  int32_t type = 0;
  if ((ifd0->GetIntegerTag(&type, 254) != 0 || type == 0) && HoldsRawData(ifd0)) {
    if (raw) *raw = ifd0;
    if (preview) {
      *preview = nullptr;
      for (QonZTiffExifIFD* ifd : images)
        if (ifd->IsReducedImage() == 1) {
          *preview = ifd;
          break;
        }
    }
    return 0;
  }
  return kBayerRefusedNoRawImage;
}

int16_t QonEISInputBayerDNG::ReadFilterPattern(QonZTiffExifIFD* raw, int32_t* code) {
  *code = -1;
  QonZTiffExifTag dim, pattern;
  const bool haveDim = raw->FindTag(&dim, 33421, nullptr) == 0;
  const bool havePattern = raw->FindTag(&pattern, 33422, nullptr) == 0;
  if (raw->HadUnkeptEntry(33421) || raw->HadUnkeptEntry(33422)) return kBayerDamagedFilterPattern;
  if (!haveDim && !havePattern) return 0;
  if (!haveDim || !havePattern) return kBayerDamagedFilterPattern;
  int32_t rows = 0, columns = 0;
  if (dim.GetType() != QON_TIFF_SHORT || dim.GetCount() != 2 || dim.GetIntegerAt(&rows, 0) != 0 ||
      dim.GetIntegerAt(&columns, 1) != 0 || rows < 1 || rows > 16 || columns < 1 || columns > 16)
    return kBayerDamagedFilterPattern;
  const uint32_t cells = uint32_t(rows * columns);
  if (pattern.GetType() != QON_TIFF_BYTE || pattern.GetCount() < cells || pattern.GetDataSize() < int32_t(cells))
    return kBayerDamagedFilterPattern;
  bool fourColour = false;
  for (uint32_t i = 0; i < cells; ++i) {
    const uint8_t c = pattern.GetData()[i];
    if (c > 6) return kBayerDamagedFilterPattern;
    fourColour = fourColour || c > 2;
  }
  *code = raw->GetCFAPatternCode();
  if (*code >= 0) return 0;
  return fourColour ? kBayerRefusedFourColour : kBayerRefusedFilterPattern;
}

QonEISInputBayerDNG::FileParts::FileParts(QonZTiffExif* exif, QonZTiffExifIFD* raw)
    : header_(exif->GetTiffHeaderOffset()) {
  std::vector<QonZTiffExifIFD*> images;
  ListImageIfds(exif, &images);
  uint32_t hp = 0;
  if (QonZTiffExifIFD* ifd0 = exif->GetIfdPointer(0, &hp)) images.push_back(ifd0);
  QonZBuffer<uint32_t> offsets;
  for (QonZTiffExifIFD* ifd : images) {
    if (ifd->GetIfdOffset() > 0) starts_.push_back(header_ + ifd->GetIfdOffset());
    if (ifd == raw) continue;
    for (int kind = 0; kind < 2; ++kind) {
      if ((kind == 0 ? ifd->GetStripOffsets(&offsets) : ifd->GetTileOffsets(&offsets)) != 0) continue;
      for (int32_t i = 0; i < offsets.GetCount(); ++i) starts_.push_back(header_ + int64_t{*offsets.At(i)});
    }
  }
  std::sort(starts_.begin(), starts_.end());
}

bool QonEISInputBayerDNG::FileParts::Overlaps(int64_t start, int64_t end) const {
  if (start < header_ + 8 && end > header_) return true;
  const auto first = std::lower_bound(starts_.begin(), starts_.end(), start);
  return first != starts_.end() && *first < end;
}

int16_t QonEISInputBayerDNG::GetDngKind(QonZTiffExif* exif, int32_t* linear) {
  QonZTiffExifIFD* raw = nullptr;
  const int16_t st = FindRawIfd(exif, &raw, nullptr);
  if (st != 0) return st;
  if (linear) *linear = raw->GetPhotometricInterpretation() == 34892 ? 1 : 0;
  return 0;
}

int16_t QonEISInputBayerDNG::ReadBlackLevels(QonZTiffExifIFD* raw, int32_t format, int32_t cfaCode,
                                             uint16_t levels[4], const uint16_t white[4],
                                             const int32_t activeExtent[2]) {
  for (int i = 0; i < 4; ++i) levels[i] = 0;
  // Factors into the white-level scale: red, green, blue.
  const double scale[3] = {double(white[2]) / channelMax_[2], double(white[1]) / channelMax_[1],
                           double(white[0]) / channelMax_[0]};
  int32_t rows = 1, columns = 1;
  // BlackLevelRepeatDim, when there, is two sides of at least 1.
  QonZTiffExifTag dim;
  if (raw->FindTag(&dim, 50713, nullptr) == 0 &&
      (dim.GetCount() != 2 || dim.GetIntegerAt(&rows, 0) != 0 || dim.GetIntegerAt(&columns, 1) != 0 || rows < 1 ||
       columns < 1))
    return kBayerDamagedTable;
  QonZBuffer<double> b;
  if (raw->GetBlackLevel(&b) == 0) {
    // The pattern repeats over rows x columns photosites, samples per pixel
    // values each: another count contradicts it. Its cells fall on the
    // 2 x 2 colour cell only when each side is 1 or even; every colour cell
    // position takes the mean of the pattern cells that lie on it.
    const int32_t spp = format == 48 ? 3 : 1;
    // Unsigned 64 bits hold the product of two positive int32 sides and 3.
    const uint64_t cells = uint64_t(rows) * uint64_t(columns) * uint64_t(spp);
    if (b.GetCount() < 0 || uint64_t(b.GetCount()) != cells) return kBayerDamagedTable;
    auto fits = [](int32_t side) { return side == 1 || (side % 2 == 0 && side <= 16); };
    if (!fits(rows) || !fits(columns)) return kBayerRefusedBlackLevel;
    auto mean = [&](int32_t rowPhase, int32_t columnPhase, int32_t channel) {
      double sum = 0;
      int32_t n = 0;
      for (int32_t i = 0; i < rows; ++i)
        for (int32_t j = 0; j < columns; ++j) {
          if ((rowPhase >= 0 && rows > 1 && (i & 1) != rowPhase) ||
              (columnPhase >= 0 && columns > 1 && (j & 1) != columnPhase))
            continue;
          sum += *b.At((i * columns + j) * spp + channel);
          ++n;
        }
      return n ? sum / n : 0.0;
    };
    if (format == 48) {
      levels[0] = ClampLevel(mean(-1, -1, 0) * scale[0]);
      levels[1] = levels[2] = ClampLevel(mean(-1, -1, 1) * scale[1]);
      levels[3] = ClampLevel(mean(-1, -1, 2) * scale[2]);
    } else {
      for (int32_t p = 0; p < 4; ++p)
        levels[LevelSlot(cfaCode, p)] = ClampLevel(mean(p >> 1, p & 1, 0) * scale[CellColour(cfaCode, p)]);
    }
  }
  // Column and row deltas: the mean of even and odd positions, raised to
  // minus the smallest level, added to the levels of those positions.
  const int32_t extent[2] = {rawRect_.Width(), rawRect_.Height()};
  for (int32_t axis = 0; axis < 2; ++axis) {
    QonZBuffer<double> d;
    const int16_t st = axis == 0 ? raw->GetBlackLevelDeltaH(&d) : raw->GetBlackLevelDeltaV(&d);
    if (st != 0) continue;
    // One delta a column (row) of the frame, which is applied, or of its
    // active area, which is not; any other count contradicts the frame.
    if (d.GetCount() != extent[axis] && d.GetCount() != activeExtent[axis]) return kBayerDamagedTable;
    if (d.GetCount() != extent[axis] || extent[axis] < 1) continue;
    double sum[2] = {0, 0};
    int32_t count[2] = {0, 0};
    for (int32_t i = 0; i < d.GetCount(); ++i) {
      sum[i & 1] += *d.At(i);
      ++count[i & 1];
    }
    const double lowest = *std::min_element(levels, levels + 4);
    int32_t add[2];
    for (int k = 0; k < 2; ++k) {
      double mean = count[k] ? sum[k] / count[k] * white[0] / channelMax_[0] : 0.0;
      if (!std::isfinite(mean)) mean = 0.0;
      if (mean < -lowest) mean = -lowest;
      const double r = std::floor(mean + 0.5);
      add[k] = static_cast<int32_t>(r < -32768 ? -32768 : (r > 32767 ? 32767 : r));
    }
    for (int32_t p = 0; p < 4; ++p) {
      const int32_t parity = axis == 0 ? (p & 1) : (p >> 1);
      const int32_t slot = LevelSlot(cfaCode, p);
      const int32_t v = levels[slot] + add[parity];
      levels[slot] = static_cast<uint16_t>(v < 0 ? 0 : (v > 65535 ? 65535 : v));
    }
  }
  return 0;
}

int16_t QonEISInputBayerDNG::ReadHeader(QonZStorage* storage, int32_t pixelFormat, int32_t* outFormat,
                                        QonZRect* outRect, uint16_t outMinima[4], uint16_t outMaxima[4],
                                        QonEImageInfo* info) {
  FreeAll();
  int32_t format = 0;
  int16_t st = QonEISInputBayerBase::ReadHeader(storage, pixelFormat, &format, outRect, outMinima, outMaxima, info);
  if (st != 0) return st;
  QonZTiffExif* exif = GetTiffExif();
  QonZTiffExifIFD* raw = nullptr;
  uint32_t hp = 0;
  QonZTiffExifIFD* ifd0 = exif ? exif->GetIfdPointer(0, &hp) : nullptr;
  if (info == nullptr || ifd0 == nullptr) return kFail;
  if ((st = FindRawIfd(exif, &raw, nullptr)) != 0) return st;
  offsetBase_ = exif->GetTiffHeaderOffset();

  compression_ = raw->GetCompression();
  photometric_ = raw->GetPhotometricInterpretation();
  bits_ = raw->GetBitsPerSample();
  const int32_t spp = raw->GetSamplesPerPixel();
  const bool cfa = photometric_ == 32803;
  if (spp != (cfa ? 1 : 3)) return kBayerRefusedSampleLayout;
  if ((st = CheckSampleTags(raw)) != 0) return st;
  if (pixelFormat == -2) format = cfa ? 17 : 48;
  if (cfa ? (format != 16 && format != 17) : format != 48) return kFail;
  const int32_t width = raw->GetImageWidth(), length = raw->GetImageLength();
  if (width < 1 || length < 1) return kBayerRefusedDamaged;
  if (const int16_t refusal = CheckFrameSize(width, length)) return refusal;
  rawRect_ = QonZRect(0, 0, width, length);
  const int64_t fileSize = storage->GetSize();
  // Whether count bytes from a stored offset lie inside the file.
  auto inside = [&](uint32_t offset, int64_t count) {
    const int64_t at = offsetBase_ + offset;
    return at >= 0 && count >= 0 && at + count <= fileSize;
  };
  if (compression_ == 1) {
    // Uncompressed rows of 16 bits, or packed 12-bit mosaic rows.
    if (bits_ != 16 && !(bits_ == 12 && cfa)) return kBayerRefusedSampleLayout;
    rowsPerStrip_ = raw->GetRowsPerStrip();
    if (rowsPerStrip_ < 1 || rowsPerStrip_ > length) rowsPerStrip_ = length;
    if (raw->GetStripByteCounts(&stripByteCounts_) != 0 || raw->GetStripOffsets(&stripOffsets_) != 0) {
      QonZBuffer<uint32_t> tiles;
      return raw->GetTileOffsets(&tiles) == 0 ? kBayerRefusedUncompressedTiles : kBayerRefusedDamaged;
    }
    // Every strip of the frame is listed, holds its rows and lies in the file.
    const int64_t strips = (int64_t{length} + rowsPerStrip_ - 1) / rowsPerStrip_;
    if (stripOffsets_.GetCount() < strips || stripByteCounts_.GetCount() < strips) return kBayerRefusedDamaged;
    const int64_t rowBytes = bits_ == 16 ? int64_t{width} * 2 * spp : (int64_t{bits_} * width * spp + 7) / 8;
    const FileParts parts(exif, raw);
    for (int32_t k = 0; k < strips; ++k) {
      const int64_t rows = std::min<int64_t>(rowsPerStrip_, length - int64_t{k} * rowsPerStrip_);
      if (*stripByteCounts_.At(k) < rows * rowBytes || !inside(*stripOffsets_.At(k), rows * rowBytes))
        return kBayerRefusedDamaged;
      const int64_t at = offsetBase_ + *stripOffsets_.At(k);
      if (parts.Overlaps(at, at + rows * rowBytes)) return kBayerDamagedDataOffset;
    }
    tiled_ = 0;
  } else if (compression_ == 7) {
    // Lossless JPEG tiles; the stream's depth is checked against the bits
    // as each tile decodes.
    if (bits_ < 8 || bits_ > 16) return kBayerRefusedSampleLayout;
    tileWidth_ = raw->GetTileWidth();
    tileLength_ = raw->GetTileLength();
    if (tileWidth_ < 1 || tileLength_ < 1 || raw->GetTileOffsets(&tileOffsets_) != 0 ||
        raw->GetTileByteCounts(&tileByteCounts_) != 0)
      return kBayerRefusedDamaged;
    if (int64_t{tileWidth_} * tileLength_ * spp > kMaxTileSamples) return kFail;
    const int64_t tiles = ((int64_t{width} + tileWidth_ - 1) / tileWidth_) *
                          ((int64_t{length} + tileLength_ - 1) / tileLength_);
    if (tileOffsets_.GetCount() < tiles || tileByteCounts_.GetCount() < tiles) return kBayerRefusedDamaged;
    const FileParts parts(exif, raw);
    for (int32_t k = 0; k < tiles; ++k) {
      if (*tileByteCounts_.At(k) < 2 || !inside(*tileOffsets_.At(k), *tileByteCounts_.At(k)))
        return kBayerRefusedDamaged;
      const int64_t at = offsetBase_ + *tileOffsets_.At(k);
      if (parts.Overlaps(at, at + *tileByteCounts_.At(k))) return kBayerDamagedDataOffset;
    }
    tiled_ = 1;
  } else {
    return kBayerRefusedCompression;
  }

  // The tables and matrices the develop takes, and the crop: an entry of
  // theirs the read could not keep is damage, not an absent tag.
  if (HadUnkept(raw, {50712, 50713, 50714, 50715, 50716, 50717}) ||
      HadUnkept(ifd0, {50721, 50722, 50723, 50724, 50727, 50728, 50730}))
    return kBayerDamagedTable;
  if (HadUnkept(raw, {50719, 50720, 50829})) return kBayerDamagedCrop;

  // ActiveArea (top, left, bottom, right): the corner the default crop
  // counts from, and the visible area when there is no default crop.
  int32_t area[4] = {0, 0, length, width};
  QonZTiffExifTag areaTag;
  if (raw->FindTag(&areaTag, 50829, nullptr) == 0) {
    int32_t v[4] = {0, 0, 0, 0};
    bool ok = areaTag.GetCount() == 4;
    for (uint32_t i = 0; ok && i < 4; ++i) ok = areaTag.GetIntegerAt(&v[i], i) == 0;
    if (!ok || v[0] < 0 || v[1] < 0 || v[0] >= v[2] || v[1] >= v[3] || v[2] > length || v[3] > width)
      return kBayerDamagedCrop;
    std::copy(v, v + 4, area);
  }
  const int32_t areaTop = area[0], areaLeft = area[1];

  // The layout code; a pattern the develop cannot read is refused rather
  // than taken for red, green and blue, a damaged one as damaged.
  int32_t cfaCode = 0;
  if (cfa) {
    if ((st = ReadFilterPattern(raw, &cfaCode)) != 0) return st;
    if (cfaCode < 0) return kBayerRefusedFilterPattern;
    // Colours past blue (cyan, magenta, yellow) make a four-colour sensor.
    if (cfaCode > 3) return kBayerRefusedFourColour;
  }
  layout_ = cfaCode;
  bigEndian_ = exif->IsBigEndian() ? 1 : 0;

  double h = 0, v = 0;
  verticalDoubling_ = 0;
  if (raw->GetDefaultScale(&h, &v) == 0 && h != 0.0) {
    const double ratio = v / h;
    if (std::fabs(ratio - 2.0) <= 1e-10 * std::fabs(ratio)) verticalDoubling_ = 1;
  }

  if (cfa) {
    const int32_t cfaLayout = raw->GetCFALayout();
    if (cfaLayout != -1 && cfaLayout != 1) return kBayerRefusedFilterPattern;
    QonZBuffer<uint8_t> planes;
    if (raw->GetCFAPlaneColor(&planes) == 0) {
      static const uint8_t kRgb[3] = {0, 1, 2};
      if (planes.GetCount() > 3) return kBayerRefusedFourColour;
      if (planes.GetCount() != 3 || std::memcmp(planes.GetData(), kRgb, 3) != 0) return kBayerRefusedFilterPattern;
    }
  }

  // Channel maxima (0 blue, 1 green, 2 red, 3), then the tables.
  const int32_t full = (1 << bits_) - 1;
  for (int i = 0; i < 4; ++i) channelMax_[i] = full;
  QonZBuffer<uint32_t> wl;
  if (raw->GetWhiteLevel(&wl) == 0) {
    const int32_t n = wl.GetCount();
    auto w = [&](int32_t i) { return static_cast<int64_t>(*wl.At(i)); };
    int64_t m[4] = {full, full, full, full};
    if (format != 48 && n == 1) {
      m[0] = m[1] = m[2] = m[3] = w(0);
    } else if (format == 48 && n == 3) {
      m[0] = w(2), m[1] = w(1), m[2] = w(0), m[3] = w(0);
    } else if (format == 48 && n == 4) {
      m[0] = w(2), m[1] = w(3), m[2] = w(1), m[3] = w(0);
    } else {
      // Levels that are not one a sample: the data's scale is not known.
      return kBayerDamagedTable;
    }
    for (int i = 0; i < 4; ++i) {
      // A white level of 0 cannot scale anything.
      if (m[i] < 1 || m[i] > INT32_MAX) return kFail;
      channelMax_[i] = static_cast<int32_t>(m[i]);
    }
  }
  QonZBuffer<uint16_t> lin;
  const bool haveTable = raw->GetLinearizationTable(&lin) == 0 && lin.GetCount() > 0;
  // One entry for each sample value at most.
  if (haveTable && lin.GetCount() > 65536) return kBayerDamagedTable;
  const int32_t tableCount = format == 48 ? 3 : 1;
  for (int32_t k = 0; k < tableCount; ++k) {
    const int64_t n = haveTable ? lin.GetCount() : int64_t{1} << bits_;
    tables_[k].resize(size_t(n));
    for (int64_t i = 0; i < n; ++i) {
      const int64_t x = haveTable ? *lin.At(int32_t(i)) : i;
      const int64_t e = int64_t{outMaxima[k]} * x / channelMax_[k];
      tables_[k][size_t(i)] = static_cast<uint16_t>(e < 0 ? 0 : (e > 65535 ? 65535 : e));
    }
  }

  // DefaultCropOrigin and DefaultCropSize give the visible area from the
  // active area's corner; without them the active area is the picture.
  int32_t cropX = 0, cropY = 0, cropW = 0, cropH = 0;
  const bool haveOrigin = raw->GetDefaultCropOrigin(&cropX, &cropY) == 0;
  const bool haveSize = raw->GetDefaultCropSize(&cropW, &cropH) == 0;
  if (!haveOrigin && !haveSize) {
    cropX = cropY = 0;
    cropW = area[3] - area[1];
    cropH = area[2] - area[0];
  } else if (!haveOrigin || !haveSize || cropW < 1 || cropH < 1) {
    return kBayerRefusedDamaged;
  }
  const int64_t left = int64_t{areaLeft} + cropX, top = int64_t{areaTop} + cropY;
  const int64_t right = left + cropW, bottom = top + cropH;
  if (left < INT32_MIN || right > INT32_MAX || top < INT32_MIN || bottom > INT32_MAX) return kBayerRefusedDamaged;
  // The crop lies on the sensor: one beyond its edge would show what is
  // not the picture (or nothing).
  if (left < 0 || top < 0 || right > width || bottom > length) return kBayerDamagedCrop;
  visibleRect_ = QonZRect(int32_t(left), int32_t(top), int32_t(right), int32_t(bottom));

  QonERawInfo record;
  double exposure = 0;
  if (ifd0->GetBaselineExposure(&exposure) == 0 && std::isfinite(exposure)) {
    record.asShotBrightness.value = std::pow(2.0, exposure + 0.5);
    record.asShotBrightness.set = 1;
  }
  QonZBuffer<double> neutral;
  const bool haveNeutral = ifd0->GetAsShotNeutral(&neutral) == 0;
  if (haveNeutral && neutral.GetCount() != 3) return kBayerDamagedTable;
  if (haveNeutral && *neutral.At(0) > 0 && *neutral.At(2) > 0) {
    for (QonERawBalanceItem* item : {&record.asShotWB, &record.asShotWB2}) {
      item->redGain = *neutral.At(1) / *neutral.At(0);
      item->blueGain = *neutral.At(1) / *neutral.At(2);
      item->set = 1;
    }
  }
  const int32_t activeExtent[2] = {area[3] - area[1], area[2] - area[0]};
  if ((st = ReadBlackLevels(raw, format, cfaCode, record.blackLevels, outMaxima, activeExtent)) != 0) return st;
  record.blackLevelSet = 1;

  {
    Mat ab = Identity();
    QonZBuffer<double> balance;
    if (ifd0->GetAnalogBalance(&balance) == 0) {
      if (balance.GetCount() != 3) return kBayerDamagedTable;
      for (int i = 0; i < 3; ++i) ab.a[i][i] = *balance.At(i);
    }
    Mat cm{}, cc = Identity();
    // A matrix or calibration there is nine numbers.
    bool damaged = false;
    Mat unused;
    for (uint16_t id : {50721, 50722, 50723, 50724}) ReadNine(ifd0, id, &unused, &damaged);
    if (damaged) return kBayerDamagedTable;
    if (ReadNine(ifd0, 50721, &cm, &damaged)) {
      if (!ReadNine(ifd0, 50723, &cc, &damaged)) cc = Identity();
      if (Calibrate(&record.calibration1Matrix, &record.calibration1WB, cm, cc, ab,
                    ifd0->GetCalibrationIlluminant1()) != 0)
        return kFail;
      if (ReadNine(ifd0, 50722, &cm, &damaged)) {
        if (!ReadNine(ifd0, 50724, &cc, &damaged)) cc = Identity();
        if (Calibrate(&record.calibration2Matrix, &record.calibration2WB, cm, cc, ab,
                      ifd0->GetCalibrationIlluminant2()) != 0)
          return kFail;
      }
    }
  }
  if ((st = info->SetRawInfo(&record)) != 0) return st;

  packedLineLength_ = static_cast<int32_t>((int64_t{bits_} * width + 7) / 8);
  // Three spare bytes let the unpacking of a row's end read whole triples.
  if (bits_ != 16) packedLine_.assign(size_t(packedLineLength_) + 3, 0);
  if (outRect) *outRect = rawRect_;
  if (outFormat) *outFormat = format;
  return 0;
}

void QonEISInputBayerDNG::Linearise(uint16_t* s, int32_t n, int32_t format) const {
  if (format == 48) {
    const auto& t0 = tables_[0];
    const auto& t1 = tables_[1];
    const auto& t2 = tables_[2];
    const size_t l0 = t0.size() - 1, l1 = t1.size() - 1, l2 = t2.size() - 1;
    for (int32_t i = 0; i < n; ++i, s += 3) {
      const uint16_t a = s[0], b = s[1], c = s[2];
      s[0] = t0[std::min<size_t>(c, l0)];
      s[1] = t1[std::min<size_t>(b, l1)];
      s[2] = t2[std::min<size_t>(a, l2)];
    }
    return;
  }
  const uint16_t* t = tables_[0].data();
  const uint32_t last = static_cast<uint32_t>(tables_[0].size() - 1);
  for (int32_t i = 0; i < n; ++i) s[i] = t[std::min<uint32_t>(s[i], last)];
}

int16_t QonEISInputBayerDNG::ReadFormatLine(QonZStorage* storage, void* buffer, int32_t format,
                                            const QonZRect* imageRect, const QonZRect* currentRect,
                                            const uint16_t*, const uint16_t*, int32_t row) {
  if (imageRect == nullptr || currentRect == nullptr) return kFail;
  const int32_t x0 = currentRect->left - imageRect->left;
  const int32_t n = currentRect->Width();
  const int32_t spp = format == 48 ? 3 : 1;
  if (tables_[0].empty() || (format == 48 && (tables_[1].empty() || tables_[2].empty()))) return kFail;
  if (format != 48 && format != 16 && format != 17) return kFail;
  if (n <= 0 || buffer == nullptr) return 0;
  uint16_t* out = static_cast<uint16_t*>(buffer);
  const int32_t width = rawRect_.Width();

  if (tiled_) {
    if (row > lastDecodedRow_) {
      const int16_t st = DecodeBand(storage, row / tileLength_, currentRect);
      if (st != 0) return st;
    }
    const int32_t t = row % tileLength_;
    int32_t column = x0 % tileWidth_;
    int32_t done = 0;
    for (size_t k = 0; k < band_.size() && done < n; ++k) {
      const int32_t take = std::min(n - done, tileWidth_ - column);
      const auto& samples = band_[k].samples;
      const size_t from = (size_t(t) * tileWidth_ + column) * spp;
      const size_t count = size_t(take) * spp;
      uint16_t* dst = out + size_t(done) * spp;
      // A frame that holds fewer samples than the tile leaves zeros.
      for (size_t i = 0; i < count; ++i) dst[i] = from + i < samples.size() ? samples[from + i] : 0;
      done += take;
      column = 0;
    }
    if (done < n) return kFail;
    Linearise(out, n, format);
    return 0;
  }

  const int32_t s = row / rowsPerStrip_;
  if (s < 0 || s >= stripOffsets_.GetCount()) return kFail;
  const int64_t t = row % rowsPerStrip_;
  const int64_t strip = offsetBase_ + *stripOffsets_.At(s);
  if (bits_ == 16) {
    const int64_t at = strip + int64_t{2} * spp * (int64_t{width} * t + x0);
    const int16_t st = ReadAt(storage, at, out, int64_t{2} * spp * n);
    if (st != 0) return st;
    if (bigEndian_) SwapBytes(out, int64_t{spp} * n);
    Linearise(out, n, format);
    return 0;
  }
  if (bits_ != 12 || format == 48 || packedLine_.empty()) return kFail;
  const int64_t rowStart = strip + int64_t{packedLineLength_} * t;
  int64_t from, bytes;
  if ((x0 & 1) == 0) {
    from = (int64_t{12} * x0 + 7) / 8;
    bytes = (int64_t{12} * n + 7) / 8;
  } else {
    from = (int64_t{12} * x0 + 19) / 8 - 3;
    bytes = ((int64_t{n} - 1) * 12 + 7) / 8 + 3;
  }
  bytes = std::min<int64_t>(bytes, packedLineLength_ - from);
  if (bytes < 0) return kFail;
  std::fill(packedLine_.begin(), packedLine_.end(), 0);
  const int16_t st = ReadAt(storage, rowStart + from, packedLine_.data(), bytes);
  if (st != 0) return st;
  const uint8_t* p = packedLine_.data();
  int32_t i = 0;
  if (x0 & 1) {
    out[i++] = static_cast<uint16_t>(((p[1] & 0x0F) << 8) | p[2]);
    p += 3;
  }
  for (; i + 1 < n; i += 2, p += 3) {
    out[i] = static_cast<uint16_t>((p[0] << 4) | (p[1] >> 4));
    out[i + 1] = static_cast<uint16_t>(((p[1] & 0x0F) << 8) | p[2]);
  }
  if (i < n) out[i] = static_cast<uint16_t>((p[0] << 4) | (p[1] >> 4));
  Linearise(out, n, format);
  return 0;
}

int16_t QonEISInputBayerDNG::DecodeBand(QonZStorage* storage, int32_t bandRow, const QonZRect* currentRect) {
  FreeBand();
  const int32_t width = rawRect_.Width();
  const int64_t across = (int64_t{width} + tileWidth_ - 1) / tileWidth_;
  const int32_t first = (currentRect->left - rawRect_.left) / tileWidth_;
  const int32_t last = (currentRect->right - 1 - rawRect_.left) / tileWidth_;
  if (first < 0 || last < first || last >= across) return kFail;
  band_.resize(size_t(last - first + 1));
  for (int32_t c = first; c <= last; ++c) {
    const int64_t index = int64_t{bandRow} * across + c;
    const int16_t st = DecodeTile(storage, index > INT32_MAX ? -1 : int32_t(index), &band_[size_t(c - first)]);
    if (st != 0) {
      FreeBand();
      return st;
    }
  }
  bandFirstColumn_ = first;
  lastDecodedRow_ = (bandRow + 1) * tileLength_ - 1;
  return 0;
}

int16_t QonEISInputBayerDNG::DecodeTile(QonZStorage* storage, int32_t index, Tile* tile) {
  if (index < 0 || index >= tileOffsets_.GetCount() || index >= tileByteCounts_.GetCount()) return kBayerRefusedDamaged;
  const uint32_t size = *tileByteCounts_.At(index);
  if (size > uint32_t{INT32_MAX} || size < 2 || storage == nullptr) return kBayerRefusedDamaged;
  // The tile must lie inside the file before its bytes are held.
  const int64_t where = offsetBase_ + *tileOffsets_.At(index);
  if (where < 0 || where + size > storage->GetSize()) return kBayerRefusedDamaged;
  tileBytes_.resize(size);
  int16_t st = ReadAt(storage, where, tileBytes_.data(), size);
  if (st != 0) return st;
  QonZStorageMemBrowse bytes(tileBytes_.data(), int32_t(size));
  QonBHJLossLessDecoder decoder;
  if (!decoder.AttachWithMode(&bytes, QON_LOSSLESS_ANY, 1) || decoder.entropy == nullptr) return kBayerRefusedDamaged;
  const int32_t components = decoder.info.componentCount;
  const int32_t frameWidth = decoder.info.width, frameHeight = decoder.info.height;
  if (components < 1 || components > 4 || frameWidth < 1 || frameHeight < 1) return kBayerRefusedDamaged;
  // Samples deeper than BitsPerSample would not fit the tables.
  if (decoder.info.samplePrecision > bits_) return kBayerRefusedDamaged;
  const int32_t spp = photometric_ == 34892 ? 3 : 1;
  const int64_t tileSamples = int64_t{tileWidth_} * tileLength_ * spp;
  const int64_t rowSamples = int64_t{frameWidth} * components;
  // The frame's samples, row after row, fill the tile row after row: a
  // frame row may hold several tile rows (a 1952-sample row in a tile 976
  // wide) or part of one. The tile rows inside the frame must all be there.
  const int32_t across = (rawRect_.Width() + tileWidth_ - 1) / tileWidth_;
  const int64_t tileTop = int64_t{index / across} * tileLength_;
  const int64_t rowsInside = std::min<int64_t>(tileLength_, rawRect_.Height() - tileTop);
  if (rowSamples * frameHeight < rowsInside * tileWidth_ * spp) return kBayerRefusedDamaged;
  const int64_t wanted = std::min<int64_t>(tileSamples, rowSamples * frameHeight);
  // Grows as rows decode, so a damaged stream stops before much is held.
  tile->samples.clear();
  tile->samples.reserve(size_t(std::min<int64_t>(wanted, int64_t{1} << 20)));
  const int32_t shift = decoder.entropy->PointTransform();
  // Every sample or-ed together: none of an undamaged stream is deeper than
  // its precision.
  uint32_t values = 0;
  int64_t at = 0;
  try {
    for (int32_t y = 0; y < frameHeight && at < wanted; ++y) {
      const uint32_t* rows[4] = {};
      if (!decoder.entropy->DecodeRow(rows)) return kBayerDamagedData;
      for (int32_t c = 0; c < components; ++c)
        if (rows[c] == nullptr) return kBayerDamagedData;
      // The frame's samples run column by column, components together, and
      // fill the tile row by row.
      const int64_t take = std::min<int64_t>(rowSamples, wanted - at);
      tile->samples.resize(size_t(at + take));
      uint16_t* dst = tile->samples.data() + at;
      if (components == 1) {
        for (int64_t j = 0; j < take; ++j) {
          values |= rows[0][j];
          dst[j] = static_cast<uint16_t>(rows[0][j] << shift);
        }
      } else {
        for (int64_t j = 0; j < take; ++j) {
          const uint32_t v = rows[j % components][j / components];
          values |= v;
          dst[j] = static_cast<uint16_t>(v << shift);
        }
      }
      at += take;
    }
    if (values >> (decoder.info.samplePrecision - shift)) return kBayerDamagedData;
    // A stream decoded in step with its codes ends at its end-of-image
    // marker, and that marker at the tile's end.
    if (at == rowSamples * frameHeight) {
      const int64_t before = decoder.entropy->BytesBeforeImageEnd();
      if (before < 0 || before > kBeforeImageEndSlack || decoder.entropy->reader->Buffered() > kAfterImageEndSlack)
        return kBayerDamagedData;
    }
  } catch (const QonBHError&) {
    return kBayerDamagedData;
  }
  decoder.Detach();
  return 0;
}
