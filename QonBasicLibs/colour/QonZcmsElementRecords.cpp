// Fixed-layout tag elements.
#include "QonBasicLibs/colour/QonZcmsElementRecords.h"

#include "QonBasicLibs/colour/QonZcmsFixed16.h"

QonZcmsElementSignature::QonZcmsElementSignature(uint8_t* data, uint32_t size) {
  // The 12 bytes are the 8-byte head and the signature at byte 8.
  AdoptExactOrFresh(data, size, 12, QonZcmsSignature("sig "));
}

bool QonZcmsElementSignature::Dump(QonZStringEx2* out) {
  const uint32_t s = GetSignature();
  std::string body;
  // The highest byte comes first, so 0x43525420 prints as "CRT ".
  QonZcmsAppendFormat(&body, "Signature=[%c%c%c%c]", int((s >> 24) & 0xFF), int((s >> 16) & 0xFF),
                      int((s >> 8) & 0xFF), int(s & 0xFF));
  // Going through c_str cuts the text at the first zero byte, so a signature of 0 leaves just
  // "Signature=[".
  return FinishDump(out, std::string(body.c_str()));
}

QonZcmsElementView::QonZcmsElementView(uint8_t* data, uint32_t size) {
  // The 36 bytes are an 8-byte head, two 12-byte XYZ numbers at 8 and 20, and a 32-bit number at
  // 32.
  AdoptExactOrFresh(data, size, 36, QonZcmsSignature("view"));
}

bool QonZcmsElementView::Dump(QonZStringEx2* out) {
  // Without the full 36 bytes d is null, and the XYZ readers then give 0.0 instead of reading
  // through it.
  const uint8_t* d = size_ == 36 ? data_ : nullptr;
  std::string body;
  QonZcmsAppendFormat(&body, "Iluminant : X=%f Y=%f Z=%f\r\nSurround :  X=%f Y=%f Z=%f\r\nStdIluminant =%d",
                      QonZICCGetXYZ_X(d ? d + 8 : nullptr), QonZICCGetXYZ_Y(d ? d + 8 : nullptr),
                      QonZICCGetXYZ_Z(d ? d + 8 : nullptr), QonZICCGetXYZ_X(d ? d + 20 : nullptr),
                      QonZICCGetXYZ_Y(d ? d + 20 : nullptr), QonZICCGetXYZ_Z(d ? d + 20 : nullptr),
                      int(Get32(32)));
  return FinishDump(out, body);
}

QonZcmsElementMeasurement::QonZcmsElementMeasurement(uint8_t* data, uint32_t size) {
  AdoptExactOrFresh(data, size, 36, QonZcmsSignature("meas"));
}

bool QonZcmsElementMeasurement::Dump(QonZStringEx2* out) {
  // The backing XYZ number follows the observer field at byte 8, so it covers bytes 12 to 23.
  const uint8_t* backing = size_ == 36 ? data_ + 12 : nullptr;
  std::string body;
  // Flare is printed as its raw 32-bit number, so a stored 0x00010000 shows as 65536.
  QonZcmsAppendFormat(&body, "StdObserver=%d\r\nBacking :  X=%f Y=%f Z=%f\r\nGeometry=%d\r\nFlare=%d\r\nIlluminant=%d",
                      int(Get32(8)), QonZICCGetXYZ_X(backing), QonZICCGetXYZ_Y(backing), QonZICCGetXYZ_Z(backing),
                      int(Get32(24)), int(Get32(28)), int(Get32(32)));
  return FinishDump(out, body);
}

QonZcmsElementDateTime::QonZcmsElementDateTime(uint8_t* data, uint32_t size) { AdoptExactOrFresh(data, size, 20, 0); }
