// Tests of WideTextBuffer: an owned UTF-16 copy of an 8-bit text, for
// interfaces that take wide texts.
#include "QonBasicLibs/QonY/text/WideTextBuffer.h"

#include <gtest/gtest.h>

#include <string>

#include "QonBasicLibs/QonY/text/QonYTextMaker.h"

namespace {

TEST(WideTextBuffer, EmptyTextHoldsTheTerminatorInTwoUnits) {
  WideTextBuffer b("");
  ASSERT_NE(b.text, nullptr);
  EXPECT_EQ(b.text[0], u'\0');
  EXPECT_EQ(b.text[1], u'\0');  // the second unit is there (and zero)
}

TEST(WideTextBuffer, TextsInBothForms) {
  const struct {
    const char* bytes;
    std::u16string wide;
  } cases[] = {
      {kQonYDefaultFaceName, u"ＭＳ Ｐゴシック"},  // code page 932
      {"日本 text", u"日本 text"},                 // well-formed UTF-8 stays
      {"plain", u"plain"},
      {"\x82\xa0\xff", u"あ\uFFFD"},  // a byte that is no character
  };
  for (const auto& c : cases) {
    WideTextBuffer b(c.bytes);
    ASSERT_NE(b.text, nullptr);
    EXPECT_EQ(std::u16string(b.text), c.wide);
  }
}

TEST(WideTextBuffer, NoTextNoCopy) {
  WideTextBuffer b(nullptr);
  EXPECT_EQ(b.text, nullptr);
}

}  // namespace
