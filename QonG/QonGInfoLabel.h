// The two-language label table of the save-format description and the Exif
// information window: 243 texts in Japanese (language 0) and in English
// (language 1), numbered alike. Texts are handed out as code page 932 bytes.
#pragma once

#include <cstdint>
#include <string>

#include "QonBasicLibs/core/QonZStringEx2.h"

// Data-less mix-in carrying the constants of the application's text tables.
class QonGStringTable {
public:
  static constexpr int32_t kInfoLabelCount = 243;
  static constexpr int32_t kLanguageJapanese = 0;
  static constexpr int32_t kLanguageEnglish = 1;
};

// Stores a copy of text number n (0..242) in the language (0 Japanese,
// 1 English) into *out and returns out. Any other number or language gives
// the empty text. Safe from any thread.
QonZStringEx2* GetInfoLabelText(QonZStringEx2* out, int32_t n, int32_t language);

// A UTF-8 text of the sources as code page 932 bytes; the text unchanged
// when it cannot be converted.
std::string QonGTextToCodePage932(const char* utf8);
