// Tests of QonZStringRef: copy-on-write string value over a counted
// QonZStringEx2Element.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "QonBasicLibs/core/QonZStringEx2Element.h"
#include "QonBasicLibs/core/QonZStringRef.h"
#include "QonBasicLibs/core/QonZTextBuffer.h"

namespace {

QonZStringRef Ref(const char* text) {
  QonZStringRef r;
  r.Assign(text);
  return r;
}

TEST(StringEx2Element, CapacityGrowsInSteps) {
  struct Case {
    int chars;
    int capacity;
  } cases[] = {{0, 64}, {62, 64}, {63, 64}, {64, 128}, {127, 128}, {128, 192}};
  for (const Case& c : cases) {
    std::string text(static_cast<size_t>(c.chars), 'a');
    QonZStringEx2Element e(text.c_str());
    EXPECT_EQ(e.GetCapacity(), c.capacity) << c.chars;
    EXPECT_EQ(e.GetLength(), c.chars);
    EXPECT_EQ(e.GetText(), text);
  }
  EXPECT_EQ(qon::TextCapacity(255, 256), 256);
  EXPECT_EQ(qon::TextCapacity(256, 256), 512);
}

TEST(StringEx2Element, SetAppendTrim) {
  QonZStringEx2Element e(nullptr);
  EXPECT_STREQ(e.GetText(), "");
  EXPECT_EQ(e.Set("abcdef", 3), 0);
  EXPECT_STREQ(e.GetText(), "abc");
  EXPECT_EQ(e.Set("xyz", -1), 0);
  EXPECT_EQ(e.Append("12"), 0);
  EXPECT_STREQ(e.GetText(), "xyz12");
  EXPECT_EQ(e.GetCapacity(), 64);

  std::string long60(60, 'q');
  EXPECT_EQ(e.Append(long60.c_str()), 0);  // 65 characters: moves to 128
  EXPECT_EQ(e.GetCapacity(), 128);
  EXPECT_EQ(e.GetText(), "xyz12" + long60);
  EXPECT_EQ(e.Append(e.GetText()), 0);  // its own text, across a move
  EXPECT_EQ(e.GetText(), "xyz12" + long60 + "xyz12" + long60);

  EXPECT_EQ(e.Set(" \t a b\t \n", -1), 0);
  e.TrimRight();
  EXPECT_STREQ(e.GetText(), " \t a b\t \n");
  EXPECT_EQ(e.Set(" \t a b\t ", -1), 0);
  e.TrimRight();
  e.TrimLeft();
  EXPECT_STREQ(e.GetText(), "a b");
  EXPECT_EQ(e.GetLength(), 3);

  QonZStringEx2Element copy(e, 10);
  EXPECT_STREQ(copy.GetText(), "a b");
  EXPECT_EQ(copy.GetCapacity(), e.GetCapacity());
  QonZStringEx2Element roomy(e, 1000);
  EXPECT_EQ(roomy.GetCapacity(), 1000);
  EXPECT_EQ(roomy.Count(), 0);
}

TEST(StringEx2Element, FullBorrowedBufferRefusesAppend) {
  char mem[8] = "abcdef";
  QonZStringEx2Element e("");
  e.Borrow(mem, 8);
  EXPECT_EQ(e.Append("g"), 0);  // 7 characters and the zero fit
  EXPECT_EQ(static_cast<uint16_t>(e.Append("h")), 0xFFFF);
  EXPECT_STREQ(e.GetText(), "abcdefg");
  EXPECT_EQ(e.GetLength(), 7);
  EXPECT_EQ(e.GetText(), mem);
  // Set may leave borrowed memory for an owned buffer of its own.
  EXPECT_EQ(e.Set("a longer text than eight", -1), 0);
  EXPECT_TRUE(e.OwnsText());
  EXPECT_STREQ(mem, "abcdefg");
}

TEST(StringRef, Extraction) {
  struct Case {
    const char* src;
    char op;  // L Left, M Mid(start), m Mid(start, count)
    int a, b;
    const char* want;
  } cases[] = {
      {"abc", 'L', 0, 0, ""},   {"abc", 'L', -1, 0, ""},    {"abc", 'L', 10, 0, "abc"},
      {"abc", 'L', 2, 0, "ab"}, {"abcd", 'm', 0, 2, "ab"},  {"abcd", 'm', -4, 2, "ab"},
      {"abcd", 'm', 1, 2, "bc"}, {"abcd", 'm', 3, 5, "d"},  {"abcd", 'm', 9, 1, ""},
      {"abc", 'M', 5, 0, ""},   {"abc", 'M', 3, 0, ""},     {"abc", 'M', 1, 0, "bc"},
  };
  for (const Case& c : cases) {
    QonZStringRef s = Ref(c.src);
    QonZStringRef r = c.op == 'L' ? s.Left(c.a) : c.op == 'M' ? s.Mid(c.a) : s.Mid(c.a, c.b);
    EXPECT_STREQ(r.GetText(), c.want) << c.src << ' ' << c.op << c.a << ',' << c.b;
    EXPECT_EQ(r.GetLength(), static_cast<int>(strlen(c.want)));
    if (!*c.want) {
      EXPECT_EQ(r.Element(), QonZStringRef::SharedEmpty());
    }
    EXPECT_STREQ(s.GetText(), c.src);
  }
}

TEST(StringRef, CopiesShareUntilOneChanges) {
  QonZStringRef a = Ref("shared");
  const QonZStringEx2Element* e = a.Element();
  EXPECT_EQ(e->Count(), 1);
  QonZStringRef whole = a.Mid(0);
  EXPECT_EQ(whole.Element(), e);
  EXPECT_EQ(e->Count(), 2);

  QonZStringRef b(a);
  EXPECT_EQ(e->Count(), 3);
  b.Assign("other");
  EXPECT_STREQ(a.GetText(), "shared");
  EXPECT_STREQ(b.GetText(), "other");
  EXPECT_NE(b.Element(), e);
  EXPECT_EQ(e->Count(), 2);

  // A private element is reused in place.
  const QonZStringEx2Element* own = b.Element();
  b.Assign("again");
  EXPECT_EQ(b.Element(), own);

  QonZStringRef c = QonZStringRef::Concat(a, b);
  EXPECT_STREQ(c.GetText(), "sharedagain");
  EXPECT_STREQ(a.GetText(), "shared");
  EXPECT_STREQ(b.GetText(), "again");
  QonZStringRef twice = QonZStringRef::Concat(a, a);
  EXPECT_STREQ(twice.GetText(), "sharedshared");

  whole = Ref("  padded\t");
  QonZStringRef keep(whole);
  whole.Trim();
  EXPECT_STREQ(whole.GetText(), "padded");
  EXPECT_STREQ(keep.GetText(), "  padded\t");

  b.Assign(nullptr);
  EXPECT_EQ(b.Element(), QonZStringRef::SharedEmpty());
}

TEST(StringRef, EmptyElementIsNeverChangedInPlace) {
  QonZStringRef a, b;
  EXPECT_EQ(a.Element(), b.Element());
  a.Assign("x");
  a.Assign(nullptr);
  b.Trim();
  QonZStringRef c;
  c.Assign("text");
  EXPECT_STREQ(QonZStringRef::SharedEmpty()->GetText(), "");
  EXPECT_STREQ(QonZStringRef().GetText(), "");
}

TEST(StringRef, FormatIsBoundedAndWhole) {
  QonZStringRef s;
  s.Format("%s=%d", "n", 7);
  EXPECT_STREQ(s.GetText(), "n=7");
  std::string huge(150000, 'w');
  s.Format("%s.", huge.c_str());
  EXPECT_EQ(s.GetLength(), 150001);
  EXPECT_EQ(std::string(s.GetText()), huge + ".");
}

TEST(StringRefStress, ThreadsShareTheEmptyElement) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 20000; ++i) {
        QonZStringRef a, b(a);
        a = b.Left(0);
        if (i % 100 == t) a.Assign("private");
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_GE(QonZStringRef::SharedEmpty()->Count(), 1);
  EXPECT_STREQ(QonZStringRef::SharedEmpty()->GetText(), "");
}

TEST(TextBuffer, AssignAppendFree) {
  QonZTextBuffer t;
  ASSERT_NE(t.GetText(), nullptr);
  EXPECT_STREQ(t.GetText(), "");
  t.Append("ab");
  EXPECT_STREQ(t.GetText(), "ab");
  EXPECT_EQ(t.GetCapacity(), 256);
  std::string more(300, 'm');
  t.Append(more.c_str());
  EXPECT_EQ(t.GetLength(), 302);
  EXPECT_EQ(t.GetCapacity(), 512);
  EXPECT_EQ(t.GetText(), "ab" + more);
  t.Append(t.GetText());  // its own text, across a move
  EXPECT_EQ(t.GetLength(), 604);
  t.Assign(t.GetText() + 600);
  EXPECT_STREQ(t.GetText(), "mmmm");
  EXPECT_EQ(t.GetCapacity(), 256);
  t.Free();
  EXPECT_EQ(t.GetCapacity(), 0);
  EXPECT_STREQ(t.GetText(), "");
  t.Append(nullptr);
  t.Append("z");
  EXPECT_STREQ(t.GetText(), "z");
}

}  // namespace
