// Tests of QonZStringReplace: text macros and the preprocessor of
// parameter-definition texts.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "QonBasicLibs/core/QonZEngineVersion.h"
#include "QonBasicLibs/core/QonZHuffman.h"
#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonBasicLibs/core/QonZStorageMemoryWrite.h"
#include "QonBasicLibs/core/QonZStringReplace.h"
#include "QonBasicLibs/core/tests/TempFolder.h"

namespace {

// The temporary stream is destroyed at the end of the statement, so the bytes are flushed and the
// file closed before the next line reads it. Binary mode keeps zero bytes and line ends as given,
// and an existing file is overwritten.
void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Takes the length from GetSize rather than from a terminator, so zero bytes in coded streams
// survive. The string is a copy and may outlive the storage.
std::string Text(QonZStorageMemoryWrite& m) {
  return std::string(reinterpret_cast<const char*>(m.GetData()), static_cast<size_t>(m.GetSize()));
}

// Status and output are kept together because a failed expansion still leaves the lines written
// before the failure, and the tests check both.
struct Expanded {
  int16_t status;
  std::string out;
};

// Expands a file holding text with the macros given as NAME or NAME=VALUE.
Expanded Expand(const qon_test::TempFolder& dir, const std::string& text, std::vector<std::string> defines = {},
           const std::string& name = "top.txt", QonZStringReplaceShare* share = nullptr) {
  WriteFile(dir.File(name), text);
  // A new table for each call keeps macros of one case out of the next; what can carry over
  // between calls is the share passed in.
  QonZStringReplace table;
  table.SetShare(share);
  for (const std::string& d : defines) {
    // Splits at the first "=": "L=e" defines L as "e". Without one, eq is npos, substr(0, npos)
    // yields the whole text, and "ENGLISH" is defined with an empty value.
    size_t eq = d.find('=');
    table.Define(d.substr(0, eq).c_str(), eq == std::string::npos ? "" : d.substr(eq + 1).c_str());
  }
  QonZStorageMemoryWrite out;
  int16_t st = QonZStringReplace::Process(dir.File(name).c_str(), &out, &table);
  return {st, Text(out)};
}

}  // namespace

TEST(QonZStringReplace, TableDefineFindAndHash) {
  QonZStringReplace t;
  EXPECT_EQ(QonZStringReplace::Hash("ab"), QonZStringReplace::Hash("AB"));
  // The hash folds case and then XORs the characters: 0x41 ^ 0x42 = 3. Names differing in case
  // alone therefore share a bucket, which the next lines use to force a collision.
  EXPECT_EQ(QonZStringReplace::Hash("AB"), uint8_t('A' ^ 'B'));
  EXPECT_EQ(t.Define("ab", "1"), 0);
  EXPECT_EQ(t.Define("AB", "2"), 0);  // same bucket, other macro
  uint8_t h = 0;
  int32_t i = -1;
  // Find also reports the bucket and the position inside it. "AB" was added second to bucket 3,
  // hence index 1; the names themselves are compared with case.
  ASSERT_NE(t.Find("AB", &h, &i), nullptr);
  EXPECT_EQ(h, QonZStringReplace::Hash("ab"));
  EXPECT_EQ(i, 1);
  EXPECT_STREQ(t.Find("ab")->GetValue().GetText(), "1");
  EXPECT_EQ(t.Define("ab", "3"), 0);
  EXPECT_STREQ(t.Find("ab")->GetValue().GetText(), "3");
  // A null value removes the macro. Removing it again finds nothing and returns -1, as does a null
  // name, and "AB" in the same bucket stays, so the count is 1.
  EXPECT_EQ(t.Define("ab", nullptr), 0);
  EXPECT_EQ(t.Find("ab"), nullptr);
  EXPECT_EQ(t.Define("ab", nullptr), -1);
  EXPECT_EQ(t.Define(nullptr, "x"), -1);
  EXPECT_EQ(t.Find(nullptr), nullptr);
  EXPECT_EQ(t.GetCount(), 1);

  QonZStringRef s;
  s.Assign("AB");
  // ReplaceByValue treats the whole string as a macro name. After "AB" has become "2", no macro of
  // that name exists, so the second call returns 1.
  EXPECT_EQ(t.ReplaceByValue(&s), 0);
  EXPECT_STREQ(s.GetText(), "2");
  EXPECT_EQ(t.ReplaceByValue(&s), 1);
  t.Define("B", "1");
  struct Case {
    const char* in;
    int16_t status;
    const char* out;
  } cases[] = {
      {"v=%B%", 0, "v=1"},          {"%B%%B%", 0, "1%B%"},  {"%X%%B%", 1, "%X%%B%"},
      {"%%B%", 1, "%%B%"},          {"50%", 1, "50%"},      {"%b%", 1, "%b%"},
  };
  // One call handles one pair of percent signs, the first. "%B%%B%" becomes "1%B%", and "%X%%B%"
  // stays as it is because the unknown X is not skipped in favour of B. In "%%B%" the first pair
  // encloses an empty name.
  for (const Case& c : cases) {
    s.Assign(c.in);
    EXPECT_EQ(t.Substitute(&s), c.status) << c.in;
    EXPECT_STREQ(s.GetText(), c.out) << c.in;
  }
  EXPECT_EQ(t.Clear(), 0);
  EXPECT_EQ(t.GetCount(), 0);
}

