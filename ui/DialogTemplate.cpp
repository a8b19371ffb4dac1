// Dialog templates: the builder and the control-class registry.
#include "ui/DialogTemplate.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "ui/Button.h"
#include "ui/CheckListBox.h"
#include "ui/ComboBox.h"
#include "ui/Edit.h"
#include "ui/ListBox.h"
#include "ui/ProgressBar.h"
#include "ui/ScrollBar.h"
#include "ui/Static.h"
#include "ui/TrackBar.h"
#include "ui/UpDown.h"

namespace plat {
namespace {

// Fills a DialogTemplate step by step and turns control class names into window objects. Each
// builder call writes into one template held by value and returns the builder, so calls chain; the
// shorthands all end in Control, which appends to the list. The class names stored there are plain
// text and are not checked while building. Looking a name up is a separate path:
// MakeControlOfClass finds its factory in a process-wide table, which RegisterControlClass can
// extend at run time. That table is guarded by its mutex, while a builder has no lock of its own.
int16_t Units(int32_t v) { return int16_t(std::clamp(v, -32768, 32767)); }

// Folds ASCII capitals only, independent of the locale; other bytes, such as those of UTF-8 text,
// pass unchanged. "CheckListBox" becomes "checklistbox".
std::string Folded(std::string_view name) {
  std::string s(name);
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

// The keys must be in the form Folded returns. A built-in key written here with a capital would
// not be found, because lookups fold the name first.
struct Registry {
  std::mutex mu;
  std::map<std::string, ControlFactory> classes;
  Registry() {
    classes["button"] = [] { return std::make_unique<Button>(); };
    classes["static"] = [] { return std::make_unique<Static>(); };
    classes["edit"] = [] { return std::make_unique<Edit>(); };
    classes["listbox"] = [] { return std::make_unique<ListBox>(); };
    classes["checklistbox"] = [] { return std::make_unique<CheckListBox>(); };
    classes["combobox"] = [] { return std::make_unique<ComboBox>(); };
    classes["scrollbar"] = [] { return std::make_unique<ScrollBar>(); };
    classes["msctls_updown32"] = [] { return std::make_unique<UpDown>(); };
    classes["msctls_progress32"] = [] { return std::make_unique<ProgressBar>(); };
    classes["msctls_trackbar32"] = [] { return std::make_unique<TrackBar>(); };
  }
};

Registry& TheRegistry() {
  // Allocated once on first use and not deleted, so lookups made while other static objects are
  // destroyed still find a live table.
  static auto* r = new Registry;
  return *r;
}

}  // namespace

DialogTemplateBuilder::DialogTemplateBuilder(std::string_view caption, int32_t cx, int32_t cy, uint32_t style) {
  t_.caption = caption;
  t_.cx = Units(cx);
  t_.cy = Units(cy);
  // Replaces the template's default style rather than adding to it, so a caller passing its own
  // style must include the caption or popup bits it wants.
  t_.style = style;
}

DialogTemplateBuilder& DialogTemplateBuilder::Font(std::string_view face, int32_t points) {
  t_.faceName = face;
  // Keeps the size in 1..200: 0 becomes 1 and 500 becomes 200.
  t_.pointSize = std::clamp(points, 1, 200);
  return *this;
}

DialogTemplateBuilder& DialogTemplateBuilder::Position(int32_t x, int32_t y) {
  t_.x = Units(x);
  t_.y = Units(y);
  return *this;
}

DialogTemplateBuilder& DialogTemplateBuilder::ExStyle(uint32_t exStyle) {
  t_.exStyle = exStyle;
  return *this;
}

DialogTemplateBuilder& DialogTemplateBuilder::Control(std::string_view className, int32_t id, std::string_view text,
                                                      int32_t x, int32_t y, int32_t cx, int32_t cy, uint32_t style,
                                                      uint32_t exStyle) {
  DialogControlTemplate c;
  c.className = className;
  c.id = id;
  c.text = text;
  // Each value is clamped separately, so x 40000 is stored as 32767 while the other three keep
  // theirs.
  c.x = Units(x), c.y = Units(y), c.cx = Units(cx), c.cy = Units(cy);
  // No other style is added here. A caller using Control directly passes kWsVisible and kWsTabStop
  // itself, unlike with the shorthands.
  c.style = style | kWsChild;
  c.exStyle = exStyle;
  t_.controls.push_back(std::move(c));
  return *this;
}

DialogTemplateBuilder& DialogTemplateBuilder::PushButton(int32_t id, std::string_view text, int32_t x, int32_t y,
                                                         int32_t cx, int32_t cy, uint32_t style) {
  // The caller's style is ORed in, so it can add bits but not remove the ones set here. It should
  // not name a second button kind, whose bits would mix with this one; the same holds for the
  // other button shorthands.
  return Control("BUTTON", id, text, x, y, cx, cy, kBsPushButton | kWsVisible | kWsTabStop | style);
}
DialogTemplateBuilder& DialogTemplateBuilder::DefPushButton(int32_t id, std::string_view text, int32_t x, int32_t y,
                                                            int32_t cx, int32_t cy, uint32_t style) {
  return Control("BUTTON", id, text, x, y, cx, cy, kBsDefPushButton | kWsVisible | kWsTabStop | style);
}
DialogTemplateBuilder& DialogTemplateBuilder::CheckBox(int32_t id, std::string_view text, int32_t x, int32_t y,
                                                       int32_t cx, int32_t cy, uint32_t style) {
  return Control("BUTTON", id, text, x, y, cx, cy, kBsAutoCheckBox | kWsVisible | kWsTabStop | style);
}
DialogTemplateBuilder& DialogTemplateBuilder::RadioButton(int32_t id, std::string_view text, int32_t x, int32_t y,
                                                          int32_t cx, int32_t cy, uint32_t style) {
  // No kWsTabStop is added, so Tab reaches a radio button only when the caller's style has it.
  return Control("BUTTON", id, text, x, y, cx, cy, kBsAutoRadioButton | kWsVisible | style);
}
DialogTemplateBuilder& DialogTemplateBuilder::GroupBox(int32_t id, std::string_view text, int32_t x, int32_t y,
                                                       int32_t cx, int32_t cy, uint32_t style) {
  return Control("BUTTON", id, text, x, y, cx, cy, kBsGroupBox | kWsVisible | style);
}
DialogTemplateBuilder& DialogTemplateBuilder::Label(int32_t id, std::string_view text, int32_t x, int32_t y,
                                                    int32_t cx, int32_t cy, uint32_t style) {
  return Control("STATIC", id, text, x, y, cx, cy, kWsVisible | style);
}
DialogTemplateBuilder& DialogTemplateBuilder::Edit(int32_t id, int32_t x, int32_t y, int32_t cx, int32_t cy,
                                                   uint32_t style) {
  // Passing a style replaces the default argument: with 0 the edit loses kEsAutoHScroll but keeps
  // its border and tab stop.
  return Control("EDIT", id, "", x, y, cx, cy, kWsVisible | kWsTabStop | kWsBorder | style);
}
DialogTemplateBuilder& DialogTemplateBuilder::ListBox(int32_t id, int32_t x, int32_t y, int32_t cx, int32_t cy,
                                                      uint32_t style) {
  return Control("LISTBOX", id, "", x, y, cx, cy, kWsVisible | kWsTabStop | kWsBorder | style);
}
DialogTemplateBuilder& DialogTemplateBuilder::ComboBox(int32_t id, int32_t x, int32_t y, int32_t cx, int32_t cy,
                                                       uint32_t style) {
  return Control("COMBOBOX", id, "", x, y, cx, cy, kWsVisible | kWsTabStop | style);
}

bool RegisterControlClass(std::string_view className, ControlFactory factory) {
  // An empty std::function is refused here, since calling it later in MakeControlOfClass would
  // throw.
  if (className.empty() || !factory) return false;
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.mu);
  // The folded key lets a program replace a built-in: registering "Edit" overwrites the entry
  // "edit". Controls already made are not affected.
  r.classes[Folded(className)] = std::move(factory);
  return true;
}

std::unique_ptr<Window> MakeControlOfClass(std::string_view className) {
  Registry& r = TheRegistry();
  // The factory is copied under the lock and called after it is released. A factory may therefore
  // register or make other classes itself without locking the same mutex twice, and replacing the
  // entry meanwhile does not destroy the function being run.
  ControlFactory f;
  {
    std::lock_guard<std::mutex> lock(r.mu);
    auto it = r.classes.find(Folded(className));
    if (it == r.classes.end()) return nullptr;
    f = it->second;
  }
  return f();
}

}  // namespace plat
