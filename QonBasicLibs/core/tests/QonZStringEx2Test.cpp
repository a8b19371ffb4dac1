// Tests of QonZStringEx2: the everyday 8-bit text string.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "QonBasicLibs/core/QonZStringEx2.h"

namespace {

TEST(StringEx2, EmptyFormsHoldAZeroByte) {
  QonZStringEx2 a, b(nullptr), c("abc", 0), d(nullptr, 5);
  QonZStringEx2 e("x");
  e = static_cast<const char*>(nullptr);
  for (const QonZStringEx2* s : {&a, &b, &c, &d, &e}) {
    ASSERT_NE(s->GetString(), nullptr);
    EXPECT_EQ(s->GetString()[0], 0);
    EXPECT_EQ(s->GetLength(), 0);
  }
  EXPECT_EQ(QonZStringEx2("abcdef", 3), "abc");
}

TEST(StringEx2, Extraction) {
  struct Case {
    const char* src;
    char op;  // L, R, M (one argument), m (two)
    int a, b;
    const char* want;
  } cases[] = {
      {"abc", 'L', -3, 0, ""},   {"abc", 'L', 100, 0, "abc"}, {"abc", 'L', 2, 0, "ab"},
      {"abc", 'R', -3, 0, ""},   {"abcde", 'R', 2, 0, "de"},  {"abc", 'R', 9, 0, "abc"},
      {"abc", 'M', 3, 0, ""},    {"abc", 'M', 9, 0, ""},      {"abc", 'M', -2, 0, "abc"},
      {"abc", 'M', 1, 0, "bc"},  {"abc", 'm', 1, 1, "b"},     {"abc", 'm', 1, 9, "bc"},
      {"abc", 'm', -1, 2, "ab"}, {"abc", 'm', 1, -1, ""},     {"", 'L', 1, 0, ""},
  };
  for (const Case& c : cases) {
    QonZStringEx2 s(c.src);
    QonZStringEx2 r = c.op == 'L'   ? s.Left(c.a)
                      : c.op == 'R' ? s.Right(c.a)
                      : c.op == 'M' ? s.Mid(c.a)
                                    : s.Mid(c.a, c.b);
    EXPECT_STREQ(r.GetString(), c.want) << c.src << ' ' << c.op << c.a << ',' << c.b;
    EXPECT_STREQ(s.GetString(), c.src);
  }
}

TEST(StringEx2, TrimKeepsOnlySpaceAndTabAsBlanks) {
  struct Case {
    const char* src;
    const char* left;
    const char* right;
    const char* both;
  } cases[] = {
      {"\t  x ", "x ", "\t  x", "x"},
      {"  ", "", "", ""},
      {"\n x\r", "\n x\r", "\n x\r", "\n x\r"},
      {"", "", "", ""},
      {"a b", "a b", "a b", "a b"},
  };
  for (const Case& c : cases) {
    QonZStringEx2 l(c.src), r(c.src), b(c.src);
    l.TrimLeft();
    r.TrimRight();
    b.Trim();
    EXPECT_EQ(l, c.left) << '[' << c.src << ']';
    EXPECT_EQ(r, c.right) << '[' << c.src << ']';
    EXPECT_EQ(b, c.both) << '[' << c.src << ']';
    EXPECT_EQ(b.GetLength(), static_cast<int>(strlen(c.both)));
  }
}

TEST(StringEx2, CompareAndFind) {
  struct Case {
    const char* s;
    const char* other;
    int cmp;
  } cmps[] = {
      {"abc", "ABC", 0}, {"aBc", "AbC", 0}, {"abc", "abd", -1}, {"abd", "ABC", 1},
      {"ab", "abc", -1}, {"abc", "ab", 1},  {"a", "_", -1},     // 'A' (0x41) < '_' (0x5F)
      {"\xC3\xA9", "\xC3\x89", 1},         // bytes above 0x7F are not folded
      {"", "", 0},
  };
  for (const Case& c : cmps) EXPECT_EQ(QonZStringEx2(c.s).CompareNoCase(c.other), c.cmp) << c.s << " / " << c.other;

  EXPECT_EQ(QonZStringEx2("a\\b\\c").ReverseFind('\\'), 3);
  EXPECT_EQ(QonZStringEx2("abc").ReverseFind('x'), -1);
  EXPECT_EQ(QonZStringEx2("abc").FindOneOf("./"), -1);
  EXPECT_EQ(QonZStringEx2("ab/c.d").FindOneOf("./"), 2);
  EXPECT_EQ(QonZStringEx2("abc").FindOneOf(""), -1);
  EXPECT_EQ(QonZStringEx2("").FindOneOf("a"), -1);

  EXPECT_TRUE(QonZStringEx2("ab") == QonZStringEx2("ab"));
  EXPECT_TRUE(QonZStringEx2("ab") != QonZStringEx2("aB"));
  EXPECT_FALSE(QonZStringEx2("ab") == "ab ");
}

TEST(StringEx2, SettersAndAppends) {
  QonZStringEx2 s;
  const unsigned char counted[] = {3, 'a', 'b', 'c', 'd'};
  s.SetCountedString(counted);
  EXPECT_EQ(s, "abc");

  const char withZero[] = {'a', 'b', 0, 'c', 'd'};
  s.SetBuffer(withZero, 5);
  EXPECT_EQ(s.GetLength(), 2);
  EXPECT_EQ(s, "ab");

  s.Append(s);  // appending to itself doubles the text
  EXPECT_EQ(s, "abab");
  s.Append('!');
  s.Append(static_cast<const char*>(nullptr));
  s.Append("?");
  EXPECT_EQ(s, "abab!?");

  char* t = s.SetLength(3);
  EXPECT_STREQ(t, "aba");
  EXPECT_EQ(t, s.GetString());
  t = s.SetLength(5);
  EXPECT_EQ(std::string(t, 6), std::string("aba\0\0\0", 6));
  t[3] = 'x';
  EXPECT_EQ(s.GetLength(), 4);

  QonZStringEx2 a("ab"), b("cd");
  EXPECT_EQ(a + b, "abcd");
  EXPECT_EQ(a + "x", "abx");
  EXPECT_EQ("x" + b, "xcd");
  EXPECT_EQ(a, "ab");

  QonZStringEx2 c(a);
  a = b;
  a = a;
  EXPECT_EQ(a, "cd");
  EXPECT_EQ(c, "ab");
  a.Empty();
  EXPECT_EQ(a.GetLength(), 0);
}

TEST(StringEx2, CaseChangesTouchAsciiLettersOnly) {
  QonZStringEx2 s("aZ1_\xC3\xA9\xE6\x97\xA5");
  s.MakeUpper();
  EXPECT_EQ(s, "AZ1_\xC3\xA9\xE6\x97\xA5");
  s.MakeLower();
  EXPECT_EQ(s, "az1_\xC3\xA9\xE6\x97\xA5");
}

TEST(StringEx2, FormatIsBoundedAndCopied) {
  QonZStringEx2 s;
  s.Format("%d-%s-%.2f", 42, "x", 1.5);
  EXPECT_EQ(s, "42-x-1.50");

  std::string fill(102399, 'q');
  QonZStringEx2 big;
  big.Format("%s", fill.c_str());
  EXPECT_EQ(big.GetLength(), 102399);
  QonZStringEx2 other;
  other.Format("short");
  EXPECT_EQ(big.GetLength(), 102399);  // a fresh copy, not the shared buffer
  EXPECT_EQ(other, "short");

  // Longer than the buffer: the whole text still arrives.
  std::string huge(250000, 'z');
  big.Format("<%s>", huge.c_str());
  EXPECT_EQ(big.GetLength(), 250002);
  EXPECT_EQ(std::string(big.GetString()), "<" + huge + ">");
}

TEST(StringEx2Stress, CrossAssignmentFinishes) {
  QonZStringEx2 a("first"), b("second");
  auto work = [](QonZStringEx2* to, QonZStringEx2* from) {
    for (int i = 0; i < 2000; ++i) {
      *to = *from;
      to->Append(*from);
      *to = to->Left(6);
    }
  };
  std::thread t1(work, &a, &b), t2(work, &b, &a);
  t1.join();
  t2.join();
  // Every text is a six-byte prefix of a mix of the two words.
  for (const QonZStringEx2* s : {&a, &b}) {
    QonZStringEx2 copy(*s);
    EXPECT_TRUE(copy.GetLength() == 5 || copy.GetLength() == 6) << copy.GetString();
  }
}

TEST(StringEx2Stress, ConcurrentFormatsKeepTheirOwnResults) {
  auto work = [](int id, bool* ok) {
    QonZStringEx2 s;
    for (int i = 0; i < 500; ++i) {
      s.Format("%d:%d", id, i);
      if (s != QonZStringEx2((std::to_string(id) + ":" + std::to_string(i)).c_str())) *ok = false;
    }
  };
  bool ok1 = true, ok2 = true;
  std::thread t1(work, 1, &ok1), t2(work, 2, &ok2);
  t1.join();
  t2.join();
  EXPECT_TRUE(ok1);
  EXPECT_TRUE(ok2);
}

}  // namespace
