// The program-wide tile store: chooses the real-memory budget, claims an
// instance name in the swap folder with a lock file (cleaning up the sets of
// earlier runs that ended without doing so), creates the default section,
// and at idle time writes modified blocks out and reads swapped blocks back
// in bounded slices, gives up discardable images when physical memory runs
// short and warns when the swap folder's file system fills up.
//
// The state is process-wide; every host object shares it. Init,
// SetRealMemPolicy, ControlRealMem and Term belong to the user-interface
// thread. Other threads use images of the default section meanwhile; the
// counters the idle pass reads are estimates.
#pragma once

#include <cstdint>

class QonZImageFileIORead;
class QonZImageFileIOWrite;
class QonYTccbManager;
class QonYTccbSection;
class QonZTccb;
struct TccbHostServices;
struct TccbPainterHooks;
struct TccbTabletHooks;

class QonXTccbHost {
public:
  static constexpr int16_t kFolderUnusable = -26000;   // 0x9A70
  static constexpr int16_t kNoInstance = -26001;       // 0x9A6F
  static constexpr int16_t kDiskFull = -26002;         // 0x9A6E
  static constexpr int16_t kNoEncoder = -26006;        // 0x9A6A
  static constexpr int16_t kNoDecoder = -26005;        // 0x9A6B
  static constexpr int64_t kMB = int64_t{1} << 20;
  static constexpr int64_t kMaxVirtualBytes = 0x7D000000;  // 2000 MB per section

  // Resets the state unless the store is running.
  QonXTccbHost();
  // Ends the store when it is still running.
  ~QonXTccbHost();

  // Starts the store: a pool of the requested real bytes (clamped to the
  // machine), the default section with initialVirtual bytes of swap file in
  // folder (null: the private work folder), the display target, the block
  // codecs. 0 or a status; a failure leaves nothing running and no file of
  // this instance behind.
  static int16_t Init(int64_t requestedReal, uint64_t initialVirtual, const char* folder, bool display,
                      bool autoExpand, int64_t addressSpace, int32_t blockSize);
  // Swap-out mode 0..2, growth mode 0..2, a new target (> 0: at least
  // 8 MB, at most the ceiling; <= 0 keeps it). Then CheckRealMem. 0.
  static int16_t SetRealMemPolicy(int32_t swapOutMode, int32_t growthMode, int64_t realBytes);
  // One idle pass: false when the store is not running.
  static bool ControlRealMem();
  static int16_t Term();
  static void CheckRealMem();
  // Hands the memory of the pool's free blocks back to the system at once,
  // for when the images that used them have gone and are not coming back
  // soon (a folder closed); the bytes of the free blocks, 0 when the store
  // is not running.
  static int64_t DiscardFreeMemory();
  static void CheckWorkDiskSpace();

  // Codec hooks of the default section's JPEG block encoding.
  static int16_t DecodeJpegBlock(QonZTccb* tccb, const uint8_t* data, int64_t size, int32_t dx, int32_t dy,
                                 int32_t optimizeMode);
  // The encoding in a new[] buffer that the caller deletes; quality 0 is the
  // writer's default.
  static int16_t EncodeJpegBlock(QonZTccb* tccb, uint8_t** data, int64_t* size, int32_t quality);

  static QonYTccbManager& GetManager();
  static QonYTccbSection* GetDefaultSection();
  static bool IsInitialised();
  static int64_t GetSwapOutRate();  // bytes per second of the last slice
  static int64_t GetCeiling();
  static int64_t GetTarget();
  static int32_t GetSwapOutMode();
  static int32_t GetGrowthMode();
  static const char* GetSwapFolder();   // ends in "/"
  static const char* GetInstanceName();
  static const char* GetLockFilePath();

  static void SetReaderPrototype(QonZImageFileIORead* reader);
  static void SetWriterPrototype(QonZImageFileIOWrite* writer);
  static QonZImageFileIORead* GetReaderPrototype();
  static QonZImageFileIOWrite* GetWriterPrototype();
  // The image the layer display holds; Term deletes it.
  static void SetLayerDisplayTccb(QonZTccb* tccb);
  // Null: all services absent.
  static void SetServices(const TccbHostServices* services);
  // The millisecond clock of the idle pass and the disk warnings (null: the
  // system's), for tests.
  static void SetClock(uint32_t (*clock)());
  // The display painter's hooks (null: none); see TccbPainterHooks.
  static void SetPainterHooks(const TccbPainterHooks* hooks);
  // The pen-tablet hooks (null: none). Init loads the library through them
  // while the tablet switch is on (the default); Term always unloads it.
  static void SetTabletHooks(const TccbTabletHooks* hooks);
  static void SetTabletSwitch(bool load);
  static bool GetTabletSwitch();
};