TEST(QonZStringReplace, ExpandsFixtureTable) {
  qon_test::TempFolder dir;
  ASSERT_TRUE(dir.Ok());
  struct Case {
    const char* name;
    // A std::string and not a char pointer, because one case holds a zero byte and passes its
    // length, 8, explicitly; a pointer would cut it at "ab".
    std::string text;
    std::vector<std::string> defines;
    int16_t status;
    std::string out;
  } cases[] = {
      {"english", "#ifdef=ENGLISH\nA\n#else\nB\n#endif\n", {"ENGLISH"}, 0, "A\r\n"},
      {"japanese", "#ifdef=ENGLISH\nA\n#else\nB\n#endif\n", {"JAPANESE"}, 0, "B\r\n"},
      {"word case ignored, name case kept", "#IFDEF=english\nA\n#Endif\nC", {"ENGLISH"}, 0, "C\r\n"},
      {"no nesting", "#ifdef=X\n#ifdef=Y\nA\n#endif\nB\n", {"Y"}, 0, "A\r\nB\r\n"},
      {"endif after off", "#ifdef=X\nA\n#ifdef=Z\nB\n#endif\nC\n", {}, 0, "C\r\n"},
      {"define and reference", "#define=B,1\n#define=A,x%B%y\nv=%A%\nw=%A%%A%\n", {}, 0,
       "v=x1y\r\nw=x1y%A%\r\n"},
      {"define trims, empty name", "#define= K , v v \n#define=\n[%K%]\n<%%>\n", {}, 0, "[v v]\r\n<%%>\r\n"},
      {"define without comma", "#define=FLAG\n#ifdef=FLAG\nyes\n", {}, 0, "yes\r\n"},
      {"comma at start is part of the name", "#define=,x\n#ifdef=,x\nyes\n", {}, 0, "yes\r\n"},
      {"undef", "#undef=E\n#undef=NONE\n#ifdef=E\nA\n#else\nB\n", {"E"}, 0, "B\r\n"},
      {"comments and trimming", "; note\n  key=1 ; note\n\t\n  \nx;\n;\n", {}, 0, "key=1\r\nx\r\n"},
      {"blank before # is text", "  #define=A,1\n%A%\n", {}, 0, "#define=A,1\r\n%A%\r\n"},
      {"unknown directive while on", "a\n#pragma\nb\n", {}, -1, "a\r\n"},
      {"unknown directive while off", "#ifdef=X\n#pragma\n#endif\nb\n", {}, 0, "b\r\n"},
      {"mixed line ends", "a\r\nb\n\rc\rd\ne", {}, 0, "a\r\nb\r\nc\r\nd\r\ne\r\n"},
      {"empty lines between pairs", "a\n\nb\r\r\nc", {}, 0, "a\r\nb\r\nc\r\n"},
      {"zero byte ends the line's text", std::string("ab\0cd\nef", 8), {}, 0, "ab\r\nef\r\n"},
      {"long line", std::string(5000, 'x') + "\r\ny", {}, 0, std::string(5000, 'x') + "\r\ny\r\n"},
      {"empty file", "", {}, 0, ""},
  };
  // The #ifdef cases show a single on/off flag, not a stack: with Y defined, "#ifdef=Y" turns
  // output back on inside the failed "#ifdef=X", and the first #endif turns it on for all that
  // follows. In "w=%A%%A%" one reference is replaced per line, so the second remains.
  for (const Case& c : cases) {
    Expanded r = Expand(dir, c.text, c.defines);
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(r.out, c.out) << c.name;
  }
}

