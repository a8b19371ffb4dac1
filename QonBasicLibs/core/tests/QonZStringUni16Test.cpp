// Tests of QonZStringUni16: UTF-16 strings (char16_t), conversions between
// UTF-16 and the multibyte code pages, and the escape form.
#include "QonBasicLibs/core/QonZStringUni16.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstring>
#include <string>

#include "CodePageScope.h"
#include "QonBasicLibs/core/QonZComparePath.h"

namespace {

std::u16string Units(const QonZStringUni16& s) { return std::u16string(s.GetString(), s.GetLength()); }

// Straight iconv(3) of a whole text, for cross-checking; "" on failure.
std::string IconvAll(const char* to, const char* from, const std::string& in, bool* ok) {
  iconv_t cd = iconv_open(to, from);
  *ok = cd != reinterpret_cast<iconv_t>(-1);
  if (!*ok) return {};
  // Four output bytes per input byte plus 8 leaves room for each conversion used here: "abc" gets
  // 20 bytes and needs 6 as UTF-16. A single iconv call is therefore enough.
  std::string out(in.size() * 4 + 8, '\0');
  char* ip = const_cast<char*>(in.data());
  size_t il = in.size();
  char* op = out.data();
  size_t ol = out.size();
  *ok = iconv(cd, &ip, &il, &op, &ol) != static_cast<size_t>(-1) && il == 0;
  iconv_close(cd);
  // iconv has moved op past the last byte it wrote, so the distance from the start is the real
  // length.
  out.resize(op - out.data());
  return out;
}

// Gives the units in the machine's own byte order, which matches the "UTF-16LE" text of IconvAll
// on a little-endian machine.
std::string AsBytes(const std::u16string& u) {
  return std::string(reinterpret_cast<const char*>(u.data()), u.size() * 2);
}

struct TextCase {
  const char* utf8;
  std::u16string utf16;
  const char* cp932;  // nullptr: CP932 has no form for it
};

// Several entries are picked for their bytes: U+8868 and U+30BD end in 0x5C in CP932, the code of
// a backslash, so a bytewise reader would split them. U+1F600 needs a surrogate pair in UTF-16.
const TextCase kTexts[] = {
    {"abc", u"abc", "abc"},
    {"\\~", u"\\~", "\\~"},
    {"\xE3\x81\x82", u"\u3042", "\x82\xA0"},
    {"\xE8\xA1\xA8\xE7\xA4\xBA", u"\u8868\u793A", "\x95\x5C\x8E\xA6"},
    {"\xE3\x82\xBD", u"\u30BD", "\x83\x5C"},
    {"\xEF\xBD\xB1", u"\uFF71", "\xB1"},
    {"\xEF\xBD\x9E", u"\uFF5E", "\x81\x60"},
    {"\xE2\x91\xA0", u"\u2460", "\x87\x40"},
    {"D:/\xE5\x86\x99\xE7\x9C\x9F 1.jpg", u"D:/\u5199\u771F 1.jpg", "D:/\x8E\xCA\x90\x5E 1.jpg"},
    {"caf\xC3\xA9", u"caf\u00E9", nullptr},
    {"\xF0\x9F\x98\x80", u"\U0001F600", nullptr},
};

TEST(QonZStringUni16, ConversionsAgreeWithIconvAndKnownBytes) {
  for (const auto& t : kTexts) {
    SCOPED_TRACE(t.utf8);
    bool ok = false;
    QonZStringUni16 s;
    ASSERT_EQ(s.AssignMultiByte(t.utf8, plat::kCodePageUtf8), 0);
    EXPECT_EQ(Units(s), t.utf16);
    EXPECT_EQ(AsBytes(Units(s)), IconvAll("UTF-16LE", "UTF-8", t.utf8, &ok));
    EXPECT_TRUE(ok);

    char out[64];
    ASSERT_EQ(WideToMultiByte(t.utf16.c_str(), out, sizeof out, true, plat::kCodePageUtf8), 0);
    EXPECT_STREQ(out, t.utf8);

    std::string sjis = IconvAll("CP932", "UTF-8", t.utf8, &ok);
    if (!t.cp932) {
      EXPECT_FALSE(ok);
      // The fourth argument makes the conversion strict: with true an unmappable character is an
      // error, with false it becomes "?", so "café" ends in "?".
      EXPECT_NE(WideToMultiByte(t.utf16.c_str(), out, sizeof out, true, plat::kCodePageShiftJis), 0);
      ASSERT_EQ(WideToMultiByte(t.utf16.c_str(), out, sizeof out, false, plat::kCodePageShiftJis), 0);
      EXPECT_EQ(std::string(out).back(), '?');  // the default character stands in
      continue;
    }
    EXPECT_TRUE(ok);
    EXPECT_EQ(sjis, t.cp932);
    ASSERT_EQ(WideToMultiByte(t.utf16.c_str(), out, sizeof out, true, plat::kCodePageShiftJis), 0);
    EXPECT_STREQ(out, t.cp932);
    ASSERT_EQ(s.AssignMultiByte(t.cp932, plat::kCodePageShiftJis), 0);
    EXPECT_EQ(Units(s), t.utf16);
  }
}

TEST(QonZStringUni16, SystemCodePageFollowsTheProcess) {
  QonZStringUni16 s;
  ASSERT_EQ(s.AssignMultiByte("\xE3\x81\x82"), 0);
  EXPECT_EQ(Units(s), u"\u3042");
  // The calls without a code page use that of the process: UTF-8 bytes before this line, CP932
  // bytes after it, both giving U+3042.
  CodePageScope cp(932);
  ASSERT_EQ(s.AssignMultiByte("\x82\xA0"), 0);
  EXPECT_EQ(Units(s), u"\u3042");
}

TEST(QonZStringUni16, InvalidInputBecomesReplacementCharacter) {
  QonZStringUni16 s;
  // The literal is split so that "b" is not read as another hex digit of \xFF. The cut sequence E3
  // 81 yields one replacement character, not one per byte.
  ASSERT_EQ(s.AssignMultiByte("a\xFF" "b\xE3\x81", plat::kCodePageUtf8), 0);
  EXPECT_EQ(Units(s), u"a\uFFFDb\uFFFD");
  ASSERT_EQ(s.AssignMultiByte("\x85\x40x", plat::kCodePageShiftJis), 0);  // unassigned pair
  EXPECT_EQ(Units(s), u"\uFFFDx");
  EXPECT_EQ(s.AssignMultiByte("a", 12345), -1);
  // Null empties the string, and GetString must still point at a readable terminator.
  ASSERT_EQ(s.AssignMultiByte(nullptr), 0);
  EXPECT_EQ(s.GetLength(), 0);
  EXPECT_EQ(s.GetString()[0], 0);
}

TEST(QonZStringUni16, WideToMultiByteNeedsRoomBeyondTheTerminator) {
  char out[8];
  std::memset(out, 'x', sizeof out);
  // One byte more than text and terminator is required: "abc" takes 4, so 4 is refused and 5
  // accepted. The fill shows that a refusal writes nothing and that success also zeroes out[4].
  EXPECT_NE(WideToMultiByte(u"abc", out, 4, false, -1), 0);  // exactly "abc" + zero
  EXPECT_EQ(out[0], 'x');
  EXPECT_EQ(WideToMultiByte(u"abc", out, 5, false, -1), 0);
  EXPECT_STREQ(out, "abc");
  EXPECT_EQ(out[4], 0);
  EXPECT_NE(WideToMultiByte(u"\xD800", out, sizeof out, true, -1), 0);  // lone surrogate
}

TEST(QonZStringUni16, EscapeFormRoundTrip) {
  // One unit takes four bytes whose low halves read 3, 0, 4, 2 for U+3042.
  EXPECT_EQ(QonZEscapeFormOf(u"\u3042"), "\x93\xA0\xE4\xB2");
  QonZStringUni16 s;
  ASSERT_EQ(s.AssignBytes("\x93\xA0\xE4\xB2"), 0);
  EXPECT_EQ(Units(s), u"\u3042");
  ASSERT_EQ(s.AssignBytes("a\x93\xA0\xE4"), 0);  // cut group ends the decoding
  EXPECT_EQ(Units(s), u"a");

  // Every code unit, surrogates included, survives; no group holds ASCII.
  std::u16string all;
  // Starts at 1 because a zero unit would end the text. The counter is wider than 16 bits, since a
  // char16_t could never exceed 0xFFFF and the loop would not end.
  for (char32_t u = 1; u <= 0xFFFF; ++u) all.push_back(static_cast<char16_t>(u));
  std::string esc = QonZEscapeFormOf(all.c_str());
  // Units 1 to 127 are written as single bytes at indexes 0 to 126; from 127 on there are groups
  // alone.
  for (size_t i = 127; i < esc.size(); ++i) ASSERT_GE(static_cast<uint8_t>(esc[i]), 0x90) << i;
  ASSERT_EQ(s.AssignBytes(esc.c_str()), 0);
  EXPECT_EQ(Units(s), all);
}

TEST(QonZStringUni16, CharacterOutsideCp932TravelsInEscapeForm) {
  CodePageScope cp(932);
  // "café" and an emoji cannot be held by CP932: the escape form keeps them.
  std::u16string text = u"caf\u00E9\U0001F600\u8868";
  std::string esc = QonZEscapeFormOf(text.c_str());
  std::string back;
  // Page -1 means CP932 within this scope, and the strict decoding fails at U+00E9. The same text
  // decodes fully once UTF-8 is the target.
  EXPECT_FALSE(QonZDecodeEscapeForm(esc.c_str(), true, -1, back));
  ASSERT_TRUE(QonZDecodeEscapeForm(esc.c_str(), true, plat::kCodePageUtf8, back));
  EXPECT_EQ(back, "caf\xC3\xA9\xF0\x9F\x98\x80\xE8\xA1\xA8");
  QonZStringUni16 s;
  s.AssignBytes(esc.c_str());
  EXPECT_EQ(Units(s), text);
  ASSERT_TRUE(QonZEscapeFormOfMultiByte("\x95\x5C", -1, esc));
  EXPECT_EQ(esc, QonZEscapeFormOf(u"\u8868"));
}

TEST(QonZStringUni16, CapacityGrowsInStepsOf64) {
  QonZStringUni16 s;
  // 63 units and the terminator fill 64 exactly; the 64th unit makes 65 and moves the capacity to
  // 128.
  std::u16string t(63, u'x');
  s.SetUnits(t.c_str(), -1);
  EXPECT_EQ(s.GetCapacity(), 64);
  t.push_back(u'y');
  s.SetUnits(t.c_str(), -1);
  EXPECT_EQ(s.GetCapacity(), 128);
  QonZStringUni16 copy = s;
  EXPECT_EQ(Units(copy), t);
  // The source lies inside the string's own buffer, so the assignment must cope with overlap.
  s.SetUnits(s.GetString() + 1, 3);  // from its own text
  EXPECT_EQ(Units(s), u"xxx");
}

TEST(QonZComparePath, FoldsAsciiOnly) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  } cases[] = {
      {"/Photo/a.jpg", "/PHOTO/A.JPG", 0},
      {"/a", "\\a", -1},  // separators are the characters they are
      {"/a", "/a/", -1},
      {"/x/\xC3\xA9", "/X/\xC3\x89", 1},  // é and É differ
      {"/x/\xE5\x86\x99", "/x/\xE5\x86\x99", 0},
      {"a_", "aB", -1},
  };
  for (const auto& c : cases) {
    // "a_" sorting before "aB" shows that letters fold to lower case: "_" is 0x5F, below "b"
    // (0x62) but above "B" (0x42).
    int r = QonZComparePath(c.a, c.b);
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
  }
  // Null gives the same large positive value on either side, so with a null argument the result
  // does not tell an order.
  EXPECT_EQ(QonZComparePath("/a", nullptr), 0x7FFFFFFF);
  EXPECT_EQ(QonZComparePath(nullptr, "/a"), 0x7FFFFFFF);
  EXPECT_TRUE(QonZStrEqualNoCase("ABC", "abc"));
  EXPECT_FALSE(QonZStrEqualNoCase("ABC", nullptr));
}

}  // namespace
