// TIFF base input.
#include "QonE/inputs/QonEImageServerInputTiffBase.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <new>

#include "QonBasicLibs/core/QonZBuffer.h"
#include "QonBasicLibs/core/QonZStorage.h"
#include "QonBasicLibs/metadata/QonZTiffExifIFD.h"
#include "QonE/server/QonEImageInfo.h"
#include "codecs/raw/decompress/QonZDecompressorKodak.h"

namespace {

// Serves one TIFF image row by row as 32-bit or 64-bit pixels, from uncompressed strips, from a
// compression 65000 stream or, once a JPEG offset is set, through the inherited JPEG input.
// Configuration comes first and fills the format, layout, rectangle, limits and strip table.
// ReadHeader then settles the served format and reduction and sizes the line buffer, through which
// ReadFormatLine turns stored rows into pixels. A non-negative jpegOffset_ sends the calls to the
// JPEG base, and a servedFormat_ of -1 makes ReadFormatLine refuse strip rows. Positions are
// computed in 64 bits but must fit int32_t, the type the storage seeks with.
constexpr int64_t kMaxPosition = std::numeric_limits<int32_t>::max();
// At this width the line buffer takes 65536 * 6 + 4 = 393220 bytes.
constexpr int32_t kMaxKodakWidth = 1 << 16;

// Every value of an integer tag (BYTE, SHORT, LONG); false when absent or
// of another type.
bool IntegerValues(QonZTiffExifIFD* ifd, uint16_t id, std::vector<uint32_t>* out) {
  QonZTiffExifTag tag;
  if (ifd->FindTag(&tag, id, nullptr) != 0) return false;
  QonZBuffer<uint32_t> values;
  // An empty array counts as absent, so callers may read element 0 and divide by the count without
  // a check of their own.
  if (tag.GetIntegerArray(&values) != 0 || values.GetCount() <= 0) return false;
  out->assign(values.GetData(), values.GetData() + values.GetCount());
  return true;
}

// Every value of a tag as a double (integers and rationals).
bool DoubleValues(QonZTiffExifIFD* ifd, uint16_t id, std::vector<double>* out) {
  QonZTiffExifTag tag;
  if (ifd->FindTag(&tag, id, nullptr) != 0) return false;
  QonZBuffer<double> values;
  if (tag.GetDoubleArray(&values) != 0 || values.GetCount() <= 0) return false;
  out->assign(values.GetData(), values.GetData() + values.GetCount());
  return true;
}

// The first value of an integer tag, or the fallback when absent.
int64_t FirstValue(QonZTiffExifIFD* ifd, uint16_t id, int64_t fallback) {
  std::vector<uint32_t> v;
  // The 64-bit result keeps a fallback of -1 distinct from a stored 4294967295.
  return IntegerValues(ifd, id, &v) ? int64_t{v[0]} : fallback;
}

// Rounds to the nearest integer and saturates: 254.6 gives 255, 70000 gives 65535. The negated
// test also sends NaN to 0, which would be undefined in the cast.
uint16_t ClampLimit(double v) {
  if (!(v > 0)) return 0;
  if (v >= 65535.0) return 65535;
  return static_cast<uint16_t>(v + 0.5);
}

// Saturates where a plain cast would wrap: 256 gives 255, not 0.
uint8_t Cap255(uint16_t v) { return static_cast<uint8_t>(std::min<uint16_t>(v, 255)); }

}  // namespace

QonEImageServerInputTiffBase::QonEImageServerInputTiffBase() = default;

QonEImageServerInputTiffBase::~QonEImageServerInputTiffBase() {
  Detach();
  // On the JPEG path CloseFormat returns before it reaches the decoder reference, so it is dropped
  // here as well.
  decompressor_.SetLocked(nullptr);
}

// The new object is unconfigured: strip table, limits and JPEG offset are not carried over. Null
// when memory runs out.
QonEImageServerInput* QonEImageServerInputTiffBase::CreateNew() {
  return new (std::nothrow) QonEImageServerInputTiffBase();
}

