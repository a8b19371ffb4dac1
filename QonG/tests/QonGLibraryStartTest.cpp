// The library start and exit on fixture installations, the files a failed
// start leaves, the confinement of folder and profile values, the engine
// switches taken from the settings, the names of a frame's side files, and
// the shipped resources.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "QonBasicLibs/colour/tests/Color3DMappingFixtures.h"
#include "QonBasicLibs/core/QonZEngineVersion.h"
#include "QonBasicLibs/core/QonZStorageMemoryWrite.h"
#include "QonBasicLibs/core/QonZStringReplace.h"
#include "QonE/devchain/QonEDevelopChainDefaults.h"
#include "QonE/devchain/QonERawKind.h"
#include "QonE/engine/QonEEngineStartup.h"
#include "QonE/server/QonEEngineObjects.h"
#include "QonG/QonGDPTypeDefine.h"
#include "QonG/QonGDefaultSelection.h"
#include "QonG/QonGLibraryStart.h"
#include "QonG/QonGLibrarySwitches.h"
#include "QonG/tests/QonGToolSupport.h"
#include "platform/MessageBox.h"
#include "platform/tests/RequiredTool.h"

namespace {

using qon_test::ReadFileText;
using qon_test::TempFolder;
namespace fs = std::filesystem;

// The text opens its own section, so keys that a test appends after it without a header still
// belong to ENVIRONMENT. JpegQuality 90 and ExifDpi 200 are the installation values that later
// tests tell apart from a user's 80, 85 or 71.
const char kEnvironment[] =
    "[ENVIRONMENT]\r\nFileType=EXIF_JPEG422\r\nEXIFIFD4TIFF=FALSE\r\nEXIFIFD4JFIF=FALSE\r\nJpegQuality=90\r\n"
    "EnbeddingICC=FALSE\r\nICCFile4sRGB=\r\nRotationType=SAVE2MVD\r\nOneClickWBType=ALL\r\nOneClickEV=95\r\n"
    "HilightWarningLevel=98\r\nShadowWarningLevel=5\r\nColorOBWarningLevel=98\r\nDisplayType=0\r\nExifDpi=200\r\n";

// Missing parent folders are created on the way, so one call is enough to bring a fixture folder
// into being. Binary mode keeps the "\r\n" line ends as given.
void Write(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  FILE* f = fopen(path.c_str(), "wb");
  // A failed ASSERT leaves only this helper; the calling test runs on with the failure recorded.
  ASSERT_NE(f, nullptr);
  fwrite(text.data(), 1, text.size(), f);
  fclose(f);
}

// A null or empty camera leaves the CAMERA_NAME line out altogether, which makes a definition
// without a camera name. The text ends inside APPENDIX, so anything added after it lands in that
// section.
std::string Definition(const char* camera) {
  return std::string("[COMMON]\r\nRAW=TRUE\r\nUSER_ORIENTATION=TOPLEFT_TO_TOPRIGHT\r\nUSER_MARK=0\r\n[APPENDIX]\r\n") +
         (camera && *camera ? std::string("CAMERA_NAME=") + camera + "\r\n" : "");
}

// The tail is cut by its length and not compared, so QON_TEST_CORPUS_DIR must end in exactly
// "/../shared/corpus". "/src/../shared/corpus" gives "/src".
std::string SourceRoot() {
  std::string corpus = QON_TEST_CORPUS_DIR;
  return corpus.substr(0, corpus.size() - std::string("/../shared/corpus").size());
}

// The output of a command, "" when it cannot run.
std::string RunCommand(const std::string& command) {
  std::string out;
  // Error output is dropped and the exit status is not looked at, so a command that fails after
  // printing still returns what it printed.
  if (FILE* p = popen((command + " 2>/dev/null").c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

// Each test gets a temporary folder with "install" and "user" below it. Tests first write an
// installation, then call Start, look at the global data and leave through ExitQonGLibrary;
// TearDown repeats the exit for tests that stop early.
class QonGLibraryStart : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(tmp_.Ok());
    // Only the user's folder is made here. The install folder appears with the first Write into
    // it, so a test can also start with no installation at all.
    fs::create_directories(tmp_.File("user"));
    install_.SetFolderText(tmp_.File("install").c_str());
    user_.SetFolderText(tmp_.File("user").c_str());
    // Recorded messages outlive a test, and some tests compare their count with 0 or 1, so each
    // begins with none.
    plat::ClearRecordedMessages();
    SetLanguage(0);
  }
  void TearDown() override {
    // After a test that has already left the library this call just returns -1, which is ignored
    // here.
    ExitQonGLibrary();
    // The process-wide texts the start set go back for the tests after.
    SetLanguage(0);
    SetSoftwareVersionText(nullptr);
    SetEngineBanner(nullptr);
  }

  // The installation's settings: the definitions' folder value, the
  // profile section's lines and more sections.
  void WriteInstall(const char* directory = "Defs/", const std::string& icc = "sRGB=icc/s.icc\r\n",
                    const std::string& more = "") {
    // A null directory leaves the DIRECTORY key out, while "" writes the key with an empty value;
    // the folder test needs both.
    std::string text = "[MVD_DEFAULT]\r\n";
    if (directory) text += std::string("DIRECTORY=") + directory + "\r\n";
    text += "[ICC_PROFILE]\r\n" + icc + "[TRIMMING_ASPECTS]\r\nCOUNT=1\r\nTITLE0=3:2\r\nASPECT0=3,2\r\n";
    // The extra text comes last. If it starts with a section header it opens new sections,
    // otherwise its keys continue ENVIRONMENT.
    Write(Install("MVD15.ini"), text + kEnvironment + more);
  }
  std::string Install(const std::string& name) { return tmp_.File("install/" + name); }
  std::string User(const std::string& name) { return tmp_.File("user/" + name); }
  int16_t Start(int32_t engine = 10, const char* version = "1.0", const char* format = nullptr) {
    // Both folders are members, so a test may point install_ or user_ elsewhere before it calls
    // this.
    return InitQonGLibrary(install_, user_, version, engine, format);
  }
  // The directory iterator promises no order, so comparing the result with a list is only reliable
  // while the folder holds at most one entry.
  std::vector<std::string> UserFolderNames() {
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(tmp_.File("user"))) names.push_back(e.path().filename().string());
    return names;
  }

  TempFolder tmp_;
  QonYPathSpecDirA install_, user_;
};

// Follows one full run: the start reads three definitions, a setting is changed in memory, and
// only the exit puts it on disk. The HISTORY00 key given to the installation must turn up in the
// user's file as well.
TEST_F(QonGLibraryStart, StartsWithAnEmptyUserFolderAndTheExitWritesTheUsersFile) {
  WriteInstall("Defs/", "sRGB=icc/s.icc\r\n", "[DIRECTORY]\r\nHISTORY00=0003/a/\r\n");
  // Name order without case, whatever the order of creation.
  Write(Install("Defs/b.mvd"), Definition("Second"));
  Write(Install("Defs/A.mvd"), Definition("First"));
  // The upper-case extension must count as a definition too, while notes.txt beside it must not:
  // the count expected below is 3, not 4.
  Write(Install("Defs/C.MVD"), Definition("Third"));
  Write(Install("Defs/notes.txt"), "not a definition");

  ASSERT_EQ(Start(), 0);
  EXPECT_TRUE(IsQonGLibraryReady());
  EXPECT_EQ(GetEngineVersion(), 10);
  {
    // The guard has a block of its own so that it is gone before ExitQonGLibrary takes the global
    // data away.
    QonGLibraryLockGuard lock;
    QonGGlobal* g = lock.Get();
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(g->GetDefinitionCount(), 3);
    const char* expected[] = {"First", "Second", "Third"};
    for (int i = 0; i < 3; ++i) EXPECT_STREQ(g->GetDefinitions()[i].appendix.cameraName.GetString(), expected[i]);
    EXPECT_EQ(g->environment.ExifDpi, 200);
    // Changed in memory only. The value 85 must come back from the file that the exit writes, in
    // place of the installation's 90.
    g->environment.JpegQuality = 85;
  }
  // A start alone leaves the user's folder empty, even after a setting has changed.
  EXPECT_TRUE(UserFolderNames().empty());

  EXPECT_EQ(ExitQonGLibrary(), 0);
  EXPECT_FALSE(IsQonGLibraryReady());
  EXPECT_EQ(GetQonGGlobal(), nullptr);
  EXPECT_EQ(GetEngineVersion(), -1);
  // A second exit finds no global data and reports -1, unlike the first.
  EXPECT_EQ(ExitQonGLibrary(), -1);
  EXPECT_EQ(UserFolderNames(), std::vector<std::string>{"MVDUser0.ini"});

  bool ok = false;
  // An independent parser reads the file back. Interpolation is off so that "%" stays plain text,
  // optionxform keeps the case of the keys, and the parser's default strictness rejects a section
  // or key written twice.
  std::string out = qon_test::RunPython(tmp_,
                                        "import configparser\n"
                                        "c = configparser.ConfigParser(interpolation=None)\n"
                                        "c.optionxform = str\n"
                                        "c.read('" + User("MVDUser0.ini") + "', encoding='utf-8')\n"
                                        "print(','.join(c.sections()))\n"
                                        "e = c['ENVIRONMENT']\n"
                                        "print(e['JpegQuality'], e['ExifDpi'], e['FileType'], c['DIRECTORY']['HISTORY00'])\n",
                                        &ok);
  // Skips only when the run failed and printed nothing; a failure with some output still goes on
  // to the comparison.
  if (!ok && out.empty()) QON_SKIP_WITHOUT_TOOL("python3", "python3");
  EXPECT_EQ(out, "ENVIRONMENT,DIRECTORY\n85 200 EXIF_JPEG422 0003/a/\n");
}

// Many definitions are read by several threads: each lands in its place of
// the name order, and a start with broken ones fails with the code of the
// first broken one in that order, as a reading in turn would.
TEST_F(QonGLibraryStart, ManyDefinitionsKeepTheirOrderAndTheFirstBrokenOneDecides) {
  WriteInstall();
  constexpr int kCount = 40;
  auto name = [](int k) {
    char text[16];
    // Two digits make the name order equal the number order: D02 sorts before D10, where D2 would
    // sort after it.
    std::snprintf(text, sizeof text, "D%02d", k);
    return std::string(text);
  };
  // Files are created from D39 down to D00, so neither the order of creation nor the order in
  // which threads finish can pass for the name order.
  for (int k = kCount - 1; k >= 0; --k) Write(Install("Defs/" + name(k) + ".mvd"), Definition(name(k).c_str()));
  ASSERT_EQ(Start(), 0);
  {
    QonGLibraryLockGuard lock;
    const QonGGlobal* g = lock.Get();
    ASSERT_EQ(g->GetDefinitionCount(), kCount);
    for (int k = 0; k < kCount; ++k) EXPECT_EQ(g->GetDefinitions()[k].appendix.cameraName.GetString(), name(k));
  }
  ExitQonGLibrary();
  // An unknown directive fails the expansion (-1); a set without its
  // COMMON section lacks a mandatory entry. The later one alone decides
  // once the earlier one is mended.
  Write(Install("Defs/" + name(29) + ".mvd"), "[APPENDIX]\r\nCAMERA_NAME=X\r\n");
  Write(Install("Defs/" + name(17) + ".mvd"), "#bogus\r\n" + Definition("Y"));
  // D17 and D29 are both broken, and D17 comes first by name, so its -1 is the result whichever
  // thread fails first.
  EXPECT_EQ(Start(), -1);
  ExitQonGLibrary();
  Write(Install("Defs/" + name(17) + ".mvd"), Definition("Y"));
  // With D17 mended, D29 is the only broken one left and its missing section decides the code.
  EXPECT_EQ(Start(), QON_DP_ERR_MANDATORY);
}

TEST_F(QonGLibraryStart, AUserKeyOverridesOnlyItself) {
  WriteInstall();
  Write(Install("Defs/A.mvd"), Definition(""));
  // The user's file holds a single key. JpegQuality must become 80, and all other settings must
  // keep the installation's values instead of being reset.
  Write(User("MVDUser0.ini"), "[ENVIRONMENT]\r\nJpegQuality=80\r\n");
  ASSERT_EQ(Start(), 0);
  // A freshly built environment serves as the yardstick for two keys that the user's file does not
  // mention.
  QonGEnvironment reference;
  const QonGGlobal* g = GetQonGGlobal();
  EXPECT_EQ(g->environment.JpegQuality, 80);
  EXPECT_EQ(g->environment.ExifDpi, 200);
  EXPECT_EQ(g->environment.OneClickEV, reference.OneClickEV);
  EXPECT_EQ(g->environment.FileType, reference.FileType);
  EXPECT_STREQ(g->mergedUserFile.GetString(), User("MVDUser0.ini").c_str());
}

TEST_F(QonGLibraryStart, AFailedStartSetsTheMergedUserFileAsideAndTheRetryStartsFromTheInstallation) {
  WriteInstall();
  // The folder exists but holds no definition. The start therefore gets past the merge of the
  // user's file before it fails, which is the situation tested here.
  fs::create_directories(Install("Defs"));
  const std::string userText = "[ENVIRONMENT]\r\nJpegQuality=80\r\n";
  Write(User("MVDUser0.ini"), userText);

  EXPECT_EQ(Start(), -1);
  EXPECT_FALSE(IsQonGLibraryReady());
  // A failed start leaves the global data in place with ready at 0, so a pointer that is not null
  // does not mean that the library can be used.
  ASSERT_NE(GetQonGGlobal(), nullptr);
  EXPECT_EQ(GetQonGGlobal()->ready, 0);
  std::vector<std::string> names = UserFolderNames();
  ASSERT_EQ(names.size(), 1u);
  // Finding the text at position 0 makes this a prefix test; the rest of the name is left open.
  // The file keeps its content and only its name changes.
  EXPECT_EQ(names[0].rfind("MVDUser0.ini.broken-", 0), 0u) << names[0];
  EXPECT_EQ(ReadFileText(User(names[0])), userText);
  ASSERT_EQ(plat::RecordedMessageCount(), 1);
  // The one message must name the new path, so that the user can find the settings again.
  EXPECT_NE(std::string(plat::RecordedMessage(0)).find(User(names[0])), std::string::npos);
  // The exit of a failed start writes nothing.
  EXPECT_EQ(ExitQonGLibrary(), 0);
  EXPECT_EQ(UserFolderNames(), names);

  Write(Install("Defs/A.mvd"), Definition(""));
  ASSERT_EQ(Start(), 0);
  // The 90 comes from the installation: the file with 80 now has another name and is not merged
  // again. A successful retry adds no message either.
  EXPECT_EQ(GetQonGGlobal()->environment.JpegQuality, 90);
  EXPECT_EQ(plat::RecordedMessageCount(), 1);
}

TEST_F(QonGLibraryStart, AFailureBeforeTheMergeLeavesTheUsersFilesAlone) {
  // No installation file at all, then a definition that cannot be read.
  Write(User("MVDUser0.ini"), "[ENVIRONMENT]\r\nJpegQuality=80\r\n");
  // Without MVD15.ini the start fails before it has merged anything, so the user's file keeps its
  // name and no message is recorded, in contrast to the test above.
  EXPECT_NE(Start(), 0);
  EXPECT_EQ(UserFolderNames(), std::vector<std::string>{"MVDUser0.ini"});
  EXPECT_EQ(plat::RecordedMessageCount(), 0);
  EXPECT_FALSE(IsQonGLibraryReady());
}

TEST_F(QonGLibraryStart, TheShellsResetMovesTheUsersFilesToTheTrashAndTheExitWritesNothing) {
  WriteInstall();
  Write(Install("Defs/A.mvd"), Definition(""));
  Write(User("MVDUser0.ini"), "[ENVIRONMENT]\r\nJpegQuality=80\r\n");
  const char* old = getenv("XDG_DATA_HOME");
  // The value is copied because the pointer from getenv may no longer hold after setenv changes
  // the variable.
  const std::string saved = old ? old : "";
  // The trash lies below XDG_DATA_HOME, so pointing that into the temporary folder keeps the test
  // out of the real trash of whoever runs it.
  setenv("XDG_DATA_HOME", tmp_.File("data").c_str(), 1);
  fs::create_directories(tmp_.File("data"));

  EXPECT_EQ(DeleteSettingsFiles(), -1);  // no library yet
  ASSERT_EQ(Start(), 0);
  // With this flag at 0 the exit does not write the settings. Otherwise a new MVDUser0.ini would
  // appear right after the reset had removed the old one.
  GetQonGGlobal()->writeSettingsAtExit = 0;
  EXPECT_EQ(DeleteSettingsFiles(), 0);
  EXPECT_EQ(ExitQonGLibrary(), 0);
  EXPECT_TRUE(UserFolderNames().empty());
  EXPECT_EQ(ReadFileText(tmp_.File("data/Trash/files/MVDUser0.ini")), "[ENVIRONMENT]\r\nJpegQuality=80\r\n");
  // An unset variable and an empty one are different things, so the variable is removed again if
  // it was not there before.
  if (old) {
    setenv("XDG_DATA_HOME", saved.c_str(), 1);
  } else {
    unsetenv("XDG_DATA_HOME");
  }
}

TEST_F(QonGLibraryStart, EngineVersion15ReadsItsOwnUserFileTheUserDefaultAndTheColourMaps) {
  // PARAM_ID stands inside the VER20 condition. The kVersion15 expected below therefore also shows
  // that this branch is taken when the engine is 15.
  Write(Install("Defs/A.mvd"), "[COMMON]\r\nRAW=TRUE\r\nUSER_ORIENTATION=TOPLEFT_TO_TOPRIGHT\r\nUSER_MARK=0\r\n"
                               "#ifdef=VER20\r\nPARAM_ID=VER15\r\n#endif\r\n");
  const c3dtest::Bytes map = c3dtest::CodedStream(
      c3dtest::TableData([](int c, int r, int g, int b) { return static_cast<uint16_t>(c3dtest::Linear(c, r, g, b)); }),
      5);
  Write(Install("M3D/a.m3d"), std::string(map.begin(), map.end()));
  // An existing folder without a map lets the last case fail for want of a colour map and not for
  // want of a folder.
  fs::create_directories(Install("Empty"));
  Write(User("Mine/UserDefault.mvd"), Definition("Mine"));
  // starts and userDefault are separate because a start may succeed without a user default, and
  // may fail after it has already loaded one.
  struct Case {
    const char* sections;
    bool starts, userDefault;
  } cases[] = {
      {"[MVD_USER_DEFAULT]\r\nDIRECTORY=Mine/\r\n[M3D_DEFAULT]\r\nDIRECTORY=M3D/\r\n", true, true},
      // A folder without the file, or no folder: no user default.
      {"[MVD_USER_DEFAULT]\r\nDIRECTORY=Absent/\r\n[M3D_DEFAULT]\r\nDIRECTORY=M3D/\r\n", true, false},
      // A missing key, a value outside the user's folder, no colour map.
      {"[M3D_DEFAULT]\r\nDIRECTORY=M3D/\r\n", false, false},
      {"[MVD_USER_DEFAULT]\r\nDIRECTORY=../user/Mine/\r\n[M3D_DEFAULT]\r\nDIRECTORY=M3D/\r\n", false, false},
      // The steps before a failure keep what they built.
      {"[MVD_USER_DEFAULT]\r\nDIRECTORY=Mine/\r\n[M3D_DEFAULT]\r\nDIRECTORY=Empty/\r\n", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sections);
    // Both user files afresh: the exit and a failed start change them.
    for (const std::string& n : UserFolderNames())
      if (n.rfind("MVDUser", 0) == 0) fs::remove(User(n));
    // The two user files differ in one value, so 71 shows that engine 15 read MVDUser1.ini; 70
    // would mean the other file and 90 neither.
    Write(User("MVDUser1.ini"), "[ENVIRONMENT]\r\nJpegQuality=71\r\n");
    Write(User("MVDUser0.ini"), "[ENVIRONMENT]\r\nJpegQuality=70\r\n");
    WriteInstall("Defs/", "", c.sections);
    const int16_t st = Start(15);
    EXPECT_EQ(st == 0, c.starts) << st;
    // The global data is looked at even when the start failed: engineVersion must be set by then,
    // and in the last case the user default is already loaded.
    const QonGGlobal* g = GetQonGGlobal();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->engineVersion, 15);
    EXPECT_EQ(g->GetUserDefault() != nullptr, c.userDefault);
    if (c.starts) {
      EXPECT_EQ(g->environment.JpegQuality, 71);
      EXPECT_EQ(g->GetDefinitions()[0].paramVersion, QonGDevelopParam::kVersion15);
      QonZObjRef found;
      EXPECT_EQ(GetEngine3DColorMap(&found, 5), 0);
    }
    if (c.userDefault) {
      EXPECT_STREQ(g->GetUserDefault()->appendix.cameraName.GetString(), "Mine");
    }
    ExitQonGLibrary();
  }
  // The colour map manager is set for the whole process, so it is cleared by hand for the tests
  // that follow.
  SetEngine3DColorMapManager(nullptr);
}

