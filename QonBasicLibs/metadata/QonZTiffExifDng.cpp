// Metadata of developed DNG files: IFD0 describes the preview and carries
// the DNG colour tags, SubIFD 0 describes the raw colour-filter data, whose
// per-row strips the DNG output appends right after the structure.
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "QonBasicLibs/colour/QonZColorSpace.h"
#include "QonBasicLibs/metadata/QonZTiffExif.h"
#include "QonBasicLibs/metadata/QonZTiffExifDNGWriteInfo.h"

// The pattern code is the index, and the four bytes go unchanged into tag 33422. Code 0 is red,
// green over green, blue. CreateDngOutputExif takes codes from 4 on as four-plane patterns, so the
// order of the rows matters.
const uint8_t QonZDngCfaPatterns[12][4] = {
    {0, 1, 1, 2}, {1, 0, 2, 1}, {1, 2, 0, 1}, {2, 1, 1, 0}, {3, 4, 5, 1}, {4, 3, 1, 5},
    {5, 1, 3, 4}, {1, 5, 4, 3}, {3, 5, 4, 1}, {5, 3, 1, 4}, {4, 1, 3, 5}, {1, 4, 5, 3},
};

namespace {

// A double as numerator over 65536; false for NaN (no rational holds it).
bool ToSRational(double v, QonZTiffSRational* out) {
  // NaN must be refused before the cast, since converting it to an integer is undefined. Other
  // values are rounded and clamped to the int32_t range first: 0.5 becomes 32768/65536, and
  // infinity ends at the limit.
  if (std::isnan(v)) return false;
  double n = std::floor(v * 65536.0 + 0.5);
  if (n < -2147483648.0) n = -2147483648.0;
  if (n > 2147483647.0) n = 2147483647.0;
  *out = {static_cast<int32_t>(n), 65536};
  return true;
}

QonZTiffRational ToRational(double v) {
  double n = std::floor(v * 65536.0 + 0.5);
  // The negated test catches NaN as well as negative values and turns both into 0, so this
  // conversion cannot fail, unlike ToSRational.
  if (!(n >= 0.0)) n = 0.0;
  if (n > 4294967295.0) n = 4294967295.0;
  return {static_cast<uint32_t>(n), 65536};
}

double Det(const double r[3][3]) {
  return r[0][0] * (r[1][1] * r[2][2] - r[1][2] * r[2][1]) - r[0][1] * (r[1][0] * r[2][2] - r[1][2] * r[2][0]) +
         r[0][2] * (r[1][0] * r[2][1] - r[1][1] * r[2][0]);
}

// Element [j][k]: the determinant with row k replaced by the unit vector e_j,
// over the matrix's own; all zero for a determinant of exactly 0.
QonZMatrix3 CramerInverse(const QonZMatrix3& c) {
  QonZMatrix3 out = QonZMatrix3::Zero;
  double a[3][3];
  for (int i = 0; i < 9; ++i) a[i / 3][i % 3] = c.m[i];
  double d = Det(a);
  // Only an exact zero is caught. A NaN determinant passes and gives NaN elements, which
  // ToSRational later refuses.
  if (d == 0.0) return out;
  for (int j = 0; j < 3; ++j) {
    for (int k = 0; k < 3; ++k) {
      double b[3][3];
      for (int i = 0; i < 9; ++i) b[i / 3][i % 3] = a[i / 3][i % 3];
      // The determinant with this row replaced is the cofactor for row k, column j, so dividing by
      // d gives the inverse element without separate sign or transpose steps. b is copied afresh
      // each time because this row overwrites it.
      for (int col = 0; col < 3; ++col) b[k][col] = col == j ? 1.0 : 0.0;
      out.m[j * 3 + k] = Det(b) / d;
    }
  }
  return out;
}

QonZMatrix3 Transposed(const QonZMatrix3& a) {
  QonZMatrix3 t;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) t.m[r * 3 + c] = a.m[c * 3 + r];
  return t;
}

}  // namespace

