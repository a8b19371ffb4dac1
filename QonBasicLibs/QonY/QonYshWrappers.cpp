// Shell object wrappers and their registry entries.
#include "QonBasicLibs/QonY/QonYshWrappers.h"

#include <atomic>
#include <cstring>

#include "QonBasicLibs/QonY/QonYshShellItemIDList.h"

namespace {

// Wraps the reference-counted objects of the platform's shell layer in C++ owners, so that a
// reference obtained from a call is dropped by a destructor. Calls that yield another object hand
// its reference to a new heap wrapper, which the caller must delete; null stands for failure or
// for the end of an enumeration. Raw item-ID lists pass in the same way into QonYshShellItemIDList
// objects. Two registry entries let QueryInterface turn a raw view into the wrapper class
// registered for its interface id.
QonZInterfaceId FromPlat(const plat::ShellInterfaceId& id) {
  QonZInterfaceId out;
  std::memcpy(out.bytes, id.bytes, 16);
  return out;
}

plat::ShellInterfaceId ToPlat(const QonZInterfaceId& id) {
  plat::ShellInterfaceId out;
  std::memcpy(out.bytes, id.bytes, 16);
  return out;
}

// The cast to QonYshBase* comes before the conversion to void*, because QueryInterface casts the
// void* back to exactly that type.
void* WrapLink(void* object) { return static_cast<QonYshBase*>(new QonYshShellLink(static_cast<plat::ShellObject*>(object))); }
void* WrapPersistFile(void* object) {
  return static_cast<QonYshBase*>(new QonYshPersistFile(static_cast<plat::ShellObject*>(object)));
}

}  // namespace

const QonZInterfaceId kQonYshIidShellLink = FromPlat(plat::kShellIidLink);
const QonZInterfaceId kQonYshIidPersistFile = FromPlat(plat::kShellIidPersistFile);

namespace {
// The entries take the addresses of the two ids, so they stand after them: objects of one file are
// initialised in the order of their definitions.
const QonZInterfaceWrapperEntry gLinkEntry(&kQonYshIidShellLink, WrapLink);
const QonZInterfaceWrapperEntry gPersistEntry(&kQonYshIidPersistFile, WrapPersistFile);
}  // namespace

QonYshBase::~QonYshBase() {
  if (object_) object_->Release();
}

uint32_t QonYshBase::AddRef() { return object_ ? object_->AddRef() : 0; }

uint32_t QonYshBase::Release() { return object_ ? object_->Release() : 0; }

// On success the view's reference belongs to the returned wrapper. Without a registered wrapper
// nobody would own it, so it is released here.
QonYshBase* QonYshBase::QueryInterface(const QonZInterfaceId& id) {
  if (!object_) return nullptr;
  plat::ShellObject* view = nullptr;
  if (!object_->QueryInterface(ToPlat(id), &view) || !view) return nullptr;
  QonYshBase* wrapper = static_cast<QonYshBase*>(QonZInterfaceWrapperFind(&id, view));
  if (!wrapper) view->Release();
  return wrapper;
}

uint32_t QonYshBase::CombineVersions(const ComponentVersion* components, int count) {
  uint32_t best = 0;
  for (int i = 0; i < count; ++i) {
    if (!components[i].present) continue;
    // Version 4.70 gives 4 * 65536 + 70 = 262214, which is 0x40046, the lowest value
    // DescriptionAllowed accepts.
    uint32_t v = components[i].major * 65536u + (components[i].minor & 0xFFFFu);
    if (v > best) best = v;
  }
  return best;
}

uint32_t QonYshBase::GetShellVersion() {
  // 0 means not computed yet. Threads that meet here at the same time compute the same value, so
  // no lock is needed.
  static std::atomic<uint32_t> cached{0};
  uint32_t v = cached.load();
  if (v == 0) {
    // This platform has one shell component: its own layer.
    ComponentVersion layer = {true, plat::kShellVersion >> 16, plat::kShellVersion & 0xFFFF};
    v = CombineVersions(&layer, 1);
    cached.store(v);
  }
  return v;
}

QonYshMalloc::QonYshMalloc() : QonYshBase(plat::ShellMalloc::Get()) {}

uint8_t* QonYshMalloc::Alloc(size_t size) {
  return object_ ? static_cast<plat::ShellMalloc*>(object_)->Alloc(size) : nullptr;
}

