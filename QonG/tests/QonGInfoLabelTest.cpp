// Label table: code page 932 texts, placeholders and blanks of both
// languages, and the argument checks.
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>

#include "QonG/QonGInfoLabel.h"
#include "platform/CodePage.h"
#include "platform/tests/RequiredTool.h"

namespace {

// Language 0 is Japanese in code page 932, 1 is English. The text is copied into the returned
// string before the local s is destroyed.
std::string Label(int32_t n, int32_t language) {
  QonZStringEx2 s;
  return GetInfoLabelText(&s, n, language)->GetString();
}

// Code page 932 bytes back to UTF-8 through our own layer.
std::string ToUtf8(const std::string& cp932, bool* clean) {
  // The conversion goes through UTF-16 and counts as clean only if both steps succeed, no
  // replacement character U+FFFD appears and no default character was used.
  std::u16string units;
  std::string out;
  bool usedDefault = false;
  *clean = plat::MultiByteToUtf16(plat::kCodePageShiftJis, cp932.data(), cp932.size(), units) &&
           units.find(u'\uFFFD') == std::u16string::npos &&
           plat::Utf16ToMultiByte(plat::kCodePageUtf8, units.data(), units.size(), out, &usedDefault) && !usedDefault;
  return out;
}

// Joins the printf conversions of a text in their order: "reserved(%d)" gives "%d", a text without
// any gives an empty string.
std::string Placeholders(const std::string& s) {
  std::string out;
  static const std::regex re("%[-+ #0-9.]*[a-z]");
  for (auto it = std::sregex_iterator(s.begin(), s.end(), re); it != std::sregex_iterator(); ++it) out += it->str();
  return out;
}

// A text of blanks only, or an empty one, gives npos and not its length.
size_t LeadingBlanks(const std::string& s) { return s.find_first_not_of(' '); }

TEST(QonGInfoLabel, GivenEntriesInBothLanguages) {
  // Numbers 226 and 230 share the English "Soft" but differ in Japanese, so an English text does
  // not identify an entry.
  struct Case {
    int32_t n;
    const char* japanese;  // UTF-8
    const char* english;
  } cases[] = {
      {0, "ファイル種別：", "File type:"},
      {7, "品質係数=%d", "JPEG quality=%d"},
      {10, "○, ", "Valid, "},
      {11, "×, ", "Invalid, "},
      {13, ", sRGBで現像", ", w/sRGB"},
      {16, "    ファイル名", "    File name"},
      {55, "Exif タグ情報", "Exif tag information"},
      {125, "予約(%d)", "reserved(%d)"},
      {130, "回転なし (%d)", "no rotation (%d)"},
      {179, "ストロボ発光せず", "Flash did not fire."},
      {226, "軟調", "Soft"},
      {230, "弱い", "Soft"},
      {242, "ランドスケープモード(風景撮影で背景にピント)",
       "Landscape mode (for landscape photos with the background in focus)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    bool clean = false;
    EXPECT_EQ(ToUtf8(Label(c.n, 0), &clean), c.japanese);
    EXPECT_TRUE(clean);
    EXPECT_EQ(Label(c.n, 1), c.english);
  }
  // Japanese text in the table is code page 932, not UTF-8.
  EXPECT_EQ(Label(15, 0), "\x83\x74\x83\x40\x83\x43\x83\x8B\x8F\xEE\x95\xF1");  // "ファイル情報"
}

TEST(QonGInfoLabel, EveryJapaneseEntryMatchesItsEnglishTwin) {
  for (int32_t n = 0; n < QonGStringTable::kInfoLabelCount; ++n) {
    SCOPED_TRACE(n);
    std::string ja = Label(n, 0), en = Label(n, 1);
    bool clean = false;
    std::string utf8 = ToUtf8(ja, &clean);
    EXPECT_TRUE(clean);
    EXPECT_FALSE(utf8.empty());
    // Both languages are filled with the same arguments, so a conversion missing or swapped in one
    // of them would print wrong values.
    EXPECT_EQ(Placeholders(ja), Placeholders(en));
    EXPECT_EQ(LeadingBlanks(utf8), LeadingBlanks(en));
    // The unsigned type matters: as signed char, a byte above 0x7F would be negative and pass the
    // test.
    for (unsigned char c : en) EXPECT_LT(c, 0x80);
  }
  for (int32_t n : {1, 2, 3, 4, 5, 6, 8, 128, 129, 141, 142, 147, 148, 172, 173, 174, 175, 176})
    EXPECT_EQ(Label(n, 0), Label(n, 1)) << n;
  // The save-format pieces keep their separators.
  for (int32_t n : {4, 5, 6, 8, 10, 11}) EXPECT_EQ(Label(n, 0).substr(Label(n, 0).size() - 2), ", ") << n;
  for (int32_t n : {13, 14}) EXPECT_EQ(Label(n, 0).substr(0, 2), ", ") << n;
}

TEST(QonGInfoLabel, JapaneseTextsPassAnIndependentConverter) {
  if (std::system("command -v iconv >/dev/null 2>&1") != 0) QON_SKIP_WITHOUT_TOOL("iconv", "libc-bin");
  std::string all;
  for (int32_t n = 0; n < QonGStringTable::kInfoLabelCount; ++n) all += Label(n, 0) + "\n";
  std::string hex;
  for (unsigned char ch : all) {
    char b[8];
    // Octal escapes keep quotes, percent signs and backslash bytes away from the shell and printf:
    // byte 0x83 becomes \203. Four characters and the closing zero fit in b.
    std::snprintf(b, sizeof b, "\\%03o", ch);
    hex += b;
  }
  std::string out;
  // The deleter closes the pipe if the test leaves early.
  std::unique_ptr<FILE, int (*)(FILE*)> p(popen(("printf '" + hex + "' | iconv -f CP932 -t UTF-8").c_str(), "r"),
                                          pclose);
  ASSERT_TRUE(p);
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p.get())) > 0) out.append(buf, n);
  // release() hands the pipe over, so it is closed just once and the exit status can be checked.
  EXPECT_EQ(pclose(p.release()), 0);
  bool clean = false;
  EXPECT_EQ(out, ToUtf8(all, &clean));
  EXPECT_NE(out.find("    画像の幅\n"), std::string::npos);
}

TEST(QonGInfoLabel, OutsideNumbersAndLanguagesGiveTheEmptyText) {
  QonZStringEx2 s("old");
  // 242 is the last entry, so 243 is the first number outside. The last pair has a good number
  // with a bad language.
  for (auto [n, lang] : {std::pair{-1, 1}, {243, 1}, {486, 0}, {INT32_MIN, 0}, {0, 2}, {0, -1}, {242, 243}}) {
    // Set anew for each pair, so a call that leaves the string untouched would be noticed.
    s = "old";
    EXPECT_EQ(GetInfoLabelText(&s, n, lang), &s);
    EXPECT_STREQ(s.GetString(), "") << n << " " << lang;
  }
  // The string passed in is also the return value, so null comes back as null.
  EXPECT_EQ(GetInfoLabelText(nullptr, 0, 0), nullptr);
  // A second text replaces the first in the same string.
  GetInfoLabelText(&s, 125, 1);
  GetInfoLabelText(&s, 16, 1);
  EXPECT_STREQ(s.GetString(), "    File name");
}

}  // namespace