// The lists end with 0 and live in static storage, so the caller must not free them. The served
// format counts before the configured one: 16-bit RGB offers only 1 while configured as 64, but 1
// to 16 once attached as format 32.
const int32_t* QonEImageServerInputTiffBase::GetReductionList() {
  static const int32_t kJpeg[] = {1, 2, 4, 8, 0};
  static const int32_t kSampled[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 0};
  static const int32_t kOne[] = {1, 0};
  if (jpegOffset_ >= 0) return kJpeg;
  const int32_t format = servedFormat_ >= 0 ? servedFormat_ : format_;
  if (layout_ < 0) return kSampled;
  if (format == kFormatRGBA32 && (layout_ == kLayoutRgb8 || layout_ == kLayoutRgb16)) return kSampled;
  return kOne;
}

int16_t QonEImageServerInputTiffBase::SetJpegOffset(int64_t offset) {
  // The upper bound matters because ReadHeader narrows the offset to int32_t for the seek.
  if (offset < 0 || offset > kMaxPosition) return kFail;
  // Strip settings made earlier stay stored but are bypassed until SetStripLayout puts this back
  // to -1.
  jpegOffset_ = offset;
  return 0;
}

int16_t QonEImageServerInputTiffBase::SetStripLayout(int32_t format, int32_t layout, const QonZRect& rect,
                                                     const uint16_t minima[4], const uint16_t maxima[4],
                                                     int32_t rowsPerStrip, const std::vector<uint32_t>& offsets,
                                                     int32_t compression, int32_t photometric, bool bigEndian,
                                                     const std::vector<uint32_t>* byteCounts) {
  // Only compression 65000 depends on the counts, and ReadHeader wants exactly one there.
  // Uncompressed rows are located from the offsets and the row size alone.
  if (byteCounts == nullptr) {
    stripByteCounts_.clear();
    if (compression == 65000) return kFail;
  } else {
    stripByteCounts_ = *byteCounts;
  }
  // The row arithmetic divides by the rows per strip and indexes the strip
  // table: neither may be empty.
  if (rowsPerStrip < 1 || offsets.empty() || rect.IsEmpty()) return kFail;
  // An offset of 2147483648 or more would turn negative in the int32_t seek position.
  for (uint32_t o : offsets)
    if (o > kMaxPosition) return kFail;
  format_ = format;
  layout_ = layout;
  configuredRect_ = rect;
  for (int i = 0; i < 4; ++i) {
    limitsMin_[i] = minima[i];
    limitsMax_[i] = maxima[i];
  }
  rowsPerStrip_ = rowsPerStrip;
  stripOffsets_ = offsets;
  compression_ = compression;
  photometric_ = photometric;
  bigEndian_ = bigEndian ? 1 : 0;
  // Leaves JPEG mode, which would otherwise keep priority over the layout just stored.
  jpegOffset_ = -1;
  return 0;
}

