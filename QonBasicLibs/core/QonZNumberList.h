// Parsers of comma-separated number lists (array values of INI sections).
// Each reads the text's leading number, then the number after each comma,
// until there is no further comma or the array is full, and returns how many
// values it stored. A missing text reads as an empty one.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZListTemplate.h"

// Decimal integers (leading blanks and sign accepted); an element without
// digits reads as 0, so an empty text gives one value 0. n below 1 gives 0.
int32_t QonZParseIntList(const char* text, int32_t* values, int32_t n);
// Hexadecimal numbers as the "%x" scan reads them; stops at the first element
// that is not one (it is not counted).
int32_t QonZParseHexList(const char* text, uint32_t* values, int32_t n);
// Decimal floating-point numbers; an element without a number reads as 0.
int32_t QonZParseDoubleList(const char* text, double* values, int32_t n);
// Appends the decimal integers to the list's tail, without a maximum; returns
// how many were appended (fewer only when a node cannot be allocated).
int32_t QonZParseIntListToList(const char* text, QonZListTemplate<int32_t>& list);
