// Metadata of developed outputs: the IFDs of an uncompressed TIFF (one row
// per strip) and the Exif block of a JPEG, each built on a clone of the
// source's metadata.
#include <cstdio>
#include <memory>
#include <new>
#include <vector>

#include "QonBasicLibs/metadata/QonZTiffExif.h"

namespace {

// Builds the metadata that a developed TIFF or JPEG carries, working on a clone so the source
// stays unchanged. Both builders first strip empty tags and the tags that describe the raw's
// storage, then write the tags of the new image through SetWith, which stores a tag if the
// callable that makes it returns 0 and otherwise skips it silently. Negative size arguments fall
// back to the source's value. The TIFF builder ends by laying out the IFDs to learn where the
// strips start, so tags must not change size after that step. The caller owns the returned object;
// null means failure.
template <class F>
void SetWith(QonZTiffExif* out, QonZTiffExif::Set s, int32_t i, F make) {
  QonZTiffExifTag t;
  if (make(t) == 0) out->SetSetTag(s, t, i);
}

void SetFixedChromaticities(QonZTiffExif* out) {
  QonZBuffer<QonZTiffRational> w(2, true), p(6, true);
  const QonZTiffRational wp[2] = {{313, 1000}, {329, 1000}};
  const QonZTiffRational pc[6] = {{64, 100}, {33, 100}, {21, 100}, {71, 100}, {15, 100}, {6, 100}};
  for (int32_t k = 0; k < 2; ++k) *w.At(k) = wp[k];
  for (int32_t k = 0; k < 6; ++k) *p.At(k) = pc[k];
  SetWith(out, QonZTiffExif::kMain, 0, [&](QonZTiffExifTag& t) { return t.SetRationalArray(318, w); });
  SetWith(out, QonZTiffExif::kMain, 0, [&](QonZTiffExifTag& t) { return t.SetRationalArray(319, p); });
}

void SetVersions(QonZTiffExif* out, int32_t exifVersion) {
  char v[8];
  // The version is held as hex digits, so 0x221 prints as "0221". The mask limits it to four
  // digits, which is what the tag takes; the closing zero is not stored.
  std::snprintf(v, sizeof v, "%04x", static_cast<unsigned>(exifVersion) & 0xFFFF);
  SetWith(out, QonZTiffExif::kExif, 0,
          [&](QonZTiffExifTag& t) { return t.SetUndefined(36864, reinterpret_cast<const uint8_t*>(v), 4); });
  SetWith(out, QonZTiffExif::kExif, 0,
          [&](QonZTiffExifTag& t) { return t.SetUndefined(40960, reinterpret_cast<const uint8_t*>("0100"), 4); });
}

// Run early on the clone, so that a tag without values cannot pass the later tests for presence,
// such as those for orientation and resolution.
void RemoveEmptyEverywhere(QonZTiffExif* out) {
  for (int32_t i = 0; i < out->GetIfdCount(); ++i) out->RemoveEmptyMainTags(i);
  for (int32_t i = 0; i < out->GetExifIfdCount(); ++i) out->RemoveEmptyExifTags(i);
  for (int32_t i = 0; i < out->GetInteropIfdCount(); ++i) out->RemoveEmptyInteropTags(i);
  for (int32_t i = 0; i < out->GetGpsIfdCount(); ++i) out->RemoveEmptyGpsTags(i);
}

// Tags that describe how a camera raw file stores its data or how its raw
// values are to be read (layout, mosaic, linearisation, levels, calibration,
// DNG bookkeeping): true of the raw, false of a developed image. The DNG
// range keeps the camera's names and the lens description.
bool DescribesRawStorage(uint16_t id) {
  switch (id) {
    case 266:    // FillOrder
    case 292:    // T4Options
    case 293:    // T6Options
    case 317:    // Predictor
    case 322:    // TileWidth
    case 323:    // TileLength
    case 324:    // TileOffsets
    case 325:    // TileByteCounts
    case 338:    // ExtraSamples
    case 339:    // SampleFormat
    case 340:    // SMinSampleValue
    case 341:    // SMaxSampleValue
    case 347:    // JPEGTables
    case 512:    // JPEGProc
    case 515:    // JPEGRestartInterval
    case 517:    // JPEGLosslessPredictors
    case 518:    // JPEGPointTransforms
    case 519:    // JPEGQTables
    case 520:    // JPEGDCTables
    case 521:    // JPEGACTables
    case 33421:  // CFARepeatPatternDim
    case 33422:  // CFAPattern
    case 37398:  // TIFF-EPStandardID
      return true;
    // These three lie inside the range tested by the default case and would be removed without
    // their own labels.
    case 50708:  // UniqueCameraModel
    case 50709:  // LocalizedCameraModel
    case 50736:  // LensInfo
      return false;
    default:
      return id >= 50706 && id <= 52600;
  }
}

// Takes the raw's storage tags out of every IFD of the main chain, and puts
// the shot's times that a TIFF/EP file keeps in IFD0 where Exif has them:
// into the Exif IFD when that lacks them, and out of IFD0 in every case.
void RemoveRawStorageTags(QonZTiffExif* out) {
  for (int32_t i = 0; i < out->GetIfdCount(); ++i) {
    QonZTiffExifTag t;
    // j advances just when nothing was deleted, since a deletion moves the next tag to the same
    // index. With tags 256, 322, 323, index 1 is looked at again for 323 once 322 is gone. A
    // deletion that fails also advances j, so the loop ends.
    for (int32_t j = 0; j < out->GetIfdTagCount(i);) {
      if (out->GetIfdTagAt(&t, i, j) == 0 && DescribesRawStorage(t.GetId()) && out->DeleteIfdTagAt(i, j) == 0)
        continue;
      ++j;
    }
  }
  // 37399 is dropped without being moved; the two times go to the Exif IFD first, which is created
  // if the file has none.
  for (uint16_t id : {36867, 36868, 37399}) {
    QonZTiffExifTag t;
    if (out->GetIfdTag(&t, 0, id, nullptr) != 0) continue;
    if (id != 37399) {
      if (out->GetExifIfdCount() == 0) out->InsertExifIfd(QonZTiffExifIFD(), -1);
      out->AddExifTag(t, 0);
    }
    out->DeleteIfdTag(0, id);
  }
}

// A negative given value means not specified, and INT32_MIN from the source means it has no such
// value. For bits per sample, -1 with a source of 12 gives 12, and without a source value 8; a
// given 0 is kept.
int32_t Resolve(int32_t given, int32_t fromSource, int32_t absent) {
  if (given >= 0) return given;
  return fromSource == INT32_MIN ? absent : fromSource;
}

}  // namespace

