// Start, idle-time control and end of the program-wide tile store.
#include "QonBasicLibs/tiles/QonXTccbHost.h"

#include <algorithm>
#include <climits>
#include <cerrno>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <new>
#include <thread>

#include "QonBasicLibs/QonY/QonZImageFileIOLayerInfo.h"
#include "QonBasicLibs/colour/QonZInitLibrary.h"
#include "QonBasicLibs/core/QonZMemVirtual.h"
#include "QonBasicLibs/core/QonZRect.h"
#include "QonBasicLibs/tiles/QonZImageFileIORead.h"
#include "QonBasicLibs/tiles/QonZImageFileIOWrite.h"
#include "QonBasicLibs/tiles/QonYTccbManager.h"
#include "QonBasicLibs/tiles/QonYTccbSection.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/QonZTccbSequential.h"
#include "QonBasicLibs/tiles/QonZTccbStatus.h"
#include "QonBasicLibs/tiles/TccbHostServices.h"
#include "QonBasicLibs/tiles/TccbSystemServices.h"
#include "platform/Clock.h"
#include "platform/DriveType.h"
#include "platform/LockFile.h"
#include "platform/MessageBox.h"
#include "platform/PrivateWorkFolder.h"
#include "platform/StopSignals.h"
#include "platform/Threads.h"

namespace {

constexpr size_t kPathLimit = 512;
constexpr int kStaleSets = 99;         // sets 0000 to 0098 are cleaned at start
constexpr int kInstances = 9999;       // numbers 0000 to 9998
// Milliseconds, like the stop-warning interval below; both are compared with differences of Now().
constexpr uint32_t kCheckInterval = 300;
constexpr uint32_t kStopWarningInterval = 60000;

// Disk-space bands: below 10, 30, 50 and 100 MB.
enum Band { kBelow10, kBelow30, kBelow50, kBelow100, kBands };

// The one state behind all host objects and static calls. The prototypes, hooks and services are
// borrowed pointers that the host never deletes. swapOutRate is atomic, so its reader needs no
// lock against the idle loop that stores it.
struct HostState {
  bool initialised = false;
  QonYTccbSection* section = nullptr;
  plat::LockFile lock;
  std::string lockPath, swapFolder, instanceName;
  int64_t ceiling = 0, target = 0;
  int32_t swapOutMode = 0, growthMode = 0;
  std::atomic<int64_t> swapOutRate{0};
  uint32_t lastControl = 0, lastSwapOut = 0, last10Warning = 0;
  int32_t warnings[kBands] = {};
  QonZImageFileIORead* reader = nullptr;
  QonZImageFileIOWrite* writer = nullptr;
  QonZTccb* layerTccb = nullptr;
  const TccbHostServices* services = nullptr;
  const TccbPainterHooks* painter = nullptr;
  const TccbTabletHooks* tablet = nullptr;
  bool loadTablet = true;
  uint32_t (*clock)() = plat::TickCountMs;

