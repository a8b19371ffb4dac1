// Settings files: the user's file laid over the installation's, the user's
// file written at exit, and the files never deleted but set aside or moved
// to the Trash.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "QonG/QonGHistoryList.h"
#include "QonG/QonGSettingsFile.h"
#include "QonG/tests/QonGIniText.h"
#include "QonG/tests/QonGToolSupport.h"
#include "platform/tests/RequiredTool.h"

namespace {

using qon_test::IniToText;
using qon_test::ReadFileText;
using qon_test::TempFolder;

// The installation's file: a full "ENVIRONMENT" and its own sections.
const char kInstall[] =
    "[MVD_DEFAULT]\r\nDIRECTORY=Default/\r\n[ICC_PROFILE]\r\nsRGB=icc/sRGB.icc\r\n"
    "[TRIMMING_ASPECTS]\r\nCOUNT=1\r\nTITLE0=3:2\r\nASPECT0=3,2\r\n[M3D_DEFAULT]\r\nDIRECTORY=M3D/\r\n"
    "[ENVIRONMENT]\r\nFileType=EXIF_JPEG422\r\nEXIFIFD4TIFF=FALSE\r\nEXIFIFD4JFIF=FALSE\r\nJpegQuality=90\r\n"
    "EnbeddingICC=FALSE\r\nICCFile4sRGB=\r\nRotationType=SAVE2MVD\r\nOneClickWBType=ALL\r\nOneClickEV=95\r\n"
    "HilightWarningLevel=98\r\nShadowWarningLevel=5\r\nColorOBWarningLevel=98\r\nDisplayType=0\r\n"
    "ExifDpi=300\r\nbLowPrioriy=FALSE\r\n";

// Binary mode keeps the CR LF pairs exactly as given. A failed open marks the test as failed but
// leaves only this helper, so the calling test runs on.
void Write(const std::string& path, const std::string& text) {
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fwrite(text.data(), 1, text.size(), f);
  fclose(f);
}

bool Exists(const std::string& path) { return std::filesystem::exists(path); }

// Each test gets its own pair of folders. Only the installation's file exists at the start, and a
// test adds the user files it needs.
class QonGSettingsFile : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(tmp_.Ok());
    std::filesystem::create_directories(tmp_.File("install"));
    std::filesystem::create_directories(tmp_.File("user"));
    install_.SetFolderText(tmp_.File("install").c_str());
    user_.SetFolderText(tmp_.File("user").c_str());
    Write(tmp_.File("install/MVD15.ini"), kInstall);
  }
  std::string User(const char* name) { return tmp_.File(std::string("user/") + name); }

  TempFolder tmp_;
  QonYPathSpecDirA install_, user_;
};

TEST_F(QonGSettingsFile, UserKeysOverrideTheInstallationsKeyByKey) {
  Write(User("MVDUser0.ini"), "[ENVIRONMENT]\r\nJpegQuality=80\r\n[DIRECTORY]\r\nHISTORY00=0003/a/\r\n");
  QonGEnvironment env;
  QonZIniFileIO ini;
  QonZStringEx2 merged;
  ASSERT_EQ(ReadSettingsFile(install_, user_, &env, 10, &ini, &merged), 0);
  EXPECT_EQ(env.JpegQuality, 80);
  EXPECT_EQ(env.ExifDpi, 300);
  EXPECT_STREQ(merged.GetString(), User("MVDUser0.ini").c_str());
  std::string text = IniToText(&ini);
  std::string expected = kInstall;
  // 14 is the length of "JpegQuality=90", so exactly that text is exchanged. The overridden key
  // must keep its place, and a section the installation lacks must follow at the end.
  expected.replace(expected.find("JpegQuality=90"), 14, "JpegQuality=80");
  EXPECT_EQ(text, expected + "[DIRECTORY]\r\nHISTORY00=0003/a/\r\n");
  // "0003/a/" comes back as "/a": the leading digits and the closing slash are not part of the
  // folder text.
  EXPECT_STREQ(ReadFolderHistoryEntry(&ini, 0).GetFolderText(), "/a");
  // Reading deletes nothing.
  EXPECT_TRUE(Exists(User("MVDUser0.ini")));
}

