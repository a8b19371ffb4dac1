// JPEG reading functions.
#include "codecs/jpeg/JpegReadFacade.h"

#include <cstring>
#include <memory>
#include <vector>

#include "QonBasicLibs/core/QonZBuffer.h"
#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonBasicLibs/metadata/QonZTiffExifBasicFunctions.h"
#include "QonBasicLibs/metadata/QonZTiffExifIFD.h"
#include "QonBasicLibs/metadata/QonZTiffExifTag.h"
#include "QonBasicLibs/tiles/QonZTccbSection.h"
#include "QonBasicLibs/tiles/TccbRectTransfer.h"
#include "codecs/jpeg/QonBHError.h"
#include "codecs/jpeg/QonBHJTccbWriter.h"
#include "codecs/jpeg/QonBHJpegReadStorage.h"

namespace {

// Decodes the attached, rewound reader into tccb; true when it went cleanly.
bool DecodeInto(QonBHJpegReadStorage& reader, QonZTccb* tccb, bool dcOnly) {
  // A QonBHError from the sink or the decoder turns into false here, so callers see one kind of
  // failure; any other exception passes through.
  try {
    QonBHJTccbWriter sink(&reader.info, tccb);
    bool ok = reader.StartDecode(&sink, dcOnly, false);
    sink.Finish(nullptr);
    // A true answer from StartDecode is not enough: recorded damage or a state short of complete
    // also makes the result false, though the pixels already written stay in tccb.
    return ok && reader.GetDamage() == 0 && reader.state == QON_JPEG_STATE_COMPLETE;
  } catch (const QonBHError&) {
    return false;
  }
}

// Header of the JPEG in storage (attached, mode 1); true for YCbCr.
bool YccHeader(QonBHJpegReadStorage& reader, QonZStorage* storage) {
  if (!reader.Attach(storage, 1)) return false;
  QonBHJImageInfo info;
  if (!reader.ReadHeader(&info, false)) return false;
  // Any other colour kind, greyscale included, answers false, and this test stands in front of
  // each decode and size query below. The header has been consumed by now, so a caller that goes
  // on to decode must call RewindStorage first.
  return info.colourKind == QON_JPEG_COLOUR_YCBCR;
}

// Decodes (or only sizes) the JPEG held in bytes; 0 on success, -1 otherwise.
int16_t DecodeThumbnailBytes(const uint8_t* data, int32_t size, QonZTccb* tccb, QonZPoint* out) {
  if (!data || size <= 0) return -1;
  QonZStorageMemBrowse memory(data, size);
  QonBHJpegReadStorage reader;
  if (!YccHeader(reader, &memory)) return -1;
  // The size is stored before the pixels are decoded, so a caller can receive a valid size
  // together with a status of -1.
  if (out) *out = QonZPoint(reader.info.width, reader.info.height);
  reader.RewindStorage();
  // Without a target image a readable YCbCr header is enough for success; the entropy-coded data
  // is not looked at.
  if (!tccb) return 0;
  return DecodeInto(reader, tccb, false) ? 0 : -1;
}

// The JPEG thumbnail IFD 1 of an Exif payload points at, or false.
bool ExifThumbnail(const QonZBuffer<uint8_t>& app1, const uint8_t** data, int32_t* size) {
  // 14 bytes are the 6-byte Exif identifier plus the 8-byte TIFF header. Offsets inside the
  // payload count from the TIFF header, hence the pointer and the length both moved by 6.
  if (app1.GetCount() < 14) return false;
  const uint8_t* tiff = app1.GetData() + 6;
  int64_t length = static_cast<int64_t>(app1.GetCount()) - 6;
  bool bigEndian;
  if (tiff[0] == 'M' && tiff[1] == 'M') {
    bigEndian = true;
  } else if (tiff[0] == 'I' && tiff[1] == 'I') {
    bigEndian = false;
  } else {
    return false;
  }
  uint32_t ifd0 = ReadUInt32(tiff + 4, bigEndian);
  // The sum is taken in 64 bits because a 32-bit offset near its maximum would wrap and pass the
  // test. The 2 bytes are the entry count that opens an IFD. Passing also proves that the offset
  // fits the int32_t cast used for Seek.
  if (int64_t{ifd0} + 2 > length) return false;
  QonZStorageMemBrowse storage(tiff, static_cast<int32_t>(length));
  QonZTiffExifIFD first;
  storage.Seek(static_cast<int32_t>(ifd0), QON_SEEK_BEGIN);
  if (first.ReadFrom(&storage, bigEndian, 0, true) != 0) return false;
  // The position after the last entry of IFD 0 is where TIFF keeps the 4-byte offset of the next
  // IFD; this relies on ReadFrom leaving the storage there. An offset of 0 means that no IFD 1
  // follows.
  int64_t at = storage.Tell();
  if (at < 0 || at + 4 > length) return false;
  uint32_t ifd1 = ReadUInt32(tiff + at, bigEndian);
  if (ifd1 == 0 || int64_t{ifd1} + 2 > length) return false;
  QonZTiffExifIFD second;
  storage.Seek(static_cast<int32_t>(ifd1), QON_SEEK_BEGIN);
  if (second.ReadFrom(&storage, bigEndian, 0, true) != 0) return false;
  QonZTiffExifTag offsetTag, lengthTag;
  int32_t offset = 0, count = 0;
  // Tags 513 and 514 hold the offset and the byte length of the JPEG thumbnail; both must be
  // present and readable as integers.
  if (second.FindTag(&offsetTag, 513, nullptr) != 0 || offsetTag.GetIntegerAt(&offset, 0) != 0) return false;
  if (second.FindTag(&lengthTag, 514, nullptr) != 0 || lengthTag.GetIntegerAt(&count, 0) != 0) return false;
  // The result points into app1 rather than at a copy, so the whole range must lie inside the
  // payload and app1 must outlive its use.
  if (offset <= 0 || count <= 0 || int64_t{offset} + count > length) return false;
  *data = tiff + offset;
  *size = count;
  return true;
}

// Rows (or columns) of dark pixels at one edge, at most expected; 0 when
// the pixels cannot be read.
int32_t MeasureBand(QonZTccb* tccb, const QonZRect& valid, bool rows, bool far, int32_t expected, int32_t threshold) {
  // One edge strip is fetched in a single block: full width by expected rows, or expected columns
  // by full height.
  int32_t w = rows ? valid.Width() : expected;
  int32_t h = rows ? expected : valid.Height();
  if (w <= 0 || h <= 0) return 0;
  QonZRect t;
  if (rows) {
    t = far ? QonZRect(valid.left, valid.bottom - h, valid.right, valid.bottom)
            : QonZRect(valid.left, valid.top, valid.right, valid.top + h);
  } else {
    t = far ? QonZRect(valid.right - w, valid.top, valid.right, valid.bottom)
            : QonZRect(valid.left, valid.top, valid.left + w, valid.bottom);
  }
  std::vector<uint32_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h));
  if (tccb->CopyRectPixels(t, QonZRect(0, 0, w, h), pixels.data(), w, h) != 0) return 0;
  auto dark = [&](int32_t x, int32_t y) {
    uint32_t p = pixels[static_cast<size_t>(y) * w + x];
    for (int i = 0; i < 3; ++i) {
      // Only the low three bytes of a pixel are compared; the top byte has no say. A value equal
      // to the threshold still counts as dark.
      if (static_cast<int32_t>((p >> (8 * i)) & 0xFF) > threshold) return false;
    }
    return true;
  };
  for (int32_t k = 0; k < expected; ++k) {
    int32_t line = far ? expected - 1 - k : k;
    int32_t extent = rows ? w : h;
    for (int32_t i = 0; i < extent; ++i) {
      if (!(rows ? dark(i, line) : dark(line, i))) return k;
    }
  }
  return expected;
}

}  // namespace