  // Leaves services, hooks, clock and tablet switch as they are; only the section, the folder and
  // the two prototypes are cleared.
  void Reset() {
    section = nullptr;
    swapFolder.clear();
    reader = nullptr;
    writer = nullptr;
  }
};

// Constructed before and destroyed after the host object below, which ends
// a store still running at exit.
QonYTccbManager g_manager;
HostState g_state;
QonXTccbHost g_host;

uint32_t Now() { return g_state.clock(); }

// Plain joining works because AbsoluteSwapFolder ends the folder in "/"; ext brings its own dot.
std::string SetPath(const char* ext) { return g_state.swapFolder + g_state.instanceName + ext; }

// Number 7 gives "DefaultTCCBSection0007". The cleanup and the start both take names from here, so
// they agree on which files form a set.
std::string NameOf(int n) {
  char name[32];
  std::snprintf(name, sizeof name, "DefaultTCCBSection%04d", n);
  return name;
}

// The folder as an absolute path ending in "/", or "" when none fits.
std::string AbsoluteSwapFolder(const char* folder) {
  // A null or empty folder selects the private work folder.
  std::string given = folder && *folder ? folder : plat::PrivateWorkFolder();
  if (given.empty()) return {};
  std::error_code ec;
  // With the current directory /tmp, "a/../b" becomes "/tmp/b" and then "/tmp/b/". The ".." is
  // resolved in the text alone, without following links.
  std::string out = std::filesystem::absolute(given, ec).lexically_normal().string();
  if (ec || out.empty()) return {};
  if (out.back() != '/') out += '/';
  return out.size() < kPathLimit ? out : std::string();
}

// Removes the sets of earlier runs whose lock nobody holds any more: the
// kernel drops a lock when its owner ends, however it ends, so a held lock
// marks a live instance whose files stay untouched.
void RemoveStaleSets(const std::string& folder) {
  for (int n = 0; n < kStaleSets; ++n) {
    const std::string base = folder + NameOf(n);
    plat::LockFile stale;
    // Failure means there is no lock file to take or a live owner holds it; either way the set is
    // skipped. The lock is held while the data files go and is removed last, so no other start
    // takes the number halfway through.
    if (!stale.LockExisting((base + ".lck").c_str())) continue;
    for (const char* ext : {".vm0", ".vm1", ".tcs"}) std::remove((base + ext).c_str());
    stale.Remove();
  }
}

// The files of this instance's set, swap files first and the lock last:
// listed for a stop signal that ends the process before Term removes them.
void ListSetFiles(bool listed) {
  // The paths are built from the current folder and instance name, so a set must be unlisted
  // before either of them changes.
  for (const char* ext : {".vm0", ".vm1", ".tcs", ".lck"}) {
    const std::string path = SetPath(ext);
    if (listed)
      plat::RegisterWorkFile(path.c_str());
    else
      plat::UnregisterWorkFile(path.c_str());
  }
}

// Clearing the pointer makes a second call do nothing and lets the other methods see that no
// section is left.
void EndSection() {
  if (g_state.section) g_manager.DeleteSection(g_state.section);
  g_state.section = nullptr;
}

// Undoes a start that failed after the pool was set up, so that a retry
// begins afresh and no file of this instance stays behind.
int16_t FailStart(int16_t status) {
  // The section goes before the manager that made it, and the lock after both, so the number stays
  // taken while its swap files are being closed. The lock is not held when the start failed before
  // a number was claimed or when the numbering loop already gave it back.
  EndSection();
  g_manager.Term();
  if (g_state.lock.IsHeld()) {
    g_state.lock.Remove();
    ListSetFiles(false);
  }
  return status;
}

// The place a warning names: the mount point of the swap folder's file
// system (the one that is short of space), else the folder itself.
std::string ShortPlace() {
  if (g_state.swapFolder.empty()) return "?";
  std::string place = plat::MountPointOfPath(g_state.swapFolder.c_str());
  if (place.empty()) {
    place = g_state.swapFolder;
    while (place.size() > 1 && place.back() == '/') place.pop_back();
  }
  return place;
}

// The place is passed twice because most texts name it twice; snprintf ignores the argument left
// over when a format uses it once.
void Warn(const char* format, plat::MessageIcon icon) {
  const std::string place = ShortPlace();
  char text[PATH_MAX * 2 + 512];
  std::snprintf(text, sizeof text, format, place.c_str(), place.c_str());
  plat::ShowMessageBox(text, "", icon, plat::kAnswerOk);
}

const char kBelow10Text[] =
    "%s: の空き容量が10Mバイトを下回りました。\nすぐに %s: の容量を確保するか、プログラムを終了してください。";
const char kStopText[] = "今すぐ %s: の容量を確保しないと、プログラムが停止します。\nすぐにプログラムを終了してください。";
const char kBelow30Text[] = "%s: の空き容量が30Mバイトを下回りました。\n%s: の容量を確保してください。";
const char kBelow50Text[] =
    "%s: の空き容量が50Mバイトを下回りました。\n大きな映像を編集するなら %s: の容量を確保してください。";
const char kBelow100Text[] = "%s: の空き容量が100Mバイトを下回りました。\n%s: の容量を確保することをお薦めします。";

}  // namespace

