// The application object: start-up, idle work and exit.
#include "Brelmonte/CBrelmonteApp.h"

#include "Brelmonte/CBrelmonteView.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <thread>

#include "Brelmonte/BrelmonteMain.h"
#include "Brelmonte/CBrelmonteAppInstance.h"
#include "Brelmonte/CSplashDlg.h"
#include "Brelmonte/QonInterface.h"
#include "Brelmonte/QonXWintab.h"
#include "QonBasicLibs/QonY/QonYDebugLog.h"
#include "QonBasicLibs/QonY/QonYPerformanceProfiler.h"
#include "QonBasicLibs/QonY/text/TextObjectServices.h"
#include "QonBasicLibs/colour/QonZInitLibrary.h"
#include "QonBasicLibs/tiles/QonXTccbHost.h"
#include "QonG/QonGEnvironment.h"
#include "QonG/QonGGlobal.h"
#include "QonG/QonGPanelEdits.h"
#include "QonG/QonGSettingsFile.h"
#include "browser/QonNImageCorrection.h"
#include "browser/QonNImageFileIOInstall.h"
#include "browser/QonNResizer.h"
#include "codecs/raw/host/QonBRawDevelopPipeline.h"
#include "display/ui/QonXTccbDisp.h"
#include "imaging/QonFDevelop.h"
#include "imaging/elements/ImagingServices.h"
#include "imaging/filters/QonFZoomPorts.h"
#include "ui/DeviceContext.h"
#include "platform/DynamicLibrary.h"
#include "ui/Font.h"
#include "ui/MessageQueue.h"
#include "ui/ModalLoop.h"
#include "platform/PrivateWorkFolder.h"
#include "platform/ProcessLaunch.h"
#include "platform/RegistryStore.h"
#include "platform/SpecialFolders.h"
#include "ui/KeyState.h"
#include "platform/MemoryStatus.h"
#include "platform/Threads.h"
#include "ui/WindowMessages.h"

namespace {

constexpr const char* kSource = "Brelmonte";
CBrelmonteApp* g_app = nullptr;
std::thread::id g_splashThread;

// A modal box or dialog is never hidden behind the start-up splash, which
// stays on top of every other window: the splash goes first.
void PutAwaySplash(plat::WindowHandle) {
  if (g_app && std::this_thread::get_id() == g_splashThread) g_app->ShowSplash(false);
}

bool IsFolder(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string WithSlash(std::string path) {
  if (!path.empty() && path.back() != '/') path += '/';
  return path;
}

// Whether a file can be made in the folder: an exclusive create that never
// follows a link, of "$Check.qon" or, when that name is taken, of a fresh
// name beside it; only the file made here is removed again.
bool CanCreateFileIn(const std::string& folder) {
  std::string name = folder + CBrelmonteApp::kCheckFileName;
  int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0 && errno == EEXIST) {
    name += ".XXXXXX";
    fd = ::mkostemp(name.data(), O_CLOEXEC);
  }
  if (fd < 0) return false;
  ::close(fd);
  ::unlink(name.c_str());
  return true;
}

// A fresh empty private folder inside the work folder ("" when none).
std::string FreshPrivateFolder(const std::string& parent, const char* stem) {
  if (parent.empty()) return "";
  std::string templ = WithSlash(parent) + stem + "-XXXXXX";
  if (::mkdtemp(templ.data()) == nullptr) return "";
  return templ + "/";
}

}  // namespace

// ---- application ----

CBrelmonteApp::CBrelmonteApp() {
  if (!g_app) g_app = this;
}

CBrelmonteApp::~CBrelmonteApp() {
  ShowSplash(false);
  if (g_app == this) plat::SetModalStartHook(nullptr);
  if (frame_ && frame_->IsAlive()) frame_->DestroyWindow();
  instance_.reset();
  view_.reset();
  frame_.reset();
  if (engine_ && ownsEngine_) delete engine_;
  engine_ = nullptr;
  if (g_app == this) g_app = nullptr;
}

