// Data exchange: numbers, texts, check states, radio groups, selections and
// slider positions, with range checks that refuse a value.
#include "ui/DataExchange.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "platform/MessageBox.h"
#include "ui/ControlMessages.h"
#include "ui/Dialog.h"
#include "ui/Edit.h"
#include "ui/TrackBar.h"

namespace plat {
namespace {

// Moves values between variables and dialog controls by window messages, in the direction save_
// gives. Each exchange first gives up if an earlier one failed, then looks up its control, then
// either sends the value or reads it back. Text and number checks end in Refuse, which sets the
// failed_ flag that stops the rest of the pass. A control that isn't found also answers false but
// leaves failed_ alone, so later exchanges still run.
std::string Trimmed(const std::string& s) {
  size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(" \t");
  return s.substr(a, b - a + 1);
}

// Fills the first %1, then the first %2, searching from the start again, so a text put in for %1
// must not itself contain %2. A placeholder the pattern lacks is skipped, which lets the length
// message pass an empty second text.
std::string Replace2(std::string pattern, const std::string& a, const std::string& b) {
  size_t p = pattern.find("%1");
  if (p != std::string::npos) pattern.replace(p, 2, a);
  p = pattern.find("%2");
  if (p != std::string::npos) pattern.replace(p, 2, b);
  return pattern;
}

}  // namespace

std::string DataExchange::FormatInt(int64_t v) { return std::to_string(v); }

std::string DataExchange::FormatDouble(double v) {
  char buf[64];
  // Fifteen digits hide binary rounding: 0.1 + 0.2 is written as 0.3. to_chars adds no NUL, so the
  // string is built from the end pointer it returns.
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15);
  return std::string(buf, r.ptr);
}

bool DataExchange::ParseInt(const std::string& text, int64_t* out) {
  std::string t = Trimmed(text);
  if (t.empty()) return false;
  const char* b = t.data();
  const char* e = b + t.size();
  // from_chars accepts a minus sign but no plus sign, so a leading plus is stepped over here.
  if (*b == '+') ++b;
  int64_t v = 0;
  auto r = std::from_chars(b, e, v);
  // The end pointer must reach the end of the trimmed text; "12abc" stops after 12 and is
  // rejected. A number too large for 64 bits comes back as an error code, and *out stays
  // untouched.
  if (r.ec != std::errc() || r.ptr != e) return false;
  *out = v;
  return true;
}

