// NEF Bayer input.
#include "QonE/bayer/QonEISInputBayerNEF.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "QonBasicLibs/colour/QonZSplineCurve.h"
#include "QonBasicLibs/core/QonZStorage.h"
#include "QonBasicLibs/metadata/QonZTiffExifIFD.h"
#include "QonBasicLibs/metadata/QonZTiffExifTag.h"
#include "QonE/bayer/QonEBayerRefusal.h"
#include "QonE/bayer/QonEISInputBayerDNG.h"
#include "QonE/bayer/QonEISInputBayerPacked.h"
#include "QonE/chain/QonERawInfo.h"
#include "QonE/server/QonEImageInfo.h"

namespace {

using namespace QonEPackedLayout;

// One camera's fixed visible area in raw pixels. VisibleFor turns sizes into edges: code 5 spans
// columns 13 to 3021 and rows 12 to 2012, with the right and bottom edges exclusive.
struct VisibleArea {
  int32_t code, left, top, width, height;  // width or height 0: raw size - 16
};

// Each code appears once, so the order doesn't matter. Code 3 is absent because its area depends
// on the raw width and is settled before the search.
const VisibleArea kAreas[] = {
    {0, 6, 6, 2000, 1312},   {1, 6, 7, 4016, 1308},   {2, 6, 6, 2000, 1312},   {4, 15, 9, 2464, 1632},
    {5, 13, 12, 3008, 2000}, {6, 15, 7, 3008, 2000},  {7, 16, 9, 2464, 1632},  {8, 15, 7, 3008, 2000},
    {9, 15, 7, 3008, 2000},  {102, 5, 1, 3264, 2448}, {103, 5, 1, 2592, 1944}, {104, 5, 2, 3264, 2448},
    {105, 5, 2, 3264, 2448},
};

// The result isn't limited to the frame, as table sizes ignore w and h; the caller has to cut it
// to the raw rectangle.
QonZRect VisibleFor(int32_t code, int32_t w, int32_t h) {
  if (code == 3) return w <= 4000 ? QonZRect(9, 9, 9 + 3216, 9 + 2136) : QonZRect(15, 10, 15 + 4288, 10 + 2848);
  for (const VisibleArea& a : kAreas)
    if (a.code == code) return QonZRect(a.left, a.top, a.left + a.width, a.top + a.height);
  // Unlisted cameras lose 8 pixels on each side: a 4000 x 3000 frame gives columns 8 to 3992 and
  // rows 8 to 2992.
  return QonZRect(8, 8, w - 8, h - 8);
}

// The tone table of the "E8700".
const uint8_t kE8700Tone[256] = {
    0,   5,   9,   14,  19,  24,  29,  34,  39,  44,  48,  53,  57,  61,  65,  68,  72,  75,  78,  81,  84,  87,
    89,  92,  94,  97,  99,  101, 104, 106, 108, 110, 112, 114, 116, 118, 119, 121, 123, 125, 126, 128, 130, 131,
    133, 135, 136, 138, 139, 141, 142, 144, 145, 146, 148, 149, 151, 152, 153, 155, 156, 157, 158, 160, 161, 162,
    163, 165, 166, 167, 168, 169, 170, 171, 173, 174, 175, 176, 177, 178, 179, 180, 181, 182, 183, 184, 185, 186,
    187, 188, 189, 189, 190, 191, 192, 193, 194, 195, 196, 196, 197, 198, 199, 200, 200, 201, 202, 203, 203, 204,
    205, 206, 206, 207, 208, 208, 209, 210, 210, 211, 212, 212, 213, 213, 214, 215, 215, 216, 216, 217, 218, 218,
    219, 219, 220, 220, 221, 221, 222, 222, 223, 223, 224, 224, 225, 225, 226, 226, 227, 227, 228, 228, 228, 229,
    229, 230, 230, 230, 231, 231, 232, 232, 232, 233, 233, 234, 234, 234, 235, 235, 235, 236, 236, 236, 237, 237,
    237, 238, 238, 238, 238, 239, 239, 239, 240, 240, 240, 240, 241, 241, 241, 242, 242, 242, 242, 243, 243, 243,
    243, 244, 244, 244, 244, 245, 245, 245, 245, 246, 246, 246, 246, 246, 247, 247, 247, 247, 248, 248, 248, 248,
    248, 249, 249, 249, 249, 249, 250, 250, 250, 250, 250, 251, 251, 251, 251, 251, 252, 252, 252, 252, 252, 252,
    253, 253, 253, 253, 253, 254, 254, 254, 254, 254, 254, 255, 255, 255};

// Whether the maker note's tag 150 is there and in the form the decoder's
// tree belongs to; its four predictors when it holds them.
bool HasServedLinearization(QonZTiffExifNikon* nikon, int32_t seeds[4]) {
  QonZTiffExifTag t;
  if (nikon->GetMakerNoteTag(&t, 150) != 0) return false;
  const uint8_t* p = t.GetData();
  // The null and size tests come first, so the two form bytes are read only when they exist.
  if (p == nullptr || t.GetDataSize() < 2 || p[0] != 0x44 || p[1] != 0x10) return false;
  const bool be = nikon->GetMakerNoteByteOrder() != 0;
  // Predictor k takes bytes 2 + 2k and 3 + 2k, so it needs a tag of at least 4 + 2k bytes. A
  // 6-byte tag fills seeds 0 and 1 and leaves the caller's values in the other two. Bytes 01 02
  // give 258 in big-endian order and 513 otherwise.
  for (int k = 0; k < 4 && t.GetDataSize() >= 4 + 2 * k; ++k)
    seeds[k] = be ? (p[2 + 2 * k] << 8 | p[3 + 2 * k]) : (p[2 + 2 * k] | p[3 + 2 * k] << 8);
  return true;
}

// Whether the bytes [start, end) of the raw data hold a directory of the
// file or the start of another image's data: offsets that point there
// would decode the file's other parts as the picture.
bool OverlapsOtherParts(QonZTiffExif* exif, QonZTiffExifIFD* raw, int64_t start, int64_t end) {
  std::vector<QonZTiffExifIFD*> images;
  QonEISInputBayerDNG::ListImageIfds(exif, &images);
  for (QonZTiffExifIFD* ifd : images) {
    const int64_t at = ifd->GetIfdOffset();
    // The range is half open, so a directory that begins exactly at end doesn't count. The raw
    // image's own directory is tested too, since its data must not cover it.
    if (at > 0 && at >= start && at < end) return true;
    QonZBuffer<uint32_t> offsets;
    // The raw image's own strips are skipped because they naturally start inside the range. An
    // image without strip offsets has nothing more to compare.
    if (ifd == raw || ifd->GetStripOffsets(&offsets) != 0) continue;
    for (int32_t i = 0; i < offsets.GetCount(); ++i)
      if (int64_t{*offsets.At(i)} >= start && int64_t{*offsets.At(i)} < end) return true;
  }
  return false;
}

}  // namespace

