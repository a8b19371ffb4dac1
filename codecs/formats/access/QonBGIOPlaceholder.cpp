// The stand-in readers and writers.
#include "codecs/formats/access/QonBGIOPlaceholder.h"

#include <cstring>

namespace {

int16_t CopyClassText(const std::string& text, char* out) {
  if (out == nullptr) return -3;
  size_t n = text.size() < QON_BDLL_CLASS_NAME_CAPACITY - 1 ? text.size() : QON_BDLL_CLASS_NAME_CAPACITY - 1;
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
  return 0;
}

// Returns -3 for a null out, -1 for a code other than these two, else the status of setting the
// text.
int16_t TextProperty(uint32_t code, const std::string& ext, const std::string& filter, QonBTypedValue* out) {
  if (out == nullptr) return -3;
  if (code == QON_PROP_EXTENSION) return out->SetTypedValueText(ext.c_str(), code);
  if (code == QON_PROP_FILTER_TEXT) return out->SetTypedValueText(filter.c_str(), code);
  return -1;
}

// Place 0 is the extension and place 1 the filter text, matching the property count of 2.
uint32_t IndexCode(int32_t index) {
  return index == 0 ? QON_PROP_EXTENSION : index == 1 ? QON_PROP_FILTER_TEXT : 0;
}

}  // namespace

int16_t QonBGIORPlaceholder::GetClassName(char* out) { return CopyClassText(classText_, out); }
int16_t QonBGIORPlaceholder::GetProperty(uint32_t code, QonBTypedValue* out) {
  return TextProperty(code, extension_, filterText_, out);
}
int16_t QonBGIORPlaceholder::GetPropertyByIndex(int32_t index, QonBTypedValue* out) {
  return TextProperty(IndexCode(index), extension_, filterText_, out);
}

int16_t QonBGIOWPlaceholder::GetClassName(char* out) { return CopyClassText(classText_, out); }
int16_t QonBGIOWPlaceholder::GetProperty(uint32_t code, QonBTypedValue* out) {
  return TextProperty(code, extension_, filterText_, out);
}
int16_t QonBGIOWPlaceholder::GetPropertyByIndex(int32_t index, QonBTypedValue* out) {
  return TextProperty(IndexCode(index), extension_, filterText_, out);
}
