// The curve tag element.
#include "QonBasicLibs/colour/QonZcmsElementCurve.h"

#include "QonBasicLibs/core/QonZByteOrder.h"

QonZcmsElementCurve::QonZcmsElementCurve(uint8_t* data, uint32_t size) {
  if (!data) {
    AllocateFresh(12, QonZcmsSignature("curv"));
    return;
  }
  // The count sits in bytes 8 to 11, so it must not be read from anything shorter.
  if (size < 12) return;
  const uint32_t count = QonZGetBigEndian32(data + 8);
  // The sum is 64-bit so that a huge count cannot wrap round to a matching size. A count of 3
  // needs exactly 18 bytes.
  if (uint64_t{size} != 12 + 2 * uint64_t{count}) return;
  Adopt(data, size);
  count_ = count;
}

bool QonZcmsElementCurve::Dump(QonZStringEx2* out) {
  std::string body;
  QonZcmsAppendFormat(&body, "total:%d", int(count_));
  for (uint32_t i = 0; i < count_; ++i) {
    if (i % 5 == 0) QonZcmsAppendFormat(&body, "\r\n[%5d]:", int(i));
    QonZcmsAppendFormat(&body, " %5d", int(GetEntry(i)));
  }
  return FinishDump(out, body);
}