// Making a further host object while the store runs leaves the state alone.
QonXTccbHost::QonXTccbHost() {
  if (!g_state.initialised) g_state.Reset();
}

QonXTccbHost::~QonXTccbHost() {
  if (g_state.initialised) Term();
}

int16_t QonXTccbHost::Init(int64_t requestedReal, uint64_t initialVirtual, const char* folder, bool display,
                           bool autoExpand, int64_t addressSpace, int32_t blockSize) {
  // A second call while the store runs succeeds without looking at its arguments.
  if (g_state.initialised) return 0;
  QonZInitLibrary();

  // Budget: the machine less a reserve, three quarters of it on larger
  // machines unless more than that is free now.
  const int64_t available = TccbSystemServices::GetAvailablePhysicalMemory();
  const int64_t total = TccbSystemServices::GetTotalPhysicalMemory();
  // With 8192 MB in total and the 32 MB reserve this gives 8160 MB. If 3000 MB are free, the
  // ceiling becomes 8160 / 4 * 3 = 6120 MB; if 8170 MB are free, it becomes 8170 MB.
  int64_t ceiling = total - (TccbSystemServices::IsWindowsNT() ? 32 : 20) * kMB;
  if (available > ceiling)
    ceiling = available;
  else if (ceiling > 40 * kMB)
    ceiling = ceiling / 4 * 3;
  g_state.ceiling = ceiling;
  // The 8 MB floor also covers zero and negative requests, and wins even over a lower ceiling.
  g_state.target = requestedReal < 8 * kMB ? 8 * kMB : std::min(requestedReal, ceiling);
  g_state.swapOutMode = 1;
  g_state.growthMode = 1;
  // The first pool is held to what is free now, while the target keeps the full wish for
  // CheckRealMem to compare with later.
  int64_t pool = std::min(g_state.target, available);
  if (pool <= 8 * kMB) pool = 8 * kMB;
  int16_t st = g_manager.InitRealMemory(pool, nullptr, addressSpace, blockSize);
  if (st != 0) return st;

  g_state.swapFolder = AbsoluteSwapFolder(folder);
  if (g_state.swapFolder.empty()) return FailStart(kFolderUnusable);
  // Done before the free space is read, so that space given back by old sets counts in the test
  // below.
  RemoveStaleSets(g_state.swapFolder);

  uint64_t free = 0;
  // The first comparison keeps the subtraction from wrapping below zero. A request of 100 MB
  // passes with 110 MB free, since 10 MB must remain over; exactly 10 MB free fails even for a
  // request of 0.
  if (!TccbSystemServices::GetFreeDiskSpace(g_state.swapFolder.c_str(), &free) ||
      free <= static_cast<uint64_t>(10 * kMB) || free - static_cast<uint64_t>(10 * kMB) < initialVirtual)
    return FailStart(kDiskFull);

  // The first number whose lock file this process creates and whose swap
  // files it can create anew.
  const int64_t virtualBytes = initialVirtual > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX
                                                                                 : static_cast<int64_t>(initialVirtual);
  // A number is given up when its lock file cannot be created or its section cannot be made. In
  // the second case the lock is removed and the files unlisted before the name changes, so no
  // trace of a rejected number remains.
  for (int n = 0; n < kInstances && !g_state.section; ++n) {
    g_state.instanceName = NameOf(n);
    g_state.lockPath = SetPath(".lck");
    if (!g_state.lock.Create(g_state.lockPath.c_str())) continue;
    ListSetFiles(true);
    // Cleared first so that an old error is not taken for the cause, and saved right after the
    // call because removing the lock may overwrite it.
    errno = 0;
    g_state.section = g_manager.CreateSection(virtualBytes, g_state.instanceName.c_str(),
                                              g_state.swapFolder.c_str(), nullptr, kMaxVirtualBytes);
    const int error = errno;
    if (!g_state.section) {
      g_state.lock.Remove();
      ListSetFiles(false);
    }
    // A full disk or a file-size limit fails every further number alike.
    if (!g_state.section && (error == ENOSPC || error == EFBIG || error == EDQUOT)) break;
  }
  if (!g_state.section) return FailStart(kNoInstance);

  // A short-lived image used to set up the drawing target. The callback in services comes before
  // the painter hook; with neither, the step counts as done.
  QonZTccb* probe = g_state.section->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
  if (!probe) return FailStart(-1);
  const TccbHostServices* services = g_state.services;
  auto setup = services && services->setupTarget ? services->setupTarget
                                                  : g_state.painter ? g_state.painter->setupTarget : nullptr;
  st = setup ? setup(probe, 0, 192, 192, display) : 0;
  // Deleted before the status is looked at, so the failing path does not leave it in the section.
  g_state.section->DeleteTccb(probe);
  if (st != 0) return FailStart(st);
  // Set only after the last step that can fail. Until then FailStart does the cleaning up, since
  // Term does nothing while this is false.
  g_state.initialised = true;

  QonZMemVirtualManager& pool2 = g_manager.GetPool();
  // The pool's limit is counted in blocks: a ceiling of 6120 MB with 64 KB blocks allows 97920 of
  // them.
  const int64_t limitBlocks = ceiling / pool2.GetBlockSize();
  if (autoExpand)
    pool2.SetAutoExpand(256, static_cast<int32_t>(std::clamp<int64_t>(limitBlocks, 0, INT32_MAX)));
  else
    pool2.SetAutoExpand(0, 0);
  if (g_state.loadTablet) {
    if (services && services->loadTablet)
      services->loadTablet();
    else if (g_state.tablet && g_state.tablet->load)
      g_state.tablet->load();
  }
  g_state.section->SetCodecHooks(DecodeJpegBlock, EncodeJpegBlock);
  // Both times start here, so the first check waits a full interval and the first rate is not
  // measured from zero.
  g_state.lastControl = g_state.lastSwapOut = Now();
  return 0;
}

