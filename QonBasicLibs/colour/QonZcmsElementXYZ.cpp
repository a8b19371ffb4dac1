// The XYZ tag element.
#include "QonBasicLibs/colour/QonZcmsElementXYZ.h"

#include "QonBasicLibs/colour/QonZcmsFixed16.h"

// A buffer of any other size matches neither branch, so the element stays without data and does
// not take the buffer.
QonZcmsElementXYZ::QonZcmsElementXYZ(uint8_t* data, uint32_t size) {
  if (!data)
    AllocateFresh(20, QonZcmsSignature("XYZ "));
  else if (size == 20)
    Adopt(data, size);
}

// The XYZ number follows the 8-byte head, putting X, Y and Z at bytes 8, 12 and 16; a null pointer
// makes the reader return 0.0.
double QonZcmsElementXYZ::GetX() const { return QonZICCGetXYZ_X(data_ ? data_ + 8 : nullptr); }
double QonZcmsElementXYZ::GetY() const { return QonZICCGetXYZ_Y(data_ ? data_ + 8 : nullptr); }
double QonZcmsElementXYZ::GetZ() const { return QonZICCGetXYZ_Z(data_ ? data_ + 8 : nullptr); }

bool QonZcmsElementXYZ::Dump(QonZStringEx2* out) {
  std::string body;
  QonZcmsAppendFormat(&body, "X=%f\r\nY=%f\r\nZ=%f", GetX(), GetY(), GetZ());
  return FinishDump(out, body);
}