// A value counts by how it is written and where it leads. "Defs/../Defs/" ends inside the
// installation and is still refused, and so is the link, whose text looks harmless but whose
// target lies outside.
TEST_F(QonGLibraryStart, FolderValuesOutsideTheInstallationCountAsMissing) {
  Write(Install("Defs/A.mvd"), Definition(""));
  // The outside folder holds a proper definition, so a refusal comes from its place and not from
  // finding nothing there.
  Write(tmp_.File("outside/O.mvd"), Definition(""));
  // The install folder must exist before the link can be made in it; the first Write above has
  // created it.
  fs::create_symlink(tmp_.File("outside"), Install("link"));
  // The case table keeps a bare pointer into this string, so it must live as long as the table.
  const std::string outside = tmp_.File("outside/");
  struct Case {
    const char* directory;  // null: no key
    bool starts;
  } cases[] = {
      {"Defs/", true},     {"./Defs", true},  {nullptr, false},       {"", false},
      {outside.c_str(), false}, {"../outside/", false}, {"Defs/../Defs/", false}, {"link/", false},
      {"Missing/", false}, {"Defs\\..\\..\\outside", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.directory ? c.directory : "(no key)");
    WriteInstall(c.directory);
    EXPECT_EQ(Start() == 0, c.starts);
    EXPECT_EQ(IsQonGLibraryReady(), c.starts);
    if (!c.starts) {
      // Starting again on the failed state must give -1 as well, with no success on the second
      // try.
      EXPECT_EQ(Start(), -1);
    }
    ExitQonGLibrary();
  }
}