// The modes are stored without a range check. A realBytes of 0 or less keeps the present target; a
// positive one is held between 8 MB and the ceiling as in Init. The check then runs at once,
// without waiting for the idle loop.
int16_t QonXTccbHost::SetRealMemPolicy(int32_t swapOutMode, int32_t growthMode, int64_t realBytes) {
  g_state.swapOutMode = swapOutMode;
  g_state.growthMode = growthMode;
  if (realBytes > 0) g_state.target = realBytes < 8 * kMB ? 8 * kMB : std::min(realBytes, g_state.ceiling);
  CheckRealMem();
  return 0;
}

// One step of idle work: the periodic checks, then either a slice of writing out, a slice of
// reading back, or a short sleep. False means only that no store is running; true does not say
// that work was done.
bool QonXTccbHost::ControlRealMem() {
  if (!g_state.initialised || !g_state.section) return false;
  const uint32_t now = Now();
  // The unsigned difference stays right when the counter wraps: from 4294967196 to 100 is 200 ms.
  // A negative result means the clock went back or stood unread for very long, and also triggers
  // the checks.
  const int32_t sinceCheck = static_cast<int32_t>(now - g_state.lastControl);
  if (sinceCheck < 0 || sinceCheck > static_cast<int32_t>(kCheckInterval)) {
    CheckRealMem();
    CheckWorkDiskSpace();
    g_state.lastControl = now;
  }

  QonYTccbSection* section = g_state.section;
  QonZMemVirtualManager& pool = g_manager.GetPool();
  const int64_t dirty = section->GetVirtualMemory()->GetModifiedCount();
  const int64_t real = pool.GetPool().GetBlockCount();
  const int64_t block = pool.GetBlockSize();
  // With 1000 real blocks, more than 800 modified ones are heavy and more than 500 medium. A heavy
  // share is also medium, which is why the modes test heavy first.
  const bool heavy = dirty > real * 80 / 100;
  const bool medium = dirty > real / 2;

  // The dirty share picks the slice: bytes, milliseconds, whether the pool
  // may reclaim blocks, whether to read back.
  int64_t slice = 0;
  int32_t budget = 0;
  bool readBack = false;
  auto flag = [&](bool on) { pool.SetPrepared(on); };
  switch (g_state.swapOutMode) {
    // Mode 0 writes only under a heavy load and never reads back.
    case 0:
      if (heavy) slice = 4 * kMB, budget = 400;
      flag(false);
      break;
    case 1:
      // Mode 1 starts writing at the medium share and reads back below it.
      if (heavy) slice = 4 * kMB, budget = 400;
      else if (medium) slice = 1 * kMB, budget = 200;
      else readBack = true;
      flag(!heavy && !medium);
      break;
    case 2:
      // Mode 2 writes as soon as one block is modified, so it reads back only when none is.
      if (heavy) slice = 10 * kMB, budget = 400;
      else if (medium) slice = 10 * kMB, budget = 200;
      else if (dirty > 0) slice = 5 * kMB, budget = 200;
      else readBack = true;
      flag(!heavy && !medium);
      break;
    // Any other mode neither writes nor reads back, and leaves the pool's prepared flag as it was.
    default:
      break;
  }

  if (slice > 0) {
    // The slice turned into blocks: 4 MB with 64 KB blocks is 64. The lower bound of 1 still lets
    // a block larger than the slice be written.
    section->SetRateCap(static_cast<int32_t>(std::clamp<int64_t>(slice / block, 1, INT32_MAX)));
    const int32_t written = section->FlushDirty(-1, budget);
    if (written > 0) {
      const int32_t since = static_cast<int32_t>(now - g_state.lastSwapOut);
      // Bytes per second since the end of the previous write, idle time included: 64 blocks of
      // 65536 bytes after 500 ms give 8388608. When no millisecond has passed, the division is
      // skipped and the old rate stays.
      if (since > 0) g_state.swapOutRate.store(int64_t{written} * block * 1000 / since);
      g_state.lastSwapOut = Now();
      std::this_thread::yield();
      return true;
    }
  }
  // Reached when there was nothing to write or nothing got written, so the reported rate falls to
  // zero.
  g_state.swapOutRate.store(0);
  if (readBack && section->PageIn(-1, 200) > 0) {
    std::this_thread::yield();
    return true;
  }
  // Keeps a caller that loops on this method from using a whole processor while there is nothing
  // to do.
  plat::SleepMs(1);
  return true;
}

