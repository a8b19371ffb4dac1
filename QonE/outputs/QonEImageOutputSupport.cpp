// Shared steps of the image writers.
#include "QonE/outputs/QonEImageOutputSupport.h"

#include <cmath>
#include <new>

#include "QonBasicLibs/core/QonZPoint.h"
#include "QonBasicLibs/core/QonZRect.h"
#include "QonBasicLibs/drawing/TccbPaint.h"
#include "QonBasicLibs/metadata/QonZTiffExif.h"
#include "QonBasicLibs/metadata/QonZTiffExifPentax.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonE/server/QonEConvertLine.h"
#include "QonE/server/QonEImageInfo.h"
#include "QonE/server/QonEImageServerTccb.h"

namespace {
constexpr int16_t kFail = -1;
constexpr int32_t kThumbnailQuality = 75;
}  // namespace

QonZTiffExif* MakeSourceMetadata(QonEImageServerTccb* node, QonZObjRef* holder) {
  QonEImageInfo* info = node ? node->GetImageInfo() : nullptr;
  if (info == nullptr || info->GetTiffExif() == nullptr) return nullptr;
  // The object belongs to the holder, so the returned pointer is good only while the caller keeps
  // the holder alive.
  if (info->MakeOutputTiffExif(*holder) != 0) return nullptr;
  return static_cast<QonZTiffExif*>(holder->object);
}

int32_t OutputResolution(const QonEImageInfo* info, QonZTiffExif* meta) {
  if (info && info->GetOutputOption() > 0) return info->GetOutputOption();
  if (meta) {
    double x = meta->GetXResolution(0);
    if (meta->GetResolutionUnit(0) == 3) x *= 2.54;
    // Example: 118.11 dots per centimetre times 2.54 gives 299.9994, rounded to 300. A value below
    // 1, from 65536 up or not a number fails the test and leaves 72.
    if (x >= 1.0 && x < 65536.0) return int32_t(std::lround(x));
  }
  return 72;
}

bool HasUsableThumbnail(const QonZTiffExif* meta) {
  return meta != nullptr && meta->GetIfdCount() >= 2 && meta->GetThumbnailByteCount() > 0;
}

QonZTiffExif* MakeFreshMetadata(QonEImageInfo* info, const QonZBuffer<uint8_t>* profile) {
  QonZTiffExif* fresh = new (std::nothrow) QonZTiffExif();
  if (fresh == nullptr) return nullptr;
  // info may be null; the object then carries only the profile. On success the caller owns it.
  if ((info && info->WriteToTiffExif(fresh) != 0) || fresh->SetIccProfile(profile) != 0) {
    delete fresh;
    return nullptr;
  }
  return fresh;
}

int16_t MakeOutputThumbnail(int32_t mode, bool mode2Jpeg, const QonZTiffExif* meta, QonZTccb* image,
                            OutputThumbnail* out) {
  // Mode 3 is settled before the switch, which therefore never sees it; null metadata counts as
  // unusable and gives mode 2.
  if (mode == 3) mode = HasUsableThumbnail(meta) ? 1 : 2;
  switch (mode) {
    case 0:
      out->width = out->height = 0;
      return 0;
    case 1:
      out->width = out->height = -1;
      return 0;
    case 2: case 4: case 6: break;
    default: return kFail;
  }
  // Modes 0 and 1 have returned by now, so they work without an image.
  if (image == nullptr) return kFail;
  QonZRect r;
  image->GetRect(&r);
  if (r.IsEmpty()) return kFail;
  out->width = r.Width();
  out->height = r.Height();
  // Mode 2 is the only one that mode2Jpeg affects: the JPEG writer passes true and gets JPEG
  // bytes, while mode 4 stays uncompressed for it too.
  out->isJpeg = mode == 6 || (mode == 2 && mode2Jpeg);
  if (out->isJpeg) {
    // The image has the thumbnail's size already: a box of that size keeps it.
    const QonZPoint box{r.Width(), r.Height()};
    return EncodeTccbToJpegBuffer(image, &out->bytes, &box, 0, kThumbnailQuality);
  }
  return TccbToRgbBuffer(image, &out->bytes, &r);
}

int16_t EmbedPentaxPreview(QonZTiffExif* meta, QonZTccb* preview, const QonZRect& placed, int32_t budget) {
  // The cast also yields null for null metadata, so one test covers both cases.
  QonZTiffExifPentax* pentax = dynamic_cast<QonZTiffExifPentax*>(meta);
  if (pentax == nullptr || preview == nullptr || budget < 1) return kFail;
  QonZRect r;
  preview->GetRect(&r);
  if (r.IsEmpty()) return kFail;
  const QonZPoint box{r.Width(), r.Height()};
  QonZBuffer<uint8_t> bytes;
  const int16_t st = EncodeTccbToJpegBuffer(preview, &bytes, &box, budget, kThumbnailQuality);
  if (st != 0) return st;
  // The full image size and the placed rectangle can differ: a 2:1 picture letter-boxed into 640 x
  // 480 covers only 640 x 320 of it.
  return pentax->SetEmbeddedImage(bytes.GetData(), bytes.GetCount(), r.Width(), r.Height(), &placed);
}
