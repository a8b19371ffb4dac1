// Makers of one drawing object of a given class together with the image it
// needs, the factory the layer-stream reader asks by chunk type, and the
// checkerboard image.
#include "QonBasicLibs/drawing/DrawingObjectFactory.h"

#include <cstring>
#include <new>

#include "QonBasicLibs/core/QonZObjRef.h"
#include "QonBasicLibs/drawing/DrawingObjectServices.h"
#include "QonBasicLibs/drawing/QonZBSBitmap.h"
#include "QonBasicLibs/drawing/QonZBSMask.h"
#include "QonBasicLibs/drawing/QonZBSPolygon.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/TccbDefaultSection.h"

namespace {

const uint8_t kClearPattern[4] = {0, 0, 0, 0};
const uint8_t kGreyPattern[4] = {0x80, 0x80, 0x80, 0xFF};
constexpr int32_t kCheckerSquare = 16;

// Makes the object over the given image, or over a new image of the default
// section that is deleted again when the object cannot be made.
template <class Make>
auto CreateOver(QonZTccb* tccb, int32_t bytesPerPixel, const void* pattern, int32_t patternLength, uint32_t id,
                const char* name, bool clearByDefault, Make make) -> decltype(make(tccb)) {
  if (tccb) return make(tccb);
  if (clearByDefault && !pattern) {
    pattern = kClearPattern;
    patternLength = 4;
  }
  QonZTccb* fresh = CreateTccbInDefaultSection(bytesPerPixel, pattern, patternLength, id, name);
  if (!fresh) return nullptr;
  auto object = make(fresh);
  if (!object) fresh->DeleteSelf();
  return object;
}

// The same for a class of a higher layer; nothing is made without its entry.
QonZBSBase* CreateThrough(QonZBSBase* (*entry)(QonZTccb*), QonZTccb* tccb, int32_t bytesPerPixel,
                          const void* pattern, int32_t patternLength, uint32_t id, const char* name) {
  if (!entry) return nullptr;
  return CreateOver(tccb, bytesPerPixel, pattern, patternLength, id, name, true, entry);
}

}  // namespace

QonFBSBitmap* CreateBSBitmapLayer(QonZTccb* tccb, int32_t bytesPerPixel, const void* pattern, int32_t patternLength,
                                  uint32_t id, const char* name) {
  return CreateOver(tccb, bytesPerPixel, pattern, patternLength, id, name, false,
                    [](QonZTccb* t) { return new (std::nothrow) QonFBSBitmap(t); });
}

QonZBSBase* CreateBSTextLayer(QonZTccb* tccb, int32_t bytesPerPixel, const void* pattern, int32_t patternLength,
                              uint32_t id, const char* name) {
  return CreateThrough(GetDrawingObjectServices().newText, tccb, bytesPerPixel, pattern, patternLength, id, name);
}

QonZBSBase* CreateBSText2Layer(QonZTccb* tccb, int32_t bytesPerPixel, const void* pattern, int32_t patternLength,
                               uint32_t id, const char* name) {
  return CreateThrough(GetDrawingObjectServices().newText2, tccb, bytesPerPixel, pattern, patternLength, id, name);
}

QonZBSBase* CreateBSText4Layer(QonZTccb* tccb, int32_t bytesPerPixel, const void* pattern, int32_t patternLength,
                               uint32_t id, const char* name) {
  return CreateThrough(GetDrawingObjectServices().newText4, tccb, bytesPerPixel, pattern, patternLength, id, name);
}

QonZBSBase* CreateBSPolygonLayer(QonZTccb* tccb, int32_t bytesPerPixel, const void* pattern, int32_t patternLength,
                                 uint32_t id, const char* name) {
  return CreateOver(tccb, bytesPerPixel, pattern, patternLength, id, name, true,
                    [](QonZTccb* t) -> QonZBSBase* { return new (std::nothrow) QonZBSPolygon(t); });
}

QonZBSBase* CreateBSFilterLayer(QonZTccb* tccb, int32_t bytesPerPixel, const void* pattern, int32_t patternLength,
                                uint32_t id, const char* name) {
  return CreateThrough(GetDrawingObjectServices().newFilter, tccb, bytesPerPixel, pattern, patternLength, id, name);
}

