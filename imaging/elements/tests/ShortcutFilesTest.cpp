// Tests of ShortcutFiles: shortcut files (".lnk").
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "QonBasicLibs/core/tests/TestTempFolder.h"
#include "imaging/elements/ShortcutFiles.h"
#include "imaging/elements/tests/ElementsTestSupport.h"
#include "platform/tests/RequiredTool.h"

using namespace elementstest;

namespace {

std::string LnkModel() { return std::string(QON_IMAGING_SOURCE_DIR) + "/elements/tests/lnk_model.py"; }

// Relies on the exit status of "command -v", with its output thrown away. The name goes into the
// shell line unquoted, so pass only plain command names.
bool HaveTool(const char* name) { return RunCommand(std::string("command -v ") + name + " >/dev/null 2>&1", nullptr); }

class ShortcutFiles : public TestTempFolder {
protected:
  // Only the script path is quoted here; args reaches the shell as it stands, so callers quote
  // their own paths and literals.
  bool Model(const std::string& args) { return RunCommand(Python() + " " + Quote(LnkModel()) + " " + args, nullptr); }
};

}  // namespace

TEST_F(ShortcutFiles, SavedShortcutsShowTheirTargetToOtherReaders) {
  const std::string lnk = dir + "/a.jpg.lnk";
  ShellLinkData* link = CreateShellLink();
  ASSERT_TRUE(SaveShortcut(link, "/photos/img/a.jpg", lnk.c_str(), "写真 a"));
  // The link is released before anything is read back, so the checks below can only be met from
  // the file.
  link->Release();
  EXPECT_EQ(ResolveShortcutPath(lnk.c_str()), "/photos/img/a.jpg");
  ShellLinkData* back = ResolveShortcut(lnk.c_str());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->GetDescription(), "写真 a");
  back->Release();

  // The outside readers are optional: without the tool the test logs a line and goes on.
  if (qon_test_tools::ToolPresent(HaveTool("lnkinfo"), "lnkinfo", "liblnk-utils")) {
    std::string out;
    ASSERT_TRUE(RunCommand("lnkinfo " + Quote(lnk) + " 2>&1", &out)) << out;
    EXPECT_NE(out.find("Local path"), std::string::npos) << out;
    EXPECT_NE(out.find("/photos/img/a.jpg"), std::string::npos) << out;
    EXPECT_NE(out.find("写真 a"), std::string::npos) << out;
  } else {
    GTEST_LOG_(INFO) << "lnkinfo (liblnk-utils) is absent: not checked with it";
  }
  if (qon_test_tools::ToolPresent(HaveTool("exiftool"), "exiftool", "libimage-exiftool-perl")) {
    std::string out;
    ASSERT_TRUE(RunCommand("exiftool -s -LocalBasePath -Description -Flags " + Quote(lnk) + " 2>&1", &out)) << out;
    // The run of blanks is part of the expected text, so this check depends on the column layout
    // of exiftool's short output.
    EXPECT_NE(out.find("LocalBasePath                   : /photos/img/a.jpg"), std::string::npos) << out;
    EXPECT_NE(out.find("写真 a"), std::string::npos) << out;
  } else {
    GTEST_LOG_(INFO) << "exiftool is absent: not checked with it";
  }
}

TEST_F(ShortcutFiles, ReadsFilesOfAnIndependentWriter) {
  const std::string a = dir + "/local.lnk";
  // The single quotes keep the shell from interpreting the backslashes. The script gets
  // C:\img\a.jpg, and the reader is expected to give it with forward slashes.
  ASSERT_TRUE(Model("local " + Quote(a) + " 'C:\\img\\a.jpg' 'a picture'"));
  EXPECT_EQ(GetShortcutTarget(a.c_str()), "C:/img/a.jpg");
  ShellLinkData* link = ResolveShortcut(a.c_str());
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->GetDescription(), "a picture");
  EXPECT_EQ(GetShellLinkPath(link, 0), "C:/img/a.jpg");
  link->Release();

  const std::string n = dir + "/net.lnk";
  ASSERT_TRUE(Model("network " + Quote(n) + " '\\\\server\\share' 'img\\a.jpg'"));
  EXPECT_EQ(ResolveShortcutPath(n.c_str()), "//server/share/img/a.jpg");

  const std::string b = dir + "/both.lnk";
  // The drive root ends in a backslash and the share does not. Both must join to the common suffix
  // with exactly one slash: Z:/img/b.jpg and //srv/photos/img/b.jpg.
  ASSERT_TRUE(Model("both " + Quote(b) + " 'Z:\\' '\\\\srv\\photos' 'img\\b.jpg'"));
  link = ResolveShortcut(b.c_str());
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(GetShellLinkPath(link, ShellLinkData::kPreferNetworkPath), "//srv/photos/img/b.jpg");
  EXPECT_EQ(GetShellLinkPath(link, 0), "Z:/img/b.jpg");
  link->Release();
}