CBrelmonteApp* CBrelmonteApp::Current() { return g_app; }

std::string CBrelmonteApp::GetVersionText() const {
  char text[64];
  std::snprintf(text, sizeof text, "%d.%d.%d.%d", kVersion[0], kVersion[1], kVersion[2], kVersion[3]);
  return text;
}

const QonYPathSpecDirA& CBrelmonteApp::GetInstallFolder() {
  if (installRead_) return installFolder_;
  installRead_ = 1;
  installFolder_.Clear();
  plat::RegistryStore& store = registry_ ? *registry_ : plat::RegistryStore::Process();
  std::string value;
  if (store.GetValue(kInstallKey, kInstallValue, &value) && value.size() <= 512 && value[0] == '/' &&
      IsFolder(value)) {
    installFolder_.SetFolderText(value.c_str());
    return installFolder_;
  }
  const std::string program = plat::ProgramFolder();
  if (!program.empty() && IsFolder(WithSlash(program) + "resources"))
    installFolder_.SetFolderText((WithSlash(program) + "resources/").c_str());
  return installFolder_;
}

const QonYPathSpecDirA& CBrelmonteApp::GetSettingsFolder() {
  if (settingsBuilt_) return settingsFolder_;
  settingsBuilt_ = 1;
  std::string base = plat::SpecialFolderPath(plat::SpecialFolder::Data);
  if (base.empty()) base = plat::SpecialFolderPath(plat::SpecialFolder::Documents);
  if (!base.empty()) settingsFolder_.SetFolderText((WithSlash(base) + kSettingsSubfolder).c_str());
  return settingsFolder_;
}

const QonYPathSpecDirA& CBrelmonteApp::GetTempFolder() {
  if (tempTested_) return tempFolder_;
  tempTested_ = 1;
  const QonYPathSpecDirA& install = GetInstallFolder();
  const QonYPathSpecDirA& settings = GetSettingsFolder();
  QonGEnvironment env;
  std::string chosen;
  const bool read = install.IsValid() && ReadSettingsFile(install, settings, &env, 10) == 0;
  if (read) earlyDebugModes_ = env.DebugModes;
  if (read && env.bEnTempFolder && !FolderWithSlash(env.TempFolder).empty()) {
    const std::string folder = FolderWithSlash(env.TempFolder);
    // Our files go to a private folder inside the chosen one.
    const std::string mine = folder + "brelmonte-" + std::to_string(::getuid()) + "/";
    if (folder[0] == '/' && IsFolder(folder) && plat::MakePrivateFolder(mine) && CanCreateFileIn(mine))
      chosen = mine;
    else
      ShowErrorMessageId(kTempFolderText);
  }
  if (chosen.empty()) chosen = WithSlash(plat::PrivateWorkFolder());
  if (chosen.size() > 1) tempFolder_.SetFolderText(chosen.c_str());
  return tempFolder_;
}

void CBrelmonteApp::OpenErrorLog() {
  const QonYPathSpecDirA& temp = GetTempFolder();
  const std::string head = std::string("MORVELIN Vantor Version ") + GetVersionText();
  QonYPathSpecA log;
  if (temp.IsValid()) log.SetText((FolderWithSlash(temp) + QonYDebugLog::kErrorLogName).c_str());
  QonYDebugLog::Instance().Open(1024, temp.IsValid() ? &log : nullptr, head.c_str());
}