int32_t QonZTiffExif::RemoveEmptyTags(Set s, int32_t i) {
  QonZTiffExifIFD* ifd = Ifd(s, i);
  if (ifd == nullptr) return 0;
  int32_t removed = 0;
  QonZTiffExifTag t;
  for (int32_t j = 0; j < ifd->GetTagCount();) {
    if (ifd->GetTagAt(&t, j) == 0 && t.GetCount() == 0 && ifd->DeleteTagAt(j) == 0)
      ++removed;
    else
      ++j;
  }
  return removed;
}

void QonZTiffExif::SetOutputResolution(QonZTiffExif* out, int32_t x, int32_t y) {
  bool haveAll = out->GetIfdTag(nullptr, 0, 282, nullptr) == 0 && out->GetIfdTag(nullptr, 0, 283, nullptr) == 0 &&
                 out->GetIfdTag(nullptr, 0, 296, nullptr) == 0;
  // Both values have to be given: 300 with -1 counts as none. Then a source with all three tags
  // keeps its own resolution, and a source lacking even one gets 72 by 72 rather than a mix.
  if (!(x >= 0 && y >= 0)) {
    if (haveAll) return;
    x = y = 72;
  }
  SetWith(out, kMain, 0, [&](QonZTiffExifTag& t) { return t.SetRational(282, uint32_t(x), 1); });
  SetWith(out, kMain, 0, [&](QonZTiffExifTag& t) { return t.SetRational(283, uint32_t(y), 1); });
  SetWith(out, kMain, 0, [&](QonZTiffExifTag& t) { return t.SetShort(296, 2); });
}