// JPEG data is looked for first, since it needs none of the size or sample tags. After that the
// sample tags select a layout, then limits and strip offsets are gathered and handed to
// SetStripLayout, which does the storing.
int16_t QonEImageServerInputTiffBase::ConfigureFromIfd(QonZTiffExifIFD* ifd, int64_t baseOffset, bool bigEndian) {
  if (ifd == nullptr || baseOffset < 0) return kFail;
  const int64_t compression = FirstValue(ifd, 259, 1);
  std::vector<uint32_t> values;
  // Tag 513 (JPEGInterchangeFormat) wins whatever the compression tag says.
  if (IntegerValues(ifd, 513, &values)) return SetJpegOffset(int64_t{values[0]} + baseOffset);
  if (compression == 6) {
    // Compression 6 without tag 513: the JPEG data is taken to start at the first strip.
    if (!IntegerValues(ifd, 273, &values)) return kFail;
    return SetJpegOffset(int64_t{values[0]} + baseOffset);
  }
  // The fallback 0 makes a missing width or height fail the range check below.
  const int64_t width = FirstValue(ifd, 256, 0), height = FirstValue(ifd, 257, 0);
  if (width < 1 || height < 1 || width > kMaxPosition || height > kMaxPosition) return kFail;
  // Only the first BitsPerSample value is looked at, so 8,8,8 counts as 8.
  const int64_t bits = FirstValue(ifd, 258, 1);
  const int64_t samples = FirstValue(ifd, 277, 1);
  // -1 marks an absent tag. Both the RGB and the grey test accept it, and the sample count then
  // decides between them.
  int64_t photometric = FirstValue(ifd, 262, -1);
  // Separate colour planes would be read as interleaved pixels.
  if (samples != 1 && FirstValue(ifd, 284, 1) == 2) return kFail;

  int32_t format = -1, layout = -1;
  uint16_t top = 255;
  const bool rgbPhoto = photometric == -1 || photometric == 2;
  const bool greyPhoto = photometric == -1 || photometric == 0 || photometric == 1;
  // Each accepted combination fixes the served format and the stored layout together. 16-bit RGB
  // is the one layout here configured as format 64, hence its top of 65535.
  if (bits == 8 && samples == 3 && rgbPhoto && compression == 1) {
    format = kFormatRGBA32, layout = kLayoutRgb8, photometric = 2;
  } else if (bits == 8 && samples == 1 && greyPhoto && compression == 1) {
    format = kFormatRGBA32, layout = kLayoutGrey8;
    // Without a photometric tag grey is taken as white-is-zero, so ReadFormatLine inverts it.
    if (photometric == -1) photometric = 0;
  } else if (bits == 16 && samples == 3 && rgbPhoto && compression == 1) {
    format = kFormatRGBA64, layout = kLayoutRgb16, top = 65535, photometric = 2;
  } else if (bits == 12 && samples == 3 && photometric == 6 && compression == 65000) {
    format = kFormatRGBA32, layout = kLayoutKodakYCbCr;
  } else if (bits == 1 && samples == 1 && greyPhoto && compression == 1) {
    format = kFormatRGBA32, layout = kLayoutBilevel;
    if (photometric == -1) photometric = 0;
  } else {
    // Returned directly: the limits and strip tags below are not read for such a layout, so an
    // override has to store its own configuration. Photometric may still be -1 here.
    return ConfigureOtherLayout(ifd, static_cast<int32_t>(bits), static_cast<int32_t>(samples),
                                static_cast<int32_t>(photometric), static_cast<int32_t>(compression));
  }
  const QonZRect rect(0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height));
  uint16_t minima[4] = {0, 0, 0, 0};
  // The limit tags below change only the first three entries. The fourth stays at top, and
  // ReadFormatLine takes alpha from it, which makes the pixels opaque.
  uint16_t maxima[4] = {top, top, top, top};

  std::vector<double> limits;
  // Tag 532 (ReferenceBlackWhite) holds a low and high pair for each sample, so three samples need
  // six values. Another count falls through to the minimum and maximum tags.
  if (DoubleValues(ifd, 532, &limits) && static_cast<int64_t>(limits.size()) == 2 * samples) {
    if (samples == 3) {
      for (int c = 0; c < 3; ++c) {
        // The file lists red first while the limits are kept blue first: c = 0 takes values 4 and
        // 5, c = 2 takes 0 and 1.
        minima[c] = ClampLimit(limits[4 - 2 * c]);
        maxima[c] = ClampLimit(limits[5 - 2 * c]);
      }
    } else {
      for (int c = 0; c < 3; ++c) {
        minima[c] = ClampLimit(limits[0]);
        maxima[c] = ClampLimit(limits[1]);
      }
    }
  } else {
    std::vector<uint32_t> lo, hi;
    const size_t n = static_cast<size_t>(samples);
    // The two tags are judged separately: one whose count differs from the samples per pixel
    // leaves its default in place.
    if (IntegerValues(ifd, 280, &lo) && lo.size() == n)
      for (int c = 0; c < 3; ++c) minima[c] = ClampLimit(lo[samples == 3 ? 2 - c : 0]);
    if (IntegerValues(ifd, 281, &hi) && hi.size() == n)
      for (int c = 0; c < 3; ++c) maxima[c] = ClampLimit(hi[samples == 3 ? 2 - c : 0]);
  }

  std::vector<uint32_t> offsets;
  if (!IntegerValues(ifd, 273, &offsets)) return kFail;
  for (uint32_t& o : offsets) {
    // Added in 64 bits, because an offset near 4294967295 plus the base would wrap to a small,
    // plausible position.
    const int64_t position = int64_t{o} + baseOffset;
    if (position > kMaxPosition) return kFail;
    o = static_cast<uint32_t>(position);
  }
  const int64_t count = static_cast<int64_t>(offsets.size());
  int64_t rowsPerStrip = FirstValue(ifd, 278, -1);
  // More rows a strip than the image has (as in 2^32 - 1, "one strip")
  // all lie in strip 0.
  if (rowsPerStrip > height) rowsPerStrip = height;
  // Reached when the tag is absent or states 0. The division rounds up: 3 strips for 100 rows give
  // (3 + 99) / 3 = 34, so the strips hold 34, 34 and 32 rows. IntegerValues refuses empty arrays,
  // so count is at least 1.
  if (rowsPerStrip < 1) rowsPerStrip = (count + height - 1) / count;
  std::vector<uint32_t> counts;
  // Missing byte counts go on as null, which SetStripLayout refuses only for compression 65000.
  const bool haveCounts = IntegerValues(ifd, 279, &counts);
  return SetStripLayout(format, layout, rect, minima, maxima, static_cast<int32_t>(rowsPerStrip), offsets,
                        static_cast<int32_t>(compression), static_cast<int32_t>(photometric), bigEndian,
                        haveCounts ? &counts : nullptr);
}