// The twelve values of both colour-matrix tags for four-plane patterns, in
// tag order: columns 1 and 0 of the inverse of Bt x M, then columns 1 and 2 of
// the inverse of At x M, where M maps sRGB (D65) to XYZ.
int16_t QonZDngFourPlaneMatrix(double out[12]) {
  const QonZMatrix3 a(-0.522051487617468, -3.66452241812443, 5.1865739057419, -0.641616079520269, 1.46006719333802,
                      0.18154888618225, 1.96258376912967, 1.7755406588019, -2.73812442793157);
  const QonZMatrix3 b(1.7877530558323, -3.45449034431816, 2.66673728848586, -1.47416121156415, 1.24494708459139,
                      1.22921412697276, 0.998020889850945, 1.51604854832672, -1.51406943817767);
  QonZVector2 primaries[3], white;
  // Both failure returns come before the first write to out, so the caller's array is either
  // filled completely or left alone.
  if (GetSRGBChromaticities(primaries, &white) != 0) return -1;
  QonZMatrix3 m;
  if (BuildRGBToXYZMatrix(m, primaries, white) != 0) return -1;
  // Each built-in matrix is transposed once; X.Multiply(out, Y) is Y x X.
  QonZMatrix3 c1, c2;
  m.Multiply(c1, Transposed(a));
  m.Multiply(c2, Transposed(b));
  const QonZMatrix3 i1 = CramerInverse(c1), i2 = CramerInverse(c2);
  auto at = [](const QonZMatrix3& x, int r, int c) { return x.m[r * 3 + c]; };
  // Three values in sequence form one row of the tag's 4 x 3 matrix, one row per colour plane. The
  // order is therefore tied to the plane list written to tag 50710 and cannot be changed on its
  // own.
  const double v[12] = {at(i2, 0, 1), at(i2, 1, 1), at(i2, 2, 1), at(i2, 0, 0), at(i2, 1, 0), at(i2, 2, 0),
                        at(i1, 0, 1), at(i1, 1, 1), at(i1, 2, 1), at(i1, 0, 2), at(i1, 1, 2), at(i1, 2, 2)};
  for (int k = 0; k < 12; ++k) out[k] = v[k];
  return 0;
}

