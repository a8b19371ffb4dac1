// Dialogs made from templates, and the dialog keys.
//
// Creation (CreateFromTemplate, modeless, as a child when the template
// has kWsChild, else a top-level window owned by the parent; DoModal, run
// in a modal loop with its owners disabled): the template's font is made
// (points at 96 pixels per inch; the default GUI font when the face cannot
// be made) and gives the base units (DialogBaseUnitsOf); the dialog's
// client area is its size in dialog units mapped by MapDialogRect, with a
// one-pixel border when it has kWsBorder (kWsCaption has it); a top-level
// dialog sits at its position in units from its owner's client origin (the
// screen's without owner), or centred on the owner (the screen) with
// kDsCenter (see kMaxDialogPixels); once initialised (WM_INITDIALOG may
// move or grow it) a modal one that did not move itself then is centred
// over its owner (CentreOver: the work area when the owner is hidden), and
// it is moved into the work area as far as its size allows
// (MoveIntoWorkArea). The controls are created in template
// order, each with the dialog's font; one that lies outside the dialog's client area or has no
// size, or whose class is unknown, is created all the same and reported
// once in the layer's trace. Then WM_INITDIALOG (wParam: the first
// control with kWsTabStop); a true answer puts the focus on it.
//
// Dialog keys (IsDialogMessage, run for a top-level dialog's messages by a
// pre-translation hook while it exists; child dialogs are walked as part
// of the dialog around them): each key first asks the focus control
// WM_GETDLGCODE (wParam: the key, lParam: the Message). kDlgcWantAllKeys
// keeps every key for the control. Otherwise Tab and Shift+Tab move the
// focus through the kWsTabStop controls in window order, skipping hidden
// and disabled ones, wrapping at the ends (landing on a radio group picks
// its checked button), unless kDlgcWantTab; arrow keys move inside the
// kWsGroup group of the focus control (a radio button reached is clicked),
// unless kDlgcWantArrows; Enter presses the focus push button, else the
// default button (DM_SETDEFID, the first kBsDefPushButton at creation),
// else sends IDOK; Escape sends IDCANCEL; Alt with a character (and the
// character alone when the focus control does not want characters,
// kDlgcWantChars) goes to the next control whose text has that mnemonic:
// a static hands it to the next control that takes the focus, a push
// button is clicked, a check or radio button gets the focus and is
// clicked, any other control gets the focus. A control reached by the
// keyboard that answers kDlgcHasSetSel has its whole text selected. Focus
// rectangles show only after the first such key (WM_QUERYUISTATE).
//
// The commands IDOK and IDCANCEL run OnOK (UpdateData(true), then
// EndDialog(IDOK) when it succeeded) and OnCancel (EndDialog(IDCANCEL));
// WM_CLOSE sends IDCANCEL. The background is kColorButtonFace unless
// WM_CTLCOLORDLG, sent to the dialog itself, answers a brush.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ui/DialogTemplate.h"
#include "ui/DialogUnits.h"
#include "ui/Font.h"
#include "ui/MessageQueue.h"
#include "ui/Window.h"

namespace plat {

class DataExchange;

// The largest client width and height of a dialog in pixels; a template
// asking for more is cut to it (and reported in the trace). A control is
// never made larger than its dialog's client area.
constexpr int32_t kMaxDialogPixels = 4096;

class Dialog : public Window {
public:
  Dialog();
  ~Dialog() override;

  // Modeless. False when the window could not be made.
  bool CreateFromTemplate(const DialogTemplate& t, WindowHandle parent);
  // Modal: creates the dialog hidden, shows it when its loop starts and
  // destroys it when the loop ends. EndDialog's result, -1 when the dialog
  // could not be made or was destroyed first.
  int32_t DoModal(const DialogTemplate& t, WindowHandle owner);
  // Ends a modal dialog's loop with result; a modeless dialog is hidden
  // (its creator destroys it). False for no dialog.
  bool EndDialog(int32_t result);
  int32_t Result() const { return result_; }

  DialogBaseUnits BaseUnits() const { return base_; }
  Rect MapDialogRect(const Rect& units) const { return plat::MapDialogRect(units, base_); }
  const std::shared_ptr<Font>& DialogFont() const { return font_; }
  // The control object made for an id (or given by CreateControl); null
  // for none.
  Window* Control(int32_t id) const;

  // The dialog keys for one message; true when it was a dialog key and
  // was handled (the message must not be dispatched).
  bool IsDialogMessage(const Message& m);
  // Tab and Shift+Tab in the outermost dialog among a child dialog's
  // parents (one that no dialog holds, inside a frame or a plain window):
  // the focus moves to the next or previous tab stop of its items, as a
  // top-level dialog's keys do.
  bool PreTranslateMessage(Message& m) override;
  // Moves the focus to a control as the keyboard would (selecting an
  // edit's text).
  void GotoControl(WindowHandle control);
  // The default button's id (0: none).
  int32_t DefaultId() const { return defId_; }
  void SetDefaultId(int32_t id);
  // Whether focus cues show (a dialog key was used).
  bool KeyboardCues() const;
  // Moves a top-level dialog, not resizing it, to lie inside the screen's
  // work area (its top-left corner inside when it is larger).
  void MoveIntoWorkArea();
  // Moves a top-level dialog, not resizing it, to the middle of a shown
  // owner's window rectangle (of the work area without one).
  void CentreOver(const Window* owner);

  // UpdateData: DoDataExchange in one direction; false (and the focus back
  // on the control) when a value was refused.
  bool UpdateData(bool save);

protected:
  LResult WindowProc(uint32_t message, WParam w, LParam l) override;
  // The object of a template control; the default asks the class registry
  // (a plain window for an unknown class).
  virtual std::unique_ptr<Window> CreateControl(const DialogControlTemplate& c);
  // WM_INITDIALOG: true puts the focus on the first tab stop. The default
  // runs UpdateData(false) and answers true.
  virtual bool OnInitDialog();
  virtual void OnOK();
  virtual void OnCancel();
  // WM_COMMAND other than IDOK and IDCANCEL; true when handled.
  virtual bool OnCommand(int32_t id, uint32_t code, WindowHandle control);
  virtual void DoDataExchange(DataExchange& dx);

private:
  // Moves the window's top-left corner there (its size kept).
  void MoveTopLeftTo(const Rect& to);
  bool Build(const DialogTemplate& t, WindowHandle parent, bool modal);
  // The dialog's items in window order, child dialogs walked into.
  std::vector<Window*> Items() const;
  Window* ItemOf(WindowHandle h) const;
  Window* NextTabItem(Window* from, bool backward) const;
  Window* NextGroupItem(Window* from, bool backward) const;
  bool Mnemonic(char32_t c, Window* from);
  void PressButton(int32_t id);
  void ShowKeyboardCues();

  std::shared_ptr<Font> font_;
  DialogBaseUnits base_{};
  std::vector<std::unique_ptr<Window>> controls_;
  int32_t defId_ = 0;
  int32_t result_ = 0;
  bool modal_ = false;
  bool cues_ = false;
  int32_t hook_ = 0;
  WindowHandle savedFocus_;
};

// Handle forms.
bool EndDialog(WindowHandle dialog, int32_t result);
bool IsDialogMessage(WindowHandle dialog, const Message& m);
// Dialog units of the dialog to pixels; false for no dialog.
bool MapDialogRect(WindowHandle dialog, Rect* rect);
// The point size of a template to a font's em height in pixels (96 dpi).
int32_t DialogFontPixels(int32_t points);

}  // namespace plat