// Works in blocks throughout. It weighs the pool against the target, the handles in use and the
// machine's memory; the action it takes is to let the section discard its oldest content when
// memory is short.
void QonXTccbHost::CheckRealMem() {
  QonYTccbSection* section = g_state.section;
  if (!section) return;
  QonZMemVirtualManager& pool = g_manager.GetPool();
  const int64_t b = pool.GetBlockSize();
  // Guards the divisions below.
  if (b <= 0) return;
  const int64_t w = g_state.target / b;
  const int64_t t = TccbSystemServices::GetTotalPhysicalMemory() / b;
  const int64_t a = TccbSystemServices::GetAvailablePhysicalMemory() / b;
  const int64_t real = pool.GetPool().GetBlockCount();
  const int64_t used = section->GetVirtualMemory()->GetUsedHandles();
  // A 32nd of the machine's memory, at most 512 blocks: 8192 blocks give 256, 131072 give 512.
  const int64_t low = std::min<int64_t>(t / 32, 512);
  const int64_t reserve = std::min<int64_t>(t / 24, 768);
  int64_t growth = 0;
  if (g_state.growthMode == 2 && a > t / 4 && a - reserve > 0) growth = a - reserve;
  // Asks for room once fewer than 128 blocks are spare. With 1000 handles used and 1100 real
  // blocks, the wish is 1000 - 1100 + 256 = 156 blocks.
  if (g_state.growthMode != 0 && real < used + 128) growth = std::max(growth, used - real + 256);
  if (real < w) growth = std::max(growth, w - real);
  // All must hold: little free memory, a wish to grow, no unused block in the pool, and a large
  // modified share. real > 0 must come before the division. The share is a whole percentage, so
  // 459 of 1000 counts as 45 and does not pass, while 460 does.
  if (a < low && growth > 0 && real > 0 && real == pool.GetPool().GetInUse() &&
      int64_t{section->GetVirtualMemory()->GetModifiedCount()} * 100 / real > 45)
    section->DiscardOldest();
}

