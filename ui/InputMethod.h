// Input methods of the window layer: composition (preedit) as messages to
// the focus window, committed text as characters.
//
// A composition starts with WM_IME_STARTCOMPOSITION, each change of its
// text comes as WM_IME_COMPOSITION (lParam kGcsCompStr | kGcsCursorPos)
// and it ends with WM_IME_ENDCOMPOSITION; the window reads the text with
// GetCompositionString. Committed text comes as WM_CHAR code units (UTF-16,
// through kVkPacket keys and TranslateMessage), after the end of the
// composition. The messages go through the input queue, so they keep
// their order with keys and characters. The edit control draws the text
// inline, underlined, at its caret.
//
// The X11 back end feeds this from XIM (on-the-spot preedit, else
// over-the-spot at CaretPosition, else root); tests call the same
// functions directly (the headless hook).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ui/DrawingTypes.h"
#include "ui/Window.h"

namespace plat {

// lParam flags of WM_IME_COMPOSITION.
enum : uint32_t {
  kGcsCompStr = 0x0008,
  kGcsCursorPos = 0x0080,
  kGcsResultStr = 0x0800,
};

struct Composition {
  bool active = false;
  std::u32string text;  // the preedit
  int32_t caret = 0;    // in code points of text
};

// The calling thread's composition (what the last message said).
Composition GetCompositionString();

// The feed (UI thread), aimed at the focus window at the time of the call.
// Start is implied by the first Update; End without a composition does
// nothing; Commit ends a composition, then types the text.
void ImeStartComposition();
void ImeUpdateComposition(std::u32string_view text, int32_t caret);
void ImeEndComposition();
void ImeCommit(std::string_view utf8);

// Where the caret of the focus edit is, for an input method's window: the
// top-level window and the caret rectangle in that window's coordinates.
// False when no edit has the focus.
bool CaretPosition(WindowHandle* topLevel, Rect* inTopLevel);

}  // namespace plat