QonEISInputBayerNEF::QonEISInputBayerNEF() {
  QonZTiffExifNikon fresh;
  SetTiffExif(&fresh);
}

QonEISInputBayerNEF::~QonEISInputBayerNEF() {
  Detach();
  FreeAll();
}

void QonEISInputBayerNEF::FreeAll() {
  // The decompressor goes before the curve because the parameters it was started with hold a
  // pointer into curve_.curve.
  decompressor_.SetLocked(nullptr);
  line_.clear();
  // Clearing alone keeps the capacity; this asks for the memory to be given back.
  line_.shrink_to_fit();
  stripOffsets_.clear();
  curve_.curve.Alloc(0, true);
}

int32_t QonEISInputBayerNEF::NeedsVerticalDoubling() {
  QonEImageInfo* info = GetImageInfo();
  QonZTiffExif* exif = info ? info->GetTiffExif() : nullptr;
  // The cast below is valid only for Nikon metadata, so missing metadata or another maker answers
  // 0.
  if (exif == nullptr || exif->GetMakerCode() != 50) return 0;
  return static_cast<QonZTiffExifNikon*>(exif)->GetNikonModelCode() == 1 ? 1 : 0;
}

QonZTiffExifIFD* QonEISInputBayerNEF::ChooseRawIfd(QonZTiffExif* exif, int32_t cameraCode) {
  std::vector<QonZTiffExifIFD*> images;
  QonEISInputBayerDNG::ListImageIfds(exif, &images);
  if (images.empty()) return nullptr;
  // A single image is taken whatever its compression, leaving it to ReadHeader to refuse what
  // can't be served.
  if (images.size() < 2) return images[0];
  // The index is tested before it is decremented, so the unsigned counter visits the last image
  // down to 0 without wrapping. Compressions 6, 1, 34713 choose index 2.
  for (size_t i = images.size(); i-- > 0;) {
    const int32_t c = images[i]->GetCompression();
    if (c == 1 || c == 34713) return images[i];
  }
  // At least two images exist here, so index 1 is valid.
  return images[cameraCode == 6 ? 1 : 0];
}