TEST(QonZStringReplace, IncludesStayInsideTheirTree) {
  qon_test::TempFolder dir;
  ASSERT_TRUE(dir.Ok());
  ASSERT_EQ(mkdir(dir.File("defs").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(dir.File("defs/sub").c_str(), 0700), 0);
  WriteFile(dir.File("outside.txt"), "secret\n");
  // leaf.txt is named without "sub/", so a nested include is resolved from the folder of the file
  // that includes it. V is set here and read later by the top file.
  WriteFile(dir.File("defs/sub/inc.txt"), "#define=V,2\ninner=%V%\n#include=leaf.txt\n");
  WriteFile(dir.File("defs/sub/leaf.txt"), "leaf\n");
  WriteFile(dir.File("defs/self.txt"), "#include=self.txt\n");
  // A linked subfolder that leads out of the tree, and one that stays in it.
  ASSERT_EQ(mkdir(dir.File("elsewhere").c_str(), 0700), 0);
  WriteFile(dir.File("elsewhere/secret.txt"), "secret\n");
  // Both links sit inside defs, so their names alone look harmless; the outcome has to depend on
  // where the link leads.
  ASSERT_EQ(symlink(dir.File("elsewhere").c_str(), dir.File("defs/out").c_str()), 0);
  ASSERT_EQ(symlink(dir.File("defs/sub").c_str(), dir.File("defs/in").c_str()), 0);

  // The same without and with a share of included files' bytes and paths.
  QonZStringReplaceShare share;
  // The expected results are identical in both passes: holding bytes and paths in a share must not
  // change which includes are accepted or what they expand to.
  for (QonZStringReplaceShare* with : {static_cast<QonZStringReplaceShare*>(nullptr), &share}) {
    SCOPED_TRACE(with ? "shared" : "alone");
    // Definitions made by included files stay in the shared table; the
    // includer's output flag is its own.
    Expanded r = Expand(dir, "#ifdef=NONE\n#include=sub/inc.txt\n#endif\nx\n#include=sub\\inc.txt\nafter=%V%\n", {},
                   "defs/top.txt", with);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "x\r\ninner=2\r\nleaf\r\nafter=2\r\n");

    struct Case {
      const char* include;
      int16_t status;
    } cases[] = {
        {"../outside.txt", QON_MACRO_ERR_INCLUDE_PATH},
        {"sub/../../outside.txt", QON_MACRO_ERR_INCLUDE_PATH},
        {"..\\outside.txt", QON_MACRO_ERR_INCLUDE_PATH},
        {"/etc/passwd", QON_MACRO_ERR_INCLUDE_PATH},
        {"C:/x.txt", QON_MACRO_ERR_INCLUDE_PATH},
        {"", QON_MACRO_ERR_INCLUDE_PATH},
        {"sub/", QON_MACRO_ERR_INCLUDE_PATH},
        {"missing.txt", -10504},
        {"out/secret.txt", QON_MACRO_ERR_INCLUDE_PATH},
        {"out/missing.txt", -10504},
    };
    for (const Case& c : cases) {
      // The failing include stands between two text lines: "a" is kept and "b" never appears, so
      // an include error ends the expansion at that point. A missing file reports -10504 even
      // behind the link that leads out, while an existing one there reports the path error.
      Expanded bad = Expand(dir, std::string("a\n#include=") + c.include + "\nb\n", {}, "defs/top.txt", with);
      EXPECT_EQ(bad.status, c.status) << c.include;
      EXPECT_EQ(bad.out, "a\r\n") << c.include;
    }
    Expanded linked = Expand(dir, "#include=in/leaf.txt\n", {}, "defs/top.txt", with);
    EXPECT_EQ(linked.status, 0);
    EXPECT_EQ(linked.out, "leaf\r\n");
  }
  QonZStorageMemoryWrite out;
  // Each level includes the file again, so the nesting limit is what ends the recursion. The table
  // may be null here, as no macros are needed.
  EXPECT_EQ(QonZStringReplace::Process(dir.File("defs/self.txt").c_str(), &out, nullptr),
            QON_MACRO_ERR_INCLUDE_DEPTH);
  EXPECT_EQ(QonZStringReplace::Process(dir.File("nofile.txt").c_str(), &out, nullptr), -10504);
}

