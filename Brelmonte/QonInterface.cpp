// The engine front: tile store, readers and writers, develop library.
#include "Brelmonte/QonInterface.h"

#include <sys/stat.h>

#include <cerrno>
#include <new>
#include <string>

#include "QonBasicLibs/QonY/QonYPerformanceProfiler.h"
#include "QonBasicLibs/colour/QonZInitLibrary.h"
#include "QonBasicLibs/tiles/QonXTccbHost.h"
#include "QonG/QonGGlobal.h"
#include "QonG/QonGLibraryStart.h"
#include "QonG/QonGLibrarySwitches.h"
#include "QonG/QonGPanelEdits.h"
#include "QonG/QonGSettingsFile.h"
#include "browser/QonNImageFileIORead.h"
#include "display/QonGLayer.h"
#include "browser/QonNImageFileIOWrite.h"
#include "codecs/formats/access/QonBGIORAccess.h"
#include "codecs/formats/access/QonBGIOWAccess.h"
#include "codecs/formats/access/QonBGlobalAccess.h"
#include "codecs/formats/devices/QonBMDeviceAccess.h"

namespace {

QonYPerformanceProfiler& StorePhase() {
  static QonYPerformanceProfiler section("QonInterface::Init() : QonXTccbHost::Init() にかかる時間");
  return section;
}
QonYPerformanceProfiler& AccessPhase() {
  static QonYPerformanceProfiler section("QonInterface::Init() : TAVIの初期化にかかる時間");
  return section;
}
QonYPerformanceProfiler& LibraryPhase() {
  static QonYPerformanceProfiler section("QonInterface::Init() : QonG::Init() にかかる時間");
  return section;
}

template <class T>
void DeleteAndClear(T*& p) {
  delete p;
  p = nullptr;
}

// Times one phase: started here, stopped when it goes out of scope.
class PhaseTimer {
public:
  explicit PhaseTimer(QonYPerformanceProfiler& section) : section_(section) { section_.Start(); }
  ~PhaseTimer() { section_.Stop(); }
  PhaseTimer(const PhaseTimer&) = delete;
  PhaseTimer& operator=(const PhaseTimer&) = delete;

private:
  QonYPerformanceProfiler& section_;
};

bool FileExists(const QonZStringEx2& path) {
  struct stat st;
  return path.GetLength() != 0 && ::lstat(path.GetString(), &st) == 0;
}

}  // namespace

std::string FolderWithSlash(const QonYPathSpecDirA& folder) {
  std::string text = folder.IsValid() ? folder.GetFolderText() : "";
  if (!text.empty() && text.back() != '/') text += '/';
  return text;
}