void QonEISInputBayerNEF::StripOf(int32_t y, int64_t* strip, int64_t* row) const {
  if (IsCompact()) {
    *strip = y & 1;
    *row = y / 2;
  } else {
    *strip = rowsPerStrip_ > 0 ? y / rowsPerStrip_ : 0;
    *row = rowsPerStrip_ > 0 ? y % rowsPerStrip_ : 0;
  }
}

int16_t QonEISInputBayerNEF::ReadHeader(QonZStorage* storage, int32_t pixelFormat, int32_t* outFormat,
                                        QonZRect* outRect, uint16_t outMinima[4], uint16_t outMaxima[4],
                                        QonEImageInfo* info) {
  // Everything from an earlier file goes before the first check. With the strip list empty,
  // ReadFormatLine can't serve old data after a header that fails.
  FreeAll();
  compression_ = -1;
  cameraCode_ = -1;
  int16_t st = QonEISInputBayerBase::ReadHeader(storage, pixelFormat, outFormat, outRect, outMinima, outMaxima, info);
  if (st != 0) return st;
  if (info == nullptr) return kFail;
  if (pixelFormat != -2 && pixelFormat != 16 && pixelFormat != 17) return kFail;
  QonZTiffExif* exif = info->GetTiffExif();
  if (exif == nullptr || exif->GetMakerCode() != 50) return kFail;
  auto* nikon = static_cast<QonZTiffExifNikon*>(exif);
  const int32_t code = nikon->GetNikonModelCode();

  QonZTiffExifIFD* raw = ChooseRawIfd(exif, code);
  if (raw == nullptr) return kFail;
  const int32_t w = raw->GetImageWidth(), h = raw->GetImageLength();
  if (w < 1 || h < 1) return kFail;
  if ((st = CheckFrameSize(w, h)) != 0) return st;
  const QonZRect rawRect(0, 0, w, h);
  if (outRect) *outRect = rawRect;
  // The camera's area is cut to the real frame, since a file may be smaller than the table
  // expects.
  visibleRect_ = CutVisible(VisibleFor(code, w, h), rawRect);

  QonERawInfo record;
  record.tmc.set = 1;
  record.tmc.first = record.tmc.second = 0;
  double red = 1.0, blue = 1.0, bright = 1.0;
  const int16_t wb = nikon->GetWhiteBalance(&red, &blue, &bright);
  record.asShotBrightness.set = 1;
  record.asShotBrightness.value = bright;
  // Brightness is recorded in any case, with 1.0 as the starting value, but the gains count as set
  // only when the call didn't return a negative status.
  if (wb >= 0) {
    record.asShotWB.redGain = red;
    record.asShotWB.blueGain = blue;
    record.asShotWB.set = 1;
  }
  uint16_t black[4] = {0, 0, 0, 0};
  if (nikon->GetBlackLevels(black) == 0) {
    std::copy(black, black + 4, record.blackLevels);
    record.blackLevelSet = 1;
  }
  double m[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
  if (nikon->GetColorMatrix(m) == 0) {
    const QonZMatrix3 matrix(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8]);
    for (int k : {0, 7}) {
      record.cameraMatrix[k].matrix = matrix;
      record.cameraMatrix[k].set = 1;
    }
  }
  if (code == 102) {
    QonZVector2 points[256];
    // Index and table value are both scaled to 0..1, so the table's last entry becomes the point
    // (1, 1).
    for (int i = 0; i < 256; ++i) points[i] = QonZVector2(i / 255.0, kE8700Tone[i] / 255.0);
    QonZSplineCurve curve;
    curve.SetPoints(points, 256, false);
    // A curve needs two points to be usable; with fewer, the record goes on without a tone curve
    // and the header doesn't fail.
    if (curve.GetCount() >= 2) {
      record.toneCurve.curve = curve;
      record.toneCurve.set = 1;
    } else {
      record.toneCurve.curve = QonZSplineCurve();
      record.toneCurve.set = 0;
    }
  }
  st = info->SetRawInfo(&record);
  if (st != 0) return st;

  QonZBuffer<uint32_t> offsets, counts;
  st = raw->GetStripOffsets(&offsets);
  if (st != 0) return st;
  if (offsets.GetCount() < 1) return kFail;
  rowsPerStrip_ = raw->GetRowsPerStrip();
  // StripOf divides by this value and would put every line at row 0 of strip 0 if it were not
  // positive.
  if (rowsPerStrip_ < 1) return kFail;
  if ((st = CheckSampleTags(raw)) != 0) return st;
  bits_ = raw->GetBitsPerSample();
  if (bits_ != 12) return kFail;
  if (raw->GetSamplesPerPixel() != 1) return kFail;
  width_ = w;
  // Must be set before the IsCompact call below, which decides from this field and still sees -1
  // until here.
  cameraCode_ = code;
  stripOffsets_.assign(offsets.GetData(), offsets.GetData() + offsets.GetCount());
  const bool haveCounts = raw->GetStripByteCounts(&counts) == 0;
  if (IsCompact()) {
    // Compact files hold one run of data, so the tagged strips are replaced by two fields of h / 2
    // rows, the second starting right after the first. With h = 1000 it begins 500 packed rows
    // after the first offset. A height of 1 leaves no row per field and is refused.
    rowsPerStrip_ = h / 2;
    const int64_t first = stripOffsets_[0];
    stripOffsets_ = {first, first + int64_t{h / 2} * PairRowBytes(w)};
    if (rowsPerStrip_ < 1) return kFail;
  }

  // The format's pattern is a 2 x 2 cell: tags that give another, or are
  // damaged, make the file damaged; without them the camera's layout holds.
  int32_t pattern = -1;
  if (QonEISInputBayerDNG::ReadFilterPattern(raw, &pattern) != 0) return kBayerDamagedFilterPattern;
  // A pattern of 0 to 3 from the tags wins. Otherwise codes 102 to 105 get layout 3 and the rest
  // get 0.
  layout_ = pattern >= 0 && pattern <= 3 ? pattern : (code >= 102 && code <= 105 ? 3 : 0);

  int32_t seeds[4] = {0, 0, 0, 0};
  const int32_t compression = raw->GetCompression();
  // A compression of -1 is handled as uncompressed, the same as 1.
  if (compression == -1 || compression == 1) {
    compression_ = 1;
  } else if (compression == 34713) {
    // Compressed data must be a single strip with a known length, because that length tells the
    // two layouts apart and bounds the decoder.
    if (!haveCounts || counts.GetCount() != 1) return kFail;
    compression_ = 34713;
    // Only an exact match counts as groups. With w = 3040 a row is 304 groups of 16 bytes, or 4864
    // bytes, so h = 2000 needs a count of exactly 9728000; other counts go to the decoder.
    if (nikon->GetMakerNoteVersionNumber() >= 200 && int64_t{*counts.At(0)} == GroupRowBytes(w) * h)
      compression_ = 34714;
  } else {
    return kFail;
  }

  if (compression_ == 34713) {
    // The decoder's one tree fits only this form of the table; a table
    // without curve values maps through the identity, keeping 0..4095.
    if (!HasServedLinearization(nikon, seeds)) return kFail;
    // The data start inside the file, and their bytes there (within the
    // byte count) can hold the frame: every sample takes one code of at
    // least one bit.
    const int64_t size = storage->GetSize(), start = stripOffsets_[0], bytes = *counts.At(0);
    // The start is checked against the file size first, so size - start is positive when the byte
    // count is compared with it.
    if (start < 1 || start >= size || bytes > size - start) return kBayerRefusedDamaged;
    if ((st = CheckFrameSize(w, h, bytes, 64)) != 0) return st;
    if (OverlapsOtherParts(exif, raw, start, start + bytes)) return kBayerRefusedDamaged;
  } else {
    // Every row the lines address must lie within its strip and the file.
    std::vector<int64_t> rows(stripOffsets_.size(), 0);
    // Each entry ends as the highest row used plus one: 250 lines at 100 rows per strip give 100,
    // 100 and 50. Lines that map past the strip list are left out here and refused in
    // ReadFormatLine.
    for (int32_t y = 0; y < h; ++y) {
      int64_t s = 0, r = 0;
      StripOf(y, &s, &r);
      if (s < int64_t(rows.size())) rows[size_t(s)] = std::max(rows[size_t(s)], r + 1);
    }
    const int64_t rowBytes = compression_ == 1 ? PairRowBytes(w) : GroupRowBytes(w);
    // Compact cameras pass no byte counts, since their offsets were rebuilt above and the tagged
    // counts no longer match them one to one.
    if (CheckStrips(storage, stripOffsets_, IsCompact() || !haveCounts ? nullptr : &counts, rows, rowBytes) != 0)
      return kFail;
    // Rows that begin in the header or run into a directory or the
    // preview's data would develop the file's other parts.
    const QonEISInputBayerDNG::FileParts parts(exif, raw);
    // Strips that hold no line of the picture are skipped, as nothing is ever read from them.
    for (size_t s = 0; s < rows.size(); ++s)
      if (rows[s] > 0 && parts.Overlaps(stripOffsets_[s], stripOffsets_[s] + rows[s] * rowBytes))
        return kBayerDamagedDataOffset;
  }

  try {
    // The buffer has two uses: file bytes for the packed layouts and decoded 16-bit samples for
    // 34713. It must therefore hold at least 2 * w bytes.
    line_.assign(size_t(LineBufferBytes(w)), 0);
  } catch (const std::bad_alloc&) {
    return kFail;
  }
  // Starts from an empty table so that no values of an earlier file remain if the call below
  // fails.
  curve_ = NikonLinearizationTable();
  if (nikon->GetLinearizationTable(&curve_) != 0 || curve_.curve.GetCount() < 1) {
    // No curve values: the identity keeps the decoded 0..4095 (the
    // decoder would scale them by 4), with the table's predictors.
    std::copy(seeds, seeds + 4, curve_.values);
    // One entry for each 12-bit value.
    if (curve_.curve.Alloc(4096, true) == nullptr) return kFail;
    for (int32_t i = 0; i < 4096; ++i) *curve_.curve.At(i) = uint16_t(i);
  }
  // The parameters point into curve_.curve, so they are filled only once the curve is final.
  // Reallocating it later would leave the decoder with a dangling pointer.
  for (int k = 0; k < 4; ++k) decodeParam_.seeds[k] = curve_.values[k];
  decodeParam_.curve = curve_.curve.GetData();
  decodeParam_.curveLength = curve_.curve.GetCount();
  // The count was checked to exist for 34713; the other layouts pass -1 because they have no
  // compressed length.
  decodeParam_.dataBytes = compression_ == 34713 ? int64_t{*counts.At(0)} : -1;
  decodeParam_.rows = h;
  return 0;
}

