// The pixel size an image's metadata records.
#include "codecs/jpeg/ImageMetadataSize.h"

#include "QonBasicLibs/core/QonZStorage.h"
#include "QonBasicLibs/metadata/QonZTiffExif.h"
#include "codecs/jpeg/JpegReadFacade.h"

namespace {

// Tries the possible sources of an image's size in order and returns the first pair that IsSize
// accepts, so a source with one side missing or zero is passed over whole.
bool IsSize(int32_t w, int32_t h) { return w > 0 && h > 0; }

}  // namespace

QonZPoint GetImageSize(QonZTiffExif* exif, const QonZPoint* own, QonZStorage* storage) {
  if (own && IsSize(own->x, own->y)) return *own;
  if (exif) {
    const int32_t pw = exif->GetPixelXDimension(), ph = exif->GetPixelYDimension();
    if (IsSize(pw, ph)) return QonZPoint(pw, ph);
    // Directory 0 is asked for only when there is one.
    if (exif->GetIfdCount() > 0) {
      const int32_t tw = exif->GetImageWidth(0), th = exif->GetImageLength(0);
      if (IsSize(tw, th)) return QonZPoint(tw, th);
    }
  }
  if (storage) {
    const QonZPoint frame = GetJpegImageSize(storage);
    if (IsSize(frame.x, frame.y)) return frame;
  }
  return QonZPoint(-1, -1);
}