void QonZTiffExif::SetOutputThumbnail(QonZTiffExif* out, int32_t w, int32_t h, const QonZBuffer<uint8_t>* bytes,
                                      bool isJpeg) {
  // A zero in either size means no thumbnail and is tested first, so 0 with -1 counts as zero. A
  // negative size or missing bytes leaves the clone's thumbnail data as it came.
  if (w == 0 || h == 0) {
    out->SetReadOption(false);
    return;
  }
  if (w < 0 || h < 0 || bytes == nullptr || bytes->GetCount() < 1) return;
  // The thumbnail belongs in the second IFD. One insertion is enough because the builders make
  // sure of IFD0 before they call this.
  if (out->GetIfdCount() < 2) out->InsertIfd(QonZTiffExifIFD(), -1);
  out->SetReadOption(true);
  if (isJpeg)
    out->SetJpegThumbnail(bytes, 72, 72);
  else
    out->SetRawThumbnail(bytes, uint32_t(w), uint32_t(h), 72, 72);
}

QonZTiffExif* QonZTiffExif::CreateTiffOutputExif(int32_t width, int32_t height, int32_t bitsPerSample,
                                                 int32_t samplesPerPixel, const uint16_t* black, const uint16_t* white,
                                                 int32_t xRes, int32_t yRes, int32_t thumbW, int32_t thumbH,
                                                 const QonZBuffer<uint8_t>* thumbnail, bool thumbnailIsJpeg,
                                                 bool exifConformant, bool adobeRgb, int32_t exifVersion) const {
  std::unique_ptr<QonZTiffExif> out(Clone());
  if (!out) return nullptr;
  RemoveEmptyEverywhere(out.get());
  RemoveRawStorageTags(out.get());
  for (uint16_t id : {254, 513, 514, 529, 530, 531, 330}) out->DeleteIfdTag(0, id);
  for (uint16_t id : {254, 330}) out->DeleteIfdTag(1, id);
  out->ClearSubIfds();

  const int32_t w = Resolve(width, out->GetImageWidth(0), 0);
  const int32_t h = Resolve(height, out->GetImageLength(0), 0);
  const int32_t bps = Resolve(bitsPerSample, out->GetBitsPerSample(0), 8);
  const int32_t spp = Resolve(samplesPerPixel, out->GetSamplesPerPixel(0), 3);
  const int64_t m = bps >= 16 ? 65535 : (int64_t{1} << bps) - 1;
  // A row is padded to a whole byte: 3001 pixels of 3 samples at 12 bits are 108036 bits and take
  // 13505 bytes. Starting in 64 bits keeps the product from overflowing 32.
  const int64_t rowBytes = (int64_t{w} * bps * spp + 7) / 8;
  if (rowBytes > UINT32_MAX || spp > 65535 || h > 65535 * 1024) return nullptr;
  std::vector<uint32_t> offsets, counts;
  std::vector<uint16_t> bits;
  try {
    // The zeros hold the place. Tag 273 gets its full h entries before PrepareIFDs, so putting in
    // the real offsets later does not alter the layout they were computed from.
    offsets.assign(size_t(h), 0);
    counts.assign(size_t(h), uint32_t(rowBytes));
    bits.assign(size_t(spp), uint16_t(bps));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }

  out->SetMagicNumber(42);
  out->SetTiffContainer(true);
  if (out->GetIfdCount() == 0) out->InsertIfd(QonZTiffExifIFD(), -1);
  auto set = [&](auto make) { SetWith(out.get(), kMain, 0, make); };
  set([&](QonZTiffExifTag& t) { return t.SetLong(256, uint32_t(w)); });
  set([&](QonZTiffExifTag& t) { return t.SetLong(257, uint32_t(h)); });
  set([&](QonZTiffExifTag& t) { return t.SetShortArray(258, bits.data(), spp); });
  set([&](QonZTiffExifTag& t) { return t.SetShort(259, 1); });
  set([&](QonZTiffExifTag& t) { return t.SetShort(262, 2); });
  set([&](QonZTiffExifTag& t) { return t.SetLongArray(273, offsets.data(), h); });
  if (out->GetIfdTag(nullptr, 0, 274, nullptr) != 0) set([&](QonZTiffExifTag& t) { return t.SetShort(274, 1); });
  set([&](QonZTiffExifTag& t) { return t.SetShort(277, uint16_t(spp)); });
  set([&](QonZTiffExifTag& t) { return t.SetLong(278, 1); });
  set([&](QonZTiffExifTag& t) { return t.SetLongArray(279, counts.data(), h); });
  set([&](QonZTiffExifTag& t) { return t.SetShort(284, 1); });

  // Three-value tags hold red, green, blue: the given values reversed.
  const bool rgb = spp == 3;
  // black and white, if given, are read at indexes 0 to 2, so they need three entries even when
  // spp is not 3. A null pointer makes its flag false.
  const bool blackZero = black && black[0] == 0 && black[1] == 0 && black[2] == 0;
  const bool whiteFull = white && white[0] == m && white[1] == m && white[2] == m;
  if (!exifConformant) {
    const uint16_t b3[3] = {black ? black[2] : uint16_t(0), black ? black[1] : uint16_t(0), black ? black[0] : uint16_t(0)};
    const uint16_t w3[3] = {white ? white[2] : uint16_t(0), white ? white[1] : uint16_t(0), white ? white[0] : uint16_t(0)};
    // Zero black and full white are the defaults, so the tag is removed instead of written; that
    // also clears a value inherited from the source.
    if (black && !blackZero && rgb)
      set([&](QonZTiffExifTag& t) { return t.SetShortArray(280, b3, 3); });
    else
      out->DeleteIfdTag(0, 280);
    if (white && !whiteFull && rgb)
      set([&](QonZTiffExifTag& t) { return t.SetShortArray(281, w3, 3); });
    else
      out->DeleteIfdTag(0, 281);
    out->DeleteIfdTag(0, 532);
  } else {
    out->DeleteIfdTag(0, 280);
    out->DeleteIfdTag(0, 281);
    // Here one tag carries both ends, so both inputs are needed, and it is left out if both are at
    // their defaults. Black {1, 2, 3} with white {251, 252, 253} is stored as 3, 253, 2, 252, 1,
    // 251.
    if (rgb && black && white && !(blackZero && whiteFull)) {
      const uint32_t rbw[6] = {black[2], white[2], black[1], white[1], black[0], white[0]};
      set([&](QonZTiffExifTag& t) { return t.SetLongArray(532, rbw, 6); });
    } else {
      out->DeleteIfdTag(0, 532);
    }
  }
  SetOutputResolution(out.get(), xRes, yRes);
  SetOutputThumbnail(out.get(), thumbW, thumbH, thumbnail, thumbnailIsJpeg);
  // The version is compared in its hex form: 0x221 stands for 2.21, and a decimal 221 would fall
  // below the limit.
  if (adobeRgb && exifVersion >= 0x221) SetFixedChromaticities(out.get());
  if (exifConformant) {
    if (out->GetExifIfdCount() == 0) out->InsertExifIfd(QonZTiffExifIFD(), -1);
    // These values belong to the source's own encoding. Gamma, 42240, is removed before it may be
    // written again below, so an sRGB output does not inherit one.
    for (uint16_t id : {37121, 37122, 40962, 40963, 40965, 41730, 42240}) out->DeleteExifTag(0, id);
    out->ClearInteropIfds();
    SetVersions(out.get(), exifVersion);
    SetWith(out.get(), kExif, 0, [&](QonZTiffExifTag& t) { return t.SetShort(40961, adobeRgb ? 0xFFFF : 1); });
    if (adobeRgb && exifVersion >= 0x221)
      SetWith(out.get(), kExif, 0, [&](QonZTiffExifTag& t) { return t.SetRational(42240, 22, 10); });
  }
  out->ClearInteropIfds();

  // The strips follow the structure in row order.
  int64_t at = out->PrepareIFDs();
  if (at < 0) return nullptr;
  // With a start of 1000 and rows of 300 bytes the offsets are 1000, 1300, 1600. The limit is
  // tested before the cast because tag 273 holds 32-bit offsets.
  for (int32_t r = 0; r < h; ++r, at += rowBytes) {
    if (at > UINT32_MAX) return nullptr;
    offsets[size_t(r)] = uint32_t(at);
  }
  set([&](QonZTiffExifTag& t) { return t.SetLongArray(273, offsets.data(), h); });
  return out.release();
}

