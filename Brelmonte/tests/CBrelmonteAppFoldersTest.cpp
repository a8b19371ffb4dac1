// The application's folders, headless: the temporary folder the settings
// choose, the installation from the registry store or beside the program,
// a first run, and damaged settings set aside with their bytes kept.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "Brelmonte/CBrelmonteApp.h"
#include "Brelmonte/QonInterface.h"
#include "Brelmonte/tests/CBrelmonteAppTestSupport.h"
#include "QonBasicLibs/QonY/QonZIniFileIO.h"
#include "QonG/QonGEnvironment.h"
#include "QonG/QonGSettingsFile.h"
#include "platform/DynamicLibrary.h"
#include "platform/PrivateWorkFolder.h"
#include "ui/KeyState.h"
#include "platform/RegistryStore.h"
#include "ui/WindowMessages.h"

namespace {

// An application that closes itself as soon as its main window exists, so a test can run Main from
// start to exit with nobody at the screen. When the base class makes no window, the failure passes
// through and no close is posted.
class ClosingApp : public CBrelmonteApp {
protected:
  bool CreateMainWindow() override {
    if (!CBrelmonteApp::CreateMainWindow()) return false;
    // The held button ends the splash's wait at once.
    plat::SetKeyDown(plat::kVkLButton, true);
    MainFrame()->PostMessage(plat::kWmClose);
    return true;
  }

public:
  // The key state is set through a free function and outlives this object, so the button is let go
  // here; otherwise later tests would start with it held.
  ~ClosingApp() override { plat::SetKeyDown(plat::kVkLButton, false); }
};

// A home of its own for a test: the data and run folders lie in a scratch folder, and the registry
// store names the resources as the installation. An application sees that store only after
// SetRegistryStore, and holds a pointer to it, so the Home is declared first.
struct Home {
  apptest::Scratch scratch;
  apptest::EnvScope env;
  plat::RegistryStore registry{""};
  Home() {
    env.Set("XDG_DATA_HOME", (scratch.Path() + "/data").c_str());
    env.Set("XDG_RUNTIME_DIR", scratch.Folder("run").c_str());
    registry.SetValue(CBrelmonteApp::kInstallKey, CBrelmonteApp::kInstallValue, QON_RESOURCES_DIR);
  }
  // Follows the XDG_DATA_HOME set in the constructor. It ends in a slash, so file names are
  // appended directly.
  std::string Settings() const { return scratch.Path() + "/data/QON/MORVELIN Vantor 1.0/"; }
  // The user's settings file with the temporary-folder switch and text.
  void WriteTempChoice(bool on, const std::string& folder) {
    // A failed ASSERT returns from this helper only, which therefore must return void; the calling
    // test goes on.
    ASSERT_TRUE(MakeFolderPath(Settings().c_str()));
    QonGEnvironment env;
    QonYPathSpecDirA user;
    user.SetFolderText(Settings().c_str());
    // Reading first fills env with complete settings, so the file written below differs only in
    // the switch and the folder. In a new Home there is no user file yet, and the read must still
    // give 0.
    ASSERT_EQ(ReadSettingsFile(Install(), user, &env, 10), 0);
    env.bEnTempFolder = on;
    // With empty text TempFolder keeps what the read gave it.
    if (!folder.empty()) env.TempFolder.SetFolderText(folder.c_str());
    QonZIniFileIO ini;
    ASSERT_EQ(WriteSettingsFile(&ini, env, user, 10), 0);
  }
  static QonYPathSpecDirA Install() {
    QonYPathSpecDirA f;
    f.SetFolderText(QON_RESOURCES_DIR "/");
    return f;
  }
};

// The private folder inside a chosen one, by user id: "/t/chosen/" for user 1000 gives
// "/t/chosen/brelmonte-1000/". The argument must end in a slash.
std::string Mine(const std::string& folder) { return folder + "brelmonte-" + std::to_string(::getuid()) + "/"; }

TEST(CBrelmonteAppFolders, TemporaryFolderFollowsTheSettingsOrFallsBackToTheWorkFolder) {
  // Taken before any Home changes XDG_RUNTIME_DIR; the fallback cases expect this same path.
  const std::string work = plat::PrivateWorkFolder();
  ASSERT_FALSE(work.empty());
  struct Case {
    const char* what;
    bool on;
    std::string folder;  // "<s>" stands for a folder of the scratch
    bool message;
    bool chosen;
  };
  // A message is due only when a folder was asked for and cannot be used; a cleared switch or
  // empty text falls back silently.
  const Case cases[] = {
      {"switch off", false, "<s>/chosen/", false, false},
      {"empty text", true, "", false, false},
      {"missing folder", true, "<s>/absent/", true, false},
      {"unusable folder", true, "<s>/blocked/", true, false},
      {"usable folder", true, "<s>/chosen/", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Home home;
    // Made in every case, so with "switch off" the switch alone explains the fallback.
    home.scratch.Folder("chosen");
    // The private folder's name is taken by a file.
    ASSERT_TRUE(apptest::WriteFile(home.scratch.Folder("blocked") + "brelmonte-" + std::to_string(::getuid()), "x"));
    std::string folder = c.folder;
    // Drops the three characters of "<s>": "<s>/absent/" becomes the scratch path followed by
    // "/absent/".
    if (folder.rfind("<s>", 0) == 0) folder = home.scratch.Path() + folder.substr(3);
    home.WriteTempChoice(c.on, folder);
    apptest::Messages messages;
    CBrelmonteApp app;
    app.SetRegistryStore(&home.registry);
    const std::string got = FolderWithSlash(app.GetTempFolder());
    EXPECT_EQ(got, c.chosen ? Mine(folder) : FolderWithSlash([&] {
      QonYPathSpecDirA w;
      w.SetFolderText(work.c_str());
      return w;
    }()));
    EXPECT_EQ(messages.Texts(), c.message ? std::vector<std::string>{CBrelmonteApp::kTempFolderText}
                                          : std::vector<std::string>{});
    if (c.chosen) {
      // The folder must be open to its owner alone, and the file used to try it must be gone.
      struct stat st {};
      ASSERT_EQ(::stat(got.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0700u);
      EXPECT_FALSE(std::filesystem::exists(got + CBrelmonteApp::kCheckFileName));
    }
  }
}

TEST(CBrelmonteAppFolders, AnExistingCheckFileIsNeverTouched) {
  Home home;
  const std::string folder = home.scratch.Folder("chosen");
  home.WriteTempChoice(true, folder);
  // The private folder is there beforehand, so the application has to accept an existing one as
  // well as make its own.
  ASSERT_TRUE(plat::MakePrivateFolder(Mine(folder)));
  const std::string check = Mine(folder) + CBrelmonteApp::kCheckFileName;
  ASSERT_TRUE(apptest::WriteFile(check, "someone's bytes"));
  CBrelmonteApp app;
  app.SetRegistryStore(&home.registry);
  EXPECT_EQ(FolderWithSlash(app.GetTempFolder()), Mine(folder));
  EXPECT_EQ(apptest::ReadFile(check), "someone's bytes");
  // Only the check file itself is left: the fresh name made beside it is gone.
  size_t entries = 0;
  // Adds 1 for a regular file and 0 for anything else.
  for (const auto& e : std::filesystem::directory_iterator(Mine(folder))) entries += e.is_regular_file();
  EXPECT_EQ(entries, 1u);
}

TEST(CBrelmonteAppFolders, InstallationFromTheRegistryValueElseBesideTheProgramElseNone) {
  struct Case {
    const char* what;
    bool key, value, shipped;
    const char* expected;  // "value", "shipped" or "" (none)
  };
  const Case cases[] = {
      {"key with value", true, true, true, "value"},
      {"key without value", true, false, true, "shipped"},
      {"none", false, false, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Home home;
    // A separate store, because the one in Home already holds the install value.
    plat::RegistryStore registry{""};
    const std::string value = home.scratch.Folder("installed");
    // Without the value, another name is written under the same key, so the key exists but does
    // not lead to an installation.
    if (c.key) registry.SetValue(CBrelmonteApp::kInstallKey, c.value ? CBrelmonteApp::kInstallValue : "Other", value);
    const std::string program = home.scratch.Folder("bin");
    if (c.shipped) home.scratch.Folder("bin/resources");
    // This setting holds for the whole process, so it is taken back at the end of each pass.
    plat::SetProgramFolderForTesting(program.c_str());
    apptest::Messages messages;
    ClosingApp app;
    app.SetRegistryStore(&registry);
    const std::string expected = std::string(c.expected) == "value"     ? value
                                 : std::string(c.expected) == "shipped" ? program + "resources/"
                                                                        : "";
    EXPECT_EQ(FolderWithSlash(app.GetInstallFolder()), expected);
    if (expected.empty()) {
      // The start ends at once with the message, before the engine.
      EXPECT_FALSE(app.InitInstance({"brelmonte"}));
      EXPECT_EQ(app.ExitCode(), 1);
      EXPECT_EQ(messages.Texts(), std::vector<std::string>{CBrelmonteApp::kNotInstalledText});
      EXPECT_EQ(app.EngineFront(), nullptr);
      // InitInstance was called directly, not through Main, so the test ends the instance itself.
      app.ExitInstance();
    }
    plat::SetProgramFolderForTesting(nullptr);
  }
}

// Main runs whole here: it must report the damage once, move the file aside, and still end with 0.
TEST(CBrelmonteAppFolders, DamagedUserSettingsAreSetAsideWithTheirBytesAndTheProgramStarts) {
  Home home;
  ASSERT_TRUE(MakeFolderPath(home.Settings().c_str()));
  const std::string damaged = "[ENVIRONMENT]\nFileType=not a file type\n";
  ASSERT_TRUE(apptest::WriteFile(home.Settings() + "MVDUser0.ini", damaged));
  apptest::Messages messages;
  ClosingApp app;
  app.SetRegistryStore(&home.registry);
  EXPECT_EQ(app.Main({"brelmonte"}), 0);
  // The text is read only when there is one, since the list may be empty.
  EXPECT_EQ(messages.Count(), 1) << (messages.Count() ? messages.Texts()[0] : "");
  std::vector<std::string> broken;
  for (const auto& e : std::filesystem::directory_iterator(home.Settings()))
    if (e.path().filename().string().rfind("MVDUser0.ini.broken-", 0) == 0) broken.push_back(e.path());
  // Only the start of the name is compared, as the rest may vary; exactly one such file may exist.
  ASSERT_EQ(broken.size(), 1u);
  EXPECT_EQ(apptest::ReadFile(broken[0]), damaged);
  // The run wrote fresh settings in its place.
  EXPECT_NE(apptest::ReadFile(home.Settings() + "MVDUser0.ini"), damaged);
}

}  // namespace
