// Overlay layers drawn over a layer display: each knows the window area it
// covers under a placement (window = image x scale + offset), tells whether
// that area meets an update area, and draws itself into a device context.
// Two kinds are complete here: small tiled images centred on image
// positions, and polygon outlines with square handles at their vertices.
//
// Whole pixels come from window coordinates in two ways: the floor form
// floor(v + 1e-10) for drawing and the nearest form floor(v + 0.5) for
// bounding rectangles, both saturated to the 32-bit range.
//
// Layers take no lock and are used by one thread at a time; the update
// lists they read take their own lock per access.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZList.h"
#include "QonBasicLibs/core/QonZListElement.h"
#include "QonBasicLibs/core/QonZPolygon2.h"
#include "QonBasicLibs/core/QonZRect.h"
#include "QonBasicLibs/core/QonZVector2.h"
#include "QonBasicLibs/tiles/TccbLayerDisplay.h"

class QonZRectList;
class QonZScaleOffset;
class QonZTccb;
class QonXDispLayerBase;

// A runtime class record: its name, its base's record and, for kinds that
// can be made by name, a factory.
struct QonXRuntimeClass {
  const char* name;
  const QonXRuntimeClass* base;
  QonXDispLayerBase* (*create)();
};
// The record of that name among the display layer kinds, or null.
const QonXRuntimeClass* QonXFindRuntimeClass(const char* name);
// A new layer of the named kind; null for an unknown name or a kind that
// cannot be made by name.
QonXDispLayerBase* QonXCreateDispLayer(const char* name);

int32_t QonXFloorPixel(double v);
int32_t QonXNearestPixel(double v);

class QonXDispLayerBase : public QonZListElement, public TccbDisplayLayer {
public:
  static const QonXRuntimeClass kRuntimeClass;

  QonXDispLayerBase() = default;
  QonXDispLayerBase(const QonXDispLayerBase&) = delete;
  QonXDispLayerBase& operator=(const QonXDispLayerBase&) = delete;
  ~QonXDispLayerBase() override = default;

  virtual const QonXRuntimeClass* GetRuntimeClass() const { return &kRuntimeClass; }
  bool IsKindOf(const QonXRuntimeClass* c) const;

  // 0 for the base, 1 polygons, 6 tiled images.
  virtual int32_t GetLayerType() { return 0; }
  // The window rectangle the layer covers (null placement: image pixels).
  virtual QonZRect GetBoundingRect(QonZRect* out, const QonZScaleOffset* placement) = 0;
  // When visible, adds the non-empty bounding rectangle; 0.
  virtual int16_t AddUpdateRects(QonZRectList* list, const QonZScaleOffset* placement);
  // True when one of the layer's own update rectangles meets one of list's.
  virtual bool IntersectsUpdate(QonZRectList* list, const QonZScaleOffset* placement);
  // Draws over the update area; extra is not used by these kinds. 0.
  int16_t Draw(const QonZScaleOffset& placement, plat::DeviceContext* dc, QonZRectList* update,
               const QonZScaleOffset* extra) override = 0;
  // The polygon and vertex whose handle holds the window point.
  virtual bool HitTestHandle(const QonZVector2& point, const QonZScaleOffset& placement, int32_t* item,
                             int32_t* index);
  virtual void SetVisible(bool on) { visible_ = on ? 1 : 0; }
  virtual bool IsVisible() { return visible_ != 0; }
  // Mouse routing belongs to the owner of the layers: these kinds answer false.
  virtual bool MouseHookA(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) { return false; }
  virtual bool MouseHookB(int32_t, int32_t, int32_t) { return false; }

protected:
  uint8_t visible_ = 1;
};

// One small image: 4-byte pixels whose fourth byte is coverage (0 = not
// drawn), bytes 1 to 3 blue, green, red; drawn unscaled centred on the
// image position. The item does not own the image.
struct QonXDispLayerTCCBItem : public QonZListElement {
  QonZTccb* image = nullptr;
  double x = 0;
  double y = 0;
  int32_t shown = 1;
};