bool MakeFolderPath(const char* text) {
  if (!text || text[0] != '/') return false;
  std::string path(text);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  for (size_t at = 1; at <= path.size(); ++at) {
    if (at != path.size() && path[at] != '/') continue;
    const std::string part = path.substr(0, at);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

QonInterface::QonInterface() = default;

QonInterface::~QonInterface() {
  if (publishedPrototypes_ && QonXTccbHost::GetReaderPrototype() == reinterpret_cast<QonZImageFileIORead*>(readAdapter_))
    QonXTccbHost::SetReaderPrototype(nullptr);
  if (publishedPrototypes_ &&
      QonXTccbHost::GetWriterPrototype() == reinterpret_cast<QonZImageFileIOWrite*>(writeAdapter_))
    QonXTccbHost::SetWriterPrototype(nullptr);
  DeleteAndClear(device_);
  DeleteAndClear(readers_);
  DeleteAndClear(writers_);
  DeleteAndClear(readAdapter_);
  DeleteAndClear(writeAdapter_);
}

int16_t QonInterface::StartTileStore(int64_t reservation, const char* swapFolder, int32_t flags) {
  return QonXTccbHost::Init(10485760, 10485760, swapFolder, true, true, reservation, flags);
}

// The layers' shared text and mask objects hold tiled images: they go
// before the store that holds their tiles.
void QonInterface::EndTileStore() {
  QonGLayer::ReleasePrototypes();
  QonXTccbHost::Term();
}

int16_t QonInterface::StartLibrary(const QonYPathSpecDirA& installFolder, const QonYPathSpecDirA& userFolder,
                                   const char* versionText) {
  return InitQonGLibrary(installFolder, userFolder, versionText, 10, nullptr);
}

// The library's end may close the tile store too.
void QonInterface::EndLibrary() {
  QonGLayer::ReleasePrototypes();
  ExitQonGLibrary();
}

bool QonInterface::UserFilesStillInPlace() const {
  return FileExists(GetUserSettingsFilePath(settingsFolder_, 10)) ||
         FileExists(QonZStringEx2((FolderWithSlash(settingsFolder_) + kQonGInstallSettingsFile).c_str()));
}

bool QonInterface::StartReadersAndWriters() {
  device_ = new (std::nothrow) QonBMDeviceAccess();
  readers_ = new (std::nothrow) QonBGIORAccessAllNoExifDLL();
  writers_ = new (std::nothrow) QonBGIOWAccessAllNoExifDLL();
  if (!device_ || !readers_ || !writers_) return false;
  readAdapter_ = new (std::nothrow) QonNImageFileIORead(device_, readers_, 1);
  writeAdapter_ = new (std::nothrow) QonNImageFileIOWrite(device_, writers_, 1);
  if (!readAdapter_ || !writeAdapter_) return false;
  // The format layer's defaults, then the tile store's file loaders.
  InitGlobalAccess(readers_, writers_, device_);
  SetGlobalReaderAccess(readers_);
  SetGlobalWriterAccess(writers_);
  SetGlobalDeviceAccess(device_);
  QonXTccbHost::SetReaderPrototype(readAdapter_);
  QonXTccbHost::SetWriterPrototype(writeAdapter_);
  publishedPrototypes_ = true;
  return true;
}

uint16_t QonInterface::Init(const QonYPathSpecDirA& installFolder, const QonYPathSpecDirA& settingsFolder,
                            const QonYPathSpecDirA& tempFolder, const char* versionText, int32_t flags) {
  QonZInitLibrary();
  installFolder_ = installFolder;
  settingsFolder_ = settingsFolder;
  if (!MakeFolderPath(settingsFolder_.GetFolderText())) return kFailure;
  tempFolder_ = tempFolder;

  // Tile store: the reservation halved after each failure, down to 32 MB.
  int16_t st = -1;
  const std::string swap = FolderWithSlash(tempFolder_);
  {
  PhaseTimer storeTimer(StorePhase());
  for (int64_t reservation = kFirstReservation;; reservation /= 2) {
    st = StartTileStore(reservation, swap.empty() ? nullptr : swap.c_str(), flags);
    if (st == 0) {
      startedReservation_ = reservation;
      break;
    }
    if (reservation <= kLastReservation) {
      ShowStopMessage(kStoreFailedText);
      return uint16_t(st);
    }
  }
  storeRunning_ = true;
  QonXTccbHost::SetRealMemPolicy(0, 1, -1);
  }

  {
    PhaseTimer accessTimer(AccessPhase());
    if (!StartReadersAndWriters()) return kFailure;
  }

  PhaseTimer libraryTimer(LibraryPhase());
  SetLanguage(0);
  const bool hadUserFiles = UserFilesStillInPlace();
  st = StartLibrary(installFolder_, settingsFolder_, versionText);
  if (st != 0) {
    // A start that set the user's files aside has said so, naming them;
    // one message is enough.
    if (!hadUserFiles || UserFilesStillInPlace()) ShowStopMessage(kSettingsBrokenText);
    // When the user's files could not be set aside, the retry starts from
    // the installation's settings alone; the user's files stay as they are.
    const bool fromInstallation = retryFolder_.IsValid() && UserFilesStillInPlace();
    st = StartLibrary(installFolder_, fromInstallation ? retryFolder_ : settingsFolder_, versionText);
    if (st == 0 && fromInstallation) {
      if (QonGGlobal* g = GetQonGGlobal()) g->writeSettingsAtExit = 0;
    }
    if (st != 0) {
      ShowStopMessage(kRecoveryFailedText);
      EndLibrary();
      EndTileStore();
      storeRunning_ = false;
      return uint16_t(st);
    }
  }
  libraryRunning_ = true;
  return 0;
}

uint16_t QonInterface::Terminate() {
  if (libraryRunning_) EndLibrary();
  libraryRunning_ = false;
  if (storeRunning_) EndTileStore();
  storeRunning_ = false;
  return 0;
}
