// Relative path specifications, file names and file kinds.
#include <gtest/gtest.h>

#include <string>

#include "QonBasicLibs/QonY/QonYFileKinds.h"
#include "QonBasicLibs/QonY/QonYRelativePath.h"
#include "QonBasicLibs/core/QonZObjRef.h"
#include "platform/CodePage.h"

namespace {

// Gives the display form. The default limit of -1 means the text is not cut.
std::string Text(const QonYPathSpecString& s, int limit = -1) {
  QonZStringEx2 out;
  s.GetText(out, limit);
  return out.GetString();
}

// A template, because the string, file, folder and relative path classes are all checked through
// their GetStoredText.
template <class T>
std::string Stored(const T& s) {
  QonZStringEx2 out;
  s.GetStoredText(out);
  return out.GetString();
}

// Backslashes become slashes in both forms. They differ in the final slash: the stored form keeps
// it and the display form drops it, except for "/" itself, which would otherwise become empty.
TEST(QonYPathSpecString, StoredAndDisplayForms) {
  struct Case {
    const char* in;
    const char* stored;
    const char* display;
  } cases[] = {
      {"D:\\Photo\\a.jpg", "D:/Photo/a.jpg", "D:/Photo/a.jpg"},
      {"/home/u/Pictures/", "/home/u/Pictures/", "/home/u/Pictures"},
      {"/", "/", "/"},
      {nullptr, "", ""},
  };
  for (const Case& c : cases) {
    QonYPathSpecString s;
    EXPECT_EQ(s.SetText(c.in), 0);
    EXPECT_EQ(Stored(s), c.stored);
    EXPECT_EQ(Text(s), c.display);
    // Validity here means stored text that is not empty, so the null row, which SetText accepts
    // with 0, gives an invalid object.
    EXPECT_EQ(s.IsValid(), *c.stored != 0);
  }
  QonYPathSpecString s;
  s.SetText("abcdef");
  EXPECT_EQ(Text(s, 0), "");
  EXPECT_EQ(Text(s, 3), "abc");
  // A cut never splits a character: "é" is two bytes in UTF-8.
  s.SetText("a\xC3\xA9z");
  EXPECT_EQ(Text(s, 2), "a");
}

TEST(QonYPathSpecString, ShiftJisTrailByteIsNotASeparator) {
  ASSERT_TRUE(plat::SetSystemCodePage(plat::kCodePageShiftJis));
  QonYPathSpecString s;
  s.SetText("a\x95\x5C\\b");
  // The code page goes back to UTF-8 before the check, so what counts is that SetText replaced the
  // separators while Shift-JIS was active. The 0x5C after 0x95 belongs to a character and stays;
  // the single one before "b" becomes a slash.
  plat::SetSystemCodePage(plat::kCodePageUtf8);
  EXPECT_EQ(Stored(s), "a\x95\x5C/b");
}

TEST(QonYPathSpecString, CopyIsUnreferencedAndComparesFolded) {
  // Created on the heap because the reference below takes over its lifetime; nothing else in the
  // test deletes it.
  QonYPathSpecString* a = new QonYPathSpecString;
  a->SetText("ABC");
  QonZObjRef ref(a);
  ASSERT_EQ(a->Count(), 1);
  // A copy takes the text but starts with its own count of 0. Copying the count as well would
  // leave b with a reference that nobody holds.
  QonYPathSpecString b(*a);
  EXPECT_EQ(b.Count(), 0);
  EXPECT_TRUE(b.IsEqual(*a));
  b.SetText("abc");
  EXPECT_TRUE(b.IsEqual(*a));
  b.SetText("abd");
  EXPECT_TRUE(b.IsNotEqual(*a));
}

// The extension keeps its dot, so base name and extension put together give the stored text again.
// Kind 0 means no extension and -1 an extension that is not known. A name like ".hidden" has an
// empty base name and is therefore invalid.
TEST(QonYPathSpecFile, SplitsAtLastDot) {
  struct Case {
    const char* name;
    const char* base;
    const char* ext;
    int32_t kind;
    bool valid;
  } cases[] = {
      {"IMG_0001.CR2", "IMG_0001", ".CR2", 204, true},
      {"archive.tar.gz", "archive.tar", ".gz", -1, true},
      {"README", "README", "", 0, true},
      {".hidden", "", ".hidden", -1, false},
  };
  for (const Case& c : cases) {
    QonYPathSpecFile f(c.name);
    EXPECT_EQ(f.GetBaseName(), c.base) << c.name;
    EXPECT_EQ(f.GetKind().GetExtension(), c.ext) << c.name;
    EXPECT_EQ(f.GetKind().GetKind(), c.kind) << c.name;
    // GetKindCode is a separate stored value, still -1 here even where GetKind finds 204 from the
    // extension.
    EXPECT_EQ(f.GetKindCode(), -1) << c.name;
    EXPECT_EQ(f.IsValid(), c.valid) << c.name;
    EXPECT_EQ(Stored(f), c.name);
  }
}

// The base name is shortened first. With a limit of 10, ".JPG" takes 4 bytes and leaves 6 for
// "IMG_00". At 4 only the extension fits, and below that the extension itself is cut from its end.
TEST(QonYPathSpecFile, LimitedTextKeepsExtension) {
  QonYPathSpecFile f("IMG_0001.JPG");
  EXPECT_EQ(Text(f), "IMG_0001.JPG");
  EXPECT_EQ(Text(f, 10), "IMG_00.JPG");
  EXPECT_EQ(Text(f, 4), ".JPG");
  EXPECT_EQ(Text(f, 3), ".JP");
}

// IsEqual on file names ignores the extension, so "a.JPG" equals "a.tif". IsEqualFile compares the
// extension too; both ignore case. Code that must tell two files apart needs IsEqualFile.
TEST(QonYPathSpecFile, Equality) {
  QonYPathSpecFile a("a.JPG"), b("A.jpg"), c("a.tif");
  EXPECT_TRUE(a.IsEqualFile(b));
  EXPECT_TRUE(a.IsEqual(c));
  EXPECT_FALSE(a.IsEqualFile(c));
}

// GetKind is derived from the extension, while the kind code is whatever was set last. The code
// goes along with a copy, but a new extension resets it to -1, so a code cannot outlive the
// extension it was set for.
TEST(QonYPathSpecFileKind, StoredCodeIsIndependent) {
  QonYPathSpecFileKind k(".cr2");
  k.SetKindCode(203);
  EXPECT_EQ(k.GetKindCode(), 203);
  EXPECT_EQ(k.GetKind(), 204);
  QonYPathSpecFileKind copy(k);
  EXPECT_EQ(copy.GetKindCode(), 203);
  k.SetExtension(".tif");
  EXPECT_EQ(k.GetKindCode(), -1);
  EXPECT_TRUE(QonYPathSpecFileKind(".TIF").IsEqual(QonYPathSpecFileKind(".tif")));
  EXPECT_TRUE(QonYPathSpecFileKind(nullptr).GetExtension() == "");
}

TEST(QonYPathSpecDirR, FolderTextsAndJoins) {
  QonYPathSpecDirR d;
  d.SetFolderText("sub");
  EXPECT_EQ(Stored(d), "sub/");
  EXPECT_EQ(Text(d), "sub");
  // Empty folder text must not gain a slash, or the relative folder would turn into the root "/".
  d.SetFolderText("");
  EXPECT_EQ(Stored(d), "");
  // SetText, unlike SetFolderText, gets no closing slash here, so the joins below have to supply
  // the separator themselves. AppendFolder returns a new folder and leaves d as it was, which is
  // why the file is joined to "a/b/" and not to "a/b/c/".
  d.SetText("a\\b");
  QonYPathSpecDirR e;
  e.SetFolderText("c");
  EXPECT_EQ(Stored(d.AppendFolder(e)), "a/b/c/");
  QonYPathSpecR r = d.AppendFile(QonYPathSpecFile("x.jpg"));
  EXPECT_EQ(Stored(r), "a/b/x.jpg");
}

TEST(QonYPathSpecR, SetPathTextAndTexts) {
  QonYPathSpecR r;
  r.SetPathText("Pictures\\2005\\IMG_0001.JPG");
  EXPECT_EQ(Stored(r), "Pictures/2005/IMG_0001.JPG");
  QonZStringEx2 out;
  r.GetText(out);
  EXPECT_EQ(out, "Pictures/2005/IMG_0001.JPG");
  // The file name is kept whole and the folder is cut. Of 20 bytes the name takes 12 and the slash
  // 1, which leaves 7 for "Picture". With 13 nothing is left for the folder, so the slash goes as
  // well.
  r.GetText(out, 20);
  EXPECT_EQ(std::string(out.GetString()), "Picture/IMG_0001.JPG");
  r.GetText(out, 13);
  EXPECT_EQ(out, "IMG_0001.JPG");
  r.SetPathText("img.tif");  // the folder stays
  EXPECT_EQ(Stored(r), "Pictures/2005/img.tif");
  QonYPathSpecR other(r);
  EXPECT_TRUE(other.IsEqual(r));
  QonYPathSpecR bare;
  bare.SetPathText("x.jpg");
  bare.GetText(out);
  EXPECT_EQ(out, "x.jpg");
  EXPECT_TRUE(bare.IsValid());
}

// The extension gives the code in either case, and the code gives the name. Some known codes, such
// as 110 and 500, still have the name "Unknown", so that name does not prove that an extension is
// unknown.
TEST(QonYFileKinds, EveryExtensionInBothCases) {
  struct Case {
    const char* ext;
    int32_t code;
    const char* name;
  } cases[] = {
      {".tif", 100, "Tiff Image"},       {".tiff", 100, "Tiff Image"},
      {".jpg", 101, "Jpeg Image"},       {".jpeg", 101, "Jpeg Image"},
      {".jpe", 101, "Jpeg Image"},       {".thm", 102, "Thumbnail Image"},
      {".raw", 110, "Unknown"},          {".dng", 120, "Digital Negative"},
      {".psd", 150, "Photoshop Document"}, {".crw", 202, "Canon Raw Image"},
      {".cr2", 204, "Canon Raw Image Vol.2"}, {".nef", 212, "Nikon Raw Image"},
      {".orf", 222, "Olympus Raw Image"}, {".mrw", 232, "Minolta Raw Image"},
      {".pef", 242, "Pentax Raw Image"}, {".raf", 252, "Fuji Raw Image"},
      {".dcr", 272, "Kodak Raw Image"},  {".mef", 282, "Mamiya Raw Image"},
      {".prv", 283, "Mamiya Raw(PRV) Image"}, {".erf", 302, "Epson Raw Image"},
      {".mvd", 500, "Unknown"},          {".mvt", 501, "Unknown"},
      {".mvj", 502, "Unknown"},          {".mvo", 503, "Unknown"},
      {".mvi", 510, "Unknown"},
  };
  for (const Case& c : cases) {
    std::string upper = c.ext;
    for (char& ch : upper) ch = static_cast<char>(toupper(ch));
    EXPECT_EQ(QonYPathSpecFileKind(c.ext).GetKind(), c.code) << c.ext;
    EXPECT_EQ(QonYPathSpecFileKind(upper.c_str()).GetKind(), c.code) << upper;
    EXPECT_EQ(GetFileKindDisplayName(c.code), c.name) << c.ext;
  }
  // Near misses: a missing dot, a part of a known extension, one letter too many, a lone dot and a
  // trailing blank. The match must cover the whole text.
  for (const char* unknown : {".bak", "tif", ".ti", ".tiff2", ".", ".jpg "})
    EXPECT_EQ(QonYPathSpecFileKind(unknown).GetKind(), -1) << unknown;
  EXPECT_EQ(QonYPathSpecFileKind(".Tiff").GetKind(), 100);
  // Empty text means no extension and gives 0, not the -1 of an unknown one.
  EXPECT_EQ(QonYPathSpecFileKind("").GetKind(), 0);
}

// NormalizeFileKind reduces a detailed code to a base code, such as 261 to 101, or gives -1. The
// display name cannot be taken from the base alone: 203 and 312 normalize to -1 but have names of
// their own.
TEST(QonYFileKinds, DetailedCodesAndNames) {
  struct Case {
    int32_t code;
    int32_t base;
    const char* name;
  } cases[] = {
      {203, -1, "Canon Raw Tiff Image"}, {312, -1, "Panasonic Raw Image"},
      {110, 110, "Unknown"},             {500, -1, "Unknown"},
      {-1, -1, "Unknown"},               {261, 101, "Jpeg Image"},
      {292, 110, "Unknown"},             {400, 100, "Tiff Image"},
      {121, 120, "Digital Negative"},    {283, 283, "Mamiya Raw(PRV) Image"},
      {204, 204, "Canon Raw Image Vol.2"}, {262, 110, "Unknown"},
      {401, 101, "Jpeg Image"},          {999, -1, "Unknown"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NormalizeFileKind(c.code), c.base) << c.code;
    EXPECT_EQ(GetFileKindDisplayName(c.code), c.name) << c.code;
  }
}

TEST(QonYFileKinds, ListExtensionsOfKind) {
  QonZListTemplate<QonYPathSpecFileKind> list;
  // An entry from before the call, to show that the list is replaced and not extended: the count
  // below is 3, not 4.
  list.AddTail(QonYPathSpecFileKind(".old"));
  ASSERT_EQ(ListExtensionsOfKind(list, 101), 0);
  ASSERT_EQ(list.GetCount(), 3);
  EXPECT_EQ(list.GetValueAt(0)->GetExtension(), ".jpg");
  EXPECT_EQ(list.GetValueAt(1)->GetExtension(), ".jpeg");
  EXPECT_EQ(list.GetValueAt(2)->GetExtension(), ".jpe");
  EXPECT_EQ(list.GetValueAt(2)->GetKindCode(), -1);
  // A refused code also empties the list, so a caller is not left with the extensions of an
  // earlier kind. 500 is refused although ".mvd" has that code.
  for (int32_t code : {500, 99, 303, 203}) {
    EXPECT_EQ(ListExtensionsOfKind(list, code), -1) << code;
    EXPECT_TRUE(list.IsEmpty()) << code;
  }
  EXPECT_EQ(ListExtensionsOfKind(list, 302), 0);
  EXPECT_EQ(list.GetCount(), 1);
}

}  // namespace