TEST_F(QonGLibraryStart, ProfilesAreHandedOnlyAsAPairInsideTheInstallation) {
  Write(Install("Defs/A.mvd"), Definition(""));
  Write(Install("icc/s.icc"), "profile-s");
  Write(Install("icc/a.icc"), "profile-adobe");
  // This file exists, so the cases that name it fail because of its place, while icc/none.icc
  // fails because it is absent.
  Write(tmp_.File("outside.icc"), "profile-out");
  const std::string absolute = "adobeRGB=" + tmp_.File("outside.icc") + "\r\n";
  struct Case {
    std::string keys;
    bool handed;
  } cases[] = {
      {"sRGB=icc/s.icc\r\nadobeRGB=icc/a.icc\r\n", true},
      {"sRGB=icc/s.icc\r\n", false},
      {"sRGB=icc/s.icc\r\nadobeRGB=../outside.icc\r\n", false},
      {"sRGB=icc/s.icc\r\n" + absolute, false},
      {"sRGB=icc/s.icc\r\nadobeRGB=icc/none.icc\r\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    WriteInstall("Defs/", c.keys);
    // Unusable profiles do not fail the start; they only leave both buffers null.
    ASSERT_EQ(Start(), 0);
    const QonZBuffer<uint8_t>* s = GetIccProfileBuffer(0);
    const QonZBuffer<uint8_t>* a = GetIccProfileBuffer(1);
    // The sRGB file is good in every case, yet its buffer stays null whenever its partner cannot
    // be used.
    EXPECT_EQ(s != nullptr, c.handed);
    EXPECT_EQ(a != nullptr, c.handed);
    if (c.handed && s && a) {
      // The sizes are the lengths of the texts written above: "profile-s" has 9 bytes and
      // "profile-adobe" has 13. They also show that the two indexes are not swapped.
      EXPECT_EQ(s->GetCount(), 9);
      EXPECT_EQ(a->GetCount(), 13);
    }
    ExitQonGLibrary();
    EXPECT_EQ(GetIccProfileBuffer(0), nullptr);
  }
}

TEST_F(QonGLibraryStart, TheSettingsSetTheEngineSwitches) {
  Write(Install("Defs/A.mvd"), Definition(""));
  // An empty keys text shows the defaults. In the last case UseMultiThread is not mentioned, so
  // slow development alone must turn the pipelining off.
  struct Case {
    const char* keys;
    bool pipelined;
    int32_t share, access;
    bool mef;
  } cases[] = {
      {"", true, 100, 3, false},
      {"UseMultiThread=FALSE\r\nFileAccessMethod=NORMAL\r\nuDebugFlag=10\r\n", false, 100, 1, true},
      {"bSlowDevelopment=TRUE\r\nCPULoadOnSlow=40\r\n", false, 40, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    // The keys carry no section header, so they continue the ENVIRONMENT section that WriteInstall
    // puts last.
    WriteInstall("Defs/", "", c.keys);
    ASSERT_EQ(Start(10, "2.5", "Version %n %s!"), 0);
    EXPECT_EQ(GetStagePointDefault(kAfterDemosaic), c.pipelined ? 1 : 0);
    EXPECT_EQ(GetThreadCountDefault(kTimedMV16), c.pipelined ? MultiThreadCount() : 1);
    int32_t share = 0, period = 0;
    GetThrottleSettings(&share, &period);
    // CPULoadOnSlow takes effect together with bSlowDevelopment, giving 40; the other cases stay
    // at 100, and the period is the same in all three.
    EXPECT_EQ(share, c.share);
    EXPECT_EQ(period, 50000);
    EXPECT_EQ(ImageServerFileAccessMethod.load(), c.access);
    EXPECT_EQ(IsRawKindEnabled(282), c.mef);
    EXPECT_TRUE(IsRawKindEnabled(120));
    EXPECT_EQ(GetCacheModeDefault(0), 2);
    // The format is used as text, its "%n" untouched.
    EXPECT_STREQ(GetEngineBanner().GetString(), "Version %n 2.5!");
    EXPECT_STREQ(GetSoftwareVersionText().GetString(), "2.5");
    ExitQonGLibrary();
    // The next case starts from its installation alone.
    fs::remove(User("MVDUser0.ini"));
  }
}

// One thread keeps reading the global data while this one replaces it ten times without an exit
// between. The installations hold 2 and 3 definitions, so any other count means that the reader
// saw a half-built state.
TEST_F(QonGLibraryStart, ASecondStartSwapsTheGlobalDataUnderTheLock) {
  WriteInstall();
  Write(Install("Defs/A.mvd"), Definition("One"));
  Write(Install("Defs/B.mvd"), Definition("Two"));
  QonYPathSpecDirA second;
  second.SetFolderText(tmp_.File("second").c_str());
  Write(tmp_.File("second/MVD15.ini"), std::string("[MVD_DEFAULT]\r\nDIRECTORY=Defs/\r\n") + kEnvironment);
  for (const char* n : {"1", "2", "3"}) Write(tmp_.File(std::string("second/Defs/") + n + ".mvd"), Definition(n));

  ASSERT_EQ(Start(), 0);
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0}, reads{0};
  std::thread reader([&] {
    while (!stop.load()) {
      // The guard is taken anew on each turn and released at its end, also on the continue, which
      // gives the starts a chance to swap the data.
      QonGLibraryLockGuard lock;
      const QonGGlobal* g = lock.Get();
      if (!g) continue;
      const int32_t n = g->GetDefinitionCount();
      // The reader only counts bad results; they are checked after the join on the main thread.
      if (n != 2 && n != 3) ++bad;
      // Walking through every name touches the definitions' own memory and not just the count.
      for (int32_t i = 0; i < n; ++i) reads += g->GetDefinitions()[i].appendix.cameraName.GetLength();
    }
  });
  for (int i = 0; i < 10; ++i) {
    // The first start used install_, so beginning with second at i = 0 makes each of the ten
    // starts change the set: 3, 2, 3 and so on.
    ASSERT_EQ(InitQonGLibrary(i % 2 ? install_ : second, user_, nullptr, 10, nullptr), 0);
    EXPECT_EQ(GetQonGGlobal()->GetDefinitionCount(), i % 2 ? 2 : 3);
  }
  // The reader loops until this flag is set, so it has to come before the join.
  stop = true;
  reader.join();
  EXPECT_EQ(bad.load(), 0);
}

TEST_F(QonGLibraryStart, AFramesSideFilesTakeTheirExtensionsAndTheSpellingFound) {
  // No library is started in this test, so the raw kinds are switched by hand before any name is
  // asked for.
  SetRawKindSwitches(true, true, false);
  Write(tmp_.File("IMG_1.CR2"), "x");
  Write(tmp_.File("IMG_1.MVD"), "x");
  // Two spellings: the one spelt as asked for is taken.
  Write(tmp_.File("IMG_2.CR2"), "x");
  // These two names differ only in case, so the test needs a file system that keeps them apart.
  Write(tmp_.File("img_2.MVD"), "x");
  Write(tmp_.File("IMG_2.mvd"), "x");
  // Frames without a file on disk get a lower-case extension chosen by their kind, such as .mvj
  // for a.jpg. A frame that is itself a parameter file, such as a.MVJ, is its own answer with its
  // spelling kept.
  struct Case {
    const char* frame;
    const char* param;
    const char* cache;
  } cases[] = {
      {"DSC_1.nef", "DSC_1.mvd", "DSC_1.mvi"}, {"a.jpg", "a.mvj", "a.mvi"},   {"a.tif", "a.mvt", "a.mvi"},
      {"a.bmp", "a.mvo", "a.mvi"},             {"a.mef", "a.mvo", "a.mvi"},   {"a.mvd", "a.mvd", "a.mvi"},
      {"a.MVJ", "a.MVJ", "a.mvi"},             {"IMG_1.CR2", "IMG_1.MVD", "IMG_1.mvi"},
      {"IMG_2.CR2", "IMG_2.mvd", "IMG_2.mvi"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame);
    QonYPathSpecA frame, out;
    ASSERT_EQ(frame.SetPath(tmp_.File(c.frame).c_str()), 0);
    EXPECT_EQ(GetDevelopParamFilePath(&out, frame), &out);
    EXPECT_EQ(std::string(out.GetFullPathText()), tmp_.File(c.param));
    // The same output object is used again, so the call must replace the earlier path completely.
    GetDevelopCacheFilePath(&out, frame);
    EXPECT_EQ(std::string(out.GetFullPathText()), tmp_.File(c.cache));
  }
}

TEST_F(QonGLibraryStart, EveryShippedDefinitionReadsTheSameWithTheIncludesShared) {
  std::vector<std::string> files;
  for (auto& e : fs::directory_iterator(SourceRoot() + "/resources/Default"))
    if (e.path().extension() == ".mvd") files.push_back(e.path().string());
  // An empty or wrong folder would let the loops below pass without checking anything.
  ASSERT_GE(files.size(), 2u);
  struct Case {
    int32_t engine, language;
  } cases[] = {{10, 0}, {10, 1}, {15, 0}, {15, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "engine " << c.engine << " language " << c.language);
    // Engine and language are set before the share is made. Each pass has a share of its own, so
    // includes expanded under one pair are not reused under another.
    QonZSetEngineVersion(c.engine);
    SetLanguage(c.language);
    // One share for the whole pass, as at the library start.
    QonZStringReplaceShare share;
    size_t included = 0;
    for (const std::string& file : files) {
      SCOPED_TRACE(file);
      // The expanded texts are the same bytes...
      QonZStorageMemoryWrite alone, shared;
      QonZStringReplace aloneTable, sharedTable;
      // Only this table gets the share; the other expands its includes by itself and serves as the
      // reference.
      sharedTable.SetShare(&share);
      ASSERT_EQ(QonZStringReplace::Process(file.c_str(), &alone, &aloneTable), 0);
      ASSERT_EQ(QonZStringReplace::Process(file.c_str(), &shared, &sharedTable), 0);
      // The buffer's size is passed along, so the comparison covers all bytes and does not rely on
      // a closing zero.
      const std::string text(reinterpret_cast<const char*>(alone.GetData()), static_cast<size_t>(alone.GetSize()));
      EXPECT_EQ(text, std::string(reinterpret_cast<const char*>(shared.GetData()),
                                  static_cast<size_t>(shared.GetSize())));
      if (text.find("[SHARP_PRESET_NONE]") != std::string::npos) ++included;
      // ...and the definitions read from them equal.
      QonYPathSpecA path;
      ASSERT_EQ(path.SetPath(file.c_str()), 0);
      QonGDevelopParam without, with;
      ASSERT_EQ(without.ReadFile(path, true), 0);
      ASSERT_EQ(with.ReadFile(path, true, &share), 0);
      EXPECT_EQ(without.Compare(with), 0u);
      // Written out again (titles and all), the two are the same text.
      QonZStorageMemoryWrite withoutText, withText;
      ASSERT_EQ(without.WriteStorage(&withoutText, false), 0);
      ASSERT_EQ(with.WriteStorage(&withText, false), 0);
      // Two empty outputs would also be equal, so the text must hold something.
      EXPECT_GT(withoutText.GetSize(), 0);
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(withoutText.GetData()),
                            static_cast<size_t>(withoutText.GetSize())),
                std::string(reinterpret_cast<const char*>(withText.GetData()), static_cast<size_t>(withText.GetSize())));
    }
    // The shared files are the ones every definition includes.
    EXPECT_EQ(included, files.size());
  }
  // This test never started the library, so it puts the engine version back itself; TearDown takes
  // care of the language.
  QonZSetEngineVersion(-1);
}

