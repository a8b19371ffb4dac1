// Texts of the develop sliders' values and the parsers of typed values.
// Numbers are always written and read with ".", whatever the numeric locale.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZStringEx2.h"

// The shortest of one to three decimals that reads back as the value within
// 1e-10 of it, else four decimals. Always 0.
int16_t FormatShortestValue(const double* value, QonZStringEx2* out);
// The same with a sign always written.
int16_t FormatShortestSignedValue(const double* value, QonZStringEx2* out);
// A number from the start of the text (leading blanks skipped): 0, else -1
// with the output untouched.
int16_t ParseValueText(const char* text, double* out);
int16_t ParseSignedValueText(const char* text, double* out);
// The text beside a slider: the first of fractions (null-ended list, or no
// list) that reads as the value, else the shortest signed text of one to
// four decimals. Always 0.
int16_t FormatSignedValue(double value, QonZStringEx2* out, const char* const* fractions);
// "a" or "a/b" (slashes right after a); b = 0 gives a. -1 with the output
// untouched when the text holds no number.
int16_t ParseFractionText(const char* text, double* out);