TEST_F(QonGSettingsFile, TheFirstReadableUserFileIsMerged) {
  struct Case {
    int32_t engine;
    bool user1, user0, mvd15;
    // The number tells which file was merged: 71 MVDUser1, 70 MVDUser0, 72 the user's MVD15, 90
    // none, leaving the installation's value. Engine 10 passes over MVDUser1 even when it exists.
    int expectedQuality;
  } cases[] = {
      {15, true, true, true, 71}, {15, false, true, true, 70}, {10, true, true, true, 70},
      {10, true, false, true, 72}, {15, false, false, false, 90},
  };
  for (const Case& c : cases) {
    // Packs the row into one number for the failure text: engine 10 with user1 and mvd15 gives
    // 10101.
    SCOPED_TRACE(c.engine * 1000 + c.user1 * 100 + c.user0 * 10 + c.mvd15);
    // Removing a name that does not exist is no error, so the first row needs no special case.
    for (const char* n : {"MVDUser1.ini", "MVDUser0.ini", "MVD15.ini"}) std::filesystem::remove(User(n));
    if (c.user1) Write(User("MVDUser1.ini"), "[ENVIRONMENT]\r\nJpegQuality=71\r\n");
    // A file that holds no section does not count as read.
    if (!c.user0) Write(User("MVDUser0.ini"), "not a settings file\r\n");
    if (c.user0) Write(User("MVDUser0.ini"), "[ENVIRONMENT]\r\nJpegQuality=70\r\n");
    if (c.mvd15) Write(User("MVD15.ini"), "[ENVIRONMENT]\r\nJpegQuality=72\r\n");
    QonGEnvironment env;
    // A missing or unreadable user file is not a failure: the last row still returns 0.
    EXPECT_EQ(ReadSettingsFile(install_, user_, &env, c.engine), 0);
    EXPECT_EQ(env.JpegQuality, c.expectedQuality);
  }
}

TEST_F(QonGSettingsFile, FailuresKeepTheFiles) {
  // A user file that drops a required key fails the read after the keys
  // before it.
  Write(User("MVDUser0.ini"), "[ENVIRONMENT]\r\nJpegQuality=55\r\nEnbeddingICC=maybe\r\n");
  QonGEnvironment env;
  EXPECT_EQ(ReadSettingsFile(install_, user_, &env, 10), -25002);
  // Nothing is rolled back on failure, so a caller that gets an error cannot take env to be
  // unchanged.
  EXPECT_EQ(env.JpegQuality, 55);
  EXPECT_TRUE(Exists(User("MVDUser0.ini")));
  EXPECT_TRUE(Exists(tmp_.File("install/MVD15.ini")));

  std::filesystem::remove(tmp_.File("install/MVD15.ini"));
  QonGEnvironment other;
  EXPECT_NE(ReadSettingsFile(install_, user_, &other, 10), 0);
  // Without the installation's file the user's 55 is not applied either; 90 is what a fresh
  // QonGEnvironment holds.
  EXPECT_EQ(other.JpegQuality, 90);
  EXPECT_TRUE(Exists(User("MVDUser0.ini")));
}

TEST_F(QonGSettingsFile, ExitWritesTheUsersFileWithoutTheInstallationSections) {
  Write(User("MVDUser1.ini"), "[ENVIRONMENT]\r\nbLowPrioriy=TRUE\r\n[MVD_USER_DEFAULT]\r\nDIRECTORY=User/\r\n");
  QonGEnvironment env;
  QonZIniFileIO ini;
  ASSERT_EQ(ReadSettingsFile(install_, user_, &env, 15, &ini), 0);
  EXPECT_TRUE(env.bLowPrioriy);
  // Changed in env only, while ini still holds the installation's 90. The 85 found in the file
  // later shows that env supplies these values at writing.
  env.JpegQuality = 85;
  QonYPathSpecA file;
  file.SetText("/photos/IMG_0001.CR2");
  // The history goes into ini, not env, so the written file has to combine both.
  ASSERT_EQ(AddFileHistory(&ini, file), 0);
  ASSERT_EQ(WriteSettingsFile(&ini, env, user_, 15), 0);

  std::string text = ReadFileText(User("MVDUser1.ini"));
  // Engine 15 saves as MVDUser1.ini; a MVDUser0.ini appearing here would be picked up by engine
  // 10.
  EXPECT_FALSE(Exists(User("MVDUser0.ini")));
  for (const char* gone : {"[MVD_DEFAULT]", "[ICC_PROFILE]", "[TRIMMING_ASPECTS]", "bLowPrioriy"})
    EXPECT_EQ(text.find(gone), std::string::npos) << gone;
  // Nothing but the saved file is left in the folder.
  int files = 0;
  // Adds 1 for each regular file, so a temporary file left behind by the write would make the
  // count 2.
  for (auto& e : std::filesystem::directory_iterator(tmp_.File("user"))) files += e.is_regular_file();
  EXPECT_EQ(files, 1);

  bool ok = false;
  // Reads the file with a parser independent of the library. Interpolation is off so that a
  // percent sign stays plain text, and optionxform keeps the case of the keys, which configparser
  // would otherwise lower.
  std::string out = qon_test::RunPython(tmp_,
                                        "import configparser\n"
                                        "c = configparser.ConfigParser(interpolation=None)\n"
                                        "c.optionxform = str\n"
                                        "c.read('" + User("MVDUser1.ini") + "', encoding='utf-8')\n"
                                        "print(','.join(c.sections()))\n"
                                        "print(c['ENVIRONMENT']['JpegQuality'], c['FILE']['HISTORY00'],"
                                        " c['MVD_USER_DEFAULT']['DIRECTORY'], c['ENVIRONMENT']['ExifDpi'])\n",
                                        &ok);
  // Skips only if the run failed and printed nothing; a failure with output still goes to the
  // comparison.
  if (!ok && out.empty()) QON_SKIP_WITHOUT_TOOL("python3", "python3");
  // ExifDpi was never in the user's file, so the whole ENVIRONMENT is written, not just the
  // changes. M3D_DEFAULT also comes from the installation but is kept.
  EXPECT_EQ(out, "M3D_DEFAULT,ENVIRONMENT,MVD_USER_DEFAULT,FILE\n85 /photos/IMG_0001.CR2 User/ 300\n");

  // The library's object keeps its installation sections.
  EXPECT_NE(IniToText(&ini).find("[TRIMMING_ASPECTS]"), std::string::npos);
  // The next start reads the written file and no longer sees bLowPrioriy.
  QonGEnvironment next;
  ASSERT_EQ(ReadSettingsFile(install_, user_, &next, 15), 0);
  EXPECT_EQ(next.JpegQuality, 85);
  // The user's file no longer names the key, so the installation's FALSE applies again.
  EXPECT_FALSE(next.bLowPrioriy);
}

