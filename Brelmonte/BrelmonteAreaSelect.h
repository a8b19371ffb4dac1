// The selection layers drawn over the preview: the trimming rectangle with
// its handles, the outline of the allowed area and the guide lines
// (BrelmonteAreaSelect), and the rotation line with a handle at each end
// (BrelmonteLineSelect). Rectangles are kept in image coordinates and
// mapped to the window through the layer's own transform followed by the
// owner's display transform.
//
// Drawing leaves the device context's raster operation for the plain parts
// (the outlines and handles in the layer's colours) and draws the light
// grey and grid parts in exclusive-or; in a context set to exclusive-or a
// second drawing therefore takes the whole layer away again.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZObjRef.h"
#include "QonBasicLibs/core/QonZRect.h"
#include "QonBasicLibs/core/QonZScaleOffset.h"
#include "display/ui/QonXDispLayer.h"

class BrelmonteMain;
class QonZRectList;
class QonZTccb;

class BrelmonteAreaSelect : public QonXDispLayerBase {
public:
  static constexpr int32_t kHandleSize = 13;
  static constexpr int32_t kHandleCircle = 5;

  // owner may be null (the display transform then is the one Draw is given,
  // the clip rectangle the one set here). The image is held for the
  // layer's life.
  BrelmonteAreaSelect(BrelmonteMain* owner, QonZTccb* image, const QonZRect& limit, const QonZRect& selection,
                      const QonZScaleOffset& transform);
  ~BrelmonteAreaSelect() override = default;

  // The limit in window coordinates grown by the handle size (left and top
  // by size / 2, right and bottom by size - size / 2 - 1); empty when the
  // selection is empty.
  QonZRect GetBoundingRect(QonZRect* out, const QonZScaleOffset* target) override;
  // Adds the bounding rectangle when the selection is not empty (also while
  // hidden, so that a hidden layer still reports where it was drawn).
  int16_t AddUpdateRects(QonZRectList* list, const QonZScaleOffset* target) override;
  int16_t Draw(const QonZScaleOffset& placement, plat::DeviceContext* dc, QonZRectList* update,
               const QonZScaleOffset* extra) override;

  void GetSelection(QonZRect* out) const { *out = selection_; }
  void SetSelection(const QonZRect& r) { selection_ = r; }
  const QonZRect& GetLimit() const { return limit_; }
  void SetLimit(const QonZRect& r) { limit_ = r; }
  // The image-to-layer transform (the preview element's placement).
  const QonZScaleOffset& GetTransform() const { return transform_; }
  void SetTransform(const QonZScaleOffset& t) { transform_ = t; }
  // The layer-to-window transform (the preview's zoom). With an owner it is
  // read again from the owner at each drawing; without one, Draw's
  // placement replaces it.
  const QonZScaleOffset& GetDisplayTransform() const { return display_; }
  void SetDisplayTransform(const QonZScaleOffset& t) { display_ = t; }
  // Visible and the selection at least 1 x 1.
  bool IsSelectionVisible() { return IsVisible() && !selection_.IsEmpty(); }
  // Colours as blue, green, red, alpha.
  const uint8_t* GetColour1() const { return colour1_; }
  const uint8_t* GetColour2() const { return colour2_; }
  int32_t GetHandleSize() const { return handleSize_; }

  // The handle rectangles of window rectangle r appended to list in handle
  // order: 0-3 the corners (left top, right top, right bottom, left bottom),
  // 4 the centre, 5 the circle 25 pixels right of the centre (an empty
  // rectangle when right < centre x + 50), then without a fixed aspect 6-9
  // the middles of the top, right, bottom and left edges (taken on the part
  // of an edge inside the clip rectangle when only part is). Each grown by
  // grow when it is above 0. 0.
  int16_t GetHandleRects(const QonZRect& r, QonZRectList* list, int32_t grow);
  // The thirds lines and the centre cross of window rectangle r as
  // degenerate rectangles (start point, end point). -1 for an empty r, else 0.
  int16_t GetGuideLines(const QonZRect& r, QonZRectList* list, int32_t grow);
  // -1 when the selection is empty; else the selection's handle rectangles
  // in window coordinates under target (null: the owner's zoom, or without
  // an owner the display transform) appended to list, 0.
  int32_t HitHandles(const QonZScaleOffset* target, QonZRectList* list, int32_t grow);

  // The selection and the limit in window coordinates: the layer transform
  // followed by target (null: the layer transform alone); an empty
  // rectangle maps to (0, 0, 0, 0).
  QonZRect GetSelectionRect(const QonZScaleOffset* target) const;
  QonZRect GetLimitRect(const QonZScaleOffset* target) const;

  void SetClipRect(const QonZRect& r) { clip_ = r; }
  const QonZRect& GetClipRect() const { return clip_; }
  void SetFixedAspect(bool on, double aspect) {
    fixedAspect_ = on ? 1 : 0;
    aspect_ = aspect;
  }
  bool IsFixedAspect() const { return fixedAspect_ != 0; }
  double GetAspect() const { return aspect_; }
  void SetGrid(bool on) { grid_ = on ? 1 : 0; }
  bool GetGrid() const { return grid_ != 0; }
  QonZTccb* GetImage() const;

protected:
  // The owner's display transform and clip rectangle copied in (when there
  // is an owner); the display transform used for this drawing.
  QonZScaleOffset TakeOwnerState(const QonZScaleOffset& placement);
  // One handle in the square or round style: h and h shrunk by 2 with the
  // given colour in raster operation rop, then h shrunk by 1 in
  // exclusive-or light grey.
  void DrawHandle(plat::DeviceContext* dc, const QonZRect& h, const uint8_t colour[4], bool round, int32_t rop);
  static QonZRect Map(const QonZRect& r, const QonZScaleOffset& t);

  BrelmonteMain* owner_;
  QonZObjRef image_;
  QonZRect limit_;
  QonZRect selection_;
  QonZScaleOffset transform_;
  uint8_t colour1_[4] = {0, 160, 0, 255};
  uint8_t colour2_[4] = {0, 160, 0, 255};
  int32_t handleSize_ = kHandleSize;
  QonZRect clip_;
  QonZScaleOffset display_;
  double aspect_ = 1.0;
  uint8_t fixedAspect_ = 0;
  uint8_t grid_ = 0;
};

// The rotation line: the selection's left, top and right, bottom are its
// two end points (image coordinates).
class BrelmonteLineSelect : public BrelmonteAreaSelect {
public:
  BrelmonteLineSelect(BrelmonteMain* owner, QonZTccb* image, const QonZRect& limit, const QonZRect& line,
                      const QonZScaleOffset& transform)
      : BrelmonteAreaSelect(owner, image, limit, line, transform) {}
  ~BrelmonteLineSelect() override = default;

  int16_t Draw(const QonZScaleOffset& placement, plat::DeviceContext* dc, QonZRectList* update,
               const QonZScaleOffset* extra) override;
  // When visible and the line is not all zeros: the line with pen 1, again
  // 2 pixels up and left, then in exclusive-or light grey 1 pixel up and
  // left, and the two end handles in the square style. 0.
  int16_t DrawLine(plat::DeviceContext* dc);
  // The two end points in window coordinates under target (null: the
  // layer transform alone), as left, top and right, bottom.
  QonZRect GetLinePoints(const QonZScaleOffset* target) const;
  // The handle rectangles at both end points (window coordinates under the
  // display transform of the last drawing), grown by grow above 0. 0.
  int16_t GetEndHandles(QonZRectList* list, int32_t grow);
  void ClearLine() { selection_ = QonZRect(); }
};
