// Data exchange between a dialog's controls and values (UpdateData):
// loading (save false) puts each value into its control; saving reads it
// back with its checks.
//
// A saved value that does not parse or lies outside its range is refused:
// the value is left as it was, a message box says what is expected, the
// focus goes back to the control with its text selected, and every
// exchange after it in the same pass does nothing; the call answers false,
// and so does Failed(). Numbers are read and written with "." whatever the
// locale; doubles are written with 15 significant digits.
#pragma once

#include <cstdint>
#include <limits>
#include <string>

#include "ui/Window.h"

namespace plat {

class Dialog;

class DataExchange {
public:
  DataExchange(Dialog& dialog, bool save) : dialog_(dialog), save_(save) {}

  bool Saving() const { return save_; }
  bool Failed() const { return failed_; }
  // The control that refused its value (none when nothing failed).
  WindowHandle FailedControl() const { return failedControl_; }

  // An edit's text; with maxChars (code points, 0: none) loading sets the
  // edit's limit and saving refuses a longer text.
  bool Text(int32_t id, std::string& value, uint32_t maxChars = 0);
  bool Int(int32_t id, int32_t& value, int32_t min = std::numeric_limits<int32_t>::min(),
           int32_t max = std::numeric_limits<int32_t>::max());
  bool UInt(int32_t id, uint32_t& value, uint32_t min = 0, uint32_t max = std::numeric_limits<uint32_t>::max());
  bool Double(int32_t id, double& value, double min = -std::numeric_limits<double>::max(),
              double max = std::numeric_limits<double>::max());
  // A check box's kBst* state.
  bool Check(int32_t id, int32_t& state);
  // The index of the checked radio button in the group that starts at id
  // (-1 for none).
  bool Radio(int32_t id, int32_t& index);
  // A combo box's or list box's selected index (-1 for none).
  bool ComboIndex(int32_t id, int32_t& index);
  bool ListIndex(int32_t id, int32_t& index);
  // A trackbar's or scroll bar's position.
  bool SliderPos(int32_t id, int32_t& pos);

  // The number texts the exchange writes and reads.
  static std::string FormatInt(int64_t v);
  static std::string FormatDouble(double v);
  // Leading and trailing blanks allowed; false for anything else that is
  // not a number in range of the type.
  static bool ParseInt(const std::string& text, int64_t* out);
  static bool ParseDouble(const std::string& text, double* out);

private:
  Window* ControlOf(int32_t id);
  template <class T>
  bool Integer(int32_t id, T& value, T min, T max, const char* notANumber);
  bool Refuse(Window* control, const std::string& message);

  Dialog& dialog_;
  bool save_;
  bool failed_ = false;
  WindowHandle failedControl_;
};

}  // namespace plat
