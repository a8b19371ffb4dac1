// The interface of the text layers that store their outline: the type, the
// copy, the stored form, the rendering and the text drawing belong to each
// concrete layer, which also gives the fourteen fill, edge and clip
// operations declared here.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "QonBasicLibs/QonY/text/QonYBSText.h"

class QonZFileFormat;

// Writes the image (the texture of a text layer) at the stream's position
// through the image's section, under the image's recursive lock: 0 or the
// section's status.
int16_t WriteTccbLocked(QonZTccb* image, QonZFileFormat* stream);

class QonYBSText2IF : public QonYBSText {
public:
  explicit QonYBSText2IF(QonZTccb* cache) : QonYBSText(cache) {}
  QonYBSText2IF(QonZTccb* cache, std::unique_ptr<QonYTextMaker2> maker) : QonYBSText(cache, std::move(maker)) {}
  explicit QonYBSText2IF(const QonYBSText& other) : QonYBSText(other) {}
  QonYBSText2IF(const QonYBSText2IF& other) = default;
  ~QonYBSText2IF() override = default;

  int32_t GetObjectType() override = 0;
  QonZBSBase* Clone() override = 0;
  int16_t ReadFrom(QonZFileFormat* stream, int32_t a, int32_t b, bool restoreNumber) override = 0;
  int16_t WriteTo(QonZFileFormat* stream, int32_t kind, int32_t a, int32_t b, int32_t c,
                  bool storeNumber) override = 0;
  int16_t Render(QonZList* results, const QonZRect& update, void* display, int32_t mode) override = 0;
  int16_t SetText(const char* text, int32_t flag = 1) override = 0;
  int16_t RenderText(QonZTccb* image, const QonZRect& rect, const QonZScaleOffset& placement) override = 0;

  virtual uint8_t SetAutoRebuild(uint8_t on) = 0;
  virtual uint8_t GetEdgeStyle() = 0;
  virtual uint32_t GetEdgeColour() = 0;
  virtual bool SetEdgeStyle(uint8_t style) = 0;
  virtual uint32_t SetEdgeColour(uint32_t colour) = 0;
  virtual void SetFillMode(int32_t mode) = 0;
  virtual int32_t GetFillMode() = 0;
  virtual int32_t SetCornerColour(int32_t index, uint32_t colour) = 0;
  virtual int32_t GetCornerColour(int32_t index, uint32_t* colour) = 0;
  virtual int32_t SetTexture(QonZTccb* image) = 0;
  virtual QonZTccb* GetTexture() = 0;
  virtual void SetShape(int32_t shape) = 0;
  virtual int32_t GetShape() = 0;
  virtual void SetClipRect(int32_t left, int32_t top, int32_t right, int32_t bottom) = 0;
};