bool CBrelmonteApp::HandOverToRunningInstance(const std::vector<std::string>& files) {
  const std::string folder = CBrelmonteAppInstance::InstanceFolder();
  if (folder.empty()) return false;
  const char* display = std::getenv("DISPLAY");
  const std::string d = display ? display : "";
  instance_ = std::make_unique<CBrelmonteAppInstance>();
  instanceSocket_ = CBrelmonteAppInstance::SocketPath(folder, d);
  // The first instance: it listens once its main window is up.
  if (instance_->TakeLock(CBrelmonteAppInstance::LockPath(folder, d))) return false;
  instance_.reset();
  // A running one that is too busy to answer (or hung) is said so within a
  // few seconds, and this start ends without a window of its own.
  const auto notAnswering = [this] {
    std::fprintf(stderr, "brelmonte: the running program is busy or not answering; nothing was handed over, "
                         "try again when it is done\n");
    exitCode_ = 1;
    return true;
  };
  int32_t answer = 0;
  const CBrelmonteAppInstance::AskStatus ready =
      CBrelmonteAppInstance::Ask(instanceSocket_, CBrelmonteAppInstance::kAskReady, "", &answer);
  if (ready == CBrelmonteAppInstance::kNoAnswer ||
      (ready == CBrelmonteAppInstance::kAnswered && answer == CBrelmonteAppInstance::kNotAnswering))
    return notAnswering();
  // Nobody listens yet, or the window is closing: this start runs on its own.
  if (ready != CBrelmonteAppInstance::kAnswered || answer != 1) return false;
  // The names are absolute already: the running one may stand elsewhere.
  // Only what the running one takes goes: a name not absolute or too long
  // for it, or past the block's limit, is left out, and said so here.
  std::vector<std::string> names;
  size_t size = CBrelmonteAppInstance::kHeaderSize + 2;
  for (const std::string& f : files) {
    if (f.empty() || f[0] != '/' || f.size() > CBrelmonteAppInstance::kMaxNameBytes) continue;
    const size_t more = CBrelmonteAppInstance::EncodeBlock({f}).size() - CBrelmonteAppInstance::kHeaderSize - 2;
    if (size + more > CBrelmonteAppInstance::kMaxBlock) continue;
    names.push_back(f);
    size += more;
  }
  if (names.size() < files.size())
    std::fprintf(stderr, "brelmonte: %zu of %zu names not handed to the running program\n",
                 files.size() - names.size(), files.size());
  // Once only: a request sent again could open the names twice.
  const CBrelmonteAppInstance::AskStatus handed = CBrelmonteAppInstance::Ask(
      instanceSocket_, CBrelmonteAppInstance::kTakeNames, CBrelmonteAppInstance::EncodeBlock(names), &answer, 1, 0);
  exitCode_ = 0;
  if (handed != CBrelmonteAppInstance::kAnswered || answer == CBrelmonteAppInstance::kNotAnswering)
    return notAnswering();
  if (answer == CMainFrame::kNamesTakenForLater) {
    std::fprintf(stderr, "brelmonte: the running program is busy; it opens what was handed over when its "
                         "current work ends\n");
  } else if (answer != CMainFrame::kNamesTaken && !names.empty()) {
    std::fprintf(stderr, "brelmonte: the running program did not take the names\n");
    exitCode_ = 1;
  }
  return true;
}

void CBrelmonteApp::ShowSplash(bool show) {
  if (show) {
    if (!splash_) {
      splash_ = new (std::nothrow) CSplashDlg();
      ownsSplash_ = 1;
    }
    if (!splash_) return;
    if (!splash_->IsAlive() && !splash_->Create(FolderWithSlash(GetInstallFolder()))) return;
    splash_->SetWindowPos(plat::kHwndTopmost, 0, 0, 0, 0, plat::kSwpNoMove | plat::kSwpNoSize | plat::kSwpNoActivate);
    splash_->ShowWindow(plat::kSwShowNoActivate);
    splash_->InvalidateRect(nullptr);
    splash_->UpdateWindow();
    return;
  }
  if (!splash_) return;
  if (splash_->IsAlive()) splash_->ShowWindow(plat::kSwHide);
  if (ownsSplash_) delete splash_;
  splash_ = nullptr;
}

void CBrelmonteApp::SetSplashStatus(const char* text) {
  if (splash_) splash_->SetStatusText(text);
}

