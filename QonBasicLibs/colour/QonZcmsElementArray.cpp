// Number-array tag elements.
#include "QonBasicLibs/colour/QonZcmsElementArray.h"

#include "QonBasicLibs/colour/QonZcmsFixed16.h"

namespace {

// "N elems", then four values a line as "index:hex " of the given digits.
template <typename Value>
std::string WordDump(uint32_t count, int digits, Value value) {
  // The caller passes the reader as a callable, so one loop serves both word arrays: digits is 4
  // for 16-bit values and 8 for 32-bit ones.
  std::string body;
  QonZcmsAppendFormat(&body, "%d elems", int(count));
  for (uint32_t i = 0; i < count; ++i) {
    // Index 0 also breaks the line, which leaves the element count on a line of its own.
    if (i % 4 == 0) body += "\r\n";
    // The star takes the zero-padded width from digits, so value 10 at index 2 with 4 digits
    // prints as "  2:000A ".
    QonZcmsAppendFormat(&body, "%3d:%0*lX ", int(i), digits, static_cast<unsigned long>(value(i)));
  }
  return body;
}

}  // namespace

QonZcmsElementUI8Array::QonZcmsElementUI8Array(uint8_t* data, uint32_t size) {
  // GetCount subtracts 8 from the size unchecked, so a shorter buffer must not be adopted or the
  // count would wrap.
  if (data && size >= 8) Adopt(data, size);
}

bool QonZcmsElementUI8Array::Dump(QonZStringEx2* out) {
  std::string body;
  QonZcmsAppendFormat(&body, "%d elems", int(GetCount()));
  for (uint32_t i = 0; i < GetCount(); ++i) {
    if (i % 16 == 0) QonZcmsAppendFormat(&body, "\r\n%08lX :", static_cast<unsigned long>(i));
    QonZcmsAppendFormat(&body, " %02X", unsigned(GetValue(i)));
  }
  return FinishDump(out, body);
}

QonZcmsElementUI16Array::QonZcmsElementUI16Array(uint8_t* data, uint32_t size) {
  if (data && size >= 8) Adopt(data, size);
}

bool QonZcmsElementUI16Array::Dump(QonZStringEx2* out) {
  return FinishDump(out, WordDump(GetCount(), 4, [this](uint32_t i) { return GetValue(i); }));
}

QonZcmsElementUI32Array::QonZcmsElementUI32Array(uint8_t* data, uint32_t size) {
  if (data && size >= 12) Adopt(data, size);
}

bool QonZcmsElementUI32Array::Dump(QonZStringEx2* out) {
  return FinishDump(out, WordDump(GetCount(), 8, [this](uint32_t i) { return GetValue(i); }));
}

bool QonZcmsElementFixed16Array::Dump(QonZStringEx2* out) {
  std::string body;
  QonZcmsAppendFormat(&body, "count:%d", int(GetCount()));
  for (uint32_t i = 0; i < GetCount(); ++i) QonZcmsAppendFormat(&body, "\r\n%3d:%f", int(i), GetValue(i));
  return FinishDump(out, body);
}

double QonZcmsElementU16Fixed16Array::GetValue(uint32_t i) const {
  // The unsigned reading is the one difference from the signed class: raw 0xFFFF8000 gives 65535.5
  // here and -0.5 there.
  return i < GetCount() ? QonZcmsU16Fixed16ToDouble(RawValue(i)) : 0.0;
}

double QonZcmsElementS15Fixed16Array::GetValue(uint32_t i) const {
  return i < GetCount() ? QonZcmsS15Fixed16ToDouble(RawValue(i)) : 0.0;
}
