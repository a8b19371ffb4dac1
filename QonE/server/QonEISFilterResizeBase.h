// Base of the stages that change the image's geometry (fine zoom, vertical
// doubling, pyramid reduction). It maps rectangles between source and output
// coordinates through two overridable operations, both the identity here;
// a derived resizer overrides them and its own BeginRect, ReadLine, EndRect.
#pragma once

#include "QonE/server/QonEImageServerFilterBuffer.h"

class QonEISFilterResizeBase : public QonEImageServerFilterBuffer {
public:
  QonEISFilterResizeBase() = default;
  ~QonEISFilterResizeBase() override = default;

  // The source's bounds and rectangle, mapped through MapFromSource when
  // they are not empty.
  int16_t GetBounds(QonZRect* out) override;
  int16_t GetRect(QonZRect* out) override;

  // The output rectangle covering a source rectangle (reference: the
  // source's bounds). Copies it here. 0.
  virtual int16_t MapFromSource(QonZRect* out, const QonZRect& source, const QonZRect& reference);
  // The source rectangle needed for an output rectangle. Copies it here. 0.
  virtual int16_t MapToSource(QonZRect* out, const QonZRect& output, const QonZRect& reference);
};
