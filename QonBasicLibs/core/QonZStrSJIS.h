// Lead-byte aware text and path functions over 8-bit texts in the process's
// multibyte code page (UTF-8, or Shift-JIS when the process runs in code page
// 932). Every scan takes a multibyte character as a whole, so a trail byte
// that looks like "\", "/" or an ASCII letter is never taken for one.
// Case changes and case-insensitive comparisons touch ASCII letters only.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZStringEx2.h"

// Upper- or lower-cases every single-byte character in place; multibyte
// characters stay. Return the text (nullptr for nullptr).
char* QonZStrUpperSJIS(char* text);
char* QonZStrLowerSJIS(char* text);

// Byte index of the first single-byte character equal to ch, or -1.
int QonZStrFindCharSJIS(const char* text, char ch);
// Byte index of the first occurrence of pattern, or -1 (also when the
// pattern is empty or longer than the text). A pattern that starts with a
// single-byte character is tried at character starts only; one that starts
// with a lead byte at every byte.
int QonZStrFindStrSJIS(const char* text, const char* pattern);
// 1 when the byte at index starts a multibyte character, else 0 (also at or
// beyond the end of the text).
int QonZIsSJISLeadByteAt(const char* text, int index);
// 1 when the byte at index is a trail byte of a multibyte character, else 0.
int QonZIsSJISTrailByte(const char* text, int index);

// Case-insensitive (ASCII) comparison of at most n bytes: <0, 0 or >0.
int QonZStrNICmp(const char* a, const char* b, int n);
// 0 when text begins with prefix (ignoring ASCII case), non-zero otherwise;
// *prefixLength receives the prefix's length when asked.
int QonZStrStartsWithNoCase(const char* text, const char* prefix, int* prefixLength = nullptr);
// The same, case-sensitive.
int QonZStrStartsWith(const char* text, const char* prefix, int* prefixLength = nullptr);

// Pointer just after the last separator ("/" or "\" as a character of its
// own); the path itself when it has none; nullptr for nullptr.
const char* QonZPathFindFileName(const char* path);
char* QonZPathFindFileName(char* path);

// Index of the last character of text when it is a "\" of its own (not the
// trail byte of a multibyte character), else -1. text must not be null.
int QonZFindTrailingBackslashSJIS(const char* text);

// 0-9 for "0"-"9", 10-15 for "A"-"F" and "a"-"f", 255 for anything else.
uint8_t QonZHexDigitValue(const char* ch);

// A copy of path; when longer than one character, one trailing "/" is
// removed, or else one trailing "\" that is a character of its own.
QonZStringEx2 QonZPathStripTrailingSeparator(const char* path);
// The part after the last separator once a trailing separator is stripped
// (so a folder path gives the folder's name). withoutExtension cuts before
// the last "." when that is not the last character.
QonZStringEx2 QonZPathGetFileName(const char* path, bool withoutExtension);
// The text after the last "." of the file name, with the "." when withDot;
// empty when the name has no "." or ends with one.
QonZStringEx2 QonZPathGetFileExtension(const char* path, bool withDot);
// One upper-case hexadecimal digit for 0 to 15; empty for larger values.
QonZStringEx2 QonZHexDigitString(unsigned value);