QonZTiffExif* QonZTiffExif::CreateJpegOutputExif(int32_t width, int32_t height, int32_t xRes, int32_t yRes,
                                                 int32_t thumbW, int32_t thumbH, const QonZBuffer<uint8_t>* thumbnail,
                                                 bool thumbnailIsJpeg, bool exifConformant, bool adobeRgb,
                                                 int32_t ycbcrPositioning, int32_t exifVersion) const {
  std::unique_ptr<QonZTiffExif> out(Clone());
  if (!out) return nullptr;
  RemoveEmptyEverywhere(out.get());
  // The sizes are read before the deletions below, because tags 256 and 257 are among those taken
  // out; read later, a negative argument would resolve to 0.
  const int32_t w = Resolve(width, out->GetImageWidth(0), 0);
  const int32_t h = Resolve(height, out->GetImageLength(0), 0);
  RemoveRawStorageTags(out.get());
  // The sample range of the raw's storage says nothing of the JPEG's.
  for (uint16_t id : {254, 256, 257, 258, 259, 262, 273, 277, 278, 279, 280, 281, 284, 513, 514, 530, 532, 33723,
                      34675, 330})
    out->DeleteIfdTag(0, id);
  for (uint16_t id : {254, 330}) out->DeleteIfdTag(1, id);
  // The SubIFD pointer was taken out: its IFDs describe no data of a JPEG.
  out->ClearSubIfds();
  out->SetMagicNumber(42);
  out->SetTiffContainer(false);
  if (out->GetIfdCount() == 0) out->InsertIfd(QonZTiffExifIFD(), -1);
  QonZTiffExifTag t;
  // A source that names no camera gives a file that names none.
  if (t.SetShort(274, 1) == 0) out->AddIfdTag(t, 0);
  SetOutputResolution(out.get(), xRes, yRes);
  SetWith(out.get(), kMain, 0, [&](QonZTiffExifTag& x) { return x.SetShort(531, uint16_t(ycbcrPositioning)); });
  SetOutputThumbnail(out.get(), thumbW, thumbH, thumbnail, thumbnailIsJpeg);
  if (adobeRgb && exifVersion >= 0x221) {
    SetFixedChromaticities(out.get());
    QonZBuffer<QonZTiffRational> c(3, true);
    *c.At(0) = {299, 1000};
    *c.At(1) = {587, 1000};
    *c.At(2) = {114, 1000};
    SetWith(out.get(), kMain, 0, [&](QonZTiffExifTag& x) { return x.SetRationalArray(529, c); });
  }
  if (exifConformant) {
    if (out->GetExifIfdCount() == 0) out->InsertExifIfd(QonZTiffExifIFD(), -1);
    for (uint16_t id : {41730, 42240}) out->DeleteExifTag(0, id);
    // The shot's times come from the source only: a source without them
    // gives a file without them, not the time of this write.
    SetVersions(out.get(), exifVersion);
    // The component order Y, Cb, Cr; the closing 0 means no fourth component.
    const uint8_t components[4] = {1, 2, 3, 0};
    SetWith(out.get(), kExif, 0, [&](QonZTiffExifTag& x) { return x.SetUndefined(37121, components, 4); });
    SetWith(out.get(), kExif, 0, [&](QonZTiffExifTag& x) { return x.SetLong(40962, uint32_t(w)); });
    SetWith(out.get(), kExif, 0, [&](QonZTiffExifTag& x) { return x.SetLong(40963, uint32_t(h)); });
    if (out->GetInteropTag(nullptr, 0, 4097, nullptr) == 0) {
      SetWith(out.get(), kInterop, 0, [&](QonZTiffExifTag& x) { return x.SetShort(4097, uint16_t(w)); });
      SetWith(out.get(), kInterop, 0, [&](QonZTiffExifTag& x) { return x.SetShort(4098, uint16_t(h)); });
    }
    SetWith(out.get(), kExif, 0, [&](QonZTiffExifTag& x) { return x.SetShort(40961, adobeRgb ? 0xFFFF : 1); });
    auto interop = [&](const char* index) {
      if (out->GetInteropIfdCount() == 0) out->InsertInteropIfd(QonZTiffExifIFD(), -1);
      SetWith(out.get(), kInterop, 0, [&](QonZTiffExifTag& x) { return x.SetAscii(1, index); });
      SetWith(out.get(), kInterop, 0, [&](QonZTiffExifTag& x) {
        return x.SetUndefined(2, reinterpret_cast<const uint8_t*>("0100"), 4);
      });
    };
    // Three cases: Adobe RGB from 0x221 on gets gamma 2.2 and "R03"; with an older version such as
    // 0x220 it gets no interop IFD, so an index from the source cannot contradict the colour
    // space; sRGB gets "R98".
    if (adobeRgb && exifVersion >= 0x221) {
      SetWith(out.get(), kExif, 0, [&](QonZTiffExifTag& x) { return x.SetRational(42240, 22, 10); });
      interop("R03");
    } else if (adobeRgb) {
      out->ClearInteropIfds();
    } else {
      interop("R98");
    }
  }
  return out.release();
}