void CBrelmonteApp::WaitWithSplash() {
  // Until 1500 ms have passed or the primary button is down, delivering
  // messages and looking again at least every 10 ms. A message sent or
  // posted meanwhile is delivered at once: the first thumbnails arrive
  // during this time, each one sent by the render thread, which waits
  // for its delivery.
  const int32_t button = plat::GetSystemMetrics(plat::kSmSwapButton) ? plat::kVkRButton : plat::kVkLButton;
  const uint64_t t0 = plat::MessageClockNowMs();
  plat::MessageQueue& queue = plat::MessageQueue::Current();
  for (uint64_t now; splash_ && (now = plat::MessageClockNowMs()) - t0 < kSplashMs;) {
    queue.DispatchPending();
    if (plat::GetAsyncKeyState(button) & 0x8000) break;
    // Back after the first wake (a delivery of sent messages, a posted
    // message) or the time; a quit waiting in the queue wakes nothing, so
    // the wait still sleeps until its end.
    int32_t looks = 0;
    queue.WaitDeliveringSent([&] { return ++looks > 1; }, int32_t(std::min<uint64_t>(10, kSplashMs - (now - t0))));
  }
}

bool CBrelmonteApp::OnOpenRecentFile(uint32_t id) {
  // The frame opens it through the main dialog (nothing without one).
  if (id >= 57616 && id <= 57631 && frame_) frame_->OpenRecent(false, int32_t(id - 57616));
  return true;
}

QonInterface* CBrelmonteApp::CreateEngineFront() { return new (std::nothrow) QonInterface(); }

bool CBrelmonteApp::CheckSettingsFolder() {
  const QonYPathSpecDirA& settings = GetSettingsFolder();
  const std::string path = FolderWithSlash(settings);
  engineSettingsFolder_ = settings;
  settingsWritable_ = !path.empty() && MakeFolderPath(path.c_str()) && ::access(path.c_str(), W_OK | X_OK) == 0;
  if (settingsWritable_) return true;
  // One message naming the folder; the engine reads what there is and
  // nothing is written at exit. A folder that does not exist is replaced
  // by an empty private one.
  ShowErrorMessageId((std::string(kSettingsFolderText) + path).c_str());
  const std::string fresh = FreshPrivateFolder(FolderWithSlash(GetTempFolder()), "settings");
  if (!IsFolder(path)) {
    if (fresh.empty()) return false;
    engineSettingsFolder_.SetFolderText(fresh.c_str());
  } else if (!fresh.empty()) {
    retryFolder_.SetFolderText(fresh.c_str());
  }
  return true;
}

std::string CBrelmonteApp::MainWindowTitle() const {
  std::string title = kProductName;
  if (!webAddress_.empty()) title += "\u3000(" + webAddress_ + ")";
  return title;
}

bool CBrelmonteApp::CreateMainWindow() {
  frame_ = std::make_unique<CMainFrame>();
  CMainFrameSetup setup;
  const QonGGlobal* g = GetQonGGlobal();
  setup.debugMode = g && (g->environment.uDebugFlag & 2) != 0;
  setup.trimmingTool = trimmingTool_ != 0;
  setup.commandLineFiles = commandLineFiles_;
  setup.installFolder = FolderWithSlash(GetInstallFolder());
  setup.title = MainWindowTitle();
  if (!frame_->CreateMainFrame(setup)) {
    frame_.reset();
    return false;
  }
  frame_->ShowToolBar(true);
  // The view with the main dialog (the controller) and the develop panel;
  // without the engine the frame stays empty.
  if (engine_ != nullptr) {
    view_ = std::make_unique<CBrelmonteView>();
    if (view_->CreateView(frame_.get(), &resources_)) {
      SetMainDialog(&view_->Dialog());
    } else {
      view_.reset();
    }
  }
  PlaceMainWindow();
  return true;
}

