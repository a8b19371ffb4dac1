// The toolbar control of the window layer: a row of flat buttons drawn
// from an image strip.
//
// Buttons (TbButton): an image index into the strip, a command id, a state
// (kTbState*: enabled, checked, pressed, hidden, indeterminate) and a
// style (kBtns*: plain, separator, check, check group, drop-down, whole
// drop-down). Geometry: a kPad-pixel margin on the left, buttons of the
// image size plus kButtonExtraX x kButtonExtraY side by side, separators
// kSeparatorWidth wide, hidden buttons taking no room, a drop-down
// button's arrow part kArrowWidth wide on its right with the
// kTbStyleExDrawDdArrows extended style; the bar is the button height
// plus 2 * kPad high (its height is set at Create and by AutoSize).
//
// Input: the button under the pointer is hot (drawn raised with
// kTbStyleFlat; kept until the pointer leaves); a press on an enabled
// button holds the capture and draws it pressed while the pointer stays
// on it; the release on it clicks: a check button toggles, a check-group
// button checks itself and unchecks the others of its group (the check
// buttons next to it up to a separator or another kind of button), then
// the parent gets WM_COMMAND (id, code 0, lParam the toolbar). A press on
// a drop-down button's arrow part (or anywhere on a whole drop-down
// button, or on a drop-down button without the arrow style) sends the
// parent WM_NOTIFY with TBN_DROPDOWN (ToolBarNotify: the item's command and
// its rectangle) at once, for the parent to open its menu at the button;
// no WM_COMMAND follows.
//
// Tooltips: the toolbar enables tooltips on itself; the tool under the
// pointer is the button, and its text is asked from the parent by
// WM_NOTIFY TTN_NEEDTEXT (ToolTipTextNotify, idFrom the command id).
// A thread tooltip control (ToolTipControl) shows it.
//
// Messages: TB_GETITEMRECT (wParam index, lParam Rect*), TB_SETSTATE /
// TB_GETSTATE (wParam command, lParam the state), TB_CHECKBUTTON,
// TB_ENABLEBUTTON, TB_HIDEBUTTON, TB_PRESSBUTTON (wParam command, lParam
// on), TB_ISBUTTONCHECKED, TB_BUTTONCOUNT, TB_COMMANDTOINDEX,
// TB_GETHOTITEM, TB_SETEXTENDEDSTYLE / TB_GETEXTENDEDSTYLE.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ui/Bitmap.h"
#include "ui/Window.h"

namespace plat {

struct TbButton {
  int32_t image = -1;   // index into the strip, -1 for none
  int32_t command = 0;
  uint8_t state = kTbStateEnabled;
  uint8_t style = kBtnsButton;
  uintptr_t data = 0;
};

// lParam of TBN_DROPDOWN.
struct ToolBarNotify {
  NotifyHeader header;
  int32_t item = 0;  // the button's command
  TbButton button;
  Rect rect;         // the button's rectangle, toolbar client coordinates
};

// lParam of TTN_NEEDTEXT: the parent fills text.
struct ToolTipTextNotify {
  NotifyHeader header;
  std::string text;
};

class ToolBar : public Window {
public:
  static constexpr int32_t kPad = 2;
  static constexpr int32_t kButtonExtraX = 7;
  static constexpr int32_t kButtonExtraY = 7;
  static constexpr int32_t kSeparatorWidth = 8;
  static constexpr int32_t kArrowWidth = 12;

  ToolBar();
  ~ToolBar() override;

  // A child of parent across its top, with kTbStyle* styles (kWsChild and
  // kWsVisible added by the caller as usual).
  bool Create(uint32_t style, WindowHandle parent, int32_t id);

  // The image strip: images of imageSize side by side; pixels of the
  // colour transparent are left undrawn. A strip lacking an index draws no
  // image for it.
  void SetImageStrip(std::shared_ptr<Bitmap> strip, Size imageSize, ColorRef transparent = 0xC0C0C0);
  Size ButtonSize() const;
  void AddButtons(const std::vector<TbButton>& buttons);
  bool DeleteButton(int32_t index);
  int32_t ButtonCount() const { return int32_t(buttons_.size()); }
  const TbButton& Button(int32_t index) const { return buttons_.at(size_t(index)); }
  int32_t CommandToIndex(int32_t command) const;
  // Client rectangle of a button (empty for a hidden one or a bad index).
  Rect GetItemRect(int32_t index) const;
  int32_t HitTest(Point client) const;  // button index, -1 for none
  bool SetState(int32_t command, uint8_t state);
  int32_t GetState(int32_t command) const;  // -1 for an unknown command
  uint32_t ExtendedStyle() const { return exStyleTb_; }
  void SetExtendedStyle(uint32_t ex);
  int32_t HotItem() const { return hot_; }
  // Height back to the button height plus the padding.
  void AutoSize();

  int32_t OnToolHitTest(Point client, Rect* toolRect, std::string* text) const override;

protected:
  LResult WindowProc(uint32_t message, WParam w, LParam l) override;
  virtual void PaintToolBar(DeviceContext& dc);

private:
  bool OnArrowPart(int32_t index, Point client) const;
  bool HasArrow(const TbButton& b) const;
  void Click(int32_t index);
  void SetHot(int32_t index);
  void DrawImage(DeviceContext& dc, int32_t image, int32_t x, int32_t y, bool enabled);

  std::vector<TbButton> buttons_;
  std::shared_ptr<Bitmap> strip_;
  Size imageSize_{16, 15};
  ColorRef transparent_ = 0xC0C0C0;
  uint32_t exStyleTb_ = 0;
  int32_t hot_ = -1;
  int32_t pressed_ = -1;
  bool pressedInside_ = false;
};

}  // namespace plat