int64_t QonXTccbHost::DiscardFreeMemory() {
  return g_state.initialised ? g_manager.GetPool().DiscardFreeMemory() : 0;
}

// Each band counts its own warnings, and the counts return to zero only once 100 MB are free
// again. Space that moves between the lower bands therefore does not repeat a warning already used
// up. When the free space cannot be read, nothing changes.
void QonXTccbHost::CheckWorkDiskSpace() {
  uint64_t free = 0;
  if (!TccbSystemServices::GetFreeDiskSpace(g_state.swapFolder.c_str(), &free)) return;
  int32_t* count = g_state.warnings;
  if (free >= static_cast<uint64_t>(100 * kMB)) {
    for (int i = 0; i < kBands; ++i) count[i] = 0;
    return;
  }
  if (free < static_cast<uint64_t>(10 * kMB)) {
    const uint32_t now = Now();
    // The first warning of this band comes at once, later ones after more than a minute. The count
    // is raised before it is tested, so warnings 1 to 3 use the milder text and the fourth onwards
    // the stop text.
    if (now - g_state.last10Warning > kStopWarningInterval || count[kBelow10] == 0) {
      ++count[kBelow10];
      g_state.last10Warning = now;
      if (count[kBelow10] <= 3)
        Warn(kBelow10Text, plat::MessageIcon::Information);
      else
        Warn(kStopText, plat::MessageIcon::Stop);
    }
  } else if (free < static_cast<uint64_t>(30 * kMB)) {
    // Shown at most twice before the counts are reset; the two bands above it warn once each.
    if (count[kBelow30] <= 1) {
      Warn(kBelow30Text, plat::MessageIcon::Information);
      ++count[kBelow30];
    }
  } else {
    const Band band = free < static_cast<uint64_t>(50 * kMB) ? kBelow50 : kBelow100;
    if (count[band] == 0) {
      Warn(band == kBelow50 ? kBelow50Text : kBelow100Text, plat::MessageIcon::Information);
      ++count[band];
    }
  }
}

int16_t QonXTccbHost::Term() {
  if (!g_state.initialised) return 0;
  // Cleared first, so that a call of Term or ControlRealMem made by one of the callbacks below
  // returns at once.
  g_state.initialised = false;
  // The section takes the image's lock for the deletion; the lock goes
  // with the image, so no guard may outlive it here.
  if (QonZTccb* t = g_state.layerTccb) t->GetSection()->DeleteTccb(t);
  g_state.layerTccb = nullptr;
  const TccbHostServices* services = g_state.services;
  if (services && services->releaseTarget)
    services->releaseTarget();
  else if (g_state.painter && g_state.painter->releaseTarget)
    g_state.painter->releaseTarget();
  // The images and the drawing target are gone by now. The section must end before its manager,
  // and the lock is removed only after both, so that no other start cleans up or claims this set
  // while it is still in use.
  EndSection();
  // The status is kept for the caller, and the remaining steps run even when it reports a failure.
  const int16_t st = g_manager.Term();
  g_state.lock.Remove();
  ListSetFiles(false);
  if (services && services->unloadTablet)
    services->unloadTablet();
  else if (g_state.tablet && g_state.tablet->unload)
    g_state.tablet->unload();
  if (services && services->writeExitReport) services->writeExitReport();
  return st;
}

