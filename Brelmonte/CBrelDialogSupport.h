// What the panel controls' dialogs share: their templates (129: the spin
// edit; 412: the edit-slider; 427: the exposure edit-slider) and the
// subclassing of a template control by a member window object.
#pragma once

#include <cstdint>

#include "ui/DialogTemplate.h"
#include "ui/ScrollBar.h"
#include "ui/Window.h"

namespace cbrel {

plat::DialogTemplate SpinEditTemplate();      // 129
plat::DialogTemplate EditSliderTemplate();    // 412
plat::DialogTemplate ExposureSliderTemplate();  // 427

// Puts member in the place of the dialog's child placeholder: the same
// class of behaviour is the member's own; the rectangle, styles, text,
// font, id and place in the window order are the placeholder's (a combo
// box's height the one it was made with, its dropped list's), which is
// destroyed. False when there is no placeholder or the member cannot be
// made.
bool SubclassChild(plat::Window& dialog, plat::WindowHandle placeholder, plat::Window& member);
bool SubclassDlgItem(plat::Window& dialog, int32_t id, plat::Window& member);

// The child's window rectangle in the client coordinates of its parent.
plat::Rect RectInParent(const plat::Window& child);

// Where a scroll bar's notification code takes its position (a line is 20
// pixels, a page the bar's page less a line): false for the codes that
// move nothing.
bool ScrolledPosition(const plat::ScrollState& s, uint32_t code, int32_t* pos);

}  // namespace cbrel