int16_t QonEImageServerInputTiffBase::ConfigureOtherLayout(QonZTiffExifIFD*, int32_t, int32_t, int32_t, int32_t) {
  return kFail;
}

int16_t QonEImageServerInputTiffBase::ReadOtherLayoutLine(int32_t, QonZStorage*, void*, int32_t, const QonZRect*,
                                                          int32_t) {
  return kFail;
}

// Rows are packed, with bilevel rows padded to a whole byte: a width of 10 gives (10 + 7) / 8 = 2
// bytes, or 60 as 16-bit RGB. The 64-bit width keeps the products from overflowing.
int64_t QonEImageServerInputTiffBase::StoredRowBytes() const {
  const int64_t w = configuredRect_.Width();
  switch (layout_) {
    case kLayoutBilevel: return (w + 7) / 8;
    case kLayoutGrey8: return w;
    case kLayoutRgb8: return w * 3;
    case kLayoutRgb16: return w * 6;
    default: return 0;
  }
}

// Serves both the first start and a restart: an existing decoder is ended and reused instead of
// allocated again.
int16_t QonEImageServerInputTiffBase::BeginKodak(QonZStorage* storage) {
  QonZDecompressorKodak* dec = static_cast<QonZDecompressorKodak*>(decompressor_.object);
  if (dec == nullptr) {
    dec = new (std::nothrow) QonZDecompressorKodak();
    if (dec == nullptr) return kFail;
    decompressor_.SetLocked(dec);
  } else {
    dec->End();
  }
  // Has to go back to 0 together with the seek, since ReadFormatLine uses it to count how many
  // rows to decode.
  kodakRow_ = 0;
  int16_t st = QonZStorageSeek(storage, static_cast<int32_t>(stripOffsets_[0]), QON_SEEK_BEGIN);
  if (st != 0) return st;
  return dec->Begin(storage, compression_, photometric_, configuredRect_.Width(), configuredRect_.Height(),
                    bigEndian_);
}