TEST_F(QonGLibraryStart, TheShippedResourcesStartAndTheSamplesCameraPicksItsDefinition) {
  // Only the installation points to the shipped folder. The user's folder stays temporary, so the
  // exits write nothing into the source tree.
  install_.SetFolderText((SourceRoot() + "/resources").c_str());
  struct Case {
    int32_t language;
    const char* tungsten;
  } cases[] = {{0, "白熱電球 (2856K)"}, {1, "Tungsten (2856 K)"}};
  const std::string sample = SourceRoot() + "/resources/sample/canon_powershot_g2_CRW_0304.CRW";
  // The camera's name as exiftool reads it from the sample, when both exist.
  std::string model = RunCommand("exiftool -s3 -Model '" + sample + "'");
  while (!model.empty() && (model.back() == '\n' || model.back() == '\r')) model.pop_back();
  if (model.empty()) model = "Canon PowerShot G2";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    // The language must be set before the start, because the preset titles checked below depend on
    // it.
    SetLanguage(c.language);
    ASSERT_EQ(Start(10, "1.0"), 0);
    QonGDevelopParamAppendix camera;
    camera.SetCameraName(model.c_str());
    // The picks are declared outside the locked block because most of their checks come after the
    // exit, when the global data is gone.
    QonGDevelopParam g2, generic, unknown;
    {
      QonGLibraryLockGuard lock;
      const QonGGlobal* g = lock.Get();
      const int32_t n = g->GetDefinitionCount();
      ASSERT_GE(n, 2);
      ASSERT_EQ(SelectDefaultDefinition(&g2, g->GetDefinitions(), n, &camera), 0);
      // A frame without a camera name (the corpus DNG has none) takes the
      // generic one, and so does a camera without a definition of its own.
      ASSERT_EQ(SelectDefaultDefinition(&generic, g->GetDefinitions(), n, nullptr), 0);
      QonGDevelopParamAppendix other;
      other.SetCameraName("Unknown Maker X-1");
      ASSERT_EQ(SelectDefaultDefinition(&unknown, g->GetDefinitions(), n, &other), 0);
      // Every camera of the written definitions resolves to its own, loaded
      // with its matrix and light presets.
      std::ifstream figures(SourceRoot() + "/resources/cameras/camera_figures.tsv");
      int32_t cameras = 0;
      for (std::string line; std::getline(figures, line);) {
        if (line.empty() || line[0] == '#') continue;
        // The first column is the camera's name; a line without a tab is taken whole.
        const std::string name = line.substr(0, line.find('\t'));
        SCOPED_TRACE(name);
        QonGDevelopParamAppendix a;
        a.SetCameraName(name.c_str());
        QonGDevelopParam own;
        ASSERT_EQ(SelectDefaultDefinition(&own, g->GetDefinitions(), n, &a), 0);
        // The selection also returns 0 when it falls back to the generic definition, so the name
        // has to be compared to prove the match.
        EXPECT_EQ(std::string(own.appendix.cameraName.GetString()), name);
        EXPECT_EQ(own.cm.GetAt(3)->valid, 1);
        EXPECT_EQ(own.wb.GetAt(15)->valid, 1);  // L_FINE
        EXPECT_GT(own.sensorWidth, 0.0);
        ++cameras;
      }
      // A definition without a line in the table breaks this count, and so does a table that
      // cannot be opened: that gives 0 + 1, while n is at least 2.
      EXPECT_EQ(cameras + 1, n);  // and the generic one
    }
    EXPECT_EQ(unknown.appendix.cameraName.GetLength(), 0);
    ExitQonGLibrary();
    EXPECT_STREQ(g2.appendix.cameraName.GetString(), "Canon PowerShot G2");
    EXPECT_EQ(generic.appendix.cameraName.GetLength(), 0);
    for (const QonGDevelopParam* p : {&g2, &generic}) {
      EXPECT_EQ(p->paramVersion, QonGDevelopParam::kVersion10);
      EXPECT_EQ(static_cast<int32_t>(p->wb.method), QonGDPSetWB::kCamera);
      // The camera preset is there for the frame's as-shot gains: without
      // it the camera method falls back to no balance.
      EXPECT_EQ(p->wb.GetAt(QonGDPSetWB::kCamera)->valid, 1);
      EXPECT_EQ(static_cast<int32_t>(p->cm.method), 3);
      const QonGDPWB* k = p->wb.GetAt(42);  // K_TUNGSTEN, from the shared include
      EXPECT_EQ(k->valid, 1);
      EXPECT_DOUBLE_EQ(k->Kelvin, 2856.0);
      EXPECT_STREQ(k->title.GetString(), c.tungsten);
    }
    EXPECT_EQ(g2.cm.GetAt(3)->valid, 1);
    // The generic definition names method 3 as well but has no valid entry for it; that entry
    // comes only with a camera's own definition.
    EXPECT_EQ(generic.cm.GetAt(3)->valid, 0);
    EXPECT_EQ(g2.wb.GetAt(15)->valid, 1);  // L_FINE
    EXPECT_EQ(generic.wb.GetAt(15)->valid, 0);
    // The calibration converts temperatures for the G2's presets.
    double r = 0, b = 0;
    EXPECT_EQ(g2.cm.KelvinToWB(&r, &b, 6504.0, 0.0032), 0);
    EXPECT_NEAR(r, 2.2413, 0.001);
    EXPECT_NEAR(b, 1.1797, 0.001);
    if (c.language == 0) {
      // The colour matrix against the camera's published XYZ-to-camera
      // coefficients (dcraw 9.28's table, in 1/10000): times the sRGB
      // primaries, rows normalised to 1, inverted.
      static const int16_t kPublished[9] = {9087, -2693, -1049, -6715, 14382, 2537, -2291, 2819, 7790};
      static const double kXyzFromSrgb[9] = {0.412453, 0.357580, 0.180423, 0.212671, 0.715160,
                                             0.072169, 0.019334, 0.119193, 0.950227};
      double camRgb[9];
      for (int i = 0; i < 3; ++i) {
        double sum = 0;
        for (int j = 0; j < 3; ++j) {
          double v = 0;
          // Ordinary matrix product, with the coefficients scaled back from 1/10000. The first
          // entry is 0.9087 * 0.412453 - 0.2693 * 0.212671 - 0.1049 * 0.019334, about 0.3155.
          for (int k = 0; k < 3; ++k) v += kPublished[3 * i + k] / 10000.0 * kXyzFromSrgb[3 * k + j];
          camRgb[3 * i + j] = v;
          sum += v;
        }
        // The division has to wait until the row's sum is complete. The first row sums to about
        // 0.4802, so its first entry becomes about 0.657. With every row adding up to 1, equal
        // sRGB values give equal camera values, and the inverse keeps that property.
        for (int j = 0; j < 3; ++j) camRgb[3 * i + j] /= sum;
      }
      QonZMatrix3 forward(camRgb[0], camRgb[1], camRgb[2], camRgb[3], camRgb[4], camRgb[5], camRgb[6], camRgb[7],
                          camRgb[8]);
      QonZMatrix3 published;
      ASSERT_EQ(forward.Invert(published), 0);
      QonZIniFileIO ini;
      // The matrix is read through its written INI text, so this also checks that the numbers
      // survive the writing closely enough for the 1e-6 tolerance.
      ASSERT_EQ(g2.cm.WriteIni(&ini), 0);
      for (int row = 0; row < 3; ++row) {
        QonZStringEx2 value;
        const char* keys[] = {"MatrixR", "MatrixG", "MatrixB"};
        ASSERT_EQ(ini.GetValue("CM_PRESET_sRGB", keys[row], &value, nullptr, nullptr), 0);
        double m[3];
        // All three numbers must be converted, otherwise m would be compared while partly unset.
        ASSERT_EQ(sscanf(value.GetString(), "%lf,%lf,%lf", &m[0], &m[1], &m[2]), 3);
        for (int col = 0; col < 3; ++col) EXPECT_NEAR(m[col], published.m[row * 3 + col], 1e-6) << row << col;
      }
      // The installed dcraw carries the same nine coefficients.
      std::string dcraw = RunCommand("command -v dcraw");
      while (!dcraw.empty() && (dcraw.back() == '\n' || dcraw.back() == '\r')) dcraw.pop_back();
      // Without the program installed this last check is left out and the test still passes.
      if (!dcraw.empty()) {
        std::ifstream in(dcraw, std::ios::binary);
        const std::string program((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::string pattern;
        for (int16_t v : kPublished) {
          // Each coefficient is laid out as a 16-bit number with the low byte first: 9087 is
          // 0x237F and gives 7F 23, and -2693 is 0xF57B and gives 7B F5. The cast to unsigned
          // comes first so that the shift brings in zeros for negative values.
          pattern.push_back(static_cast<char>(static_cast<uint16_t>(v) & 0xFF));
          pattern.push_back(static_cast<char>(static_cast<uint16_t>(v) >> 8));
        }
        EXPECT_NE(program.find(pattern), std::string::npos) << dcraw;
      }
    }
  }
}

}  // namespace
