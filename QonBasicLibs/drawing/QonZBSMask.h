// A frame-shaped overlay: shows its image over the part of the outer
// rectangle outside the inner one, and nothing inside the inner one (a crop
// frame shading everything around the chosen region). The image is a
// 4-byte-per-pixel tiled image shared by reference; the mask never paints
// it, it only hands it to the compositor. Object type 32.
//
// The view placement of Render is the void* argument of QonZBSBase::Render,
// read as a const QonZScaleOffset* (null: none).
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZObjRef.h"
#include "QonBasicLibs/drawing/QonZBSBase.h"

class QonZTccb;

class QonZBSMask : public QonZBSBase {
public:
  static constexpr int32_t kType = 32;

  // Takes one more reference on the image held by the argument.
  explicit QonZBSMask(QonZObjRef image);
  // Same rectangles and image, no rendering hold.
  QonZBSMask(const QonZBSMask& other);
  ~QonZBSMask() override;

  int32_t GetObjectType() override { return kType; }
  QonZBSBase* Clone() override;
  // The outer rectangle.
  void GetRect(QonZRect* out) override { *out = outer_; }
  void GetPlacedRect(QonZRect* out, const QonZScaleOffset* outer) override;
  // Taken at the placed top-left corner of the outer rectangle.
  QonZVector2 GetOffset() override;
  int16_t SetOffset(const QonZVector2& offset) override;
  int16_t SetScale(double scale) override;
  int16_t Render(QonZList* results, const QonZRect& update, void* display, int32_t mode) override;
  int16_t EndRender() override;
  int16_t ExcludeCoveredAreas(QonZRectList* list, const QonZScaleOffset* outer) override;
  // 0 for an empty query, else -1: a query stops at a mask.
  int16_t HitTestRects(int32_t* indices, int32_t* count, QonZRectList* query, bool precise,
                       const QonZScaleOffset* outer, const QonZRect* margins) override;

  int16_t SetRect(const QonZRect& r) {
    outer_ = r;
    return 0;
  }
  int16_t SetOuterRect(const QonZRect& r) { return SetRect(r); }
  // Null clears the inner rectangle, which hides the mask.
  int16_t SetInnerRect(const QonZRect* r) {
    inner_ = r ? *r : QonZRect();
    return 0;
  }
  QonZRect GetInnerRect() const { return inner_; }
  // The inner rectangle through the placement (composed with the outer one);
  // an empty rectangle comes back unchanged.
  QonZRect GetPlacedInnerRect(const QonZScaleOffset* outer);
  QonZTccb* GetImage() const;

  // The object itself when it is a mask, else null.
  static QonZBSMask* AsMask(QonZBSBase* object);

private:
  int16_t PassDown(QonZList* results, const QonZRect& update, void* display, int32_t mode);
  // The visible pieces of the frame for the placement: 0 to 4.
  int FramePieces(QonZRect out[4], const QonZRect& visible, const QonZScaleOffset* outer);
  // Whether the mask shows anything at all.
  bool Shows() { return !(inner_ == QonZRect()) && GetDisplayFlag(); }

  QonZRect outer_;
  QonZRect inner_;
  QonZObjRef image_;
  QonZObjRef hold_;
};