int16_t QonEImageServerInputTiffBase::ReadHeader(QonZStorage* storage, int32_t pixelFormat, int32_t* outFormat,
                                                 QonZRect* outRect, uint16_t outMinima[4], uint16_t outMaxima[4],
                                                 QonEImageInfo* info) {
  if (storage == nullptr) return kFail;
  if (jpegOffset_ >= 0) {
    const int16_t st = QonZStorageSeek(storage, static_cast<int32_t>(jpegOffset_), QON_SEEK_BEGIN);
    if (st != 0) return st;
    return QonEImageServerInputJpegBase::ReadHeader(storage, pixelFormat, outFormat, outRect, outMinima, outMaxima,
                                                    info);
  }
  if (format_ < 0 || layout_ < 0 || stripOffsets_.empty() || rowsPerStrip_ < 1) return kFail;
  // Works on copies, so the configured 16-bit limits survive for a later header read that asks for
  // format 64.
  uint16_t minima[4], maxima[4];
  std::copy(limitsMin_, limitsMin_ + 4, minima);
  std::copy(limitsMax_, limitsMax_ + 4, maxima);
  int32_t served = format_;
  if (pixelFormat != -2) {
    if (pixelFormat == kFormatRGBA32 && layout_ == kLayoutRgb16) {
      served = kFormatRGBA32;
      for (int i = 0; i < 4; ++i) {
        // Scales the limits just as ReadFormatLine scales the samples, by keeping the high byte:
        // 65535 becomes 255.
        minima[i] >>= 8;
        maxima[i] >>= 8;
      }
    } else if (pixelFormat != format_) {
      return kFail;
    }
  }
  // Stored before the reduction is settled because GetReductionList depends on it. The failure
  // exits below put it back to -1.
  servedFormat_ = served;
  if (GetTargetSize() >= 0)
    SetReduction(GetReductionForSize(std::max(configuredRect_.Width(), configuredRect_.Height())));
  const int32_t f = GetReduction();
  // Division drops an incomplete last sample: width 103 at reduction 4 gives 25 pixels, which end
  // at stored column 100 and pass the width check in ReadFormatLine.
  servedRect_ = QonZRect(configuredRect_.left / f, configuredRect_.top / f, configuredRect_.right / f,
                         configuredRect_.bottom / f);
  storageSize_ = storage->GetSize();

  // Six bytes a pixel hold three 16-bit values, the size the compression 65000 decoder's rows
  // need. Plain layouts are cut down to their stored row further on.
  int64_t lineBytes = int64_t{configuredRect_.Width()} * 6;
  if (layout_ == kLayoutKodakYCbCr) {
    // The row buffer of the decoder comes from the width alone: no camera
    // writes such data wider than this.
    if (stripByteCounts_.size() != 1 || stripOffsets_.size() != 1 || configuredRect_.Width() > kMaxKodakWidth) {
      servedFormat_ = -1;
      return kFail;
    }
  } else {
    // A row that cannot lie inside the storage is no image of it.
    const int64_t rowBytes = StoredRowBytes();
    // A layout that StoredRowBytes does not know has 0 bytes and is refused here too.
    if (rowBytes <= 0 || rowBytes > storageSize_) {
      servedFormat_ = -1;
      return kFail;
    }
    lineBytes = std::min(lineBytes, rowBytes);
  }
  if (lineBytes > kMaxPosition) {
    servedFormat_ = -1;
    return kFail;
  }
  try {
    // The 4 spare bytes let the 8-bit RGB loop load a whole word at the last pixel.
    // ReadStoredBytes insists on the same margin.
    tiffLine_.assign(static_cast<size_t>(lineBytes) + 4, 0);
  } catch (const std::bad_alloc&) {
    servedFormat_ = -1;
    return kFail;
  }
  if (layout_ == kLayoutKodakYCbCr) {
    const int16_t st = BeginKodak(storage);
    if (st != 0) {
      // Undoes the attachment in full: the decoder, the line buffer and servedFormat_.
      CloseFormat();
      return st;
    }
  }
  if (outFormat) *outFormat = served;
  if (outRect) *outRect = servedRect_;
  for (int i = 0; i < 4; ++i) {
    if (outMinima) outMinima[i] = minima[i];
    if (outMaxima) outMaxima[i] = maxima[i];
  }
  if (info) info->SetOutputFormat(layout_);
  return 0;
}

