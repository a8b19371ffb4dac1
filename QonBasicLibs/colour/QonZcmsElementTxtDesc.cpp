// The text-description tag element.
#include "QonBasicLibs/colour/QonZcmsElementTxtDesc.h"

#include "QonBasicLibs/core/QonZByteOrder.h"

QonZcmsElementTxtDesc::QonZcmsElementTxtDesc(uint8_t* data, uint32_t size)
    : QonZcmsValueTextDescription(nullptr, 0) {
  // Returning early leaves the view with the null content given to its base above.
  if (!data || size < 16) return;
  // The 12 covers the head and the count itself, so a count of 10 needs 22 bytes. The 64-bit sum
  // keeps a huge count from wrapping.
  if (12 + uint64_t{QonZGetBigEndian32(data + 8)} > size) return;
  Adopt(data, size);
  SetContent(data + 8, size - 8);
}

bool QonZcmsElementTxtDesc::Dump(QonZStringEx2* out) {
  std::string body;
  const char* ascii = GetAsciiText();
  // A null text is replaced by an empty one because %s must not be given a null pointer.
  QonZcmsAppendFormat(&body, "%d bytes\r\n%s\r\nUnicode LangCode=%08lX length=%d\r\nScript code=%08lX length=%d\r\n",
                      int(GetContentSize()), ascii ? ascii : "", static_cast<unsigned long>(GetUnicodeLanguageCode()),
                      int(GetUnicodeCount()), static_cast<unsigned long>(GetScriptCodeCode()),
                      int(GetScriptCodeCount()));
  return FinishDump(out, body);
}
