// The status bar control of the window layer: a band of parts along the
// bottom of its parent.
//
// Parts: SB_SETPARTS (wParam the count, lParam an int32_t array of right
// edges in client coordinates, -1 for "to the right end") sets them; one
// part spanning the bar is the start. Each part is drawn as a sunken box
// (kSbtNoBorders: none, kSbtPopOut: raised) from its left edge (the
// previous right edge, 0 for the first) plus kPartGap to its right edge,
// between kBorderY and the bar's height minus 1; its text sits
// kTextInset inside. SB_SETTEXT (wParam part | kSbt* kind, lParam the
// UTF-8 text, or for kSbtOwnerDraw the item data) sets it; an owner-drawn
// part is drawn by the parent through WM_DRAWITEM (kOdtStatic, ctlId the
// bar's id, itemId the part, itemData as set, itemRect inside the box).
// SB_GETTEXT (lParam a std::string* to fill) / SB_GETTEXTLENGTH answer the
// text and its length (low word) with the kind (high word); SB_GETPARTS
// (wParam room, lParam int32_t*) answers the count; SB_GETRECT (wParam
// part, lParam Rect*) the part's box.
//
// Child windows placed over a part (AttachToPart) follow the part's box
// (inset by kChildInset) whenever parts or the bar's size change. With
// kSbarsSizeGrip the bar draws a size grip of kGripSize in its lower right
// corner, and the last part ends before it; WM_NCHITTEST there answers
// kHtBottomRight.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/Window.h"

namespace plat {

class StatusBar : public Window {
public:
  static constexpr int32_t kBorderY = 2;
  static constexpr int32_t kPartGap = 2;
  static constexpr int32_t kTextInset = 3;
  static constexpr int32_t kChildInset = 1;
  static constexpr int32_t kGripSize = 14;

  StatusBar();
  ~StatusBar() override;

  // A child of parent along its bottom, the font's cell height plus 8
  // pixels high.
  bool Create(uint32_t style, WindowHandle parent, int32_t id);

  bool SetParts(const std::vector<int32_t>& rights);
  int32_t PartCount() const { return int32_t(parts_.size()); }
  // The box of a part in client coordinates (empty for a bad index).
  Rect GetPartRect(int32_t part) const;
  bool SetPartText(int32_t part, std::string_view text, uint32_t kind = 0);
  bool SetPartOwnerDraw(int32_t part, uintptr_t data);
  std::string GetPartText(int32_t part) const;
  // Keeps child over the part (a later call for the same child moves it).
  bool AttachToPart(WindowHandle child, int32_t part);

protected:
  LResult WindowProc(uint32_t message, WParam w, LParam l) override;
  virtual void PaintStatusBar(DeviceContext& dc);

private:
  struct Part {
    int32_t right = -1;
    std::string text;
    uint32_t kind = 0;
    uintptr_t data = 0;
  };
  void PlaceChildren();
  bool HasGrip() const { return (Style() & kSbarsSizeGrip) != 0; }

  std::vector<Part> parts_;
  std::vector<std::pair<WindowHandle, int32_t>> attached_;
};

}  // namespace plat
