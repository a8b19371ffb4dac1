// The mouse and zoom logic of a picture window over a layer display: drag
// scroll, drag zoom, zoom about a point and centring. Drags run on the
// window thread with the mouse captured, and draw after every pass what the
// display's render thread has finished. A drag ends when its button is up,
// and also when the capture is lost or the window goes, so a missed button
// release cannot hold the window thread.
#pragma once

#include <cstdint>
#include <functional>

#include "QonBasicLibs/core/QonZPoint.h"
#include "QonBasicLibs/core/QonZRect.h"
#include "display/ui/QonXPicView.h"
#include "ui/Window.h"

class QonXLayerDisp;
class QonZLayer;

namespace plat {
class DeviceContext;
}

class QonGTccbPicView : public QonXPicView {
public:
  static constexpr double kMinZoom = 0.0625;
  static constexpr double kMaxZoom = 16.0;
  static constexpr int32_t kLimit = 1073741823;

  QonGTccbPicView() = default;
  virtual ~QonGTccbPicView() = default;

  // Binds the window and the display; takes the window's client rectangle.
  void Attach(plat::WindowHandle window, QonXLayerDisp* display);
  int16_t Detach();
  // Stores the client rectangle and makes it the render area of a threaded
  // display. 0.
  int16_t SetClientRect(const QonZRect& client);

  // Button mode: 0 the primary button, 1 the secondary, else either.
  int16_t DragScroll(plat::DeviceContext* dc, int32_t x, int32_t y, QonZLayer* layer, int32_t buttonMode,
                     bool* changed);
  int16_t DragZoom(plat::DeviceContext* dc, int32_t x, int32_t y, QonZLayer* layer, int32_t buttonMode,
                   bool* changed);
  // Zooms to scale keeping the image point under point (default: the
  // client centre) under destination (default: the point). A scale that is
  // not positive and finite is refused with the transform's status.
  int16_t ZoomAt(plat::DeviceContext* dc, QonZLayer* layer, double scale, const QonZPoint* point,
                 const QonZPoint* destination, bool scrollWhenUnchanged);
  // Scrolls by offset, or centres the layer's bounding rectangle.
  int16_t ScrollBy(plat::DeviceContext* dc, QonZLayer* layer, const QonZPoint* offset);

  // Replaces the 10 ms pause of a drag pass that saw no movement (tests
  // script their input here).
  std::function<void()> pauseHook;
  // The clock of the pointer smoother in milliseconds (tests set one).
  std::function<uint32_t()> clockHook;

private:
  using Step = std::function<void(plat::DeviceContext* dc, QonZLayer* layer, const QonZPoint& from,
                                  const QonZPoint& to, QonZPoint* last)>;
  int16_t DragLoop(plat::DeviceContext* dc, int32_t x, int32_t y, QonZLayer* layer, int32_t buttonMode,
                   bool* changed, bool smooth, const Step& step);
  bool ButtonsSayGoOn(int32_t buttonMode);
  uint32_t NowMs();
};

class QonGDevelopPicView : public QonGTccbPicView {
public:
  QonGDevelopPicView() = default;
  ~QonGDevelopPicView() override = default;
};
