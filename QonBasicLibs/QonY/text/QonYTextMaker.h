// The font description every text maker starts from: the text colour, a
// font request record, the rectangle of the last built outline and whether
// the asked face had to be replaced. It draws nothing itself.
#pragma once

#include <cstdint>
#include <string>

#include "QonBasicLibs/core/QonZRect.h"
#include "ui/Font.h"

// The font request record of the text makers: height in tenths of a point,
// the other sizes as given; the face name is 8-bit text (UTF-8, or code page
// 932 as older layer files hold it) ending in a zero byte.
struct TextLogFont {
  int32_t height = 320;
  int32_t width = 16;
  int32_t escapement = 0;
  int32_t orientation = 0;
  int32_t weight = 400;
  uint8_t italic = 0;
  uint8_t underline = 0;
  uint8_t strikeOut = 0;
  uint8_t charSet = 128;
  uint8_t outPrecision = 0;
  uint8_t clipPrecision = 0;
  uint8_t quality = 0;
  uint8_t pitchAndFamily = 0;
  char faceName[32] = {};
  bool operator==(const TextLogFont&) const = default;
};

// The default face: the program's proportional Gothic in its full-width
// code-page-932 spelling (15 bytes and a zero byte).
extern const char kQonYDefaultFaceName[16];

// Most bytes of a face name, its zero byte left out.
constexpr size_t kQonYFaceNameBytes = 31;

class QonYTextMaker {
public:
  QonYTextMaker();
  QonYTextMaker(const QonYTextMaker& other) = default;
  QonYTextMaker& operator=(const QonYTextMaker& other) = default;
  virtual ~QonYTextMaker();

  // The first argument is the width, the second the height.
  virtual void SetSize(int32_t width, int32_t height);
  // Each returns what it was given.
  virtual uint8_t SetItalic(uint8_t italic);
  // Weight 700 for a non-zero flag, else 400.
  virtual int32_t SetBold(int32_t bold);
  virtual uint8_t SetUnderline(uint8_t underline);
  // The name's bytes with a zero byte. A name of more than 31 bytes is cut
  // to at most 31 at a character boundary (UTF-8 when the name is, else code
  // page 932), so the record always holds whole characters and its zero.
  virtual void SetFaceName(std::string name);

  TextLogFont* GetLogFont() { return &logFont; }
  const TextLogFont* GetLogFont() const { return &logFont; }

  // Bytes blue, green, red, opacity.
  uint8_t textColour[4] = {0, 0, 0, 255};
  TextLogFont logFont;
  QonZRect textRect;
  int32_t faceSubstituted = 0;
  char requestedFace[32] = {};
};

// The record as a drawing-layer description for Font::CreatePointFont: the
// height stays in tenths of a point, the face name becomes UTF-8.
plat::FontDescription QonYFontDescription(const TextLogFont& logFont);