bool DataExchange::ParseDouble(const std::string& text, double* out) {
  std::string t = Trimmed(text);
  if (t.empty()) return false;
  const char* b = t.data();
  const char* e = b + t.size();
  if (*b == '+') ++b;
  double v = 0;
  auto r = std::from_chars(b, e, v, std::chars_format::general);
  // from_chars also reads "inf" and "nan" as numbers; isfinite keeps them out, so the range test
  // in Double never meets a NaN, which would pass both of its comparisons.
  if (r.ec != std::errc() || r.ptr != e || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

Window* DataExchange::ControlOf(int32_t id) { return dialog_.Control(id); }

bool DataExchange::Refuse(Window* control, const std::string& message) {
  failed_ = true;
  failedControl_ = control ? control->Handle() : WindowHandle{};
  ShowMessageBox(message.c_str(), dialog_.Text().c_str(), MessageIcon::Warning, kAnswerOk);
  // The handle was stored before the message box because windows can be destroyed while the box is
  // open. It is tested again before the control pointer is used.
  if (control && IsWindow(failedControl_)) {
    dialog_.GotoControl(failedControl_);
    control->SendMessage(kEmSetSel, 0, -1);
  }
  return false;
}

bool DataExchange::Text(int32_t id, std::string& value, uint32_t maxChars) {
  if (failed_) return false;
  Window* c = ControlOf(id);
  if (!c) return false;
  if (!save_) {
    // With maxChars 0 no message is sent, so a limit the edit already has stays in force.
    if (maxChars) c->SendMessage(kEmLimitText, maxChars);
    c->SendMessage(kWmSetText, 0, LParam(value.c_str()));
    return true;
  }
  std::string t = c->Text();
  // Counts code points rather than bytes: "日本" is 6 bytes of UTF-8 but counts as 2.
  if (maxChars && DecodeUtf8(t).size() > maxChars)
    return Refuse(c, Replace2("%1 文字以下で入力してください。", std::to_string(maxChars), ""));
  value = t;
  return true;
}

template <class T>
bool DataExchange::Integer(int32_t id, T& value, T min, T max, const char* notANumber) {
  if (failed_) return false;
  Window* c = ControlOf(id);
  if (!c) return false;
  if (!save_) {
    std::string t = FormatInt(int64_t(value));
    c->SendMessage(kWmSetText, 0, LParam(t.c_str()));
    return true;
  }
  int64_t v = 0;
  // Parsing in 64 bits lets values outside T be caught before the cast instead of wrapping. For
  // UInt, "-1" parses but is below 0, so it gets the notANumber message; the message with the
  // bounds is for values that fit T but miss min or max.
  if (!ParseInt(c->Text(), &v) || v < int64_t(std::numeric_limits<T>::min()) || v > int64_t(std::numeric_limits<T>::max()))
    return Refuse(c, notANumber);
  if (v < int64_t(min) || v > int64_t(max))
    return Refuse(c, Replace2("%1 から %2 までの整数を入力してください。", FormatInt(int64_t(min)), FormatInt(int64_t(max))));
  value = T(v);
  return true;
}

bool DataExchange::Int(int32_t id, int32_t& value, int32_t min, int32_t max) {
  return Integer<int32_t>(id, value, min, max, "整数を入力してください。");
}

bool DataExchange::UInt(int32_t id, uint32_t& value, uint32_t min, uint32_t max) {
  return Integer<uint32_t>(id, value, min, max, "正の整数を入力してください。");
}

bool DataExchange::Double(int32_t id, double& value, double min, double max) {
  if (failed_) return false;
  Window* c = ControlOf(id);
  if (!c) return false;
  if (!save_) {
    std::string t = FormatDouble(value);
    c->SendMessage(kWmSetText, 0, LParam(t.c_str()));
    return true;
  }
  double v = 0;
  if (!ParseDouble(c->Text(), &v)) return Refuse(c, "数値を入力してください。");
  if (v < min || v > max)
    return Refuse(c, Replace2("%1 から %2 までの数値を入力してください。", FormatDouble(min), FormatDouble(max)));
  value = v;
  return true;
}

bool DataExchange::Check(int32_t id, int32_t& state) {
  if (failed_) return false;
  Window* c = ControlOf(id);
  if (!c) return false;
  // A negative state is sent as 0, unchecked.
  if (!save_) c->SendMessage(kBmSetCheck, WParam(std::max(state, 0)));
  else state = int32_t(c->SendMessage(kBmGetCheck));
  return true;
}

// Walks the parent's children in their order from the first button up to the next child with the
// group style. Loading an index that matches no button, such as -1, unchecks the whole group.
bool DataExchange::Radio(int32_t id, int32_t& index) {
  if (failed_) return false;
  Window* first = ControlOf(id);
  Window* parent = first ? Window::FromHandle(first->GetParent()) : nullptr;
  if (!parent) return false;
  std::vector<WindowHandle> kids = parent->Children();
  auto it = std::find(kids.begin(), kids.end(), first->Handle());
  int32_t i = 0;
  if (save_) index = -1;
  for (; it != kids.end(); ++it) {
    Window* w = Window::FromHandle(*it);
    if (!w) continue;
    // The first button normally carries the group style itself, so it is exempt; otherwise the
    // walk would end at once.
    if (w != first && (w->Style() & kWsGroup)) break;
    // Other controls in the group use up no index: radio, label, radio are counted as 0, skipped,
    // 1.
    if (!(w->SendMessage(kWmGetDlgCode) & kDlgcRadioButton)) continue;
    if (save_) {
      // If several buttons are checked, the first one wins.
      if (w->SendMessage(kBmGetCheck) == kBstChecked && index < 0) index = i;
    } else {
      w->SendMessage(kBmSetCheck, i == index ? kBstChecked : kBstUnchecked);
    }
    ++i;
  }
  return true;
}

bool DataExchange::ComboIndex(int32_t id, int32_t& index) {
  if (failed_) return false;
  Window* c = ControlOf(id);
  if (!c) return false;
  // Going through intptr_t keeps -1 as all one bits in WParam, the value that clears the
  // selection.
  if (!save_) c->SendMessage(kCbSetCurSel, WParam(intptr_t(index)));
  else index = int32_t(c->SendMessage(kCbGetCurSel));
  return true;
}

bool DataExchange::ListIndex(int32_t id, int32_t& index) {
  if (failed_) return false;
  Window* c = ControlOf(id);
  if (!c) return false;
  if (!save_) c->SendMessage(kLbSetCurSel, WParam(intptr_t(index)));
  else index = int32_t(c->SendMessage(kLbGetCurSel));
  return true;
}

bool DataExchange::SliderPos(int32_t id, int32_t& pos) {
  if (failed_) return false;
  Window* c = ControlOf(id);
  if (!c) return false;
  // The two control kinds take their arguments in opposite order: a trackbar wants the redraw flag
  // first and the position second, a scroll bar the position first. Any control that is not a
  // TrackBar is treated as a scroll bar.
  bool track = dynamic_cast<TrackBar*>(c) != nullptr;
  if (!save_) {
    if (track) c->SendMessage(kTbmSetPos, 1, LParam(pos));
    else c->SendMessage(kSbmSetPos, WParam(intptr_t(pos)), 1);
  } else {
    pos = int32_t(c->SendMessage(track ? kTbmGetPos : kSbmGetPos));
  }
  return true;
}

}  // namespace plat
