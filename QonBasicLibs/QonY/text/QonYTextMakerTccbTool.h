// How the inside of a text is coloured before the glyph mask gives it its
// opacity: the text's own colour (fill mode 0), a gradient between four
// corner colours (1) or a tiled image (2). The fills write bytes 0 to 2 of
// a 32-bit tiled image and set byte 3 to 0 (the mask's pass sets it).
#pragma once

#include <cstdint>

#include "QonBasicLibs/QonY/text/QonYTextMaker2.h"
#include "QonBasicLibs/core/QonZRect.h"

class QonZTccb;

class QonYTextMakerTccbTool {
public:
  QonYTextMakerTccbTool() = default;
  // Duplicates the other tool's texture.
  QonYTextMakerTccbTool(const QonYTextMakerTccbTool& other);
  QonYTextMakerTccbTool& operator=(const QonYTextMakerTccbTool&) = delete;
  virtual ~QonYTextMakerTccbTool();

  // Null changes nothing (0); otherwise the tool keeps a duplicate of the
  // image in place of its texture (1; 0 when the duplicate cannot be made,
  // leaving none). The caller keeps its own image.
  int32_t SetTexture(QonZTccb* image);
  QonZTccb* GetTexture() const { return texture_; }
  // Lets the texture go (under its own lock, the section deletes it).
  void ReleaseTexture();

  // Paints the rectangle with the three colour bytes; the painter's status.
  int16_t FillSolid(QonZTccb* dest, const QonZRect& rect, uint8_t c0, uint8_t c1, uint8_t c2);
  // The gradient over one text of textWidth x textHeight from the
  // destination's origin, in the band (left, top, right, bottom). 1 when
  // drawn, 0 when the band cannot be opened. A size of 0 counts as 1.
  int32_t FillGradient(QonZTccb* dest, double left, double top, double right, double bottom, double textHeight,
                       double textWidth);
  // The texture repeated from the destination's origin. 1 when drawn; 0
  // without a texture (or an empty one) or when the band cannot be opened.
  int32_t FillTexture(QonZTccb* dest, double left, double top, double right, double bottom);

  // Fill mode at offset 128 and the four corners at 132, 136, 140 and 144
  // of a layout record, each as bytes 2, 1, 0, 3. Other bytes stay.
  void SaveTo(TextLayoutBlock* record) const;
  void LoadFrom(const TextLayoutBlock& record);

  int32_t fillMode = 0;
  // Top left, top right, bottom left, bottom right; bytes 0 to 2 are the
  // colour as painted, byte 3 is kept but not drawn.
  uint8_t corner[4][4] = {};

private:
  QonZTccb* texture_ = nullptr;
};
