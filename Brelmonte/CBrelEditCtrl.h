// The spin edit: a numeric edit between a decrement and an increment tile
// button, in a small child dialog. Before it steps it lets its parent take
// over the step; every change is posted to the parent with one message.
#pragma once

#include <cstdint>

#include "Brelmonte/CBrelEdit.h"
#include "Brelmonte/CBrelTccbButton.h"
#include "browser/QonNResizer.h"
#include "ui/Button.h"
#include "ui/Dialog.h"

class QonZLayer;

// The owner-drawn push button the template holds where the tile buttons
// go: a 3-D face (sunk while pressed) with its text centred.
class CBrelButton : public plat::Button {
protected:
  void PaintButton(plat::DeviceContext& dc) override;
};

class CBrelEditCtrl : public QonNResizeDialog {
public:
  static constexpr int32_t kIdIncrement = 1002;
  static constexpr int32_t kIdDecrement = 1003;
  static constexpr int32_t kIdEdit = 1004;
  // Codes posted to the parent: 0, 1, 2 as the edit's; 3 after a step.
  enum : uint32_t { kCodeStep = 3 };

  CBrelEditCtrl();
  ~CBrelEditCtrl() override;

  // Creates the dialog (hidden) as a child of parent.
  bool Create(plat::WindowHandle parent);
  // Keeps copies of the images (none for null); before creation only.
  void SetButtonImages(QonZLayer* increment, QonZLayer* decrement);
  // Enables or disables the edit and the buttons; the previous state.
  bool EnableControl(bool enable);
  // Moves onto the placeholder's rectangle, shown at the top, and takes
  // over its tab stop.
  void PlaceOver(plat::Window* placeholder);
  void OnIncrement() { Step(true); }
  void OnDecrement() { Step(false); }
  // A wheel turn over the spin edit steps it while it takes input.
  bool TakesWheelUnderPointer() const override { return m_enabled; }

  CBrelButton m_btnIncrement;
  CBrelButton m_btnDecrement;
  CBrelEdit m_edit;
  double m_step = 1.0;
  uint32_t m_notifyMessage = 0;
  bool m_enabled = true;
  CBrelTccbButton m_tccbIncrement;
  CBrelTccbButton m_tccbDecrement;
  QonZLayer* m_incrementImage = nullptr;
  QonZLayer* m_decrementImage = nullptr;

protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override {}
  bool OnCommand(int32_t id, uint32_t code, plat::WindowHandle control) override;
  plat::LResult WindowProc(uint32_t message, plat::WParam w, plat::LParam l) override;

private:
  void Step(bool up);
  void Post(uint32_t code);
  // The wheel steps the value (a turn towards the user down); the edit's
  // notifications go on to the parent.
  void OnMouseWheel(int16_t delta);
  void OnEditNotify(uint32_t code);
};
