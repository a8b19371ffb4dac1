// The application object: the start-up in its fixed order (base library,
// error log, single instance, resolution, folders, splash, engine, debug
// switches, button images, main window), idle work, the exit and the
// application's own commands. One object per process; the program's main
// makes it and calls Main.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Brelmonte/CBrelResMgr.h"
#include "QonBasicLibs/QonY/QonYAbsoluteFolder.h"
#include "Brelmonte/CMainFrame.h"

class BrelmonteMain;
class CBrelmonteView;
class CBrelmonteAppInstance;
class CSplashDlg;
class QonInterface;

namespace plat {
class RegistryStore;
}

class CBrelmonteApp {
public:
  static constexpr const char* kProductName = "MORVELIN Vantor 1.0";
  static constexpr const char* kInstallKey = "SoftWare\\QON\\MORVELIN Vantor 1.0";
  static constexpr const char* kInstallValue = "DIRECTORY";
  static constexpr const char* kSettingsSubfolder = "QON/MORVELIN Vantor 1.0/";
  static constexpr const char* kCheckFileName = "$Check.qon";
  static constexpr int32_t kVersion[4] = {1, 0, 0, 0};
  static constexpr const char* kWebAddress = "https://morvelin.example/";

  static constexpr const char* kInitErrorText = "Program initialize error!";
  static constexpr const char* kNotInstalledText =
      "正常にインストールが行われていません。\n申し訳ございませんが、再度インストールからやり直してください。";
  static constexpr const char* kTempFolderText =
      "指定されているテンポラリ・フォルダが使用できません。ＯＳ標準のフォルダを使用します。";
  // Followed by the folder's path.
  static constexpr const char* kSettingsFolderText =
      "設定フォルダを作成できないか、書き込みできません。設定は保存されません。\n";

  CBrelmonteApp();
  virtual ~CBrelmonteApp();
  CBrelmonteApp(const CBrelmonteApp&) = delete;
  CBrelmonteApp& operator=(const CBrelmonteApp&) = delete;

  // The whole run: InitInstance, the message loop, ExitInstance. The exit
  // code: 0 after a normal run or a hand-over, 1 when start-up failed.
  int32_t Main(const std::vector<std::string>& args);
  // args[0] is the program; the rest the command line. False: the program
  // ends (ExitCode says how).
  bool InitInstance(const std::vector<std::string>& args);
  int32_t ExitInstance();
  // The thread message (the registered number of this name, for no
  // window) that asks a run to end as the menu's exit does; any thread may
  // post it to the user-interface thread's queue (the program's stop-signal
  // watch does). Main answers it: the main window closes when nothing
  // modal runs, else the active dialog closes and the loops end;
  // ExitInstance then removes the work files.
  static constexpr const char* kEndRequestName = "Brelmonte end request";
  void EndOnRequest();
  // One idle pass; true when more idle time is wanted.
  bool OnIdle(int32_t count);
  int32_t ExitCode() const { return exitCode_; }

  // The folders, worked out once. The installation folder is invalid when
  // neither the registry value nor the shipped folder beside the program
  // exists.
  const QonYPathSpecDirA& GetInstallFolder();
  const QonYPathSpecDirA& GetSettingsFolder();
  const QonYPathSpecDirA& GetTempFolder();
  // "%d.%d.%d.%d" of the compiled-in version.
  std::string GetVersionText() const;
  void OpenErrorLog();
  // True when this start ends here, its exit code set: 0 when a running
  // instance took the names over (said on standard error when it opens them
  // only after its current work), 1 when it refused them or did not answer
  // within a few seconds (said so). False: this start runs on its own.
  // files are the command line's names made absolute against the folder
  // the program starts in (the running one may stand elsewhere).
  virtual bool HandOverToRunningInstance(const std::vector<std::string>& files);
  void ShowSplash(bool show);
  static constexpr uint64_t kSplashMs = 1500;
  // The splash's status line (nothing without a splash).
  void SetSplashStatus(const char* text);
  CSplashDlg* Splash() const { return splash_; }
  // Recent-file entries 57616..57631: the main frame's recent file id -
  // 57616 opened; always handled.
  bool OnOpenRecentFile(uint32_t id);
  // The main window's title: the product, an ideographic space and the
  // maker's web address in parentheses.
  std::string MainWindowTitle() const;

