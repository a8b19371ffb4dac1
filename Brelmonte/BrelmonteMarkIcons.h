// The frame-mark icon set the window side hands to the controller: one
// bitmap element for each of the controller's mark image names, drawn here.
#pragma once

class QonZLayer;

// A new layer holding the nine icons, each named as the controller looks it
// up; null without memory. The caller owns it.
QonZLayer* MakeFrameMarkIcons();
