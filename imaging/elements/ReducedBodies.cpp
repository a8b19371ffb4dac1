// Reduced bodies of image elements: the store of one cache body, the
// reductions and the halving pyramid, and the FujiColor CD copies.
#include "imaging/elements/ReducedBodies.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "QonBasicLibs/core/QonZTime.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/TccbImageFiles.h"
#include "imaging/elements/DriveTable.h"
#include "imaging/elements/ImageCacheFolder.h"
#include "imaging/elements/QonFImageBody.h"
#include "imaging/elements/QonFImageBodyInline.h"
#include "imaging/elements/QonFImageBodyLink.h"
#include "imaging/elements/QonFImageElement.h"
#include "imaging/elements/QonFImageLinkDescriptor.h"
#include "imaging/elements/QonXImageElement.h"
#include "imaging/filters/ZoomedRendering.h"

namespace {

constexpr int16_t kFailure = QonFImageTypes::kFailure;
constexpr double kMaxReductionScale = 16.0;

// The source key of a main body: the descriptor's file, its length and its
// time in seconds (-1: none, the cache reads the file).
struct SourceKey {
  std::string path;
  uint32_t length = 0;
  int64_t seconds = QonZTime::kInvalid;
};

int16_t KeyOf(QonFImageBody* body, SourceKey* key) {
  QonFImageLinkDescriptor source;
  QonZTime time;
  switch (body->GetBodyType()) {
    case QonFImageTypes::kBodyLink: {
      auto* link = dynamic_cast<QonFImageBodyLink*>(body);
      if (!link) return kReducedNoKey;
      if (link->GetSourceDescriptor(&source) != 0) return kReducedNoPath;
      key->length = static_cast<uint32_t>(link->GetFileSize());
      body->GetTimeStamp(&time);
      break;
    }
    case QonFImageTypes::kBodyInline: {
      auto* in = dynamic_cast<QonFImageBodyInline*>(body);
      if (!in) return kReducedNoKey;
      if (in->GetSourceSize() > 0 && in->GetSourceTime().GetValue() != QonZTime::kInvalid) {
        if (in->GetSourceDescriptor(&source) != 0) return kReducedNoPath;
        key->length = static_cast<uint32_t>(in->GetSourceSize());
        time = in->GetSourceTime();
      } else if (in->GetDataLength() > 0) {
        if (source.Assign(in->GetDataLinkCopy()) != 0) return kReducedNoPath;
        key->length = static_cast<uint32_t>(in->GetDataLength());
        body->GetTimeStamp(&time);
        if (time.GetValue() == QonZTime::kInvalid) {
          body->SetTimeStamp(nullptr);
          body->GetTimeStamp(&time);
        }
      } else {
        return kReducedNoKey;
      }
      break;
    }
    default:
      return kReducedNoKey;
  }
  const char* path = source.GetPath(1);
  if (!path || !*path) return kReducedNoPath;
  key->path = CacheKeyPath(path);
  key->seconds = time.GetValue();
  return 0;
}

// The body of one of the types (a -1 ended list) whose longer side lies in
// [low, high], or null.
QonFImageBody* BodyWithLongerSide(QonFImageElement* element, int32_t low, int32_t high, const int32_t* types) {
  return element->FindBody(QonFImageElement::kSelectLonger, low, high, nullptr, nullptr, types, 0, true, true, 0,
                           false, false);
}

// The mapped source rectangle less its edge pixels whose sample (the fixed
// inverse of the placement, floored) falls outside the source: the forward
// and inverse fixed-point forms round apart, and such a row or column would
// read the fill instead of the picture.
QonZRect SampledRect(const QonZScaleOffset& p, const QonZRect& source) {
  QonZRect d = p.TransformRect(source);
  auto back = [&p](int32_t x, int32_t y) { return p.InverseTransformPoint(QonZPoint(x, y)); };
  while (d.left < d.right && back(d.left, d.top).x < source.left) ++d.left;
  while (d.top < d.bottom && back(d.left, d.top).y < source.top) ++d.top;
  while (d.right > d.left && back(d.right - 1, d.bottom - 1).x >= source.right) --d.right;
  while (d.bottom > d.top && back(d.right - 1, d.bottom - 1).y >= source.bottom) --d.bottom;
  return d;
}

// The reduction of source to size s, as a new image of its section.
int16_t Reduce(QonZTccb* source, int32_t s, int32_t mode, QonZTccb** out) {
  *out = nullptr;
  QonZRect rect;
  source->GetRect(&rect);
  QonZScaleOffset placement;
  if (!ReductionPlacement(rect, s, &placement)) return kFailure;
  QonZTccb* dest = source->CloneEmpty(-1, 0, nullptr);
  if (!dest) return kFailure;
  const QonZRect sampled = SampledRect(placement, rect);
  if (sampled.IsEmpty()) {
    dest->DeleteSelf();
    return kFailure;
  }
  source->GetLock()->Lock();
  const int16_t st = RenderTccbZoomed(source, dest, sampled, &placement, 0, mode, nullptr);
  source->GetLock()->Unlock();
  if (st != 0) {
    dest->DeleteSelf();
    return st;
  }
  *out = dest;
  return 0;
}

void Drop(QonZTccb** image) {
  if (*image) (*image)->DeleteSelf();
  *image = nullptr;
}

// Hands a reduction on: a cache body through the store, else a body of the
// kind holding a copy of it. The image stays the caller's.
int16_t HandOn(int32_t kind, QonFImageElement* element, QonFImageBody* main, QonZTccb* image,
               int32_t qualityClass, int32_t zoomClass) {
  if (kind == QonFImageTypes::kBodyCache)
    return StoreReducedBody(element, main, image, qualityClass, zoomClass, nullptr);
  QonFImageBody* body = element->CreateBody(kind);
  if (!body) return kFailure;
  int16_t st = body->AttachTccb(image);
  if (st == 0) st = element->InsertBody(body, -1);
  if (st != 0) delete body;
  return st;
}

// The FujiColor CD copies: the picture's file at full size and the disc's
// low-resolution copy as the 512-768 body.
int16_t StoreFujiColorCopies(QonFImageElement* element, QonFImageBody* main, int32_t longer, int32_t qualityClass,
                             int32_t zoomClass) {
  static const int32_t kCacheOnly[] = {QonFImageTypes::kBodyCache, -1};
  QonFImageBody* full = BodyWithLongerSide(element, longer, longer, kCacheOnly);
  QonFImageBody* low = BodyWithLongerSide(element, 512, 768, kCacheOnly);
  QonFImageLinkDescriptor link;
  if (main->GetSourceDescriptor(&link) != 0 || !link.GetPath(1)) return kReducedNoPath;
  const std::string discPath = link.GetPath(1);
  int16_t st = 0;
  if (!full) {
    std::string drivePath;
    st = FindDiscDrive(&drivePath, discPath.c_str(), low == nullptr);
    if (st == 0) st = StoreReducedBody(element, main, nullptr, qualityClass, zoomClass, drivePath.c_str());
  }
  if (low) return st;
  std::string drivePath, lowPath;
  if (FindDiscDrive(&drivePath, discPath.c_str(), false) != 0) return st;
  if (!FujiColorLowResPath(&lowPath, drivePath.c_str())) return st;
  return StoreReducedBody(element, main, nullptr, qualityClass, zoomClass, lowPath.c_str());
}

}  // namespace