void CBrelmonteApp::PlaceMainWindow() {
  QonGGlobal* g = GetQonGGlobal();
  const QonZRect r = g ? g->environment.RectMainFrame : QonZRect(-1, -1, 0, 0);
  const bool maximised = g && g->environment.MainFrameMax;
  // The window comes back inside this screen's work area whatever screen
  // its rectangle was saved on: cut to fit and moved in.
  const plat::Rect area = plat::GetWorkArea();
  if ((r.left < 0 && r.top < 0) || r.right <= r.left || r.bottom <= r.top) {
    const plat::Rect w = frame_->GetWindowRect();
    const int32_t cx = w.right - w.left, cy = w.bottom - w.top;
    plat::WindowPlacement p;
    p.showCommand = plat::kSwShowNormal;
    p.normal.left = area.left + (area.Width() - cx) / 2;
    p.normal.top = area.top + (area.Height() - cy) / 2;
    p.normal.right = p.normal.left + cx;
    p.normal.bottom = p.normal.top + cy;
    frame_->SetWindowPlacement(p, true);
  } else {
    plat::WindowPlacement p;
    p.showCommand = maximised ? plat::kSwShowMaximized : plat::kSwShowNormal;
    p.normal = plat::Rect{r.left, r.top, r.right, r.bottom};
    frame_->SetWindowPlacement(p, true);
  }
  frame_->UpdateWindow();
}

bool CBrelmonteApp::InitInstance(const std::vector<std::string>& args) {
  exitCode_ = 1;
  if (QonZInitLibrary() != 0) {
    ShowStopMessage(kInitErrorText);
    return false;
  }
  OpenErrorLog();
  QonYDebugLog& log = QonYDebugLog::Instance();
  if (log.IsFrozen()) return false;
  return log.RunGuarded("CBrelmonteApp::InitInstance()", kSource, 601, false, [&] { return StartUp(args); });
}