// Reads through a clone, so the shared prototype is never opened itself. Each way out after the
// clone is made hands it back through the prototype's Delete.
int16_t QonXTccbHost::DecodeJpegBlock(QonZTccb* tccb, const uint8_t* data, int64_t size, int32_t dx, int32_t dy,
                                      int32_t optimizeMode) {
  QonZImageFileIORead* proto = g_state.reader;
  if (!proto) return kNoDecoder;
  // The upper limit is there because OpenMemory takes a 32-bit size.
  if (!tccb || !data || size < 0 || size > UINT32_MAX) return kNoDecoder;
  QonZImageFileIORead* reader = proto->Clone();
  if (!reader) return kNoDecoder;
  int16_t st = reader->OpenMemory(data, static_cast<uint32_t>(size), "jpg");
  if (st != 0) {
    proto->Delete(reader);
    return st;
  }
  QonZImageFileIOLayerInfo* info = reader->NewLayerInfo();
  if (!info) {
    st = kNoDecoder;
  } else if ((st = reader->ReadLayerInfo(info, 0)) == 0) {
    // Decoding problems past this point end the decoding with status 0.
    int32_t w = 0, h = 0, x = 0, y = 0;
    if (info->GetEntry(&w, &h, -1) == 0 && w > 0 && h > 0 && info->GetPair(&x, &y) == 0 &&
        reader->BeginRead(tccb->GetBytesPerPixel() * 8, 0, -1) == 0) {
      // The offset moves the position stored in the picture: x 0, y 0, size 256 x 256 with dx 512
      // and dy 256 covers 512, 256, 768, 512.
      const QonZRect r{x + dx, y + dy, x + w + dx, y + h + dy};
      if (QonZTccbSequential* lines =
              tccb->OpenSequential(r, true, static_cast<uint8_t>(optimizeMode), 0, 0, nullptr, nullptr)) {
        for (int32_t row = 0; row < h; ++row) {
          const uint8_t* line = reader->ReadLine();
          // A missing line or a failed write ends the loop early; the lines written before it stay
          // in the image.
          if (!line || lines->WriteLine(line) != 0) break;
        }
        QonZTccb::CloseSequential(lines);
      }
      reader->EndRead();
    }
  }
  // The layer information is given back to the reader that made it, so this must happen before the
  // reader itself is deleted.
  if (info) reader->DeleteLayerInfo(info);
  reader->Close();
  proto->Delete(reader);
  return st;
}

// On success *data is an array made with new[] that belongs to the caller, or null with size 0
// when the writer produced no bytes. An encoding that fails earlier leaves both outputs untouched.
// A quality of 0 sets no block, so the layer information keeps what it was made with.
int16_t QonXTccbHost::EncodeJpegBlock(QonZTccb* tccb, uint8_t** data, int64_t* size, int32_t quality) {
  QonZImageFileIOWrite* proto = g_state.writer;
  if (!proto) return kNoEncoder;
  if (!tccb || !data || !size) return kNoEncoder;
  QonZImageFileIOWrite* writer = proto->Clone();
  if (!writer) return kNoEncoder;
  int16_t st = writer->OpenMemory("jpg");
  if (st != 0) {
    proto->Delete(writer);
    return st;
  }
  QonZImageFileIOLayerInfo* info = writer->NewLayerInfo();
  if (!info) {
    st = kNoEncoder;
  } else {
    QonZRect r;
    tccb->GetRect(&r);
    const int32_t w = r.right - r.left, h = r.bottom - r.top;
    // An image without area skips the writing and keeps the status 0 from OpenMemory.
    if (w >= 1 && h >= 1) {
      // Block 2 of the layer information carries the JPEG quality.
      if (quality != 0) info->SetBlock(2, &quality, sizeof quality);
      info->SetCount(1);
      info->SetPair(r.left, r.top);
      info->SetEntry(w, h, -1);
      st = writer->BeginWrite(info, tccb->GetBytesPerPixel() * 8);
      if (st == 0) {
        QonZTccbSequential* lines = tccb->OpenSequential(r, false, 0, 0, 0, nullptr, nullptr);
        if (!lines) {
          st = QON_TCCB_LINE_ACCESS;
        } else {
          int32_t row = 0;
          for (; row < h; ++row) {
            const uint8_t* line = lines->ReadLine();
            if (!line || writer->WriteLine(line) != 0) break;
          }
          // row reaches h only when each line was both read and written, so a loop left early is
          // reported as a failure, unlike in decoding.
          st = row == h ? 0 : kNoEncoder;
          QonZTccb::CloseSequential(lines);
        }
        writer->EndWrite();
      }
    }
  }
  if (info) writer->DeleteLayerInfo(info);
  writer->Close();
  if (st == 0) {
    const uint32_t n = writer->GetMemorySize();
    *size = n;
    *data = nullptr;
    if (n > 0) {
      // The bytes belong to the writer and are released by FreeMemory below, so the caller gets
      // its own copy first.
      const uint8_t* bytes = writer->GetMemoryData();
      uint8_t* copy = bytes ? new (std::nothrow) uint8_t[n] : nullptr;
      if (copy) {
        std::copy(bytes, bytes + n, copy);
        *data = copy;
      } else {
        *size = 0;
        st = QON_TCCB_NO_MEMORY;
      }
    }
  }
  writer->FreeMemory();
  proto->Delete(writer);
  return st;
}