// Starts from the TIFF output metadata, turns its two IFDs round, adds the DNG tags, and computes
// the strip offsets last, when the size of the structure is known. Any failure returns null and
// frees the partial result. On success the caller owns the object.
QonZTiffExif* QonZTiffExif::CreateDngOutputExif(int32_t width, int32_t height, int32_t bitsPerSample,
                                                int32_t samplesPerPixel, const uint16_t* black, const uint16_t* white,
                                                int32_t xRes, int32_t yRes, int32_t previewWidth,
                                                int32_t previewHeight, const QonZBuffer<uint8_t>* preview,
                                                bool previewIsJpeg, bool exifConformant, int32_t exifVersion,
                                                const QonZTiffExifDNGWriteInfo* info) const {
  std::unique_ptr<QonZTiffExif> out(CreateTiffOutputExif(width, height, bitsPerSample, samplesPerPixel, black, white,
                                                         xRes, yRes, previewWidth, previewHeight, preview,
                                                         previewIsJpeg, exifConformant, false, exifVersion));
  if (!out) return nullptr;
  const QonZTiffExifDNGWriteInfo defaults;
  const QonZTiffExifDNGWriteInfo& d = info ? *info : defaults;
  // Checked before the code is used as an index into QonZDngCfaPatterns.
  if (d.cfaPattern < 0 || d.cfaPattern > 11) return nullptr;
  const bool fourPlanes = d.cfaPattern >= 4;

  // Image size as the TIFF builder resolved it from the source (0 when absent).
  const int32_t w = width >= 0 ? width : std::max<int32_t>(0, out->GetImageWidth(0));
  const int32_t h = height >= 0 ? height : std::max<int32_t>(0, out->GetImageLength(0));
  int32_t spp = out->GetSamplesPerPixel(0);
  if (spp == INT32_MIN || spp < 1) spp = 3;
  const int32_t bps = out->GetBitsPerSample(0) == INT32_MIN ? 16 : out->GetBitsPerSample(0);

  // The preview IFD takes the place of IFD0; the image IFD becomes SubIFD 0.
  if (out->GetIfdCount() != 2) return nullptr;
  QonZTiffExifIFD image, previewIfd;
  // Both IFDs are copied out first, because the next two steps remove one and overwrite the other.
  if (out->GetIfd(&image, 0) != 0 || out->GetIfd(&previewIfd, 1) != 0) return nullptr;
  if (out->DeleteIfd(1) != 0 || out->SetIfd(previewIfd, 0) != 0) return nullptr;
  // Emptying the list first makes the inserted image SubIFD 0, the index used by the SubIFD calls
  // below.
  out->ClearSubIfds();
  if (out->InsertSubIfd(image, -1) != 0) return nullptr;
  const QonZBuffer<uint8_t>* bytes = preview;
  if (out->SetImageData(bytes ? bytes->GetData() : nullptr, bytes ? bytes->GetCount() : 0, previewIsJpeg,
                        uint32_t(std::max(previewWidth, 0)), uint32_t(std::max(previewHeight, 0))) != 0)
    return nullptr;
  out->thumbnail_.Alloc(0, true);
  out->readOption_ = false;

  // Make and Model belong to IFD0; no Exif pointer in the raw IFD.
  for (uint16_t id : {271, 272}) {
    QonZTiffExifTag t;
    if (out->GetSubIfdTag(&t, 0, id, nullptr) == 0) {
      out->SetIfdTag(t, 0);
      out->DeleteSubIfdTag(0, id);
    }
  }
  out->DeleteSubIfdTag(0, 34665);

  // Once ok is false it stays false: main and sub then skip both the build and the set. That lets
  // the long run of tags below go without single checks and be tested once at the end.
  bool ok = true;
  auto main = [&](auto make) {
    QonZTiffExifTag t;
    ok = ok && make(t) == 0 && out->SetIfdTag(t, 0) == 0;
  };
  auto sub = [&](auto make) {
    QonZTiffExifTag t;
    ok = ok && make(t) == 0 && out->SetSubIfdTag(t, 0) == 0;
  };
  auto srationals = [&](uint16_t id, const double* v, int32_t n) {
    QonZBuffer<QonZTiffSRational> r(n, true);
    if (r.GetCount() != n) return ok = false;
    for (int32_t k = 0; k < n; ++k)
      if (!ToSRational(v[k], r.At(k))) return ok = false;
    main([&](QonZTiffExifTag& t) { return t.SetSRationalArray(id, r); });
    return ok;
  };
  auto rationals = [&](uint16_t id, std::initializer_list<double> v, bool inSub) {
    QonZBuffer<QonZTiffRational> r(int32_t(v.size()), true);
    if (r.GetCount() != int32_t(v.size())) return ok = false;
    int32_t k = 0;
    for (double x : v) *r.At(k++) = ToRational(x);
    if (inSub)
      sub([&](QonZTiffExifTag& t) { return t.SetRationalArray(id, r); });
    else
      main([&](QonZTiffExifTag& t) { return t.SetRationalArray(id, r); });
    return ok;
  };

  // Levels: three samples take the values in red, green, blue order; one
  // sample (or any other count) takes the highest black and the lowest white.
  const uint16_t fullScale = bps >= 16 || bps < 1 ? 65535 : uint16_t((1u << bps) - 1);
  // Without caller levels the black is 0 and the white is full scale, for example 4095 for 12
  // bits.
  const uint16_t b3[3] = {black ? black[0] : uint16_t(0), black ? black[1] : uint16_t(0), black ? black[2] : uint16_t(0)};
  const uint16_t w3[3] = {white ? white[0] : fullScale, white ? white[1] : fullScale, white ? white[2] : fullScale};
  std::vector<uint16_t> blacks, whites;
  try {
    blacks.assign(size_t(spp), std::max({b3[0], b3[1], b3[2]}));
    whites.assign(size_t(spp), std::min({w3[0], w3[1], w3[2]}));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  if (spp == 3) {
    // The caller's arrays run in the opposite order to the samples, so blacks of {10, 20, 30} are
    // written as 30, 20, 10.
    for (int k = 0; k < 3; ++k) blacks[size_t(k)] = b3[2 - k], whites[size_t(k)] = w3[2 - k];
  }

  const uint8_t* pattern = QonZDngCfaPatterns[d.cfaPattern];
  const uint8_t version[4] = {1, 0, 0, 0};
  // Green, magenta, cyan, yellow in the colour codes of the patterns. The tag is written only for
  // four-plane patterns, as its DNG default of red, green, blue fits the others.
  const uint8_t planes[4] = {1, 4, 3, 5};
  const uint16_t two[2] = {2, 2}, one[2] = {1, 1}, zero[2] = {0, 0};
  // 1 marks IFD0 as a reduced-resolution image, and the 0 below marks the SubIFD as the full one,
  // which is how a reader tells preview from raw data.
  main([&](QonZTiffExifTag& t) { return t.SetLong(254, 1); });
  sub([&](QonZTiffExifTag& t) { return t.SetLong(254, 0); });
  sub([&](QonZTiffExifTag& t) { return t.SetShort(262, uint16_t(d.photometric)); });
  sub([&](QonZTiffExifTag& t) { return t.SetShortArray(33421, two, 2); });
  sub([&](QonZTiffExifTag& t) { return t.SetByteArray(33422, pattern, 4); });
  main([&](QonZTiffExifTag& t) { return t.SetByteArray(50706, version, 4); });
  main([&](QonZTiffExifTag& t) { return t.SetByteArray(50707, version, 4); });
  if (fourPlanes) sub([&](QonZTiffExifTag& t) { return t.SetByteArray(50710, planes, 4); });
  sub([&](QonZTiffExifTag& t) { return t.SetShort(50711, uint16_t(d.cfaLayout)); });
  sub([&](QonZTiffExifTag& t) { return t.SetShortArray(50713, one, 2); });
  sub([&](QonZTiffExifTag& t) { return t.SetShortArray(50714, blacks.data(), spp); });
  sub([&](QonZTiffExifTag& t) { return t.SetShortArray(50717, whites.data(), spp); });
  if (d.cfaLayout == 1) {
    rationals(50718, {1.0, 1.0}, true);
  } else {
    sub([&](QonZTiffExifTag& t) {
      QonZBuffer<QonZTiffRational> r(2, true);
      *r.At(0) = {3024, 2128};
      *r.At(1) = {3024, 4256};
      return t.SetRationalArray(50718, r);
    });
    // Multiplied by this best-quality scale, the two default scales above come to exactly 2 and 1.
    sub([&](QonZTiffExifTag& t) { return t.SetRational(50780, 4256, 3024); });
  }
  sub([&](QonZTiffExifTag& t) { return t.SetShortArray(50719, zero, 2); });
  // Crop sizes above 16 bits are written as LONG, which DNG allows.
  if (w > 65535 || h > 65535) {
    const uint32_t size[2] = {uint32_t(w), uint32_t(h)};
    sub([&](QonZTiffExifTag& t) { return t.SetLongArray(50720, size, 2); });
  } else {
    const uint16_t size[2] = {uint16_t(w), uint16_t(h)};
    sub([&](QonZTiffExifTag& t) { return t.SetShortArray(50720, size, 2); });
  }
  if (fourPlanes) {
    double v[12];
    // A four-plane pattern uses the built-in values for both illuminants, and the matrices in info
    // are ignored.
    if (QonZDngFourPlaneMatrix(v) != 0) return nullptr;
    srationals(50721, v, 12);
    srationals(50722, v, 12);
  } else {
    // The matrices are held the other way round from the tag, so the second value written is
    // element m[3].
    const QonZMatrix3 t1 = Transposed(d.colorMatrix1), t2 = Transposed(d.colorMatrix2);
    srationals(50721, t1.m, 9);
    srationals(50722, t2.m, 9);
  }
  // One neutral value per colour plane, so the count has to follow the pattern. Equal values say
  // that the raw data is already balanced.
  if (fourPlanes)
    rationals(50727, {1.0, 1.0, 1.0, 1.0}, false);
  else
    rationals(50727, {1.0, 1.0, 1.0}, false);
  main([&](QonZTiffExifTag& t) { return t.SetSRational(50730, -5, 10); });
  main([&](QonZTiffExifTag& t) { return t.SetShort(50778, uint16_t(d.calibrationIlluminant1)); });
  main([&](QonZTiffExifTag& t) { return t.SetShort(50779, uint16_t(d.calibrationIlluminant2)); });
  if (!ok) return nullptr;

  // Raw strips: one per row, in row order right after the structure.
  QonZTiffExifTag counts;
  QonZBuffer<uint32_t> perRow;
  // The loop below reads one byte count for each row, so the number of strips must equal the image
  // height.
  if (out->GetSubIfdTag(&counts, 0, 279, nullptr) != 0 || counts.GetLongArray(&perRow) != 0 ||
      perRow.GetCount() != h)
    return nullptr;
  std::vector<uint32_t> offsets;
  try {
    offsets.assign(size_t(h), 0);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  // The offsets start from the size returned here, so tags that change the size of the structure
  // have to be set before this call.
  int64_t at = out->PrepareIFDs();
  if (at < 0) return nullptr;
  for (int32_t r = 0; r < h; ++r) {
    // The position is summed in 64 bits, so it cannot wrap before this test. With a structure of
    // 1000 bytes and rows of 6000, the offsets are 1000, 7000, 13000.
    if (at > UINT32_MAX) return nullptr;
    offsets[size_t(r)] = uint32_t(at);
    at += *perRow.At(r);
  }
  // The last strip may end exactly at 4 GiB, where its final byte still has a 32-bit position.
  if (at > int64_t{UINT32_MAX} + 1) return nullptr;
  sub([&](QonZTiffExifTag& t) { return t.SetLongArray(273, offsets.data(), h); });
  if (!ok) return nullptr;
  return out.release();
}