int16_t QonEImageServerInputTiffBase::BeginRect(const QonZRect* rect, QonZProgress* progress) {
  if (jpegOffset_ >= 0) return QonEImageServerInputJpegBase::BeginRect(rect, progress);
  if (GetReduction() != 1 &&
      !(servedFormat_ == kFormatRGBA32 && (layout_ == kLayoutRgb8 || layout_ == kLayoutRgb16)))
    return kFail;
  return QonEImageServerInputStorage::BeginRect(rect, progress);
}

// Switches on the same offset as BeginRect, so both calls of a pair reach the same base as long as
// the configuration is not changed between them.
int16_t QonEImageServerInputTiffBase::EndRect() {
  if (jpegOffset_ >= 0) return QonEImageServerInputJpegBase::EndRect();
  return QonEImageServerInputStorage::EndRect();
}

// On the strip path this releases only what ReadHeader set up. The configuration stays, so another
// ReadHeader can attach again.
int16_t QonEImageServerInputTiffBase::CloseFormat() {
  if (jpegOffset_ >= 0) return QonEImageServerInputJpegBase::CloseFormat();
  if (QonZDecompressorKodak* dec = static_cast<QonZDecompressorKodak*>(decompressor_.object)) dec->End();
  decompressor_.SetLocked(nullptr);
  tiffLine_.clear();
  // clear() alone would keep the capacity.
  tiffLine_.shrink_to_fit();
  servedFormat_ = -1;
  return 0;
}

// With 34 rows per strip, row 70 lies in strip 70 / 34 = 2 as its row 2. For 8-bit RGB of width
// 100 the read starts at stripOffsets_[2] + 2 * 300 + skip.
int16_t QonEImageServerInputTiffBase::ReadStoredBytes(QonZStorage* storage, int32_t sourceRow, int64_t skip,
                                                      int64_t length) {
  if (storage == nullptr || length < 0 || length + 4 > static_cast<int64_t>(tiffLine_.size())) return kFail;
  const int64_t strip = sourceRow / rowsPerStrip_;
  if (strip >= static_cast<int64_t>(stripOffsets_.size())) return kFail;
  const int64_t position = int64_t{stripOffsets_[strip]} + (sourceRow % rowsPerStrip_) * StoredRowBytes() + skip;
  // Compared with the size noted by ReadHeader, before the position is narrowed for the seek.
  if (position + length > storageSize_ || position + length > kMaxPosition) return kFail;
  int16_t st = storage->Seek(static_cast<int32_t>(position), QON_SEEK_BEGIN);
  if (st != 0) return st;
  return QonZStorageReadExact(storage, tiffLine_.data(), static_cast<int32_t>(length));
}

