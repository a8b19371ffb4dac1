// UTF-16 strings (char16_t), conversions between UTF-16 and the multibyte
// code pages, and the escape form: an 8-bit text that carries any UTF-16
// unit. In the escape form a unit from 1 to 127 stands as that byte and any
// other unit u as four bytes 0x90 + bits 12-15, 0xA0 + bits 8-11,
// 0xE0 + bits 4-7, 0xB0 + bits 0-3. No byte of a group is ASCII, so scans
// for "/" or "\" never stop inside one.
//
// Code pages are numbers; -1 is the process's multibyte code page
// (platform/CodePage.h).
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "QonBasicLibs/core/QonZStringEx2.h"

template <class T>
class QonZStringUni {
public:
  QonZStringUni() = default;
  QonZStringUni(const QonZStringUni& other) { SetUnits(other.GetString(), other.length_); }
  QonZStringUni& operator=(const QonZStringUni& other) {
    if (this != &other) SetUnits(other.GetString(), other.length_);
    return *this;
  }
  virtual ~QonZStringUni() = default;

  // The units, ending in a zero unit; an empty string gives an empty text.
  const T* GetString() const {
    static const T kEmpty[1] = {};
    return text_ ? text_.get() : kEmpty;
  }
  int GetLength() const { return length_; }
  int GetCapacity() const { return capacity_; }
  // Frees the text.
  void Empty() {
    text_.reset();
    capacity_ = length_ = 0;
  }
  // Copies n units (n below 0: up to the zero unit). The buffer holds
  // n + 1 units raised to the next multiple of 64.
  void SetUnits(const T* units, int n) {
    if (!units) n = 0;
    if (n < 0) for (n = 0; units[n] != 0;) ++n;
    int need = (n + 1 + kStep - 1) / kStep * kStep;
    if (need > capacity_) {
      // units may point into the old text, which stays alive until the copy.
      std::unique_ptr<T[]> fresh(new T[need]);
      std::copy(units, units + n, fresh.get());
      text_ = std::move(fresh);
      capacity_ = need;
    } else if (n > 0) {
      std::copy(units, units + n, text_.get());
    }
    text_[n] = 0;
    length_ = n;
  }

protected:
  static constexpr int kStep = 64;
  std::unique_ptr<T[]> text_;
  int capacity_ = 0;
  int length_ = 0;
};

class QonZStringUni16 : public QonZStringUni<char16_t> {
public:
  // The multibyte text converted from the code page; nullptr empties the
  // string. 0, or -1 when the code page cannot be converted.
  int16_t AssignMultiByte(const char* text, int codePage = -1);
  // Decodes an escape-form text: a byte below 0x80 is one unit, a byte from
  // 0x80 starts a group of four whose low four bits give the unit; a group
  // cut short by the end of the text ends the decoding. Returns 0.
  int16_t AssignBytes(const char* escapeForm);
};

// Converts the zero-terminated UTF-16 text into out (outSize bytes) in the
// code page and adds a zero byte. Fails (-1) when the converted text with its
// terminator does not fit below outSize, or, with failOnDefault, when a
// character had no form in the code page. No conversion flag changes the
// result on this platform. 0 on success.
int16_t WideToMultiByte(const char16_t* text, char* out, int outSize, bool failOnDefault,
                        int codePage, uint32_t flags = 0);

// The escape form of n UTF-16 units (n below 0: up to the zero unit).
std::string QonZEscapeFormOf(const char16_t* text, int n = -1);
// The escape form of a multibyte text in the code page; false when the code
// page cannot be converted.
bool QonZEscapeFormOfMultiByte(const char* text, int codePage, std::string& out);
// Escape form back to multibyte text in the code page; false when that
// fails (with failOnDefault: also when a character has no form there).
bool QonZDecodeEscapeForm(const char* escapeForm, bool failOnDefault, int codePage,
                          std::string& out);

// Sets target to the UTF-16 text in the code page (under the target's lock).
// A null or empty text empties the target. On failure (-1) the target keeps
// its text.
int16_t QonZStringEx2AssignWide(QonZStringEx2& target, const char16_t* text, bool failOnDefault,
                                int codePage);
// target = escape form of the UTF-16 text (null: empty). Returns 0.
int16_t EncodeEscapeForm(QonZStringEx2& target, const char16_t* text);
// target = escape form of a multibyte text; on failure the status comes back
// and target stays unchanged.
int16_t EncodeEscapeFormFromMultiByte(QonZStringEx2& target, const char* text, int codePage);
// target = the escape-form text decoded to the code page; the failing status
// or 0.
int16_t DecodeEscapeFormToMultiByte(QonZStringEx2& target, const char* escapeForm,
                                    bool failOnDefault, int codePage);