uint16_t ReadJpegToTccb(QonZStorage* storage, QonZTccb* tccb, bool dcOnly) {
  if (!storage || !tccb) return 0xFFFF;
  QonBHJpegReadStorage reader;
  if (!YccHeader(reader, storage)) return 0xFFFF;
  reader.RewindStorage();
  return DecodeInto(reader, tccb, dcOnly) ? 0 : 0xFFFF;
}

QonZPoint GetJpegImageSize(QonZStorage* storage) {
  QonZPoint result(-1, -1);
  if (!storage) return result;
  int32_t position = QonZStorageTell(storage);
  {
    // The inner block destroys the reader before the position is put back, so nothing its
    // destructor does to the storage can come after the seek.
    QonBHJpegReadStorage reader;
    if (YccHeader(reader, storage)) result = QonZPoint(reader.info.width, reader.info.height);
  }
  QonZStorageSeek(storage, position, QON_SEEK_BEGIN);
  return result;
}

int16_t ReadEmbeddedThumbnail(QonZStorage* storage, QonZTccb* tccb, QonZPoint* size) {
  if (!storage) return -1;
  int32_t position = QonZStorageTell(storage);
  int16_t status = -1;
  QonZBuffer<uint8_t> app;
  {
    // The storage is read from its current position, which must be the start of the JPEG. A status
    // of -1, from a missing segment or a thumbnail that fails to decode, leads on to the JFIF
    // extension.
    QonBHJpegReadStorage reader;
    if (reader.Attach(storage, 1) && reader.ReadAppSegment(0xE1, &app, "Exif")) {
      const uint8_t* data = nullptr;
      int32_t length = 0;
      if (ExifThumbnail(app, &data, &length)) status = DecodeThumbnailBytes(data, length, tccb, size);
    }
  }
  if (status != 0) {
    QonZStorageSeek(storage, position, QON_SEEK_BEGIN);
    QonZBuffer<uint8_t> jfxx;
    QonBHJpegReadStorage reader;
    // A JFXX payload is the 5-byte identifier, one extension code and the data. Code 0x10 marks a
    // thumbnail coded as JPEG; other codes are not decoded, and the status stays -1.
    if (reader.Attach(storage, 1) && reader.ReadAppSegment(0xE0, &jfxx, "JFXX") && jfxx.GetCount() > 6 &&
        jfxx.GetData()[5] == 0x10) {
      status = DecodeThumbnailBytes(jfxx.GetData() + 6, static_cast<int32_t>(jfxx.GetCount()) - 6, tccb, size);
    }
  }
  return status;
}