TEST(QonZStringReplace, ASharedIncludeIsReadOnceAndExpandsByEachIncludersMacros) {
  qon_test::TempFolder dir;
  ASSERT_TRUE(dir.Ok());
  ASSERT_EQ(mkdir(dir.File("Include").c_str(), 0700), 0);
  WriteFile(dir.File("Include/looks.txt"), "#ifdef=ENGLISH\nTitle=Low\n#else\nTitle=Bas\n#endif\nv=%V%\n#define=SEEN,1\n");
  // V's value refers to L, which each caller defines differently, and SEEN is set inside the
  // included file. The output thus depends on macros flowing in both directions across the
  // include.
  const std::string top = "#define=V,%L%\n[A]\n#include=Include/looks.txt\n#ifdef=SEEN\nseen=yes\n#endif\n";
  QonZStringReplaceShare share;
  Expanded english = Expand(dir, top, {"ENGLISH", "L=e"}, "one.txt", &share);
  Expanded other = Expand(dir, top, {"L=j"}, "two.txt", &share);
  EXPECT_EQ(english.status, 0);
  EXPECT_EQ(english.out, "[A]\r\nTitle=Low\r\nv=e\r\nseen=yes\r\n");
  EXPECT_EQ(other.out, "[A]\r\nTitle=Bas\r\nv=j\r\nseen=yes\r\n");
  // The bytes came from the first reading: a later change is seen only
  // without the share (or with a new one).
  WriteFile(dir.File("Include/looks.txt"), "changed\n");
  // The share still holds the first bytes, so the result equals the earlier one although the file
  // on disk is different. Without the share, "changed" is read and SEEN is never defined, so the
  // "seen" line goes too.
  EXPECT_EQ(Expand(dir, top, {"L=j"}, "two.txt", &share).out, other.out);
  EXPECT_EQ(Expand(dir, top, {"L=j"}, "two.txt").out, "[A]\r\nchanged\r\n");
  // A file that cannot be read is not kept: once it is there, it is read.
  ASSERT_EQ(std::remove(dir.File("Include/looks.txt").c_str()), 0);
  // A new share is needed, since the old one would go on serving the bytes of the removed file.
  // The same object is then used for the failure and for the successful retry.
  QonZStringReplaceShare fresh;
  EXPECT_EQ(Expand(dir, top, {}, "one.txt", &fresh).status, -10504);
  WriteFile(dir.File("Include/looks.txt"), "back\n");
  EXPECT_EQ(Expand(dir, top, {}, "one.txt", &fresh).out, "[A]\r\nback\r\n");
}

TEST(QonZStringReplace, CodedStreamsExpandLikeTheirText) {
  qon_test::TempFolder dir;
  ASSERT_TRUE(dir.Ok());
  const std::string plain = "#ifdef=VER20\nv=20\n#else\nv=10\n#endif\n; c\nname=%N%\n";
  struct Case {
    int32_t version, subtype, force;
    const char* out;
  } cases[] = {
      {10, 0, 1, "v=10\r\nname=n\r\n"},
      {15, 1, 1, "v=20\r\nname=n\r\n"},
      {15, 0, 0, "v=20\r\nname=n\r\n"},  // version 15 falls back to subtype 0
      {10, 1, 1, "#ifdef=VER20"},        // subtype 1 unread: the raw bytes are text
  };
  for (const Case& c : cases) {
    QonZStorageMemBrowse src(plain.data(), static_cast<int32_t>(plain.size()));
    QonZStorageMemoryWrite coded;
    ASSERT_EQ(QonZHuffman().Encode(&src, &coded, c.force, 32767, 300, c.subtype), 0);
    // The engine version is process-wide state that decides which coded subtypes are decoded, so
    // it has to be set before the expansion.
    QonZSetEngineVersion(c.version);
    Expanded r = Expand(dir, Text(coded), {"N=n", c.version == 15 ? "VER20" : "VER10"});
    // An expected text starting with "#" marks the stream that is not decoded. Its raw bytes are
    // not compared; it is enough that no decoded "v=" line turns up.
    if (c.out[0] == '#') {
      EXPECT_EQ(r.out.find("v="), std::string::npos) << c.version << c.subtype;
    } else {
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.out, c.out) << c.version << "/" << c.subtype;
    }
  }
  // Resets the process-wide version so that later tests do not inherit the last case's value.
  QonZSetEngineVersion(-1);
  EXPECT_EQ(GetEngineVersion(), -1);
  // A cut-off stream is no stream: read as text, it must not crash.
  QonZStorageMemBrowse src(plain.data(), static_cast<int32_t>(plain.size()));
  QonZStorageMemoryWrite coded;
  ASSERT_EQ(QonZHuffman().Encode(&src, &coded, 1, 32767, 300, 0), 0);
  std::string cut = Text(coded).substr(0, Text(coded).size() / 2);
  Expanded r = Expand(dir, cut);
  // Either status is accepted: the undecoded bytes may pass as plain text lines or happen to form
  // an unknown directive, which gives -1.
  EXPECT_TRUE(r.status == 0 || r.status == -1);
}