QonYTccbManager& QonXTccbHost::GetManager() { return g_manager; }
// Null before a successful Init and again after Term.
QonYTccbSection* QonXTccbHost::GetDefaultSection() { return g_state.section; }
bool QonXTccbHost::IsInitialised() { return g_state.initialised; }
int64_t QonXTccbHost::GetSwapOutRate() { return g_state.swapOutRate.load(); }
int64_t QonXTccbHost::GetCeiling() { return g_state.ceiling; }
int64_t QonXTccbHost::GetTarget() { return g_state.target; }
int32_t QonXTccbHost::GetSwapOutMode() { return g_state.swapOutMode; }
int32_t QonXTccbHost::GetGrowthMode() { return g_state.growthMode; }
// This pointer and the two below it point into the state's strings; a later Init can change the
// strings and make them invalid. The instance name and lock path can still be read after Term.
const char* QonXTccbHost::GetSwapFolder() { return g_state.swapFolder.c_str(); }
const char* QonXTccbHost::GetInstanceName() { return g_state.instanceName.c_str(); }
const char* QonXTccbHost::GetLockFilePath() { return g_state.lockPath.c_str(); }
// The prototype is not owned, and must live as long as blocks may be decoded. The hook that uses
// it looks it up at each call, so it can be set after Init.
void QonXTccbHost::SetReaderPrototype(QonZImageFileIORead* reader) { g_state.reader = reader; }
void QonXTccbHost::SetWriterPrototype(QonZImageFileIOWrite* writer) { g_state.writer = writer; }
QonZImageFileIORead* QonXTccbHost::GetReaderPrototype() { return g_state.reader; }
QonZImageFileIOWrite* QonXTccbHost::GetWriterPrototype() { return g_state.writer; }
void QonXTccbHost::SetLayerDisplayTccb(QonZTccb* tccb) { g_state.layerTccb = tccb; }
// Must be set before Init for its start callbacks to be used. Each callback present here replaces
// the matching painter or tablet hook; the hooks fill in for the absent ones.
void QonXTccbHost::SetServices(const TccbHostServices* services) { g_state.services = services; }
// Null brings back the platform's tick count, so Now() always has a function to call.
void QonXTccbHost::SetClock(uint32_t (*clock)()) { g_state.clock = clock ? clock : plat::TickCountMs; }
void QonXTccbHost::SetPainterHooks(const TccbPainterHooks* hooks) { g_state.painter = hooks; }

void QonXTccbHost::SetTabletHooks(const TccbTabletHooks* hooks) { g_state.tablet = hooks; }

// Read only during Init, so a change takes effect at the next start. Term calls the unload
// callback whatever the switch says.
void QonXTccbHost::SetTabletSwitch(bool load) { g_state.loadTablet = load; }

bool QonXTccbHost::GetTabletSwitch() { return g_state.loadTablet; }