void FitRectToAspect(const QonZRect& outer, QonZRect* result, const QonZRect& aspect) {
  int64_t aw = aspect.Width(), ah = aspect.Height();
  if (aspect.IsEmpty() || outer.IsEmpty()) {
    *result = QonZRect();
    return;
  }
  int64_t ow = outer.Width(), oh = outer.Height();
  // Cross-multiplying compares the two ratios without division. For outer 160 x 120 and aspect 300
  // x 200, 36000 exceeds 32000, so the full width is kept: h is 160 * 200 / 300 = 106 and top is
  // 7, leaving 7 rows above and 7 below.
  if (aw * oh > ow * ah) {
    int64_t h = ow * ah / aw;
    int64_t top = outer.top + (oh - h) / 2;
    *result = QonZRect(outer.left, static_cast<int32_t>(top), outer.right, static_cast<int32_t>(top + h));
  } else if (aw * oh < ow * ah) {
    int64_t w = oh * aw / ah;
    int64_t left = outer.left + (ow - w) / 2;
    *result = QonZRect(static_cast<int32_t>(left), outer.top, static_cast<int32_t>(left + w), outer.bottom);
  } else {
    *result = outer;
  }
}

QonZTccb* CropThumbnailLetterbox(QonZTccb* tccb, int32_t targetWidth, int32_t targetHeight, int32_t threshold) {
  if (!tccb) return nullptr;
  QonZRect valid;
  tccb->GetRect(&valid);
  if (valid.IsEmpty()) return nullptr;
  QonZRect fitted;
  FitRectToAspect(valid, &fitted, QonZRect(0, 0, targetWidth, targetHeight));
  if (fitted.IsEmpty()) return nullptr;
  bool rows = fitted.Height() < valid.Height();
  // When the image already has the target ratio, no band is predicted on either axis and there is
  // nothing to cut.
  if (!rows && fitted.Width() >= valid.Width()) return nullptr;
  // One line more than predicted is examined, to allow for rounding: 120 rows fitted to 106 give
  // 14 / 2 + 1 = 8.
  int32_t expected = rows ? (valid.Height() - fitted.Height()) / 2 + 1 : (valid.Width() - fitted.Width()) / 2 + 1;
  int32_t nearBand = MeasureBand(tccb, valid, rows, false, expected, threshold);
  int32_t farBand = MeasureBand(tccb, valid, rows, true, expected, threshold);
  // Real letterboxing darkens both edges, so a single dark edge is taken as picture content and
  // left alone.
  if (nearBand == 0 || farBand == 0) return nullptr;
  if (nearBand != expected || farBand != expected) {
    int32_t smaller = nearBand < farBand ? nearBand : farBand;
    // With 8 expected, a band under 4 lines is too thin to be cut. Bands differing by one line are
    // cut as measured, 7 and 8 for example; 8 and 5 differ by more, so both become 5 and the cut
    // stays symmetrical.
    if (smaller < expected / 2) return nullptr;
    if (nearBand - farBand > 1 || farBand - nearBand > 1) nearBand = farBand = smaller;
  }
  QonZRect kept = rows ? QonZRect(valid.left, valid.top + nearBand, valid.right, valid.bottom - farBand)
                       : QonZRect(valid.left + nearBand, valid.top, valid.right - farBand, valid.bottom);
  if (kept.IsEmpty()) return nullptr;
  QonZTccb* result = tccb->CloneRect(QonZRect(), -1, 0, nullptr);
  if (!result) return nullptr;
  if (TccbCopyRect(tccb, kept, result, QonZPoint(0, 0)) != 0) {
    // The new image belongs to this function until it is returned, so a failed copy must delete it
    // here.
    result->DeleteSelf();
    return nullptr;
  }
  return result;
}