QonZBSBase* CreateBSGDILayer(QonZTccb* tccb, int32_t bytesPerPixel, const void* pattern, int32_t patternLength,
                             uint32_t id, const char* name) {
  return CreateThrough(GetDrawingObjectServices().newGdi, tccb, bytesPerPixel, pattern, patternLength, id, name);
}

QonZBSBase* CreateBSCalendarLayer(QonZTccb* tccb, int32_t bytesPerPixel, const void* pattern,
                                  int32_t patternLength, uint32_t id, const char* name) {
  return CreateThrough(GetDrawingObjectServices().newCalendar, tccb, bytesPerPixel, pattern, patternLength, id,
                       name);
}

QonZBSBase* CreateBSImageLayer(QonZBSBase* source) {
  const DrawingObjectServices& s = GetDrawingObjectServices();
  if (!s.newImage || !s.newImageElement || !s.setPrimaryElement || !s.setSecondaryElement) return nullptr;
  QonZBSBase* object = s.newImage(source);
  if (!object) return nullptr;
  // Fresh elements also for a copy: the copy shares none of the source's.
  void* primary = s.newImageElement();
  if (!primary) {
    delete object;
    return nullptr;
  }
  s.setPrimaryElement(object, primary, 1);
  void* secondary = s.newImageElement();
  if (!secondary) {
    delete object;
    return nullptr;
  }
  s.setSecondaryElement(object, secondary, 1);
  return object;
}

QonZBSBase* CreateBSMaskLayer(const void* pattern, uint32_t id, const char* name) {
  // The local reference goes on return: an image no mask took ends with it.
  QonZTccb* tccb = CreateTccbInDefaultSection(4, pattern ? pattern : kGreyPattern, 4, id, name);
  if (!tccb) return nullptr;
  QonZObjRef image(tccb);
  return new (std::nothrow) QonZBSMask(image);
}

QonZBSBase* CreateLayerObjectByType(int32_t chunkType, QonZFileFormat* /*file*/, void* /*argument*/) {
  switch (chunkType) {
    case 2:
      return CreateBSBitmapLayer(nullptr, 4, nullptr, 0, 0, nullptr);
    case 3:
      return CreateBSTextLayer(nullptr, 4, nullptr, 0, 0, nullptr);
    case 5:
      return CreateBSGDILayer(nullptr, 4, nullptr, 0, 0, nullptr);
    case 6:
      return CreateBSCalendarLayer(nullptr, 4, nullptr, 0, 0, nullptr);
    case 7:
      return CreateBSPolygonLayer(nullptr, 4, nullptr, 0, 0, nullptr);
    case 8:
      return CreateBSFilterLayer(nullptr, 4, nullptr, 0, 0, nullptr);
    case 9:
      return CreateBSText2Layer(nullptr, 4, nullptr, 0, 0, nullptr);
    case 11:
      return CreateBSImageLayer(nullptr);
    case 17:
      return CreateBSText4Layer(nullptr, 4, nullptr, 0, 0, nullptr);
    default:
      return nullptr;
  }
}

QonZTccb* CreateCheckerTccb(const uint8_t first[4], const uint8_t second[4], uint32_t id, const char* name) {
  // A plain image tells the block shape of the section.
  QonZTccb* probe = CreateTccbInDefaultSection(4, nullptr, 0, id, name);
  if (!probe) return nullptr;
  const int32_t w = probe->GetBlockWidth(), h = probe->GetBlockHeight();
  probe->DeleteSelf();
  if (w < 1 || h < 1) return nullptr;
  const size_t bytes = size_t(w) * size_t(h) * 4;
  auto* block = new (std::nothrow) uint8_t[bytes];
  if (!block) return nullptr;
  uint8_t* p = block;
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x, p += 4) {
      const bool even = ((x / kCheckerSquare + y / kCheckerSquare) % 2) == 0;
      std::memcpy(p, even ? second : first, 4);
    }
  }
  QonZTccb* board = CreateTccbInDefaultSection(4, block, int32_t(bytes), id, name);
  delete[] block;
  return board;
}