int16_t QonEISInputBayerNEF::BeginRect(const QonZRect* rect, QonZProgress* progress) {
  int16_t st = QonEImageServerInputStorage::BeginRect(rect, progress);
  if (st != 0) return st;
  decompressor_.SetLocked(nullptr);
  if (stripOffsets_.empty() || storage_ == nullptr) return kFail;
  // The seek takes a 32-bit position, so a larger offset is refused before the cast could change
  // it.
  if (stripOffsets_[0] > INT32_MAX) return kFail;
  // The decompressor gets only the storage, not an offset, so the position must be right before
  // Begin.
  st = QonZStorageSeek(storage_, int32_t(stripOffsets_[0]), QON_SEEK_BEGIN);
  if (st != 0) return st;
  auto* d = new (std::nothrow) QonZDecompressorNikon();
  if (d == nullptr) return kFail;
  // The reference holds the object before Begin runs, so the failure path only has to clear the
  // reference.
  decompressor_.SetLocked(d);
  st = d->Begin(storage_, &decodeParam_);
  if (st != 0) {
    decompressor_.SetLocked(nullptr);
    return st;
  }
  decodedLines_ = 0;
  return 0;
}

int16_t QonEISInputBayerNEF::EndRect() {
  const int16_t st = QonEImageServerInputStorage::EndRect();
  // The decompressor is ended before its reference is dropped, and it may be null if BeginRect
  // failed. The base's status is still the one returned.
  if (QonZDecompressorNikon* d = Decompressor()) d->End();
  decompressor_.SetLocked(nullptr);
  return st;
}

