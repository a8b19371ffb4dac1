// Curve graphs that edit a function table (doubles in [min, max] indexed by
// input level) of the colour-compensation graph dialog: the base draws the
// grid, an optional underlay and the table's curve and keeps draggable
// handles; the kinds fill the table from their handles (quartic Bézier,
// freehand, gamma, straight segments, parametric spline). CTreatMsg carries
// a graph's notification to its parent and a handle's to its graph.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ui/DeviceContext.h"
#include "ui/Window.h"

// Notification mix-in: a message sent (or posted) to the target, or to the
// sender's parent when no target is set; silent while disabled or without
// a message.
class CTreatMsg {
public:
  virtual ~CTreatMsg() = default;
  void SetTarget(plat::WindowHandle target) { m_target = target; }
  void SetMessage(uint32_t message) { m_message = message; }
  uint32_t GetMessage() const { return m_message; }
  // message 0: the object's own. 0 when nothing was sent.
  plat::LResult SendNotify(plat::Window& sender, plat::WParam w, plat::LParam l, uint32_t message = 0);
  bool PostNotify(plat::Window& sender, plat::WParam w, plat::LParam l, uint32_t message = 0);

  int32_t m_enabled = 1;
  plat::WindowHandle m_target;
  uint32_t m_message = 0;

private:
  plat::WindowHandle TargetOf(plat::Window& sender) const;
};

// A draggable handle: a small square child window whose centre stays in its
// range (right and bottom exclusive). It tells its graph (wParam: its own
// handle) lParam 0 while dragged, 1 on release or lost capture, and posts 2
// on a secondary-button press.
class CPointContainer : public plat::Window, public CTreatMsg {
public:
  static constexpr plat::ColorRef kDefaultColor = 0xFF0000;  // pure blue, RGB(0, 0, 255)
  CPointContainer() = default;
  ~CPointContainer() override;

  bool CreateHandle(plat::Window& parent, int32_t id, plat::Point center);
  // With an empty previous range only stored; otherwise the centre is
  // carried over proportionally and limited to the new range.
  void SetMoveRange(const plat::Rect& range);
  void MoveCenterTo(int32_t x, int32_t y);
  void SetColor(plat::ColorRef c);
  plat::Point GetHandleCenter() const { return m_center; }
  int32_t GetRadius() const { return m_radius; }
  const plat::Rect& GetMoveRange() const { return m_range; }
  plat::ColorRef GetColor() const { return m_color; }
  bool IsDragging() const { return m_dragging != 0; }

  plat::ColorRef m_color = kDefaultColor;
  int32_t m_dragging = 0;
  plat::Point m_grab{0, 0};
  plat::Point m_downPos{0, 0};
  plat::Rect m_range{0, 0, 0, 0};
  int32_t m_radius = 4;
  plat::Point m_center{0, 0};
  int32_t m_visible = 1;

protected:
  plat::LResult WindowProc(uint32_t message, plat::WParam w, plat::LParam l) override;

private:
  plat::Point Limit(plat::Point p) const;
  void Place();
  void DragTo(plat::Point client, bool release);
};

class CGraphBase : public plat::Window, public CTreatMsg {
public:
  // Handle messages of the kinds.
  static constexpr uint32_t kHandleMessageCurve = 5136;
  static constexpr uint32_t kHandleMessagePoints = 5120;
  static constexpr int32_t kFirstHandleId = 103;

  struct Preset {
    std::vector<plat::Point> centers;
    std::vector<plat::ColorRef> colors;
    std::vector<plat::Rect> ranges;
    int32_t count = 0;
  };

  CGraphBase();
  ~CGraphBase() override;

  // A visible child of parent; the handles of the kind are made.
  virtual bool CreateGraph(plat::Window& parent, const plat::Rect& rect, int32_t id);

  virtual void Recalculate() {}
  virtual void GetHandleNotify(uint32_t* message, plat::WindowHandle* window);
  virtual void LoadPreset(int32_t index);
  virtual void SavePreset(int32_t index);
  virtual void ResetHandles() {}

  // The table (not owned) and the underlay bars in [0, 1] (not owned).
  void SetTable(double* values, uint32_t count);
  void SetUnderlay(const double* values, int32_t count);
  void ShowUnderlay(bool on) { m_showUnderlay = on ? 1 : 0; }
  void SetMargins(int32_t x, int32_t y) { m_marginX = x, m_marginY = y; }

  int32_t AddHandle();
  int32_t RemoveHandle(int32_t index);
  void SetHandleRange(const plat::Rect& range, int32_t index = -1);
  void MoveHandle(int32_t index, int32_t x, int32_t y);
  int32_t IndexOfHandle(const CPointContainer* handle) const;
  CPointContainer* HandleAt(int32_t index) const;
  int32_t HandleCount() const { return int32_t(m_points.size()); }