TEST_F(QonGSettingsFile, AFileIsSetAsideUnderANewNameAndTheResetUsesTheTrash) {
  Write(User("MVDUser0.ini"), "first");
  QonZStringEx2 aside;
  ASSERT_EQ(SetAsideSettingsFile(User("MVDUser0.ini").c_str(), &aside), 0);
  std::string first = aside.GetString();
  // rfind from position 0 can match only at the start, which makes this a prefix test.
  EXPECT_EQ(first.rfind(User("MVDUser0.ini.broken-"), 0), 0u) << first;
  EXPECT_EQ(ReadFileText(first), "first");
  EXPECT_FALSE(Exists(User("MVDUser0.ini")));
  // A second file set aside in the same second never replaces the first.
  Write(User("MVDUser0.ini"), "second");
  ASSERT_EQ(SetAsideSettingsFile(User("MVDUser0.ini").c_str(), &aside), 0);
  std::string second = aside.GetString();
  EXPECT_NE(second, first);
  // The names depend on the clock. Only when both calls fall within the same second does the
  // second name extend the first, and then the ending must be "-2".
  if (second.rfind(first, 0) == 0) {
    EXPECT_EQ(second, first + "-2");
  }
  EXPECT_EQ(ReadFileText(second), "second");
  EXPECT_EQ(ReadFileText(first), "first");
  EXPECT_EQ(SetAsideSettingsFile(User("missing.ini").c_str(), &aside), -1);
  // The output still held the second name, so a failed call must empty it.
  EXPECT_STREQ(aside.GetString(), "");

  const char* old = getenv("XDG_DATA_HOME");
  // Copied before setenv, which may invalidate the text getenv returned; old itself is used
  // afterwards only to tell whether the variable was set.
  std::string saved = old ? old : "";
  // The Trash is found through this variable, so it must point into the temporary folder before
  // any reset; otherwise the files would land in the real Trash.
  setenv("XDG_DATA_HOME", tmp_.File("data").c_str(), 1);
  std::filesystem::create_directories(tmp_.File("data"));
  // Each file contains its own name, so a file found in the Trash can be recognised by its text.
  for (const char* n : {"MVD15.ini", "MVDUser0.ini", "MVDUser1.ini"}) Write(User(n), n);
  EXPECT_EQ(ResetUserSettingsFiles(user_, 10), 0);
  EXPECT_TRUE(Exists(User("MVDUser1.ini")));  // another engine version's file stays
  EXPECT_FALSE(Exists(User("MVD15.ini")));
  EXPECT_EQ(ReadFileText(tmp_.File("data/Trash/files/MVDUser0.ini")), "MVDUser0.ini");
  // The other two files are already gone by now, and their absence does not make the reset fail.
  EXPECT_EQ(ResetUserSettingsFiles(user_, 15), 0);
  EXPECT_FALSE(Exists(User("MVDUser1.ini")));
  if (old) {
    setenv("XDG_DATA_HOME", saved.c_str(), 1);
  } else {
    // An empty variable is not the same as an unset one, so the original state needs its own
    // branch.
    unsetenv("XDG_DATA_HOME");
  }
}

}  // namespace
