// The layer display: renders a layer of drawing objects into rendering
// results, paints their images band by band through the tile painter, and
// draws its overlay layers on top (through the tile store's layer-paint
// callbacks, installed as the painter's fill and blit hooks while it
// paints). It scrolls a window's contents and keeps the view transform
// from layer to window coordinates.
//
// Every operation runs on the thread that owns the device context.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZList.h"
#include "QonBasicLibs/core/QonZRect.h"
#include "QonBasicLibs/core/QonZScaleOffset.h"
#include "QonBasicLibs/tiles/TccbLayerDisplay.h"
#include "ui/DrawingTypes.h"

class QonXTccbDisp;
class QonXDispLayerBase;
class QonZLayer;
class QonZRectList;
class QonZTccb;

namespace plat {
class DeviceContext;
}

// Renders the layer's last element for one window rectangle into results;
// an empty layer adds one empty result (identity placement, no image).
int16_t RenderLayerRect(QonZLayer* layer, QonZList* results, const QonZRect& rect, const QonZScaleOffset& view,
                        int32_t mode);
// RenderLayerRect for every rectangle of the list, stopping at the first
// failure.
int16_t RenderLayerRegion(QonZLayer* layer, QonZList* results, QonZRectList* region, const QonZScaleOffset& view,
                          int32_t mode);
// Renders window rectangle rect of the layer under view and composes the
// results through painter (set up) into destination, a 4-byte tiled image,
// at the same window coordinates (alpha 255). The layer's refusal, a render
// or painting failure, or the store's status; 0xFFFF without a painter, a
// destination of 4-byte pixels or memory.
int16_t RenderLayerToTccb(QonZLayer* layer, const QonZRect& rect, const QonZScaleOffset& view,
                          QonZTccb* destination, QonXTccbDisp* painter);

class QonXLayerDisp : public TccbLayerDisplay {
public:
  static constexpr int16_t kBadPosition = -10202;

  // How many calls of each painter entry the display made (for diagnosis).
  struct PaintCalls {
    int32_t image = 0;
    int32_t images = 0;
    int32_t converted = 0;
  };

  // The painter is not owned and outlives the display.
  explicit QonXLayerDisp(QonXTccbDisp* painter);
  QonXLayerDisp(const QonXLayerDisp&) = delete;
  QonXLayerDisp& operator=(const QonXLayerDisp&) = delete;

  // Paints the results, last first; the status of the last painting call
  // (0 when none was made). A failing single-image result stops the walk.
  virtual int16_t PaintRenderResults(plat::DeviceContext* dc, QonZList* results);
  // Deletes the background image and every overlay layer.
  virtual ~QonXLayerDisp();
  // Renders and paints the region (window coordinates). A layer that
  // refuses to begin rendering gets the region filled with the DC's
  // background colour and its status returned.
  virtual int16_t Draw(plat::DeviceContext* dc, QonZRectList* region, QonZLayer* layer);
  // Draw for one rectangle; an empty layer paints an empty result.
  virtual int16_t DrawLayer(plat::DeviceContext* dc, const QonZRect& rect, QonZLayer* layer);
  int16_t DrawLayerRect(plat::DeviceContext* dc, const plat::Rect& rect, QonZLayer* layer) {
    return DrawLayer(dc, QonZRect(rect.left, rect.top, rect.right, rect.bottom), layer);
  }

  // Moves the view by (dx, dy) and redraws what that uncovers (with
  // scrolling by copying) or the whole area; update (when given) is the
  // area to redraw. 0 for a layer without elements.
  int16_t Scroll(plat::DeviceContext* dc, QonZLayer* layer, int32_t dx, int32_t dy, const QonZRect& client,
                 const QonZRect* update);
  // Links overlay at position (below 0 the end, 0 the front, k after
  // overlay k - 1) and, with a DC, has the overlays from there on redraw
  // the new one's rectangle inside clip. The display owns the overlay from
  // then on, except when kBadPosition (position past the end) is returned:
  // then nothing is linked and the caller still owns it.
  int16_t InsertDispLayer(plat::DeviceContext* dc, const QonZRect& clip, QonXDispLayerBase* overlay,
                          int32_t position);
  // Takes the new view transform (a pure offset change moves the background
  // along unless it is fixed); 0.
  int16_t LayerZoomUpdate(const QonZScaleOffset& view);

  // The overlays in drawing order; the display owns them.
  QonZList& Overlays() { return overlays_; }
  QonXDispLayerBase* GetOverlay(int32_t index);
  // Takes over the image (deleted through its section); null for none.
  void SetBackgroundImage(QonZTccb* image);
  QonZTccb* GetBackgroundImage() const { return background_; }

  const QonZScaleOffset& GetView() const { return view_; }
  QonXTccbDisp* GetPainter() const { return painter_; }
  const PaintCalls& GetPaintCalls() const { return calls_; }

  // TccbLayerDisplay: what the layer-paint callbacks read.
  QonZScaleOffset GetDisplayPlacement() override { return view_; }
  int32_t GetDisplayLayerCount() override { return overlays_.GetCount(); }
  TccbDisplayLayer* GetDisplayLayer(int32_t index) override;

  uint8_t fillMissingImages = 0;
  QonZScaleOffset backgroundPlacement;
  uint8_t backgroundFixed = 0;
  uint8_t scrollByCopying = 1;

private:
  QonZScaleOffset view_;
  QonXTccbDisp* painter_;
  QonZList overlays_;
  QonZTccb* background_ = nullptr;
  uint32_t hookId_ = 0;
  PaintCalls calls_;
};

// The process-wide layer display over the process-wide painter, for small
// layers of panels and dialogs: constructed on first use, destroyed at exit.
QonXLayerDisp& QonXGetLayerDisp();
