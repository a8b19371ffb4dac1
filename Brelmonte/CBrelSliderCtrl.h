// The develop panels' slider: a trackbar whose thumb is painted in the
// panels' own colours (lit while the slider has the focus), which hands
// mouse-wheel turns to its owner instead of moving itself, and which
// measures the thumb's extent over the range at every size change. Behind
// its channel it can show a strip image, centred or stretched across the
// thumb's travel.
#pragma once

#include <cstdint>

#include "browser/QonNResizer.h"
#include "ui/TrackBar.h"

class QonZTccb;

class CBrelSliderCtrl : public QonNResizeSlider {
public:
  CBrelSliderCtrl() = default;
  ~CBrelSliderCtrl() override;

  // Deletes the image held so far and keeps a clone of the given one (none
  // for null).
  void SetImage(QonZTccb* image);
  QonZTccb* GetImage() const { return m_image; }

  // Paints the thumb: filled red 240, green 160, blue 160 when highlight is
  // set, else in the button face; a raised two-pixel frame in the system
  // colours. Without a context the control's own is taken and given back.
  void DrawThumb(uint8_t highlight, plat::DeviceContext* dc);
  // The trackbar's own handling.
  void OnMouseMove(uint32_t keyFlags, plat::Point point);
  // Sends the wheel message to the parent with wParam = key flags | delta
  // << 16 and lParam = x | y << 16 (screen coordinates) and returns its
  // answer; 0 without a parent or while the wheel message is 0.
  plat::LResult OnMouseWheel(uint32_t keyFlags, int16_t delta, plat::Point point);
  // The trackbar lays itself out, then the thumb's left edge at the range
  // minimum and right edge at the maximum are measured; the position is
  // kept.
  void OnSize(uint32_t sizeType, int32_t width, int32_t height);
  // A wheel turn over the slider steps it, focused or not, while it is
  // handed to a parent.
  bool TakesWheelUnderPointer() const override { return m_notifyMessage != 0; }

  // The message under which wheel turns go to the parent (0: none).
  uint32_t m_notifyMessage = 0;
  // Thumb edges at the range ends; -1 until the first size change.
  int32_t m_trackLeft = -1;
  int32_t m_trackRight = -1;
  // Stretch the image across the thumb's travel (set when the slider's
  // composite is attached to a resizer).
  bool m_stretchImage = false;

  // Where the image was drawn at the last paint (empty without an image).
  plat::Rect ImageRect() const { return imageRect_; }

protected:
  plat::LResult WindowProc(uint32_t message, plat::WParam w, plat::LParam l) override;
  // The face, the plain channel or the strip image in a sunken frame (a
  // focus frame around it while focused), then the thumb.
  void PaintTrackBar(plat::DeviceContext& dc) override;

private:
  plat::Rect ThumbRect();
  QonZTccb* m_image = nullptr;
  plat::Rect imageRect_{};
};
