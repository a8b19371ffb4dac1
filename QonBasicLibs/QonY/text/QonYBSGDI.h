// The GDI layer object: a drawing object whose content is a vector picture
// (QonYGDI), played tile by tile into a 24-bit bitmap and copied into the
// cache image with a background treatment (key mode 0: drawn twice, on black
// and on white, untouched pixels transparent; 1: the key colour's blue,
// green and red transparent; 2: opaque, untouched white; others: nothing
// drawn), turned by 0, 90, 180 or 270 degrees, mirrored (option A
// horizontally, option B vertically) and repeated over the override (display)
// rectangle at the reference size's step (the reference flag drawing partial
// copies at the right and bottom).
//
// Stream form: a 16-byte head (version 2, head size 16, offset of the
// picture bits from the head, 0 without bits, and their size), the raw bits
// of the held metafile (the Windows one when held, else the enhanced one),
// then the records of QonZBSGDI. Version 1 (read only): the same head, the
// QonZBSBase records at the head size, the bits at their offset.
#pragma once

#include <cstdint>
#include <vector>

#include "QonBasicLibs/QonY/text/QonYGDI.h"
#include "QonBasicLibs/drawing/QonZBSGDI.h"

class QonYBSGDI : public QonZBSGDI {
public:
  static constexpr int16_t kUnknownVersion = int16_t(0xD62C);
  // Bits a record may carry.
  static constexpr uint32_t kMaxBits = uint32_t(QonYGDI::kMaxFileBytes);

  explicit QonYBSGDI(QonZTccb* cache);
  QonYBSGDI(const QonYBSGDI& other);
  ~QonYBSGDI() override;

  QonZBSBase* Clone() override;
  // The display rectangle when set; else the picture rectangle, else the
  // picture's own (all 0 without one), as (left, top, left + height,
  // top + width) at 90 and 270 degrees.
  virtual QonZRect GetExtent();
  void GetRect(QonZRect* out) override { *out = GetExtent(); }
  int16_t ReadFrom(QonZFileFormat* stream, int32_t a, int32_t b, bool restoreNumber) override;
  int16_t WriteTo(QonZFileFormat* stream, int32_t kind, int32_t a, int32_t b, int32_t c, bool storeNumber) override;
  int16_t PaintToTccb(QonZTccb* tccb, const QonZRect& rect, const QonZScaleOffset& q) override;
  // Turned, mirrored or repeated drawing (PaintToTccb takes it when needed).
  int16_t RenderRectGeneral(QonZTccb* tccb, const QonZRect& rect, const QonZScaleOffset& q);

  // The picture's operations; a given rectangle also becomes the picture
  // rectangle.
  bool SetMetafile(const plat::WinMetafile* mf, const QonZRect* rect);
  bool LoadFile(const char* path, int32_t divisor);
  bool LoadFromMemory(const void* bytes, size_t size, int32_t divisor);
  bool SetEnhMetafile(const plat::EnhMetafile* mf);
  bool LoadEnhFile(const char* path);
  QonYGDI* GetPicture() { return picture_; }

  // The picture pass: the picture scaled to (0, 0, width, height) with the
  // window's part of it rendered, as BGRA pixels of the window (row by row)
  // under the key mode. False when nothing could be drawn (the pixels are
  // then as filled: mode 2 white, else transparent).
  bool RenderWindow(int32_t width, int32_t height, const QonZRect& window, std::vector<uint8_t>* out);

private:
  QonYGDI* picture_ = nullptr;
};