int32_t ReducedQualityOfClass(int32_t sizeClass) { return sizeClass == 16 ? 60 : sizeClass == 128 ? 101 : 90; }

int32_t ReducedZoomModeOfClass(int32_t sizeClass) { return sizeClass == 16 ? 0 : sizeClass == 128 ? 2 : 1; }

bool ReductionPlacement(const QonZRect& source, int32_t s, QonZScaleOffset* out) {
  if (!out || source.IsEmpty() || s < 1) return false;
  const double scale = std::clamp(std::min(double(s) / source.Width(), double(s) / source.Height()), 0.0,
                                  kMaxReductionScale);
  const double cx = (double(source.left) + source.right) * 0.5;
  const double cy = (double(source.top) + source.bottom) * 0.5;
  return out->SetXY(scale, s * 0.5 - scale * cx, s * 0.5 - scale * cy) == 0;
}

bool FujiColorLowResPath(std::string* out, const char* path) {
  if (!out || !path) return false;
  const char* name = path;
  for (const char* p = path; *p; ++p)
    if (*p == '/' || *p == '\\') name = p + 1;
  if (std::toupper(static_cast<unsigned char>(name[0])) != 'F' ||
      std::toupper(static_cast<unsigned char>(name[1])) != 'H')
    return false;
  std::string file = name;
  file[1] = 'L';
  *out = std::string(path, size_t(name - path)) + "low_res/" + file;
  return true;
}

