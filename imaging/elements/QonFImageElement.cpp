#include "imaging/elements/QonFImageElement.h"

int16_t QonFImageElement::ApplyFilters(QonZTccb*) { return GetPackageCount() > 0 ? -1 : 0; }

int16_t QonFImageElement::ApplyMirror(QonZTccb*) { return (m_MirrorHorizontal || m_MirrorVertical) ? -1 : 0; }

int16_t QonFImageElement::RenderRotated(QonZTccb*, QonZTccb*, int32_t) { return -1; }

void QonFImageElement::GetRotatedRect(QonZRect* out, const QonZRect& rect) const {
  if (out) *out = rect;
}
