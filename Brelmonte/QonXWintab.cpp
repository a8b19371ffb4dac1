// The pen-tablet library holder.
#include "Brelmonte/QonXWintab.h"

#include <new>
#include <string>

#include "QonBasicLibs/tiles/QonXTccbHost.h"
#include "QonBasicLibs/tiles/TccbHostServices.h"
#include "platform/DynamicLibrary.h"

// Keeps one optional tablet library ready for the process: it loads the library, resolves its
// entry points, probes it with one information call and holds a packet buffer. Load calls
// LoadEntryPoints, which either ends with everything held or gives everything back through
// FreeAll. Loading, lookup and freeing go through g_loader, so a library must be freed by the
// loader that supplied it. The host hooks run Load at the start, and Close before Unload at the
// end. LoadEntryPoints picks these names by position, so their order must match its lookups.
const char* const QonXWintab::kEntryNames[7] = {"WTInfoA",      "WTOpenA", "WTClose",  "WTQueueSizeSet",
                                                "WTPacketsGet", "WTGetA",  "WTOverlap"};

namespace {

void* PlatformLoad(const char* path) { return plat::LoadLibraryFromProgramFolder(path); }
void* PlatformFind(void* library, const char* name) { return plat::FindLibrarySymbol(library, name); }
void PlatformFree(void* library) { plat::FreeDynamicLibrary(library); }

const QonXWintab::Loader kPlatformLoader = {PlatformLoad, PlatformFind, PlatformFree};
const QonXWintab::Loader* g_loader = &kPlatformLoader;

template <typename T>
T Look(void* library, const char* name) {
  return reinterpret_cast<T>(g_loader->find(library, name));
}

}  // namespace

QonXWintab::QonXWintab() = default;

QonXWintab::~QonXWintab() { FreeAll(); }

QonXWintab& QonXWintab::Get() {
  static QonXWintab holder;
  return holder;
}

void QonXWintab::SetLoaderForTesting(const Loader* loader) { g_loader = loader ? loader : &kPlatformLoader; }

const char* QonXWintab::GetLibraryPath() {
  // Static per thread, so the returned pointer stays valid until the same thread asks again.
  static thread_local std::string path;
  const std::string folder = plat::ProgramFolder();
  // No separator is added here; the folder text has to end in one.
  path = folder.empty() ? std::string() : folder + kLibraryName;
  return path.c_str();
}

void QonXWintab::FreeAll() {
  delete[] packets_;
  packets_ = nullptr;
  if (library_) g_loader->free(library_);
  library_ = nullptr;
  // The entry points lead into the library just freed, so they are cleared with it. Running this
  // twice is harmless because each pointer is null by then.
  info_ = nullptr;
  open_ = nullptr;
  close_ = nullptr;
  queueSizeSet_ = nullptr;
  packetsGet_ = nullptr;
  get_ = nullptr;
  overlap_ = nullptr;
}

bool QonXWintab::Load(void* module) {
  state_ = kStateNotReady;
  loaded_ = LoadEntryPoints(module) ? 1 : 0;
  return loaded_ != 0;
}

bool QonXWintab::LoadEntryPoints(void* module) {
  if (module) {
    // A different module displaces the held one, while the same module given again stays loaded
    // and is only looked up anew.
    if (library_ && library_ != module) FreeAll();
    library_ = module;
  } else if (!library_) {
    // Only the full path in the program folder; an empty path (no folder
    // known) loads nothing.
    const char* path = GetLibraryPath();
    library_ = path[0] == '/' ? g_loader->load(path) : nullptr;
    if (!library_) {
      state_ = kStateNotReady;
      return false;
    }
  }
  info_ = Look<InfoFn>(library_, kEntryNames[0]);
  open_ = Look<OpenFn>(library_, kEntryNames[1]);
  close_ = Look<CloseFn>(library_, kEntryNames[2]);
  queueSizeSet_ = Look<QueueSizeSetFn>(library_, kEntryNames[3]);
  packetsGet_ = Look<PacketsGetFn>(library_, kEntryNames[4]);
  get_ = Look<GetFn>(library_, kEntryNames[5]);
  overlap_ = Look<OverlapFn>(library_, kEntryNames[6]);
  // A library without every entry point is no tablet library: its
  // information call is never made through a null pointer.
  const bool complete = info_ && open_ && close_ && queueSizeSet_ && packetsGet_ && get_ && overlap_;
  // A failed allocation gives null instead of throwing, and then takes the same FreeAll path as a
  // missing entry point.
  if (complete && !packets_) packets_ = new (std::nothrow) uint8_t[kPacketBufferBytes];
  if (complete && packets_ && info_(0, 0, nullptr) != 0) {
    state_ = kStateReady;
    return true;
  }
  FreeAll();
  state_ = kStateNotReady;
  return false;
}

int16_t QonXWintab::Close() {
  // Has to run before Unload, because FreeAll clears close_ and the context could then no longer
  // be closed.
  if (contextOpen_) {
    if (close_) close_(context_);
    contextOpen_ = 0;
  }
  return 0;
}

int16_t QonXWintab::Unload() {
  if (state_ == kStateReady && loaded_) {
    FreeAll();
    loaded_ = 0;
    state_ = kStateNotReady;
  }
  return 0;
}

void QonXWintabInstallHostHooks() {
  // Static because the host is given its address, which must outlive this call.
  static const TccbTabletHooks hooks = {[] { QonXWintab::Get().Load(nullptr); },
                                        [] {
                                          QonXWintab& holder = QonXWintab::Get();
                                          if (holder.IsContextOpen()) holder.Close();
                                          holder.Unload();
                                        }};
  QonXTccbHost::SetTabletHooks(&hooks);
}
