// Drops queued input of one window: every mouse move and every keyboard
// message (0x100 to 0x108) of the window leaves the calling thread's
// queue; other messages and other windows' input stay.
#pragma once

#include "ui/Window.h"

void DiscardInputMessages(plat::WindowHandle window);