bool CBrelmonteApp::StartUp(const std::vector<std::string>& args) {
  // Command-line files: arguments that are not switches, each taken
  // against the folder the program starts in (the one the shell stands in).
  char cwd[PATH_MAX];
  const bool haveCwd = ::getcwd(cwd, sizeof cwd) != nullptr;
  std::vector<std::string> files;
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i].empty() || args[i][0] == '-') continue;
    // A name that cannot be formed so stays as given, to be named as one
    // that cannot be opened.
    const std::string name = CBrelmonteAppInstance::AbsoluteName(args[i], haveCwd ? cwd : "");
    files.push_back(name.empty() ? args[i] : name);
  }

  // 1. One instance per user and display (the hand-over sets the code).
  if (HandOverToRunningInstance(files)) return false;
  // 2. The resolution.
  screenDpi_ = plat::DeviceContext::Screen().GetDeviceCaps(plat::kCapLogPixelsX);
  if (screenDpi_ <= 0) screenDpi_ = plat::kScreenDpi;
  SetScreenDpiX(screenDpi_);
  // 3. The start folder.
  if (!haveCwd) return false;
  startFolder_.SetFolderText(cwd);
  // 4. The installation.
  if (!GetInstallFolder().IsValid()) {
    ShowErrorMessageId(kNotInstalledText);
    return false;
  }
  // The face names the windows ask for map to the installed Japanese fonts
  // through the shipped font setup (else they fall to a face without
  // Japanese glyphs).
  plat::SetFontConfigFile(FolderWithSlash(GetInstallFolder()) + "fonts.conf");
  // 5. Settings and temporary folders.
  if (!CheckSettingsFolder()) return false;
  GetTempFolder();
  // 6. Splash.
  if (g_app == this) {
    g_splashThread = std::this_thread::get_id();
    plat::SetModalStartHook(&PutAwaySplash);
  }
  ShowSplash(true);
  SetSplashStatus("初期化を開始します...");
  // 7, 8. The engine, with the services it stands on installed first.
  QonFInstallImagingServices();
  QonNInstallImageFileAdapters();
  InstallImageCorrectionServices();
  QonYInstallTextObjectServices();
  // The display painter prepares its target when the store starts; without
  // it every painting of an image fails and the preview and cells stay
  // unpainted.
  QonXRegisterTccbDispWithHost();
  RegisterZoomFilterPorts();
  QonBRawInstallDevelopPipelineFactory(QonFDevelopCreatePipeline);
  QonXWintabInstallHostHooks();
  // The profiler is switched on before the engine starts, so that the
  // engine's own phases are measured too.
  if (earlyDebugModes_ & QonGEnvironment::kDebugModePERFORMANCE) QonYPerformanceProfiler::SetEnabled(1);
  engine_ = CreateEngineFront();
  if (!engine_) return false;
  ownsEngine_ = 1;
  if (retryFolder_.IsValid()) engine_->SetRetryFolder(retryFolder_);
  const std::string version = GetVersionText();
  if (engine_->Init(GetInstallFolder(), engineSettingsFolder_, GetTempFolder(), version.c_str(), 0x10000) != 0)
    return false;
  libraryStarted_ = true;
  QonGGlobal* g = GetQonGGlobal();
  if (g && !settingsWritable_) g->writeSettingsAtExit = 0;
  // 9. Debug switches.
  const QonGEnvironment* env = g ? &g->environment : nullptr;
  const bool debug = env && (env->uDebugFlag & 2) != 0;
  if (env) {
    QonYPerformanceProfiler::SetEnabled((env->DebugModes & QonGEnvironment::kDebugModePERFORMANCE) ? 1 : 0);
    QonYDebugLog::Instance().SetQuiet((env->DebugModes & QonGEnvironment::kDebugModeEXCEPTIONVIEW) == 0);
    flushDiskCache_ = (env->DebugModes & QonGEnvironment::kDebugModeFLUSHDISKCACHE) != 0;
  }
  if (!debug) trimmingTool_ = 0;
  // 11. Button images.
  SetSplashStatus("リソースを読み込みます...");
  if (resources_.LoadResources(FolderWithSlash(GetInstallFolder())) != 0) {
    ShowErrorMessageId(kNotInstalledText);
    return false;
  }
  // 14. Command-line files.
  commandLineFiles_ = files;
  // 15, 16. The main window, placed and shown.
  if (!CreateMainWindow()) return false;
  // Later starts hand their names to this window.
  if (instance_) {
    const plat::WindowHandle frame = frame_ ? frame_->Handle() : plat::WindowHandle{};
    // A window that does not take the request in time (a long step that
    // delivers no messages) is answered for: the later start is not kept
    // waiting.
    instance_->Listen(instanceSocket_, [frame](int32_t request, const std::vector<std::string>& names) {
      plat::LResult r = 0;
      if (!plat::SendMessageTimeout(frame, CMainFrame::InstanceMessage(), plat::WParam(intptr_t(request)),
                                    plat::LParam(&names), CBrelmonteAppInstance::kAnswerTimeoutMs, &r))
        return CBrelmonteAppInstance::kNotAnswering;
      return int32_t(r);
    });
  }
  // 17-19. The splash stays a while after the end of initialisation.
  SetSplashStatus("初期化が終了しました");
  WaitWithSplash();
  ShowSplash(false);
  // 20. The browser: the desktop's opener.
  browserCommand_ = plat::FindProgram("xdg-open");
  // 21.
  if (flushDiskCache_) FlushDiskCache();
  exitCode_ = 0;
  return true;
}

int32_t CBrelmonteApp::FlushBlockLimit() const {
  const uint64_t half = plat::AvailablePhysicalMemory() / 2;
  return int32_t(std::min<uint64_t>(uint64_t(std::max(FlushBlockCap(), 0)), half >> 20));
}

