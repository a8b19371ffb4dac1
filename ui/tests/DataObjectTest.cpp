// Data objects: registered formats, the dropped-file block both ways and
// broken, and the decoders of what other programs hand over (URI lists,
// copied-file lists, selection text), which take only local file URIs.
#include "ui/DataObject.h"

#include <gtest/gtest.h>

#include "ui/SelectionData.h"

namespace {

using namespace plat;

// Names compare without case, so the second registration finds the first entry and returns its id.
// The stored spelling stays that of the first call, which is what ClipboardFormatName gives back.
TEST(DataObject, RegisteredFormatsAreStableAndCaseInsensitive) {
  FormatId a = RegisterClipboardFormat("QON HDROP");
  EXPECT_GE(a, FormatId(kCfRegisteredFirst));
  EXPECT_EQ(RegisterClipboardFormat("qon hdrop"), a);
  EXPECT_NE(RegisterClipboardFormat("QON ItemIDList"), a);
  EXPECT_EQ(ClipboardFormatName(a), "QON HDROP");
  EXPECT_EQ(RegisterClipboardFormat(""), 0u);
  EXPECT_EQ(ClipboardFormatName(kCfHDrop), "");
}

TEST(DataObject, FileListBlockRoundTripsAndBrokenBlocksAreRefused) {
  std::vector<std::string> paths = {"/home/u/写真/IMG_0001.CR2", "/tmp/a b", "/😀"};
  for (bool wide : {true, false}) {
    Bytes block = BuildDropFiles(paths, wide);
    // The header: names at 20, the wide flag at 16.
    EXPECT_EQ(block[0], 20);
    EXPECT_EQ(block[16], wide ? 1 : 0);
    std::vector<std::string> back;
    ASSERT_TRUE(ParseDropFiles(block.data(), block.size(), &back));
    EXPECT_EQ(back, paths);
  }
  // The broken blocks are cut from a valid wide one. With 2-byte units its last two bytes are the
  // end-of-list unit: dropping both leaves the list open, and dropping one leaves half a unit.
  // Cutting to 12 bytes ends inside the 20-byte header.
  Bytes good = BuildDropFiles({"/a"}, true);
  struct Case {
    const char* what;
    Bytes block;
  } broken[] = {
      {"short header", Bytes(good.begin(), good.begin() + 12)},
      {"no end of list", Bytes(good.begin(), good.end() - 2)},
      {"odd wide tail", Bytes(good.begin(), good.end() - 1)},
      {"offset past the end", [&] { Bytes b = good; b[0] = 0xFF; b[1] = 0xFF; return b; }()},
      {"offset inside the header", [&] { Bytes b = good; b[0] = 4; return b; }()},
  };
  // The output pointer is null, so the parser has to reach its verdict on these blocks without a
  // list to write to.
  for (const Case& c : broken) EXPECT_FALSE(ParseDropFiles(c.block.data(), c.block.size(), nullptr)) << c.what;

  DataObject d;
  d.SetFileList(paths, kDropEffectMove);
  EXPECT_EQ(d.GetFileList(), paths);
  EXPECT_EQ(d.GetPreferredDropEffect(), kDropEffectMove);
  // Text goes in beside the file list instead of replacing it, hence three formats at the end.
  d.SetText("テキスト");
  EXPECT_EQ(d.GetText(), "テキスト");
  EXPECT_EQ(d.Formats().size(), 3u);
}

TEST(DataObject, UriListsGiveOnlyLocalPathsAndRefuseAnythingElse) {
  // One bad line refuses the whole list: a good file URI followed by an smb one gives NotFileUri
  // and no paths. Escapes are decoded before the path is judged, so %00 and %0A fail as BadPath,
  // and the overlong slash %C0%AF fails as NotUtf8. Dot segments are refused, not resolved.
  struct Case {
    const char* text;
    UriListStatus status;
    std::vector<std::string> paths;
  } cases[] = {
      {"file:///home/u/a%20b.jpg\r\n", UriListStatus::Ok, {"/home/u/a b.jpg"}},
      {"file:///%E5%86%99%E7%9C%9F/\r\nfile://localhost/x\n", UriListStatus::Ok, {"/写真", "/x"}},
      {"# from a file manager\r\nfile:/one\r\n\r\n", UriListStatus::Ok, {"/one"}},
      {"FILE:///Upper\r\n", UriListStatus::Ok, {"/Upper"}},
      // Every trailing slash goes, so a path read back reads the same again.
      {"file:/le:///\nfile:///%2F//\n", UriListStatus::Ok, {"/le:", "/"}},
      {"", UriListStatus::Empty, {}},
      {"# only a comment\r\n", UriListStatus::Empty, {}},
      {"http://example.invalid/a.jpg\r\n", UriListStatus::NotFileUri, {}},
      {"/home/u/plain path\r\n", UriListStatus::NotFileUri, {}},
      {"sh -c 'rm -rf ~'\n", UriListStatus::NotFileUri, {}},
      {"file:///a\r\nsmb://server/share/b\r\n", UriListStatus::NotFileUri, {}},
      {"file://server/share/a\r\n", UriListStatus::RemoteHost, {}},
      {"file:///a%2\r\n", UriListStatus::BadEscape, {}},
      {"file:///a%zz\r\n", UriListStatus::BadEscape, {}},
      {"file:///a%00b\r\n", UriListStatus::BadPath, {}},
      {"file:///a%0Ab\r\n", UriListStatus::BadPath, {}},
      {"file:///a/../etc/passwd\r\n", UriListStatus::BadPath, {}},
      {"file:///a/./b\r\n", UriListStatus::BadPath, {}},
      {"file:///a?b\r\n", UriListStatus::BadPath, {}},
      {"file://\r\n", UriListStatus::BadPath, {}},
      {"file:///%FF%FE\r\n", UriListStatus::NotUtf8, {}},
      {"file:///%C0%AF\r\n", UriListStatus::NotUtf8, {}},
  };
  for (const Case& c : cases) {
    // The marker entry shows that the output list is written on Ok alone; an Empty result leaves
    // it as it was, just like a refusal.
    std::vector<std::string> got = {"untouched"};
    UriListStatus st = DecodeUriList(c.text, &got);
    EXPECT_EQ(st, c.status) << c.text;
    if (st == UriListStatus::Ok) EXPECT_EQ(got, c.paths) << c.text;
    else EXPECT_EQ(got, std::vector<std::string>{"untouched"}) << c.text;
  }
  // What we write is what we read.
  std::vector<std::string> paths = {"/tmp/100% sure/#1 写真.jpg", "/a+b;c"};
  // The percent sign must be escaped when written, or "% s" would read back as a bad escape. The
  // plus must come back as a plus, not as a space.
  std::vector<std::string> back;
  ASSERT_EQ(DecodeUriList(EncodeUriList(paths), &back), UriListStatus::Ok);
  EXPECT_EQ(back, paths);
}

TEST(DataObject, CopiedFileListsSayCutOrCopy) {
  std::vector<std::string> paths;
  bool cut = false;
  EXPECT_EQ(DecodeCopiedFiles("cut\nfile:///a\nfile:///b", &paths, &cut), UriListStatus::Ok);
  EXPECT_TRUE(cut);
  EXPECT_EQ(paths, (std::vector<std::string>{"/a", "/b"}));
  // The flag is still true from the call before, so this also checks that "copy" clears it and
  // does not merely leave it alone.
  EXPECT_EQ(DecodeCopiedFiles("copy\nfile:///c\n", &paths, &cut), UriListStatus::Ok);
  EXPECT_FALSE(cut);
  EXPECT_EQ(DecodeCopiedFiles("move\nfile:///c", &paths, &cut), UriListStatus::BadHeader);
  // A valid header with no lines after it counts as an empty list, not as a bad header.
  EXPECT_EQ(DecodeCopiedFiles("copy", &paths, &cut), UriListStatus::Empty);
  EXPECT_EQ(DecodeCopiedFiles("copy\nhttp://x/y", &paths, &cut), UriListStatus::NotFileUri);
  EXPECT_EQ(EncodeCopiedFiles({"/a b"}, true), "cut\nfile:///a%20b");
}

TEST(DataObject, SelectionTextBecomesValidUtf8) {
  struct Case {
    // A std::string keeps its length, so the case with an embedded NUL reaches the decoder whole;
    // the NUL is then dropped.
    std::string in;
    bool utf8;
    // A byte that fits no valid sequence becomes one U+FFFD (EF BF BD) of its own. The cut-off
    // pair E6 97 therefore gives two, and the encoded surrogate gives three.
    std::string out;
  } cases[] = {
      {"caf\xE9", false, "café"},
      {"日本", true, "日本"},
      {"a\xFF" "b", true, "a\xEF\xBF\xBD" "b"},
      {"\xE6\x97", true, "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {std::string("a\0b", 3), true, "ab"},
      {"\xED\xA0\x80", true, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeSelectionText(c.in, c.utf8), c.out) << c.in;
  // Replacement goes by character, not by byte: the two characters outside Latin-1 take six bytes
  // in UTF-8 but give two question marks.
  EXPECT_EQ(EncodeLatin1("café 日本"), "caf\xE9 ??");
}

}  // namespace
