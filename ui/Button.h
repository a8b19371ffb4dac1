// The button control: push and default push buttons, check boxes (two- and
// three-state, automatic or not), radio buttons (automatic ones check
// themselves and clear the others of their kWsGroup group), push-like
// check and radio buttons, group boxes, owner-drawn buttons (WM_DRAWITEM
// to the parent with the item's state), icon and bitmap buttons.
//
// Messages: BM_GETCHECK, BM_SETCHECK (wParam: kBst*), BM_GETSTATE (check
// state with kBstPushed, kBstFocus, kBstHot), BM_SETSTATE (wParam: pushed),
// BM_SETSTYLE (wParam: the new kind and kBs* bits, lParam: redraw),
// BM_CLICK, BM_SETIMAGE / BM_GETIMAGE (wParam: kImageIcon or kImageBitmap,
// lParam: a std::shared_ptr<Icon>* or std::shared_ptr<Bitmap>* the button
// copies from or into). WM_GETDLGCODE: kDlgcButton, with
// kDlgcDefPushButton / kDlgcUndefPushButton for push buttons,
// kDlgcRadioButton for radio buttons; group boxes answer kDlgcStatic.
//
// Input: a left press takes the focus and the capture and pushes the
// button while the pointer stays on it; the release on it clicks. Space
// pushes, its release clicks. A click changes an automatic button's check
// and sends BN_CLICKED (WM_COMMAND) to the parent; a double click sends
// BN_DOUBLECLICKED for radio, owner-drawn and kBsNotify buttons (others
// take it as a press). kBsNotify buttons also send BN_SETFOCUS and
// BN_KILLFOCUS.
//
// Painting: WM_CTLCOLORBTN (push buttons) or WM_CTLCOLORSTATIC (the
// others) to the parent for the background and text colour; the face
// kColorButtonFace (kHotFaceColour under the pointer), sunken while
// pushed; a push button that has the focus, or is the default while no
// other push button has it, gets the one-pixel default frame; disabled
// text in kColorGrayText; the focus rectangle only when focus cues show.
#pragma once

#include <cstdint>
#include <memory>

#include "ui/Bitmap.h"
#include "ui/ControlMessages.h"
#include "ui/Icon.h"
#include "ui/Window.h"

namespace plat {

class Button : public Window {
public:
  static constexpr int32_t kCheckSize = 13;
  static constexpr int32_t kTextGap = 4;

  Button();
  ~Button() override;

  uint32_t Kind() const { return Style() & kBsTypeMask; }
  uint32_t GetCheck() const { return check_; }
  void SetCheck(uint32_t state);
  uint32_t GetState() const;
  bool IsPushed() const { return pushed_; }
  bool IsHot() const { return hot_; }
  // A click as the user makes it: the check changes, BN_CLICKED goes out.
  void Click();
  void SetIcon(std::shared_ptr<Icon> icon);
  void SetBitmap(std::shared_ptr<Bitmap> bitmap);
  // Whether it draws the default frame now.
  bool ShowsDefaultFrame() const;

protected:
  LResult WindowProc(uint32_t message, WParam w, LParam l) override;
  virtual void PaintButton(DeviceContext& dc);

private:
  bool IsPushKind() const { return Kind() == kBsPushButton || Kind() == kBsDefPushButton; }
  bool IsRadioKind() const { return Kind() == kBsRadioButton || Kind() == kBsAutoRadioButton; }
  bool IsCheckKind() const {
    return Kind() == kBsCheckBox || Kind() == kBsAutoCheckBox || Kind() == kBs3State || Kind() == kBsAuto3State;
  }
  void SetPushed(bool pushed);
  void Notify(uint32_t code);
  void RepaintPushSiblings();

  uint32_t check_ = kBstUnchecked;
  bool pushed_ = false;
  bool tracking_ = false;
  bool spaceDown_ = false;
  bool hot_ = false;
  std::shared_ptr<Icon> icon_;
  std::shared_ptr<Bitmap> bitmap_;
};

}  // namespace plat
