// The histogram tool window: a frame with the scale-mode buttons, the
// manual-scale slider and a placeholder, and the child in the placeholder
// that shows the blue, green and red plots over a grid with a grey strip,
// markers for the picked colour and the tone-curve centre, a cursor line
// under the mouse, the values in the frame's caption and in a tip window.
// The child composes an eleven-element drawing layer through the shared
// layer painter.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "QonBasicLibs/core/QonZObjRef.h"
#include "QonBasicLibs/core/QonZRect.h"
#include "QonBasicLibs/drawing/ui/QonDrawHistogram.h"
#include "browser/QonNResizer.h"
#include "ui/Dialog.h"
#include "ui/DialogTemplate.h"

class CDlgHistogram;
class LookUpTableHolder;
class QonYPathSpecA;
class QonZLayer;
class QonZTccb;

// The small tip beside the mouse with the values under the cursor.
class CHistogramToolTip : public plat::Dialog {
public:
  static constexpr int32_t kTemplateId = 155;
  static plat::DialogTemplate Template();

  CHistogramToolTip() = default;
  ~CHistogramToolTip() override;

  // Stores the text and sizes the window to it: the border widths + the
  // text's width in 10-point Arial + 4, its height + 4; no move, no
  // activation; the whole window is invalidated without erasing.
  void SetText(const std::string& text);
  const std::string& GetText() const { return text_; }

protected:
  plat::LResult WindowProc(uint32_t message, plat::WParam w, plat::LParam l) override;

private:
  std::string text_;
};

class CDlgHistogramChild : public QonNResizeDialog {
public:
  static constexpr int32_t kTemplateId = 411;
  static constexpr int32_t kElementCount = 11;
  static constexpr int32_t kStripHeight = 10;
  static plat::DialogTemplate Template();

  CDlgHistogramChild() = default;
  ~CDlgHistogramChild() override;

  // 0 when the data equals what is held (nothing changes); else the
  // drawer's status, the three plots shown for 0 and hidden otherwise,
  // the layer rebuilt and the window invalidated without erasing. The
  // holder carries a QonDrawHistogramData.
  int16_t SetHistogramData(QonZObjRef data);
  void SetScaleMode(int32_t mode, bool redraw);
  void SetScale(double scale, bool redraw);
  // Blue, green, red.
  void SetPickedColor(const uint8_t* bgr);
  void SetCenterMarker(double position);
  // A copy of the picture replaces the element's default picture; the
  // holder's opacity and blend kind go to the element. Index 0..10.
  void SetResourceImage(int32_t index, QonZTccb* picture, LookUpTableHolder* holder);
  void BuildLayers();
  void UpdateLayers();
  void UpdateToolTip(bool show, plat::Point client);

  // False only when both hold data, channel 0 and every other channel have
  // the same bin count, and all bins are equal.
  static bool IsHistogramDataDifferent(const QonZObjRef& a, const QonZObjRef& b);

  CDlgHistogram* m_frame = nullptr;
  QonDrawHistogram m_drawer;
  QonZLayer* m_layer = nullptr;
  int32_t m_scaleMode = 0;
  double m_manualScale = 0.02;
  uint8_t m_picked[3] = {96, 112, 144};
  QonZRect m_plotRect;
  QonZRect m_stripRect;
  double m_centerMarker = 0.5;
  QonZTccb* m_resource[kElementCount] = {};
  plat::Point m_lastMouse{-1, -1};
  CHistogramToolTip m_tip;

  // The caption for the column under client x: the window text the frame
  // gets while the mouse is inside.
  std::string CaptionAt(int32_t x) const;

protected:
  bool OnInitDialog() override;
  plat::LResult WindowProc(uint32_t message, plat::WParam w, plat::LParam l) override;

private:
  void OnMouseMove(plat::Point client);
  void OnPaint();
  // A press shows the value under the pointer; the window's end frees the
  // display layer and the drawing resources.
  void OnLButtonDown(plat::Point client);
  void OnDestroy();
  void DeleteResources();
  void MoveMarkers();
};

class CDlgHistogram : public QonNResizeDialog {
public:
  static constexpr int32_t kTemplateId = 152;
  static constexpr int32_t kIdAuto = 1194;
  static constexpr int32_t kIdManual = 1195;
  static constexpr int32_t kIdPlaceholder = 1196;
  static constexpr int32_t kIdSlider = 1197;
  static constexpr int32_t kMinimumWidth = 200;
  // The sizing message and its edges.
  static constexpr uint32_t kWmSizing = 0x0214;
  enum SizingEdge : int32_t {
    kEdgeLeft = 1,
    kEdgeRight,
    kEdgeTop,
    kEdgeTopLeft,
    kEdgeTopRight,
    kEdgeBottom,
    kEdgeBottomLeft,
    kEdgeBottomRight
  };
  static plat::DialogTemplate Template();

  // The main frame's key lookup: the function of a key (virtual key, key
  // data), -1 for none. A key that maps goes to the frame's parent.
  using KeyLookup = std::function<int32_t(uint32_t virtualKey, uint32_t keyData)>;
  static void SetKeyLookup(KeyLookup lookup);

  CDlgHistogram() = default;
  ~CDlgHistogram() override;

  // res/histres.qlf of the installation folder: its bitmap elements 0..10
  // replace the child's pictures, opacities and blend kinds. Nothing when
  // the file is missing.
  void LoadResources(const QonYPathSpecA& installFolder);
  void LoadResources(const std::string& installFolder);
  // The holder carries a QonDrawHistogramData or an image-server scan
  // result (QonEISScanHistResult), whose bins and pixel count are copied.
  int16_t SetHistogramData(QonZObjRef data);
  // A QonDrawHistogramData made from a scan result (the same holder when it
  // already is one; empty for anything else).
  static QonZObjRef ToDrawData(const QonZObjRef& data);

  void OnSizing(int32_t edge, plat::Rect* proposed);
  // The window's end keeps its rectangle (when it was shown at this
  // start), mode and slider position in the settings.
  void OnDestroy();
  bool PreTranslateMessage(plat::Message& m) override;
  void OnModeClicked();
  int32_t GetMode() const { return m_mode; }

  CDlgHistogramChild& Child() { return m_child; }

  plat::TrackBar* m_slider = nullptr;
  int32_t m_mode = -1;
  CDlgHistogramChild m_child;
  plat::Point m_placeholderOrigin{0, 0};
  int32_t m_minWidth = kMinimumWidth;
  int32_t m_minHeight = 0;
  // A drag of the window by its background: the press's client point.
  bool m_dragging = false;
  plat::Point m_dragOffset{0, 0};
  bool m_shown = false;  // shown since it was made

protected:
  bool OnInitDialog() override;
  void DoDataExchange(plat::DataExchange& dx) override;
  bool OnCommand(int32_t id, uint32_t code, plat::WindowHandle control) override;
  plat::LResult WindowProc(uint32_t message, plat::WParam w, plat::LParam l) override;
};
