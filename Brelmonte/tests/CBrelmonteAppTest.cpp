// The application's start and end, headless: the whole start-up with the
// real engine, the command-line files, the main window's instance message
// and a close that ends the run with 0.
#include "Brelmonte/CBrelmonteApp.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include "Brelmonte/CDlgMainOpen.h"
#include "Brelmonte/QonInterface.h"
#include "Brelmonte/tests/CBrelmonteAppTestSupport.h"
#include "QonBasicLibs/tiles/QonXTccbHost.h"
#include "ui/KeyState.h"
#include "QonBasicLibs/QonY/QonZIniFileIO.h"
#include "QonG/QonGEnvironment.h"
#include "QonG/QonGGlobal.h"
#include "QonG/QonGHistoryList.h"
#include "QonG/QonGSettingsFile.h"
#include "platform/MemoryStatus.h"
#include "platform/RegistryStore.h"
#include "ui/Window.h"
#include "ui/WindowMessages.h"
#include "ui/MessageQueue.h"

namespace {

// Closes the main window as soon as it is up, and keeps what it saw.
class ClosingApp : public CBrelmonteApp {
public:
  bool sawStore = false;
  plat::LResult readyAnswer = -1;
  std::string title;
  bool toolBarShown = false;
  bool frameIsCurrent = false;

protected:
  bool CreateMainWindow() override {
    if (!CBrelmonteApp::CreateMainWindow()) return false;
    // The held button ends the splash's wait at once.
    plat::SetKeyDown(plat::kVkLButton, true);
    sawStore = QonXTccbHost::IsInitialised();
    title = MainFrame()->Text();
    toolBarShown = MainFrame()->ToolBar().IsShown();
    frameIsCurrent = CMainFrame::Current() == MainFrame();
    readyAnswer = plat::SendMessage(MainFrame()->Handle(), CMainFrame::InstanceMessage(),
                                    plat::WParam(CMainFrame::kAskReady), 0);
    MainFrame()->PostMessage(plat::kWmClose);
    return true;
  }

public:
  ~ClosingApp() override { plat::SetKeyDown(plat::kVkLButton, false); }
};

struct Throwaway {
  Throwaway() {
    env.Set("XDG_DATA_HOME", (scratch.Path() + "/data").c_str());
    env.Set("XDG_RUNTIME_DIR", scratch.Folder("run").c_str());
    registry.SetValue(CBrelmonteApp::kInstallKey, CBrelmonteApp::kInstallValue, QON_RESOURCES_DIR);
  }
  std::string SettingsFolder() const { return scratch.Path() + "/data/QON/MORVELIN Vantor 1.0/"; }
  apptest::Scratch scratch;
  apptest::EnvScope env;
  plat::RegistryStore registry{""};
};

TEST(CBrelmonteApp, StartsTheEngineShowsTheWindowAndEndsWithZeroWhenItCloses) {
  Throwaway t;
  apptest::Messages messages;
  ClosingApp app;
  app.SetRegistryStore(&t.registry);
  EXPECT_EQ(app.Main({"brelmonte", "first.CRW", "-flag", "/abs/second.NEF"}), 0);
  // The names as the start folder gives them; neither is there, and the
  // one message says so, naming them.
  char cwd[PATH_MAX];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  const std::string first = std::string(cwd == std::string("/") ? "" : cwd) + "/first.CRW";
  EXPECT_EQ(messages.Texts(),
            std::vector<std::string>{std::string(CDlgMainOpen::kMissingText) + "\n" + first + "\n/abs/second.NEF"});
  EXPECT_TRUE(app.sawStore);
  EXPECT_EQ(app.readyAnswer, 1);
  // The main frame with the maker's address in its title and its toolbar.
  EXPECT_EQ(app.title, "MORVELIN Vantor 1.0\u3000(https://morvelin.example/)");
  EXPECT_TRUE(app.toolBarShown);
  EXPECT_TRUE(app.frameIsCurrent);
  EXPECT_EQ(app.CommandLineFiles(), (std::vector<std::string>{first, "/abs/second.NEF"}));
  EXPECT_EQ(FolderWithSlash(app.GetInstallFolder()), std::string(QON_RESOURCES_DIR) + "/");
  EXPECT_EQ(app.GetVersionText(), "1.0.0.0");
  EXPECT_FALSE(app.TrimmingToolEnabled());
  EXPECT_EQ(app.ScreenDpi(), 96);
  // Ended: the store is down, the settings were written into the folder
  // the first run made private.
  EXPECT_FALSE(QonXTccbHost::IsInitialised());
  struct stat st {};
  ASSERT_EQ(::stat(t.SettingsFolder().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_FALSE(apptest::ReadFile(t.SettingsFolder() + "MVDUser0.ini").empty());
}

TEST(CBrelmonteApp, MainWindowAnswersReadyOnlyWhileItLivesAndTakesHandedNames) {
  // The main dialog that takes the names.
  struct Taker : CMainFrameDialog {
    std::vector<std::vector<std::string>> received;
    void AcceptHandedOverFiles(const std::vector<std::string>& names) override { received.push_back(names); }
  } taker;
  CMainFrame::SetMainDialog(&taker);
  CMainFrame frame;
  const uint32_t message = CMainFrame::InstanceMessage();
  ASSERT_NE(message, 0u);
  ASSERT_TRUE(frame.CreateMainFrame(CMainFrameSetup{}));
  const std::vector<std::string> names{"/a/b.CRW", "/c"};
  EXPECT_EQ(plat::SendMessage(frame.Handle(), message, plat::WParam(-2), 0), 1);
  EXPECT_EQ(plat::SendMessage(frame.Handle(), message, plat::WParam(-3), plat::LParam(&names)), 1);
  EXPECT_EQ(plat::SendMessage(frame.Handle(), message, plat::WParam(-4), 0), 0);
  ASSERT_EQ(taker.received.size(), 1u);
  EXPECT_EQ(taker.received[0], names);
  frame.DestroyWindow();
  EXPECT_FALSE(frame.IsReady());
  CMainFrame::SetMainDialog(nullptr);
  plat::Message m;
  // The destroyed window ended the loop (the posted open request that the
  // hand-over left is delivered on the way).
  auto& q = plat::MessageQueue::Current();
  while (q.Get(&m)) q.Dispatch(m);
  EXPECT_EQ(m.message, uint32_t(plat::kWmQuit));
}

TEST(CBrelmonteApp, RecentFileCommandsOpenTheFramesRecentFileThroughTheMainDialog) {
  QonGGlobal global;
  bool owned = false;
  QonGGlobal* previous = QonGSwapGlobal(&global, false, &owned);
  for (const char* name : {"/r/second.NEF", "/r/first.CRW"}) {
    QonYPathSpecA file;
    ASSERT_EQ(file.SetText(name), 0);
    AddFileHistory(&global.settings, file);
  }
  struct Opener : CMainFrameDialog {
    std::vector<std::string> opened;
    int16_t SelectNewFile(const std::string& path) override {
      opened.push_back(path);
      return 0;
    }
  } dialog;
  struct WindowOnly : CBrelmonteApp {
    bool Make() { return CreateMainWindow(); }
  } app;
  ASSERT_TRUE(app.Make());
  app.MainFrame()->SetQuitOnDestroy(false);
  EXPECT_TRUE(app.OnOpenRecentFile(57617));  // nothing without a main dialog
  CMainFrame::SetMainDialog(&dialog);
  EXPECT_TRUE(app.OnOpenRecentFile(57617));
  EXPECT_TRUE(app.OnOpenRecentFile(57616));
  EXPECT_TRUE(app.OnOpenRecentFile(57620));  // no such entry
  CMainFrame::SetMainDialog(nullptr);
  EXPECT_EQ(dialog.opened, (std::vector<std::string>{"/r/second.NEF", "/r/first.CRW"}));
  app.MainFrame()->DestroyWindow();
  QonGSwapGlobal(previous, owned, &owned);
}

TEST(CBrelmonteApp, DiskCacheFlushTouchesAtMostHalfTheAvailableMemory) {
  Throwaway t;
  ASSERT_TRUE(MakeFolderPath(t.SettingsFolder().c_str()));
  {
    QonYPathSpecDirA install, user;
    install.SetFolderText(QON_RESOURCES_DIR "/");
    user.SetFolderText(t.SettingsFolder().c_str());
    QonGEnvironment env;
    ASSERT_EQ(ReadSettingsFile(install, user, &env, 10), 0);
    env.DebugModes = QonGEnvironment::kDebugModeFLUSHDISKCACHE;
    QonZIniFileIO ini;
    ASSERT_EQ(WriteSettingsFile(&ini, env, user, 10), 0);
  }
  const uint64_t half = plat::AvailablePhysicalMemory() / 2;
  {
    CBrelmonteApp plain;
    EXPECT_EQ(uint64_t(plain.FlushBlockLimit()), std::min<uint64_t>(1024, half >> 20));
  }
  // A short run: 24 blocks at most.
  struct ShortFlush : ClosingApp {
    int32_t FlushBlockCap() const override { return 24; }
  } app;
  app.SetRegistryStore(&t.registry);
  EXPECT_EQ(app.Main({"brelmonte"}), 0);
  EXPECT_GE(app.FlushedBlocks(), 1);
  EXPECT_LE(app.FlushedBlocks(), std::min<int32_t>(24, int32_t(half >> 20)));
}

}  // namespace