  // The application's commands (the frames reserved or selected, the web
  // page): true when the id is one of them. Each frame command does nothing
  // while no main dialog is set.
  bool OnCommand(uint32_t id);
  // The enabled state of one of them; false for other ids.
  bool IsCommandEnabled(uint32_t id) const;
  // Opens an address in the browser: only http, https and file addresses,
  // handed to the desktop's opener as its one argument. False, starting
  // nothing, for any other text.
  static bool OpenWebAddress(const std::string& address);
  // The maker's web address (empty: none).
  void SetWebAddress(const std::string& address) { webAddress_ = address; }

  // Whether the settings can be written at exit (false for a folder that
  // could not be made or written).
  bool SettingsWritable() const { return settingsWritable_; }
  // The settings folder the engine reads from (the user's, or an empty
  // private one when the user's cannot be made).
  const QonYPathSpecDirA& EngineSettingsFolder() const { return engineSettingsFolder_; }
  // The command line's names, absolute (taken against the start folder).
  const std::vector<std::string>& CommandLineFiles() const { return commandLineFiles_; }
  CMainFrame* MainFrame() const { return frame_.get(); }
  // The frame's view with the main dialog and the panel (null without).
  CBrelmonteView* View() const { return view_.get(); }
  QonInterface* EngineFront() const { return engine_; }
  bool TrimmingToolEnabled() const { return trimmingTool_ != 0; }
  int32_t ScreenDpi() const { return screenDpi_; }
  const std::string& BrowserCommand() const { return browserCommand_; }
  // The 1 MB blocks the disk-cache flush touched (-1: it did not run).
  int32_t FlushedBlocks() const { return flushedBlocks_; }
  // How many it may touch: the cap, at most half of the available memory.
  int32_t FlushBlockLimit() const;

  // The main dialog's controller (null until it initialises).
  void SetMainDialog(BrelmonteMain* main) { mainDialog_ = main; }
  BrelmonteMain* MainDialog() const { return mainDialog_; }

  // Test seams: the registry store read for the installation (null: the
  // process's store).
  void SetRegistryStore(plat::RegistryStore* store) { registry_ = store; }

  // The program's one object (null outside a run).
  static CBrelmonteApp* Current();

protected:
  // The body of the start-up inside the trace's guard.
  virtual bool StartUp(const std::vector<std::string>& args);
  virtual QonInterface* CreateEngineFront();
  // Creates and shows the main window; false when it cannot be made.
  virtual bool CreateMainWindow();
  // The most 1 MB blocks the disk-cache flush allocates (1024).
  virtual int32_t FlushBlockCap() const { return 1024; }
  // The splash's wait after the end of initialisation.
  virtual void WaitWithSplash();
  // Whether the main dialog's function is enabled (the commands' state).
  virtual bool FunctionEnabled(int32_t function) const;

private:
  bool CheckSettingsFolder();
  void PlaceMainWindow();
  void FlushDiskCache();

  QonInterface* engine_ = nullptr;
  uint8_t ownsEngine_ = 0;
  BrelmonteMain* mainDialog_ = nullptr;
  std::vector<std::string> commandLineFiles_;
  QonYPathSpecDirA startFolder_;
  int32_t installRead_ = 0;
  QonYPathSpecDirA installFolder_;
  int32_t settingsBuilt_ = 0;
  QonYPathSpecDirA settingsFolder_;
  int32_t tempTested_ = 0;
  QonYPathSpecDirA tempFolder_;
  CBrelResMgr resources_;
  uint8_t trimmingTool_ = 1;
  CSplashDlg* splash_ = nullptr;
  int32_t ownsSplash_ = 0;
  std::string browserCommand_;
  std::string webAddress_ = kWebAddress;
  int32_t screenDpi_ = -1;

  plat::RegistryStore* registry_ = nullptr;
  std::unique_ptr<CMainFrame> frame_;
  std::unique_ptr<CBrelmonteView> view_;
  bool unsupportedShown_ = false;
  std::unique_ptr<CBrelmonteAppInstance> instance_;
  std::string instanceSocket_;
  QonYPathSpecDirA engineSettingsFolder_;
  QonYPathSpecDirA retryFolder_;
  bool settingsWritable_ = true;
  bool flushDiskCache_ = false;
  int32_t earlyDebugModes_ = 0;
  int32_t flushedBlocks_ = -1;
  bool libraryStarted_ = false;
  int32_t exitCode_ = 0;
};