  // 1, or 0 for an index outside the table or a value that is not a number.
  int32_t SetValue(int64_t index, double value);
  void InterpolateRange(int64_t i, int64_t j);
  plat::Point ValueToPoint(int64_t index, double value) const;
  void PointToValue(plat::Point p, int64_t* index, double* value) const;
  plat::Rect GetPlotRect() const;
  void SetPresetCount(int32_t n);
  int32_t GetPresetCount() const { return int32_t(m_presets.size()); }
  void SelectPreset(int32_t index) { m_currentPreset = index; }

  const double* GetValues() const { return m_values; }
  uint32_t GetValueCount() const { return m_valueCount; }

  int32_t m_showUnderlay = 0;
  const double* m_underlay = nullptr;
  int32_t m_underlayCount = 0;
  int32_t m_tracking = 0;
  double m_minValue = 0.0;
  double m_maxValue = 1.0;
  double* m_values = nullptr;
  uint32_t m_valueCount = 0;
  int32_t m_lastIndex = -1;
  int32_t m_drawMode = 2;
  plat::ColorRef m_curveColor = 0;
  int32_t m_marginX = 0;
  int32_t m_marginY = 0;
  std::vector<std::unique_ptr<CPointContainer>> m_points;
  std::vector<Preset> m_presets;
  int32_t m_currentPreset = 0;
  int32_t m_plainMode = 0;

protected:
  plat::LResult WindowProc(uint32_t message, plat::WParam w, plat::LParam l) override;
  virtual void CreateHandles() {}
  // A handle's notification (lParam 0 drag, 1 release, 2 removal request).
  virtual void OnHandleNotify(CPointContainer* /*handle*/, plat::LParam /*code*/) {}
  virtual void OnLButtonDown(plat::Point /*p*/) {}
  virtual void OnMouseMove(plat::Point /*p*/) {}
  virtual void OnLButtonUp(plat::Point /*p*/) {}
  virtual void OnCaptureLost() {}
  virtual void OnSized() {}
  virtual void DrawExtra(plat::DeviceContext& /*dc*/) {}
  virtual bool DrawsCurve() const { return true; }
  void Paint(plat::DeviceContext& dc);
  // One segment in the draw mode (XOR white in mode 2).
  void Segment(plat::DeviceContext& dc, plat::Point a, plat::Point b);
  void NotifyParent();
  void Changed();
};

class CGraphBezier : public CGraphBase {
public:
  CGraphBezier();
  void Recalculate() override;
  void GetHandleNotify(uint32_t* message, plat::WindowHandle* window) override;
  void ResetHandles() override;

protected:
  void CreateHandles() override;
  void OnHandleNotify(CPointContainer* handle, plat::LParam code) override;
  void OnSized() override;
  void DrawExtra(plat::DeviceContext& dc) override;
};

class CGraphDirect : public CGraphBase {
public:
  CGraphDirect();
  int32_t m_dragIndex = -1;

protected:
  void OnLButtonDown(plat::Point p) override;
  void OnMouseMove(plat::Point p) override;
  void OnLButtonUp(plat::Point p) override;
  void OnCaptureLost() override;

private:
  void RedrawColumns(int64_t from, int64_t to);
};

class CGraphGamma : public CGraphBase {
public:
  CGraphGamma();
  void Recalculate() override;
  void GetHandleNotify(uint32_t* message, plat::WindowHandle* window) override;
  void ResetHandles() override;
  void LockEnds(bool lock);
  double GetGamma() const { return m_gamma; }

  int32_t m_lockEnds = 0;
  double m_gamma = 1.0;

protected:
  void CreateHandles() override;
  void OnHandleNotify(CPointContainer* handle, plat::LParam code) override;
  void OnSized() override;
  bool DrawsCurve() const override { return m_plainMode == 0; }

private:
  void ApplyRanges();
};

class CGraphLine2 : public CGraphBase {
public:
  CGraphLine2();
  void Recalculate() override;
  void GetHandleNotify(uint32_t* message, plat::WindowHandle* window) override;
  void ResetHandles() override;

protected:
  void CreateHandles() override;
  void OnHandleNotify(CPointContainer* handle, plat::LParam code) override;
  void OnLButtonDown(plat::Point p) override;
  void OnSized() override;
  // The handles' centres sorted by x (stable).
  std::vector<plat::Point> SortedCenters() const;
  // False when the kind refuses another handle.
  virtual bool MayAddHandle() { return true; }
  virtual plat::Rect HandleArea() const { return GetPlotRect(); }
};

class CGraphSpline2 : public CGraphLine2 {
public:
  static constexpr int32_t kMaxHandles = 21;
  static constexpr const char* kTooManyHandles = "これ以上通過点を設定できません";
  CGraphSpline2();
  void Recalculate() override;
  void ResetHandles() override;

  std::vector<plat::Point> m_sorted;

protected:
  bool MayAddHandle() override;
  plat::Rect HandleArea() const override { return GetClientRect(); }
  bool DrawsCurve() const override { return m_plainMode == 0; }
};
