// The text layer that stores its built outline (object type 9): a loaded
// layer draws without laying its text out again. It adds an edge style and
// colour that it keeps but does not draw, a clip rectangle, a switch that
// stops rebuilding when the text changes, and it supersamples only while
// the base renders at full quality (its second profile, not forced back to
// the first). Fill mode, corner colours, shape and texture are the maker's.
//
// Stream form (little-endian 32-bit words): a 20-byte head {version 2 (1, 2
// and 3 read), head size 20, offset of the outline part, font record size
// 144 (at least 144 read), offset of the texture image or 0 (version 1: no
// texture)}, the base part of the text drawing object, the outline part
// (font record, path count, points, types, layout record), edge style and
// the four edge colour bytes, the texture as one tile stream (only for fill
// mode 2 with a texture), then the figure part. A version-3 record is
// rebuilt after reading; a version-1 placement is scaled by layoutScale.
#pragma once

#include <cstdint>
#include <memory>

#include "QonBasicLibs/QonY/text/QonYBSText2IF.h"
#include "QonBasicLibs/core/QonZRect.h"

class QonYBSText2 : public QonYBSText2IF {
public:
  static constexpr int32_t kType = 9;

  // Oversample 0.
  explicit QonYBSText2(QonZTccb* cache);
  QonYBSText2(QonZTccb* cache, std::unique_ptr<QonYTextMaker2> maker);
  // From a type-2 text: its maker deep-copied, oversample 0, design height
  // 7200 and layout scale 1.
  explicit QonYBSText2(const QonYBSText& source);
  QonYBSText2(const QonYBSText2& other);
  ~QonYBSText2() override;

  int32_t GetObjectType() override { return kType; }
  QonZBSBase* Clone() override;
  // Reading leaves autoRebuild 1 and oversample 0; a record that cannot be
  // read whole leaves the outline, edges and texture as they were.
  int16_t ReadFrom(QonZFileFormat* stream, int32_t a, int32_t b, bool restoreNumber) override;
  int16_t WriteTo(QonZFileFormat* stream, int32_t kind, int32_t a, int32_t b, int32_t c, bool storeNumber) override;
  int16_t Render(QonZList* results, const QonZRect& update, void* display, int32_t mode) override;
  // The base's SetText; the outline is rebuilt only while autoRebuild is 1.
  int16_t SetText(const char* text, int32_t flag = 1) override;
  // Inside the clip rectangle (mapped by the placement) only; the rest of
  // the rectangle becomes transparent.
  int16_t RenderText(QonZTccb* image, const QonZRect& rect, const QonZScaleOffset& placement) override;

  uint8_t SetAutoRebuild(uint8_t on) override { return autoRebuild_ = on; }
  uint8_t GetAutoRebuild() const { return autoRebuild_; }
  uint8_t GetEdgeStyle() override { return edgeStyle_; }
  uint32_t GetEdgeColour() override;
  // Styles 0 to 3; false and no change for others.
  bool SetEdgeStyle(uint8_t style) override;
  uint32_t SetEdgeColour(uint32_t colour) override;
  void SetFillMode(int32_t mode) override;
  int32_t GetFillMode() override;
  // 0 for an index outside 0..3, else 1.
  int32_t SetCornerColour(int32_t index, uint32_t colour) override;
  int32_t GetCornerColour(int32_t index, uint32_t* colour) override;
  // The maker keeps a duplicate (the caller keeps its image): 1; 0 for none
  // or when no duplicate could be made.
  int32_t SetTexture(QonZTccb* image) override;
  // The maker's own texture, or null.
  QonZTccb* GetTexture() override;
  void SetShape(int32_t shape) override;
  int32_t GetShape() override;
  void SetClipRect(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
  QonZRect GetClipRect() const { return clipRect_; }

private:
  // The stored texture at the stream position into the maker (for the
  // texture fill): 0, the stream's status, -10707 when no image can be
  // read, -1 when the maker cannot take it.
  int16_t ReadTexture(QonZFileFormat* stream, int64_t at, QonYTextMaker2* maker);

  uint8_t autoRebuild_ = 1;
  uint8_t edgeStyle_ = 0;
  uint8_t edgeColour_[4] = {255, 255, 255, 255};
  QonZRect clipRect_;
};
