// The pen-tablet library holder: one process-wide object that loads the
// tablet library, takes its seven entry points and checks that a tablet
// service answers. It only keeps the library ready; nothing here opens a
// tablet context.
//
// The library is optional and loaded only by its full path from the
// program's own folder (never by bare name, from the working folder or the
// system's search path). None is shipped, so Load answers false and the
// program runs without tablet support, silently.
#pragma once

#include <cstdint>

class QonXWintab {
public:
  // The library's file name in the program folder.
  static constexpr const char* kLibraryName = "wintab32.so";
  static constexpr int32_t kPacketBufferBytes = 1024;
  static constexpr int32_t kStateNotReady = 0;
  static constexpr int32_t kStateReady = 2;

  // The entry points, in their lookup order.
  using InfoFn = uint32_t (*)(uint32_t category, uint32_t index, void* out);
  using OpenFn = uint32_t (*)(void* window, void* context, int32_t enable);
  using CloseFn = int32_t (*)(uint32_t context);
  using QueueSizeSetFn = int32_t (*)(uint32_t context, int32_t size);
  using PacketsGetFn = int32_t (*)(uint32_t context, int32_t count, void* packets);
  using GetFn = int32_t (*)(uint32_t context, void* out);
  using OverlapFn = int32_t (*)(uint32_t context, int32_t top);
  static const char* const kEntryNames[7];

  QonXWintab();
  // Frees the packet buffer and the library when held.
  ~QonXWintab();
  QonXWintab(const QonXWintab&) = delete;
  QonXWintab& operator=(const QonXWintab&) = delete;

  // The process-wide holder.
  static QonXWintab& Get();

  // State 0, then LoadEntryPoints; the result is kept as the loaded flag.
  // A module given is taken over (freed on failure and at the end).
  bool Load(void* module);
  // Without a module the library is loaded from the program folder unless
  // one is held. Every entry point must be found and the information call
  // must answer a non-zero size; then the state is 2 and the result true.
  // Any failure frees the library and the buffer: state 0, nothing held.
  bool LoadEntryPoints(void* module);
  // Closes an open tablet context. 0.
  int16_t Close();
  // When ready and loaded: frees the buffer and the library. 0.
  int16_t Unload();

  bool IsLoaded() const { return loaded_ != 0; }
  bool IsContextOpen() const { return contextOpen_ != 0; }
  int32_t GetState() const { return state_; }
  bool HoldsLibrary() const { return library_ != nullptr; }
  bool HoldsPacketBuffer() const { return packets_ != nullptr; }

  // How libraries are loaded, looked into and freed; tests stand in a fake
  // library. Null restores the platform's own.
  struct Loader {
    void* (*load)(const char* fullPath);
    void* (*find)(void* library, const char* name);
    void (*free)(void* library);
  };
  static void SetLoaderForTesting(const Loader* loader);
  // The full path tried (the program folder and kLibraryName); "" when the
  // program folder is unknown.
  static const char* GetLibraryPath();

private:
  void FreeAll();

  uint8_t loaded_ = 0;
  uint8_t contextOpen_ = 0;
  uint32_t context_ = 0;
  void* library_ = nullptr;
  uint8_t* packets_ = nullptr;
  int32_t state_ = kStateNotReady;
  int32_t reserved_[3] = {0, 0, 0};
  InfoFn info_ = nullptr;
  OpenFn open_ = nullptr;
  CloseFn close_ = nullptr;
  QueueSizeSetFn queueSizeSet_ = nullptr;
  PacketsGetFn packetsGet_ = nullptr;
  GetFn get_ = nullptr;
  OverlapFn overlap_ = nullptr;
};

// Registers the holder's load and unload with the tile-store host, whose
// start loads the library (unless the host's tablet switch is off) and
// whose end closes and unloads it. The program's start-up calls it once.
void QonXWintabInstallHostHooks();