void CBrelmonteApp::FlushDiskCache() {
  // Up to 1024 blocks of 1 MB, never more than half of the memory that is
  // available now (allocations do not fail first here); it stops early
  // once a block takes ten times the blocks' mean time.
  constexpr size_t kBlock = size_t{1} << 20;
  const size_t limit = size_t(FlushBlockLimit());
  std::vector<std::unique_ptr<uint8_t[]>> blocks;
  int64_t total = 0;
  for (size_t i = 0; i < limit; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[kBlock]);
    if (!block) break;
    std::memset(block.get(), int(i & 0xFF), kBlock);
    const int64_t us =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count();
    blocks.push_back(std::move(block));
    if (i > 10 && us > 10 * total / int64_t(i)) break;
    total += us;
  }
  flushedBlocks_ = int32_t(blocks.size());
}

bool CBrelmonteApp::OnIdle(int32_t count) {
  (void)count;
  if (frame_ && frame_->IsAlive()) frame_->OnIdleUpdate();
  // An unsupported camera is reported once per run.
  if (view_ && view_->IsAlive()) view_->Dialog().WarnUnsupportedCamera(&unsupportedShown_);
  return QonXTccbHost::ControlRealMem();
}

int32_t CBrelmonteApp::ExitInstance() {
  QonGGlobal* g = GetQonGGlobal();
  if (g && (g->environment.DebugModes & QonGEnvironment::kDebugModePERFORMANCE) && GetTempFolder().IsValid()) {
    QonYPathSpecA report;
    report.SetText((FolderWithSlash(GetTempFolder()) + QonYPerformanceProfiler::kReportName).c_str());
    if (QonYPerformanceProfiler::WriteReport(report) > 0) plat::OpenWithDesktop(report.GetFullPathText());
  }
  // The window is gone first, so a hand-over in progress ends at once.
  if (frame_ && frame_->IsAlive()) frame_->DestroyWindow();
  if (instance_) instance_->Stop();
  instance_.reset();
  // The controller and its threads end before the engine.
  mainDialog_ = nullptr;
  view_.reset();
  resources_.Clear();
  if (engine_) {
    engine_->Terminate();
    if (ownsEngine_) delete engine_;
    engine_ = nullptr;
  }
  return exitCode_;
}

void CBrelmonteApp::EndOnRequest() {
  CMainFrame* frame = frame_.get();
  if (frame && frame->IsAlive() && plat::IsWindowEnabled(frame->Handle()) && plat::ModalLoopDepth() == 0) {
    // What the menu's exit does.
    frame->PostMessage(plat::kWmClose);
    return;
  }
  // A dialog (or the start-up) runs: the active one is closed as its close
  // box closes it (a progress box's Cancel stops a develop, which takes its
  // partial output away), then the quit ends each loop in turn and the
  // main loop.
  const plat::WindowHandle active = plat::GetActiveWindow();
  if (active && (!frame || active != frame->Handle())) plat::PostMessage(active, plat::kWmClose);
  plat::MessageQueue::Current().PostQuit(0);
}

int32_t CBrelmonteApp::Main(const std::vector<std::string>& args) {
  plat::MessageQueue& queue = plat::MessageQueue::Current();
  // Answered in every loop of the thread, the start-up's waits among them.
  const uint32_t endRequest = plat::RegisterWindowMessage(kEndRequestName);
  const int32_t endHook = queue.AddPreTranslateHook([this, endRequest](plat::Message& message) {
    if (message.message != endRequest || message.window) return false;
    EndOnRequest();
    return true;
  });
  struct HookOff {
    plat::MessageQueue& queue;
    int32_t id;
    ~HookOff() { queue.RemovePreTranslateHook(id); }
  } hookOff{queue, endHook};
  if (!InitInstance(args)) {
    ExitInstance();
    return exitCode_;
  }
  plat::Message m;
  int32_t idle = 0;
  for (;;) {
    // Idle work once the queue is empty, a few passes at most before the
    // loop waits again.
    while (idle < 3 && !queue.PeekQueued(&m, {}, 0, 0, plat::kPmNoRemove)) {
      if (!OnIdle(idle++)) idle = 3;
    }
    if (!queue.Get(&m)) break;
    queue.Dispatch(m);
    idle = 0;
  }
  exitCode_ = int32_t(m.wParam);
  return ExitInstance();
}
