// Whole-image reads of a node into a bitmap drawing object of 8-bit pixels;
// see QonEImageServer.h.
#include "QonBasicLibs/core/QonZSpinLock.h"
#include "QonBasicLibs/drawing/DrawingObjectFactory.h"
#include "QonBasicLibs/drawing/QonZBSBitmap.h"
#include "QonBasicLibs/drawing/QonZLevelMap.h"
#include "QonBasicLibs/drawing/QonZTccbConvert.h"
#include "QonE/server/QonEConvertLine.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/QonZTccbSection.h"
#include "QonE/server/QonEImageServer.h"

// Reads a node through its pull contract and hands the pixels out as a bitmap that no longer
// depends on the node's image. ReadAllToTccb duplicates the image the node made, brings the
// duplicate to 4-byte pixels, through ConvertTccb64To32 when it has 8, and has WrapTccbAsBitmap
// wrap it. Other pixel sizes end in null.
QonZTccb* ConvertTccb64To32(QonZTccb* image, const uint16_t mn[4], const uint16_t mx[4]) {
  if (!image || image->GetBytesPerPixel() != 8) return nullptr;
  // One first stage serves all three colours, so their ranges must agree: maxima of 4095, 4095,
  // 65535 give null. Alpha has its own range.
  if (mn[0] != mn[1] || mn[0] != mn[2] || mx[0] != mx[1] || mx[0] != mx[2]) return nullptr;
  QonZLevelMapSet set;
  if (set.SetFirstStage(1.0, mn[0], mx[0], 0.0, 255.0) != 0) return nullptr;
  if (set.SetAlpha(mn[3], mx[3], 0.0, 255.0) != 0) return nullptr;
  QonZTccbConvert64to32 converter;
  converter.SetLevelMapSet(&set);
  QonZTccb* target = converter.MakeTarget(image);
  if (!target) return nullptr;
  QonZRect valid;
  image->GetRect(&valid);
  if (!valid.IsEmpty() && converter.ConvertRect(image, valid, target, nullptr) != 0) {
    target->DeleteSelf();
    return nullptr;
  }
  return target;
}

QonFBSBitmap* WrapTccbAsBitmap(QonZTccb* tccb) { return CreateBSBitmapLayer(tccb, 4, nullptr, 0, 0, nullptr); }

QonFBSBitmap* QonEImageServer::ReadAllToTccb(const QonZRect* rect) {
  // Each way out from here on calls ReleaseTccb, even after a failed read.
  if (ReadRect(rect, nullptr) != 0) {
    ReleaseTccb();
    return nullptr;
  }
  QonZTccb* result = GetTccb();
  QonZTccb* copy = nullptr;
  if (result && result->GetSection()) {
    QonZRecursiveLockGuard guard(result->GetLock());
    // A node may hand out its own stored image, so the bitmap gets a duplicate.
    copy = rect ? result->GetSection()->DuplicateTccbRect(*rect, result, false, -1, 0, nullptr)
                : result->GetSection()->DuplicateTccb(result, -1, 0, nullptr);
  }
  if (!copy) {
    ReleaseTccb();
    return nullptr;
  }
  uint16_t mn[4], mx[4];
  GetMinPixel(mn);
  GetMaxPixel(mx);
  // The 8-bit image: the copy itself, or its conversion through level maps.
  QonZTccb* image = nullptr;
  switch (copy->GetBytesPerPixel()) {
    case 4:
      // No rescaling here: a maximum of 254 gives null. Alpha's range is not checked.
      if (mn[0] == 0 && mn[1] == 0 && mn[2] == 0 && mx[0] == 255 && mx[1] == 255 && mx[2] == 255) {
        image = copy;
        // Cleared so that the delete below spares the image now in use.
        copy = nullptr;
      }
      break;
    case 8: image = ConvertTccb64To32(copy, mn, mx); break;
    default: break;
  }
  if (copy) copy->DeleteSelf();
  QonFBSBitmap* bitmap = image ? WrapTccbAsBitmap(image) : nullptr;
  if (image && !bitmap) image->DeleteSelf();
  if (bitmap) {
    // Scale 1, the image's top-left corner at the origin.
    QonZRect valid;
    image->GetRect(&valid);
    // A valid rectangle starting at (100, 50) gets the offset (-100, -50).
    bitmap->SetPlacement(QonZScaleOffset(1.0, QonZVector2(-valid.left, -valid.top)), nullptr);
  }
  ReleaseTccb();
  return bitmap;
}