int16_t QonEImageServerInputTiffBase::ReadFormatLine(QonZStorage* storage, void* buffer, int32_t pixelFormat,
                                                     const QonZRect* imageRect, const QonZRect* currentRect,
                                                     const uint16_t minima[4], const uint16_t maxima[4],
                                                     int32_t row) {
  if (jpegOffset_ >= 0)
    return QonEImageServerInputJpegBase::ReadFormatLine(storage, buffer, pixelFormat, imageRect, currentRect, minima,
                                                        maxima, row);
  if (currentRect == nullptr || servedFormat_ < 0) return kFail;
  const int32_t f = GetReduction();
  if (f != 1 && !(servedFormat_ == kFormatRGBA32 && (layout_ == kLayoutRgb8 || layout_ == kLayoutRgb16)))
    return kFail;
  // row counts served rows: row 10 at reduction 4 is stored row 40. The 64-bit product cannot wrap
  // past the range check.
  const int64_t r = int64_t{f} * row;
  if (r < 0 || r >= configuredRect_.Height()) return kFail;
  const int32_t n = currentRect->Width();
  // The offset into the stored row, in served pixels, counted from the image's left edge.
  const int32_t dx = currentRect->left - (imageRect ? imageRect->left : 0);
  if (n <= 0) return 0;
  if (dx < 0 || int64_t{dx + n} * f > configuredRect_.Width()) return kFail;
  const uint16_t alphaWord = maxima ? maxima[3] : limitsMax_[3];
  const uint8_t alpha = Cap255(alphaWord);
  const int32_t sourceRow = static_cast<int32_t>(r);
  uint8_t* out = static_cast<uint8_t*>(buffer);
  int16_t st = 0;

  if (servedFormat_ == kFormatRGBA64) {
    if (layout_ != kLayoutRgb16) return kFail;
    st = ReadStoredBytes(storage, sourceRow, int64_t{dx} * 6, int64_t{n} * 6);
    // A null buffer still has the row read and its errors reported, but nothing is converted. The
    // other layouts do the same.
    if (st != 0 || out == nullptr) return st;
    const uint8_t* in = tiffLine_.data();
    // Index of the high byte within a sample: the bytes 12 34 (hex) give 0x1234 when big-endian
    // and 0x3412 otherwise.
    const int hi = bigEndian_ ? 0 : 1, lo = 1 - hi;
    for (int32_t i = 0; i < n; ++i, in += 6, out += 8) {
      const uint16_t s[3] = {uint16_t(in[hi] << 8 | in[lo]), uint16_t(in[2 + hi] << 8 | in[2 + lo]),
                             uint16_t(in[4 + hi] << 8 | in[4 + lo])};
      // Stored red, green, blue becomes blue, green, red, alpha in native 16-bit words. The copy
      // by memcpy asks no alignment of the output buffer.
      const uint16_t px[4] = {s[2], s[1], s[0], alphaWord};
      std::memcpy(out, px, 8);
    }
    return 0;
  }

  switch (layout_) {
    case kLayoutRgb8: {
      st = ReadStoredBytes(storage, sourceRow, int64_t{dx} * f * 3, int64_t{n} * f * 3);
      if (st != 0 || out == nullptr) return st;
      const uint8_t* in = tiffLine_.data();
      const size_t step = static_cast<size_t>(f) * 3;
      if (f == 1) {
        // Whole words: a pixel's three bytes and the next one loaded together
        // (the line buffer has spare bytes at its end), red and blue swapped.
        const uint32_t a = uint32_t{alpha} << 24;
        for (int32_t i = 0; i < n; ++i, in += 3, out += 4) {
          uint32_t v;
          std::memcpy(&v, in, 4);
          if constexpr (std::endian::native == std::endian::little)
            v = (v >> 16 & 0xFFu) | (v & 0xFF00u) | (v & 0xFFu) << 16 | a;
          else
            v = uint32_t{in[2]} | uint32_t{in[1]} << 8 | uint32_t{in[0]} << 16 | a;
          std::memcpy(out, &v, 4);
        }
        return 0;
      }
      // Reduction takes the first pixel of each group of f and averages nothing: at f = 4 the
      // input moves 12 bytes for each output pixel.
      for (int32_t i = 0; i < n; ++i, in += step, out += 4) {
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
        out[3] = alpha;
      }
      return 0;
    }
    case kLayoutRgb16: {
      st = ReadStoredBytes(storage, sourceRow, int64_t{dx} * f * 6, int64_t{n} * f * 6);
      if (st != 0 || out == nullptr) return st;
      // Starts on the high byte of the first sample, so in[0], in[2] and in[4] are the high bytes
      // in either byte order: 0x1234 is served as 0x12.
      const uint8_t* in = tiffLine_.data() + (bigEndian_ ? 0 : 1);
      const size_t step = static_cast<size_t>(f) * 6;
      for (int32_t i = 0; i < n; ++i, in += step, out += 4) {
        out[0] = in[4];
        out[1] = in[2];
        out[2] = in[0];
        out[3] = alpha;
      }
      return 0;
    }
    case kLayoutGrey8: {
      if (photometric_ != 0 && photometric_ != 1) return kFail;
      st = ReadStoredBytes(storage, sourceRow, dx, n);
      if (st != 0 || out == nullptr) return st;
      // XOR with 255 equals 255 - v: for white-is-zero a stored 200 is served as 55.
      const uint8_t flip = photometric_ == 0 ? 255 : 0;
      const uint8_t* in = tiffLine_.data();
      for (int32_t i = 0; i < n; ++i, out += 4) {
        const uint8_t v = static_cast<uint8_t>(in[i] ^ flip);
        out[0] = out[1] = out[2] = v;
        out[3] = alpha;
      }
      return 0;
    }
    case kLayoutBilevel: {
      if (photometric_ != 0 && photometric_ != 1) return kFail;
      // Only the bytes that hold the wanted bits are read: dx = 10 and n = 10 cover bits 10 to 19,
      // which are bytes 1 and 2.
      const int64_t firstByte = dx / 8, lastByte = (int64_t{dx} + n - 1) / 8;
      st = ReadStoredBytes(storage, sourceRow, firstByte, lastByte - firstByte + 1);
      if (st != 0 || out == nullptr) return st;
      // For this layout the limits are the two output colours themselves, not a range to scale by.
      const uint8_t lowColour[3] = {Cap255(minima ? minima[0] : 0), Cap255(minima ? minima[1] : 0),
                                    Cap255(minima ? minima[2] : 0)};
      const uint8_t highColour[3] = {Cap255(maxima ? maxima[0] : 255), Cap255(maxima ? maxima[1] : 255),
                                     Cap255(maxima ? maxima[2] : 255)};
      // White-is-zero: a 0 bit is the brightest colour.
      const uint8_t* zero = photometric_ == 0 ? highColour : lowColour;
      const uint8_t* one = photometric_ == 0 ? lowColour : highColour;
      for (int32_t i = 0; i < n; ++i, out += 4) {
        // Counted from the first byte read, highest bit first: with dx = 10 the first pixel is bit
        // 2 of buffer byte 0, reached by a shift of 5.
        const int64_t bit = int64_t{dx} + i - firstByte * 8;
        const uint8_t* c = (tiffLine_[static_cast<size_t>(bit >> 3)] >> (7 - (bit & 7))) & 1 ? one : zero;
        out[0] = c[0];
        out[1] = c[1];
        out[2] = c[2];
        out[3] = alpha;
      }
      return 0;
    }
    case kLayoutKodakYCbCr: {
      QonZDecompressorKodak* dec = static_cast<QonZDecompressorKodak*>(decompressor_.object);
      if (dec == nullptr) return kFail;
      // The data decode forward only: an earlier row starts them again.
      if (sourceRow < kodakRow_ && (st = BeginKodak(storage)) != 0) return st;
      uint16_t* values = reinterpret_cast<uint16_t*>(tiffLine_.data());
      // Decodes up to and including the wanted row, leaving kodakRow_ one past it. Ascending
      // requests thus decode each row once, while asking for row 5 twice running decodes rows 0 to
      // 5 again.
      while (kodakRow_ <= sourceRow) {
        st = dec->ReadLine(values);
        if (st != 0) return st;
        ++kodakRow_;
      }
      if (out == nullptr) return 0;
      const uint16_t* in = values + size_t(dx) * 3;
      for (int32_t i = 0; i < n; ++i, in += 3, out += 4) {
        // Only the first of a pixel's three values is used, so the output is grey. Dividing by 8
        // maps 2040 to 255, and larger values are capped: 4095 / 8 = 511 gives 255.
        const uint8_t v = static_cast<uint8_t>(std::min(in[0] / 8, 255));
        out[0] = out[1] = out[2] = v;
        out[3] = alpha;
      }
      return 0;
    }
    default:
      return ReadOtherLayoutLine(layout_, storage, buffer, pixelFormat, currentRect, row);
  }
}
