// Tests of QonYTextMaker: the font description every text maker starts from.
#include "QonBasicLibs/QonY/text/QonYTextMaker.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "QonBasicLibs/QonY/text/QonYTextBytes.h"
#include "platform/CodePage.h"
#include "ui/DeviceContext.h"

namespace {

// Checks the font record of a fresh text maker, then changes it through the setters and through
// copying, and finally builds platform fonts from it. Face names are held as bytes in a fixed
// field, so the tests follow them through cutting, through the conversion to UTF-8 and into the
// face that the device context reports. The helper here reads the field up to its first zero byte.
std::string Face(const QonYTextMaker& m) { return std::string(m.logFont.faceName); }

TEST(QonYTextMaker, Defaults) {
  const QonYTextMaker m;
  const uint8_t colour[4] = {0, 0, 0, 255};
  EXPECT_EQ(std::memcmp(m.textColour, colour, 4), 0);
  const TextLogFont& f = *m.GetLogFont();
  EXPECT_EQ(f.height, 320);
  EXPECT_EQ(f.width, 16);
  EXPECT_EQ(f.escapement, 0);
  EXPECT_EQ(f.orientation, 0);
  EXPECT_EQ(f.weight, 400);
  EXPECT_EQ(f.italic + f.underline + f.strikeOut, 0);
  EXPECT_EQ(f.charSet, 128);
  EXPECT_EQ(f.outPrecision + f.clipPrecision + f.quality + f.pitchAndFamily, 0);
  // Fifteen name bytes and the terminator, so the comparison also proves where the name ends.
  const uint8_t face[16] = {0x82, 0x6C, 0x82, 0x72, 0x20, 0x82, 0x6F, 0x83,
                            0x53, 0x83, 0x56, 0x83, 0x62, 0x83, 0x4E, 0x00};
  EXPECT_EQ(std::memcmp(f.faceName, face, 16), 0);
  EXPECT_EQ(m.textRect, QonZRect());
  EXPECT_EQ(m.faceSubstituted, 0);
  EXPECT_EQ(m.requestedFace[0], 0);
}

TEST(QonYTextMaker, SettersAndCopies) {
  QonYTextMaker m;
  QonYTextMaker* base = &m;
  // The width comes first.
  base->SetSize(100, 300);
  EXPECT_EQ(m.logFont.width, 100);
  EXPECT_EQ(m.logFont.height, 300);
  // The setter returns its argument, not the weight: 2 comes back while the weight becomes 700.
  EXPECT_EQ(base->SetBold(2), 2);
  EXPECT_EQ(m.logFont.weight, 700);
  EXPECT_EQ(base->SetBold(0), 0);
  EXPECT_EQ(m.logFont.weight, 400);
  EXPECT_EQ(base->SetItalic(1), 1);
  // The flag is stored as given; 3 is not reduced to 1.
  EXPECT_EQ(base->SetUnderline(3), 3);
  EXPECT_EQ(m.logFont.italic, 1);
  EXPECT_EQ(m.logFont.underline, 3);
  // These fields get values that differ from the defaults, so a copy that skipped one of them
  // would show.
  m.textRect = QonZRect(1, 2, 3, 4);
  m.faceSubstituted = 1;
  std::strcpy(m.requestedFace, "Asked");
  m.textColour[1] = 9;
  const QonYTextMaker copy(m);
  EXPECT_EQ(copy.logFont, m.logFont);
  EXPECT_EQ(copy.textRect, m.textRect);
  EXPECT_EQ(copy.faceSubstituted, 1);
  EXPECT_STREQ(copy.requestedFace, "Asked");
  EXPECT_EQ(copy.textColour[1], 9);
}

TEST(QonYTextMaker, LongFaceNamesAreCutAtCharacterBoundaries) {
  const std::string cjk932 = "\x93\xfa\x96\x7b";  // two double-byte characters in code page 932
  std::string sjis20;
  for (int i = 0; i < 10; ++i) sjis20 += cjk932;  // 40 bytes
  std::string utf8;
  for (int i = 0; i < 14; ++i) utf8 += "日";  // 42 bytes
  // The field keeps at most 31 bytes before its zero. Twenty double-byte characters are cut to 30,
  // because byte 31 would be half a character; with an "A" in front, 1 + 30 fills all 31.
  // Three-byte UTF-8 characters also stop at 30, which is ten whole ones.
  const struct {
    std::string name;
    std::string kept;
  } cases[] = {
      {"Short", "Short"},
      {std::string(31, 'a'), std::string(31, 'a')},
      {std::string(40, 'b'), std::string(31, 'b')},  // 40 bytes: cut to 31
      {sjis20, sjis20.substr(0, 30)},
      {"A" + sjis20, ("A" + sjis20).substr(0, 31)},
      {utf8, utf8.substr(0, 30)},
      {std::string("Emb\0edded", 9), "Emb"},
  };
  for (const auto& c : cases) {
    QonYTextMaker m;
    m.SetFaceName(c.name);
    EXPECT_EQ(Face(m), c.kept) << c.name.size() << " bytes";
    // The last byte stays zero even when the name fills the field.
    EXPECT_EQ(m.logFont.faceName[31], 0);
  }
}

TEST(QonYTextMaker, DefaultFaceIsReportedByItsOwnName) {
  plat::SetFontConfigFile(QON_RESOURCES_DIR "/fonts.conf");
  QonYTextMaker m;
  auto font = plat::Font::CreatePointFont(QonYFontDescription(m.logFont));
  ASSERT_TRUE(font);
  // The height 320 is in tenths of a point: 32 points at 96 dots per inch are 32 * 96 / 72 = 42.67
  // pixels, rounded to 43.
  EXPECT_EQ(font->PixelsPerEm(), 43);
  auto dc = plat::DeviceContext::CreateMemory();
  dc->SelectFont(font);
  const std::string face = dc->GetTextFace();
  // The record holds code page 932 bytes, but the device context reports the face in UTF-8.
  EXPECT_EQ(face, "ＭＳ Ｐゴシック");
  // Back in the record's code page it is the default bytes.
  std::u16string wide;
  ASSERT_TRUE(plat::MultiByteToUtf16(plat::kCodePageUtf8, face.data(), face.size(), wide));
  std::string back;
  ASSERT_TRUE(plat::Utf16ToMultiByte(plat::kCodePageShiftJis, wide.data(), wide.size(), back, nullptr));
  EXPECT_EQ(back, kQonYDefaultFaceName);

  m.SetFaceName("QonNoSuchFaceAtAll");
  font = plat::Font::CreatePointFont(QonYFontDescription(m.logFont));
  ASSERT_TRUE(font);
  dc->SelectFont(font);
  // An unknown face still gives a font, and the context names the face really in use instead of
  // the one asked for.
  EXPECT_EQ(dc->GetTextFace(), font->FamilyName());
  EXPECT_NE(dc->GetTextFace(), "QonNoSuchFaceAtAll");
}

TEST(QonYTextMaker, Cp932TextGivesGlyphs) {
  plat::SetFontConfigFile(QON_RESOURCES_DIR "/fonts.conf");
  QonYTextMaker m;
  m.SetSize(0, 7200);
  auto font = plat::Font::CreatePointFont(QonYFontDescription(m.logFont));
  ASSERT_TRUE(font);
  const std::string bytes = "\x93\xfa\x96\x7b\x8c\xea\x83\x65\x83\x4c\x83\x58\x83\x67";  // 日本語テキスト
  std::string text;
  ASSERT_TRUE(QonYTextToUtf8(bytes, &text));
  EXPECT_EQ(text, "日本語テキスト");
  // The outline for this private-use code point serves as the picture of a missing glyph.
  // Comparing with it catches a font that claims a character but draws only the placeholder.
  plat::GlyphOutline missing, outline;
  ASSERT_TRUE(font->GetGlyphOutline(0x10FFFD, &missing));
  for (char32_t c : plat::DecodeUtf8(text)) {
    EXPECT_TRUE(font->HasGlyph(c)) << uint32_t(c);
    ASSERT_TRUE(font->GetGlyphOutline(c, &outline));
    EXPECT_NE(outline.points, missing.points) << uint32_t(c);
  }
  // UTF-8 stays UTF-8.
  ASSERT_TRUE(QonYTextToUtf8("日本", &text));
  EXPECT_EQ(text, "日本");
}

}  // namespace