class QonXDispLayerTCCB : public QonXDispLayerBase {
public:
  static const QonXRuntimeClass kRuntimeClass;
  static QonXDispLayerBase* CreateObject();

  const QonXRuntimeClass* GetRuntimeClass() const override { return &kRuntimeClass; }
  int32_t GetLayerType() override { return 6; }
  // The union of the shown items' rectangles grown by 3 (whether visible or
  // not); all zero when there is none.
  QonZRect GetBoundingRect(QonZRect* out, const QonZScaleOffset* placement) override;
  // Every shown item's rectangle grown by 3, even while hidden, so that a
  // hidden layer still reports where it was drawn; 0.
  int16_t AddUpdateRects(QonZRectList* list, const QonZScaleOffset* placement) override;
  // The covered pixels of every shown item that meets the update area.
  int16_t Draw(const QonZScaleOffset& placement, plat::DeviceContext* dc, QonZRectList* update,
               const QonZScaleOffset* extra) override;

  // (cx - w/2, cy - h/2, cx + w/2, cy + h/2) around the floor-converted
  // centre (an odd size loses its last column or row); all zero for an
  // index outside the list.
  QonZRect GetImageRect(QonZRect* out, int32_t index, const QonZScaleOffset* placement);
  // 0, or 0xFFFF for an index outside the list.
  int16_t SetImagePosition(const QonZVector2& p, int32_t index);
  int16_t GetImagePosition(QonZVector2* out, int32_t index);

  // The items, owned by the layer (filled by its owner).
  QonZList& Items() { return items_; }
  QonXDispLayerTCCBItem* GetItem(int32_t index) { return static_cast<QonXDispLayerTCCBItem*>(items_.GetAt(index)); }

private:
  QonZList items_;
};

// One polygon: vertices in image coordinates and its drawing settings
// (colours as blue, green, red).
struct QonXDispLayerPolygonItem : public QonZListElement {
  QonZPolygon2 points;
  uint8_t closed = 0;
  uint8_t lineColour[3] = {0, 0, 0};
  int32_t handleHalfSize = 0;
  uint8_t filled = 0;
  uint8_t fillColour[3] = {0, 0, 0};
  uint8_t handles = 0;
  int32_t penWidth = 1;
};

class QonXDispLayerPolygon : public QonXDispLayerBase {
public:
  static const QonXRuntimeClass kRuntimeClass;
  static QonXDispLayerBase* CreateObject();

  const QonXRuntimeClass* GetRuntimeClass() const override { return &kRuntimeClass; }
  int32_t GetLayerType() override { return 1; }
  // All zero when hidden; else the union of the polygon rectangles grown by 3.
  QonZRect GetBoundingRect(QonZRect* out, const QonZScaleOffset* placement) override;
  // A single axis-parallel four-point polygon reports only its frame; other
  // layers as the base. Nothing while hidden; 0.
  int16_t AddUpdateRects(QonZRectList* list, const QonZScaleOffset* placement) override;
  int16_t Draw(const QonZScaleOffset& placement, plat::DeviceContext* dc, QonZRectList* update,
               const QonZScaleOffset* extra) override;
  // The later polygon wins where handles overlap; -1 and -1 without a hit.
  bool HitTestHandle(const QonZVector2& point, const QonZScaleOffset& placement, int32_t* item,
                     int32_t* index) override;

  // (min x, min y, max x + 1, max y + 1) of the nearest-converted window
  // points, widened by the handle half-size with handles; all zero when
  // hidden, for a polygon of fewer than two points or an index outside the
  // list.
  virtual QonZRect GetPolygonRect(QonZRect* out, int32_t index, const QonZScaleOffset* placement);
  // Whether an axis-parallel segment lies within one pixel of a rectangle
  // of the list; other segments always touch.
  static bool SegmentTouchesRects(const QonZVector2& p, const QonZVector2& q, QonZRectList* list);

  QonZList& Items() { return items_; }
  QonXDispLayerPolygonItem* GetItem(int32_t index) {
    return static_cast<QonXDispLayerPolygonItem*>(items_.GetAt(index));
  }

private:
  QonZList items_;
};