// The local wrapper obtains the allocator for this one call, and its destructor gives the
// reference back.
void QonYshMalloc::FreeIDList(uint8_t* block) {
  QonYshMalloc malloc;
  if (malloc.IsValid()) static_cast<plat::ShellMalloc*>(malloc.object_)->Free(block);
}

QonYshShellFolder* QonYshShellFolder::GetDesktopFolder() {
  plat::ShellFolder* desktop = plat::ShellFolder::Desktop();
  return desktop ? new QonYshShellFolder(desktop) : nullptr;
}

QonYshShellFolder* QonYshShellFolder::Share() {
  // The added reference becomes the new wrapper's own. With this wrapper's reference it makes a
  // count of at least 2; a lower count is taken as failure.
  if (!object_ || AddRef() <= 1) return nullptr;
  return new QonYshShellFolder(Folder());
}

QonYshShellFolder* QonYshShellFolder::BindToObject(const uint8_t* list) {
  plat::ShellFolder* out = nullptr;
  if (!object_ || !Folder()->BindToObject(list, &out)) return nullptr;
  return new QonYshShellFolder(out);
}

QonYshShellEnumIDList* QonYshShellFolder::EnumObjects(uint32_t flags, void*) {
  plat::ShellEnumIdList* out = nullptr;
  if (!object_ || !Folder()->EnumObjects(flags, &out)) return nullptr;
  return new QonYshShellEnumIDList(out);
}

int16_t QonYshShellFolder::CompareIDs(const uint8_t* one, const uint8_t* two) {
  int result = 0;
  if (!object_ || !Folder()->CompareIds(one, two, &result)) return 0;
  // Just the low half carries the order: 0x0000FFFF becomes -1 and 0x00010001 becomes 1. A caller
  // can't tell a failed comparison from equal items, as both give 0.
  return static_cast<int16_t>(result & 0xFFFF);
}

QonYshShellItemIDList* QonYshShellFolder::ParseDisplayName(const char* path, void*) {
  uint8_t* list = nullptr;
  if (!object_ || !Folder()->ParseDisplayName(path, &list)) return nullptr;
  return new QonYshShellItemIDList(list);
}

bool QonYshShellFolder::GetAttributesOf(const uint8_t* list, uint32_t* mask) {
  return object_ && mask && Folder()->GetAttributesOf(list, mask);
}

bool QonYshShellFolder::GetDataFromIDList(const uint8_t* list, QonYshDescriptionID* record) {
  if (!object_ || !record || !DescriptionAllowed(GetShellVersion())) return false;
  return Folder()->GetDescription(list, &record->descriptionId, record->classId);
}

QonYshShellLink::QonYshShellLink() : QonYshBase(plat::ShellLink::Create()) {}

bool QonYshShellLink::Load(const char* path) {
  QonYshBase* persist = QueryInterface(kQonYshIidPersistFile);
  bool ok = persist && static_cast<QonYshPersistFile*>(persist)->Load(path);
  // Deleting the wrapper drops the reference QueryInterface obtained for the view; on a failed
  // query this deletes null, which does nothing.
  delete persist;
  return ok;
}

bool QonYshShellLink::Resolve(uint32_t timeout, uint32_t flags, void*) {
  // Both values share one 32-bit argument, the timeout in the high half: timeout 100 with flags 1
  // gives 6553601. The timeout therefore has to fit in 16 bits.
  return object_ && static_cast<plat::ShellLink*>(object_)->Resolve(timeout * 65536u + (flags & 0xFFFF));
}

QonYshShellItemIDList* QonYshShellLink::GetIDList() {
  uint8_t* list = nullptr;
  if (!object_ || !static_cast<plat::ShellLink*>(object_)->GetIdList(&list)) return nullptr;
  return new QonYshShellItemIDList(list);
}

QonYshShellItemIDList* QonYshShellEnumIDList::Next(const QonYshShellItemIDList* parent) {
  uint8_t* child = nullptr;
  if (!object_ || !static_cast<plat::ShellEnumIdList*>(object_)->Next(&child)) return nullptr;
  if (!parent) return new QonYshShellItemIDList(child);
  // The local object owns the child's raw list and frees it on return, after Combine has built the
  // joined list.
  QonYshShellItemIDList relative(child);
  return QonYshShellItemIDList::Combine(parent, &relative);
}

bool QonYshPersistFile::Load(const char* path) {
  // The cast requires the wrapped object to be a plat::ShellLink, although the constructor accepts
  // any ShellObject.
  return object_ && path && static_cast<plat::ShellLink*>(object_)->Load(path);
}
