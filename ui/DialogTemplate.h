// Dialog templates in code: a dialog's size in dialog units, its font
// (face and points), styles, caption and its controls in order (class,
// id, text, position and size in dialog units, styles). The order is the
// controls' window order and tab order.
//
// Positions and sizes are 16-bit dialog units as in the stored form of a
// template: values outside -32768..32767 are clamped when added.
//
// Control classes by name, case-insensitively: "BUTTON", "STATIC",
// "EDIT", "LISTBOX", "CheckListBox", "COMBOBOX", "SCROLLBAR", "msctls_updown32",
// "msctls_progress32", "msctls_trackbar32", and any a program registers
// (RegisterControlClass). A class nobody knows is created as a plain
// window and reported in the layer's trace.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/ControlMessages.h"
#include "ui/Window.h"

namespace plat {

// The id of a control that has none (a label).
constexpr int32_t kNoControlId = -1;

struct DialogControlTemplate {
  std::string className;
  int32_t id = kNoControlId;
  std::string text;  // UTF-8
  int16_t x = 0;
  int16_t y = 0;
  int16_t cx = 0;
  int16_t cy = 0;
  uint32_t style = 0;  // kWsChild is always added
  uint32_t exStyle = 0;
};

struct DialogTemplate {
  uint32_t style = kWsPopup | kWsCaption | kWsSysMenu | kDsModalFrame;
  uint32_t exStyle = 0;
  int16_t x = 0;
  int16_t y = 0;
  int16_t cx = 0;
  int16_t cy = 0;
  std::string caption;
  std::string faceName = "ＭＳ Ｐゴシック";
  int32_t pointSize = 9;
  std::vector<DialogControlTemplate> controls;
};

// Builds a template one control at a time, in the order of the
// dialog's window and tab order. The shorthands add the styles their
// kind always has (kWsVisible, kWsTabStop where the kind takes the focus,
// the border of an edit) to the ones given.
class DialogTemplateBuilder {
public:
  DialogTemplateBuilder(std::string_view caption, int32_t cx, int32_t cy, uint32_t style = kWsPopup | kWsCaption |
                                                                                            kWsSysMenu | kDsModalFrame);
  DialogTemplateBuilder& Font(std::string_view face, int32_t points);
  DialogTemplateBuilder& Position(int32_t x, int32_t y);
  DialogTemplateBuilder& ExStyle(uint32_t exStyle);

  DialogTemplateBuilder& Control(std::string_view className, int32_t id, std::string_view text, int32_t x, int32_t y,
                                 int32_t cx, int32_t cy, uint32_t style, uint32_t exStyle = 0);
  DialogTemplateBuilder& PushButton(int32_t id, std::string_view text, int32_t x, int32_t y, int32_t cx, int32_t cy,
                                    uint32_t style = 0);
  DialogTemplateBuilder& DefPushButton(int32_t id, std::string_view text, int32_t x, int32_t y, int32_t cx, int32_t cy,
                                       uint32_t style = 0);
  DialogTemplateBuilder& CheckBox(int32_t id, std::string_view text, int32_t x, int32_t y, int32_t cx, int32_t cy,
                                  uint32_t style = 0);  // auto check box
  DialogTemplateBuilder& RadioButton(int32_t id, std::string_view text, int32_t x, int32_t y, int32_t cx, int32_t cy,
                                     uint32_t style = 0);  // auto radio button
  DialogTemplateBuilder& GroupBox(int32_t id, std::string_view text, int32_t x, int32_t y, int32_t cx, int32_t cy,
                                  uint32_t style = 0);
  DialogTemplateBuilder& Label(int32_t id, std::string_view text, int32_t x, int32_t y, int32_t cx, int32_t cy,
                               uint32_t style = kSsLeft);
  DialogTemplateBuilder& Edit(int32_t id, int32_t x, int32_t y, int32_t cx, int32_t cy, uint32_t style = kEsAutoHScroll);
  DialogTemplateBuilder& ListBox(int32_t id, int32_t x, int32_t y, int32_t cx, int32_t cy, uint32_t style = kLbsNotify);
  DialogTemplateBuilder& ComboBox(int32_t id, int32_t x, int32_t y, int32_t cx, int32_t cy,
                                  uint32_t style = kCbsDropDownList);

  const DialogTemplate& Get() const { return t_; }
  DialogTemplate Build() const { return t_; }

private:
  DialogTemplate t_;
};

// A factory that makes the window object of a control class.
using ControlFactory = std::function<std::unique_ptr<Window>()>;
// Registers (or replaces) a class for templates; false for an empty name.
bool RegisterControlClass(std::string_view className, ControlFactory factory);
// A new, not yet created object of the class; null for an unknown class.
std::unique_ptr<Window> MakeControlOfClass(std::string_view className);

}  // namespace plat