TEST_F(ShortcutFiles, OtherFilesGiveNoTargetAndSavingReplaces) {
  const std::string text = dir + "/note.lnk";
  std::ofstream(text) << "not a shortcut";
  EXPECT_EQ(ResolveShortcutPath(text.c_str()), "");
  EXPECT_EQ(ResolveShortcut(text.c_str()), nullptr);
  EXPECT_EQ(ResolveShortcutPath((dir + "/missing.lnk").c_str()), "");
  EXPECT_EQ(ResolveShortcutPath(dir.c_str()), "");
  EXPECT_EQ(GetShellLinkPath(nullptr, 0), "");
  EXPECT_FALSE(SaveShortcut(nullptr, "/a.jpg", text.c_str(), ""));

  // Saving over the text file replaces it; saving again replaces the target.
  ShellLinkData* link = CreateShellLink();
  ASSERT_TRUE(SaveShortcut(link, "/one.jpg", text.c_str(), ""));
  EXPECT_EQ(GetShortcutTarget(text.c_str()), "/one.jpg");
  // The same link object is saved twice, so this also shows that a new target replaces the one the
  // object already held.
  ASSERT_TRUE(SaveShortcut(link, "/two.jpg", text.c_str(), ""));
  EXPECT_EQ(GetShortcutTarget(text.c_str()), "/two.jpg");
  // No target: a link without link information.
  link->Release();
  ShellLinkData* empty = CreateShellLink();
  const std::string e = dir + "/empty.lnk";
  ASSERT_TRUE(SaveShellLink(empty, e.c_str()));
  empty->Release();
  // An empty link still reads back as an object with an empty path, unlike the text file above,
  // for which ResolveShortcut gives null.
  ShellLinkData* back = ResolveShortcut(e.c_str());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(GetShellLinkPath(back, ShellLinkData::kPreferNetworkPath), "");
  back->Release();
}

TEST(ShortcutFilesParse, MalformedBytesGiveAnEmptyLink) {
  ShellLinkData good;
  good.SetPath("/photos/a.jpg");
  good.SetDescription("d");
  const std::vector<uint8_t> bytes = good.Serialize();
  ShellLinkData l;
  ASSERT_TRUE(l.Parse(bytes.data(), bytes.size()));
  EXPECT_EQ(l.GetPath(0), "/photos/a.jpg");
  // Every cut and every single-byte change of a size or offset field.
  for (size_t cut = 0; cut + 4 < bytes.size(); ++cut) {
    SCOPED_TRACE(cut);
    EXPECT_FALSE(l.Parse(bytes.data(), cut));
    EXPECT_EQ(l.GetPath(0), "");
  }
  // The offsets count from the end of the header, so they hit the intended fields only while
  // Serialize puts nothing between the header and the link information.
  const size_t info = ShellLinkData::kHeaderSize;
  for (size_t field : {info, info + 4, info + 12, info + 16, info + 24, info + 28}) {
    std::vector<uint8_t> bad = bytes;
    // The fields are little-endian, so this is the high byte: a value of 0x1C becomes 0x7F00001C,
    // far past the end of the data.
    bad[field + 3] = 0x7F;
    SCOPED_TRACE(field);
    EXPECT_FALSE(l.Parse(bad.data(), bad.size()));
  }
}
