// A text maker that owns a morphable glyph path and turns it by an angle.
// After the path is loaded and bent, Layout rotates every point, moves the
// result to the origin, measures it and sets textRect in output pixels (20
// outline units make one pixel at the design height 7200). The list and
// handle queries hand out rotated positions, so that an editor draws the
// morph frame turned with the text.
//
// A positive angle turns counter-clockwise in the outline's coordinates; as
// y grows downward on the output, the text turns clockwise there.
#pragma once

#include <cstdint>
#include <memory>

#include "QonBasicLibs/QonY/text/QonYPathDataHolder.h"
#include "QonBasicLibs/QonY/text/QonYTextMaker.h"
#include "QonBasicLibs/QonY/text/QonYTextMaker2.h"
#include "QonBasicLibs/core/QonZRect.h"

class QonYTextRotater : public QonYTextMaker, public QonYPathDataHolder {
public:
  static constexpr int32_t kDesignHeight = 7200;

  QonYTextRotater() = default;
  QonYTextRotater(const QonYTextRotater& other) = default;
  QonYTextRotater& operator=(const QonYTextRotater&) = delete;
  ~QonYTextRotater() override = default;

  // (r cos(theta + a), r sin(theta + a)) for the point's polar form and the
  // angle in radians.
  QonZVector2 RotatePoint(const QonZVector2& p) const;
  // The point itself at angle 0 exactly.
  QonZVector2 RotateIfNeeded(const QonZVector2& p) const;
  // Rotated with y mirrored, each coordinate truncated.
  QonZPoint RotateMirrored(double x, double y) const;

  // Rotates and measures the path; rect (outline units) overrides the
  // path's bounds. fontHeight other than 7200 scales the output measures by
  // 7200 / fontHeight (a height of 0 or below leaves them unscaled).
  void Layout(bool shiftFirst, int32_t fontHeight, const QonZRect* rect = nullptr);

  // The geometry fields of a layout record: source width and height at
  // bytes 4 and 8, the outline box, rotated centre and rotated origin as
  // eight doubles at 16 to 79. The other bytes are left as they are.
  bool LoadGeometry(const TextLayoutBlock& record);
  bool SaveGeometry(TextLayoutBlock* record) const;
  // The angle as the double at bytes 128 to 135 of a font record.
  void SaveAngle(TextFontBlock* record) const;

  // The holder's lists and handles, rotated by the angle.
  std::unique_ptr<QonZPolygon2> GetGuide() override;
  bool GetControlPoint(int32_t i, QonZVector2* out) override;
  bool GetUpperHandle(int32_t i, QonZVector2* out) override;
  bool GetLowerHandle(int32_t i, QonZVector2* out) override;
  bool GetInsertHandle(int32_t i, QonZVector2* out) override;
  std::unique_ptr<QonZPolygon2> GetEdgeA() override;
  std::unique_ptr<QonZPolygon2> GetEdgeB() override;

  double angle = 0.0;
  double sourceWidth = 0.0;
  double sourceHeight = 0.0;
  double outlineBox[4] = {0, 0, 0, 0};
  double rotatedCentre[2] = {0, 0};
  double rotatedOrigin[2] = {0, 0};

private:
  bool Rotated(bool ok, QonZVector2* out) const;
  std::unique_ptr<QonZPolygon2> Rotated(std::unique_ptr<QonZPolygon2> list) const;
};