int16_t StoreReducedBody(QonFImageElement* element, QonFImageBody* mainBody, QonZTccb* reduced,
                         int32_t qualityClass, int32_t zoomClass, const char* filePath) {
  if (!element || !mainBody || (!reduced && !filePath)) return kFailure;
  const int32_t quality = ReducedQualityOfClass(qualityClass);
  SourceKey key;
  int16_t st = KeyOf(mainBody, &key);
  if (st != 0) return st;
  std::string stored;
  if (reduced) {
    st = StoreCacheImage(&stored, reduced, key.path.c_str(), zoomClass, quality, nullptr, false, 0, &key.seconds,
                         key.length);
  } else {
    QonZRect rect;
    st = GetImageFileRect(&rect, filePath);
    if (st != 0) return st;
    st = StoreCacheFile(&stored, filePath, rect.Width(), rect.Height(), key.path.c_str(), zoomClass, quality,
                        nullptr, false, 0, &key.seconds, key.length);
  }
  if (st != 0) return st;

  QonFImageBody* body = element->CreateBody(QonFImageTypes::kBodyCache);
  auto* cache = dynamic_cast<QonFImageBodyLink*>(body);
  if (!cache) {
    delete body;
    return kFailure;
  }
  QonFImageLinkDescriptor link;
  link.SetPath(stored.c_str(), false);
  cache->SetLink(&link, true, false);
  cache->m_KindCode = qualityClass;
  cache->m_QualityCode = zoomClass;
  if (reduced) cache->AttachTccb(reduced);
  cache->SetDirty(false);
  st = element->InsertBody(cache, -1);
  if (st != 0) delete cache;
  return st;
}

int16_t MakeReducedBodies(int32_t kind, QonFImageElement* element, int32_t target, bool halving,
                          int32_t qualityClass, int32_t zoomClass) {
  if (!element) return kFailure;
  // Cache bodies with the cache off: the store would refuse every one, so
  // no picture is built, no reduction rendered and no disc asked for.
  if (kind == QonFImageTypes::kBodyCache &&
      (!g_ImageCacheFolder.m_Enabled.load() || g_ImageCacheFolder.m_Folder.empty()))
    return ImageCacheFolder::kSwitchedOff;
  QonFImageBody* main = element->GetMainBody();
  if (!main) return kFailure;
  QonZRect rect;
  int16_t st = main->GetImageRect(&rect, false, 0);
  if (st != 0) return st;
  const int32_t longer = std::max(rect.Width(), rect.Height());

  if (kind == QonFImageTypes::kBodyCache && main->IsOnFujiColorCD())
    return StoreFujiColorCopies(element, main, longer, qualityClass, zoomClass);

  const int32_t type = main->GetBodyType();
  if ((type != QonFImageTypes::kBodyLink && type != QonFImageTypes::kBodyInline) || target < 1 || target >= longer)
    return 0;
  const int32_t types[] = {kind, QonFImageTypes::kBodyInline, -1};
  const int32_t mode = ReducedZoomModeOfClass(zoomClass);

  if (!halving) {
    if (BodyWithLongerSide(element, target, longer - 1, types)) return 0;
    QonZTccb* picture = main->MakeUpTccb(false, false, 0, false, nullptr);
    if (!picture) return kFailure;
    QonZTccb* reducedImage = nullptr;
    st = Reduce(picture, target, mode, &reducedImage);
    Drop(&picture);
    if (st == 0) st = HandOn(kind, element, main, reducedImage, qualityClass, zoomClass);
    Drop(&reducedImage);
    return st;
  }

  // The pyramid: each level is made from the last one made (the main body's
  // picture, built when first needed, for the first).
  QonZTccb* source = nullptr;
  bool sourceBuilt = false;
  st = 0;
  for (int32_t s = longer / 2; s >= target && s >= 1; s /= 2) {
    if (BodyWithLongerSide(element, s, 2 * s - 1, types)) continue;
    if (!sourceBuilt) {
      sourceBuilt = true;
      source = main->MakeUpTccb(false, false, 0, false, nullptr);
    }
    if (!source) return kFailure;
    QonZTccb* level = nullptr;
    st = Reduce(source, s, mode, &level);
    if (st == 0) st = HandOn(kind, element, main, level, qualityClass, zoomClass);
    Drop(&source);
    source = level;
    if (st != 0) break;
  }
  Drop(&source);
  return st;
}