int16_t QonEISInputBayerNEF::ReadFormatLine(QonZStorage* storage, void* buffer, int32_t, const QonZRect* imageRect,
                                            const QonZRect* currentRect, const uint16_t*, const uint16_t*,
                                            int32_t y) {
  if (buffer == nullptr) return 0;
  if (imageRect == nullptr || currentRect == nullptr) return kFail;
  uint16_t* out = static_cast<uint16_t*>(buffer);
  const int64_t x0 = int64_t{currentRect->left} - imageRect->left;
  const int32_t n = currentRect->Width();
  const int64_t w = imageRect->Width();
  int64_t s = 0, r = 0;
  StripOf(y, &s, &r);
  if (s < 0 || s >= int64_t(stripOffsets_.size())) return kFail;
  // The buffer is empty after CloseFormat, so reading works again only after a new ReadHeader.
  if (line_.empty()) return kFail;
  switch (compression_) {
    case 1:
      return ReadPairSpan(storage, stripOffsets_[size_t(s)] + r * PairRowBytes(w), w, x0, n, &line_, out);
    case 34714:
      return ReadGroupSpan(storage, stripOffsets_[size_t(s)] + r * GroupRowBytes(w), w, x0, n, false, &line_, out);
    case 34713: {
      QonZDecompressorNikon* d = Decompressor();
      // Keeps the copy below inside the decoded row of w samples.
      if (d == nullptr || x0 < 0 || x0 + n > w) return kFail;
      if (decodedLines_ > y) return kFail;
      uint16_t* decoded = reinterpret_cast<uint16_t*>(line_.data());
      while (decodedLines_ <= y) {
        const int16_t st = d->ReadLine(decoded, int32_t(w));
        // A stop inside the decoder is reported as a cancel, so callers can tell it from damage;
        // other statuses pass through unchanged.
        if (st != 0) return st == QON_RAW_STATUS_STOPPED ? kCancelled : st;
        // Rows decoded past the data's end or through a code no table
        // owns are not the picture: the file is damaged.
        if (d->GetDamage() != 0) return kBayerDamagedData;
        ++decodedLines_;
      }
      std::memcpy(out, decoded + x0, size_t(n) * 2);
      return 0;
    }
    default:
      return kFail;
  }
}

// Frees only the line buffer. Strip offsets, curve and decode parameters stay until the next
// ReadHeader or the destructor.
int16_t QonEISInputBayerNEF::CloseFormat() {
  line_.clear();
  line_.shrink_to_fit();
  return 0;
}

int16_t QonEISInputBayerNEF::OpenEmbeddedImage(QonZObjRef* out, QonZStorage* storage, QonZTiffExif* exif, uint32_t flags,
                                                 int32_t targetSize) {
  return OpenEmbeddedOrFirstJpeg(out, storage, exif, flags, targetSize, kJpegPreviewFlags);
}
