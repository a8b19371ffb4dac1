// Item-ID list objects over the shell layer.
#include "QonBasicLibs/QonY/QonYshShellItemIDList.h"

#include <cstring>
#include <memory>
#include <string>

#include "QonBasicLibs/QonY/QonYFile.h"
#include "QonBasicLibs/core/QonZComparePath.h"
#include "QonBasicLibs/core/QonZStrSJIS.h"
#include "platform/SpecialFolders.h"

namespace {

constexpr int16_t kRefused = -10005;

bool SpecialFolderOf(int id, plat::SpecialFolder* out) {
  switch (id) {
    case kQonYFolderDesktop:
    case kQonYFolderDrives: *out = plat::SpecialFolder::Root; return true;
    case kQonYFolderPersonal: *out = plat::SpecialFolder::Documents; return true;
    case kQonYFolderRecycleBin: *out = plat::SpecialFolder::Trash; return true;
    case kQonYFolderMyMusic: *out = plat::SpecialFolder::Music; return true;
    case kQonYFolderMyVideo: *out = plat::SpecialFolder::Videos; return true;
    case kQonYFolderDesktopDirectory: *out = plat::SpecialFolder::Desktop; return true;
    case kQonYFolderAppData: *out = plat::SpecialFolder::Config; return true;
    case kQonYFolderLocalAppData: *out = plat::SpecialFolder::Data; return true;
    case kQonYFolderInternetCache: *out = plat::SpecialFolder::Cache; return true;
    case kQonYFolderMyPictures: *out = plat::SpecialFolder::Pictures; return true;
    case kQonYFolderProfile: *out = plat::SpecialFolder::Home; return true;
    default: return false;
  }
}

}  // namespace

QonYshShellItemIDList::QonYshShellItemIDList(uint8_t* list) : list_(list) {
  if (!list_) {
    QonYshMalloc malloc;
    list_ = malloc.Alloc(2);
  }
}

QonYshShellItemIDList::QonYshShellItemIDList(const QonYshShellItemIDList& other)
    : list_(plat::ItemListCopy(other.list_)) {}

QonYshShellItemIDList::~QonYshShellItemIDList() {
  delete enum_;
  QonYshMalloc::FreeIDList(list_);
}

QonYshShellItemIDList* QonYshShellItemIDList::ConstructFromRaw(const uint8_t* raw) {
  auto* object = new QonYshShellItemIDList(plat::ItemListAlloc(2));
  object->Assign(raw);
  return object;
}

QonYshShellItemIDList* QonYshShellItemIDList::FromHexText(const QonZStringEx2& text, int16_t* status) {
  if (status) *status = 0;
  auto* object = new QonYshShellItemIDList();
  QonZStringEx2 copy(text);
  int n = copy.GetLength();
  if (n <= 2) return object;
  const char* s = copy.GetString();
  std::string bytes;
  bool ok = n % 2 == 0;
  for (int i = 0; ok && i < n; i += 2) {
    uint8_t hi = QonZHexDigitValue(s + i), lo = QonZHexDigitValue(s + i + 1);
    ok = hi < 16 && lo < 16;
    bytes += static_cast<char>(hi * 16 + lo);
  }
  const uint8_t* raw = reinterpret_cast<const uint8_t*>(bytes.data());
  if (ok && plat::ItemListCheck(raw, bytes.size())) {
    object->Assign(raw);
  } else if (status) {
    *status = kRefused;
  }
  return object;
}

QonYshShellItemIDList* QonYshShellItemIDList::CreateSpecialFolderItemIDList(int folderId, void* owner) {
  plat::SpecialFolder which;
  if (!SpecialFolderOf(folderId, &which)) return nullptr;
  if (which == plat::SpecialFolder::Root) return new QonYshShellItemIDList();
  std::string path = plat::SpecialFolderPath(which);
  return path.empty() ? nullptr : CreateFromPath(path.c_str(), owner);
}

QonYshShellItemIDList* QonYshShellItemIDList::CreateFromPath(const char* path, void* owner) {
  std::unique_ptr<QonYshShellFolder> desktop(QonYshShellFolder::GetDesktopFolder());
  return desktop ? desktop->ParseDisplayName(path, owner) : nullptr;
}

QonYshShellItemIDList* QonYshShellItemIDList::Combine(const QonYshShellItemIDList* first,
                                                      const QonYshShellItemIDList* second) {
  const uint8_t* a = first ? first->list_ : nullptr;
  const uint8_t* b = second ? second->list_ : nullptr;
  uint8_t* joined = plat::ItemListJoin(a, b);
  return joined ? new QonYshShellItemIDList(joined) : nullptr;
}

bool QonYshShellItemIDList::IsEqual(const QonYshShellItemIDList& other) const {
  if (!list_ || !other.list_) return !list_ && !other.list_;
  bool emptyA = plat::ItemLength(list_) == 0, emptyB = plat::ItemLength(other.list_) == 0;
  if (emptyA || emptyB) return emptyA && emptyB;
  std::unique_ptr<QonYshShellFolder> desktop(QonYshShellFolder::GetDesktopFolder());
  return desktop && desktop->CompareIDs(list_, other.list_) == 0;
}

bool QonYshShellItemIDList::Assign(const uint8_t* raw) {
  EndEnum();
  FreeList();
  if (!raw) return false;
  list_ = plat::ItemListCopy(raw);
  return list_ != nullptr;
}

QonYshShellItemIDList* QonYshShellItemIDList::GetParent() const {
  size_t size = SizeWithoutLast(list_);
  if (size == 0) return nullptr;
  uint8_t* parent = plat::ItemListAlloc(size);
  if (!parent) return nullptr;
  std::memcpy(parent, list_, size - 2);
  return new QonYshShellItemIDList(parent);
}

QonYshShellItemIDList* QonYshShellItemIDList::GetLastItem() const {
  if (!list_) return nullptr;
  size_t start = SizeWithoutLast(list_);
  if (start == 0) return new QonYshShellItemIDList();
  return ConstructFromRaw(list_ + start - 2);
}

QonYshShellItemIDList* QonYshShellItemIDList::GetTopFileSystemFolder() const {
  std::unique_ptr<QonYshShellItemIDList> item(new QonYshShellItemIDList(*this));
  std::unique_ptr<QonYshShellItemIDList> candidate;
  while (item && item->list_) {
    if (item->IsFileSystemFolder()) {
      candidate.reset(new QonYshShellItemIDList(*item));
    } else if (candidate) {
      break;
    }
    item.reset(item->GetParent());
  }
  return candidate.release();
}

bool QonYshShellItemIDList::GetDescriptionID(QonYshDescriptionID* out) const {
  if (!list_ || !out) return false;
  std::unique_ptr<QonYshShellFolder> parent(GetParentFolder());
  std::unique_ptr<QonYshShellItemIDList> last(GetLastItem());
  return parent && last && parent->GetDataFromIDList(last->list_, out);
}

void QonYshShellItemIDList::GetPathText(QonZStringEx2& out, bool display) const {
  std::string path;
  out.Empty();
  if (!list_ || !plat::ItemListToPath(list_, &path)) return;
  if (display) {
    char full[kQonYMaxPath];
    bool own = plat::ItemLength(list_) != 0 && path.size() >= 2 && path[0] == '/' &&
               QonYFile::ResolveFullPath(full, path.c_str()) && QonZComparePath(path.c_str(), full) == 0;
    if (!own) {
      GetDisplayName(out);
      return;
    }
  }
  out = path.c_str();
}

void QonYshShellItemIDList::GetDisplayName(QonZStringEx2& out) const {
  out = list_ ? plat::ItemListDisplayName(list_).c_str() : "";
}

void QonYshShellItemIDList::GetTypeName(QonZStringEx2& out) const {
  out = list_ ? plat::ItemListTypeName(list_).c_str() : "";
}

uint32_t QonYshShellItemIDList::GetAttributes() const { return list_ ? plat::ItemListAttributes(list_) : 0; }

bool QonYshShellItemIDList::GetAttributesOf(uint32_t* mask) const {
  std::unique_ptr<QonYshShellFolder> desktop(QonYshShellFolder::GetDesktopFolder());
  return desktop && list_ && desktop->GetAttributesOf(list_, mask);
}

int QonYshShellItemIDList::GetIconIndex(uint32_t) const { return list_ ? plat::ItemListIcon(list_) : 0; }

bool QonYshShellItemIDList::IsFileSystemFolder() const {
  uint32_t a = GetAttributes();
  return (a & plat::kShellAttrFileSystem) && (a & plat::kShellAttrFolder);
}

bool QonYshShellItemIDList::IsFileSystemFile() const {
  uint32_t a = GetAttributes();
  return (a & plat::kShellAttrFileSystem) && !(a & plat::kShellAttrFolder);
}

bool QonYshShellItemIDList::IsFileSystemLink() const {
  uint32_t a = GetAttributes();
  return (a & plat::kShellAttrFileSystem) && (a & plat::kShellAttrLink);
}

QonYshShellItemIDList* QonYshShellItemIDList::ResolveLink() const {
  if (!IsFileSystemLink()) return nullptr;
  QonZStringEx2 path;
  GetPathText(path, false);
  QonYshShellLink link;
  if (!link.Load(path.GetString()) || !link.Resolve(1, 1, nullptr)) return nullptr;
  return link.GetIDList();
}

QonYshShellFolder* QonYshShellItemIDList::BindToFolder() const {
  std::unique_ptr<QonYshShellFolder> desktop(QonYshShellFolder::GetDesktopFolder());
  if (!desktop || !list_) return nullptr;
  if (plat::ItemLength(list_) == 0) return desktop.release();
  return desktop->BindToObject(list_);
}

QonYshShellFolder* QonYshShellItemIDList::GetParentFolder() const {
  std::unique_ptr<QonYshShellItemIDList> parent(GetParent());
  return parent ? parent->BindToFolder() : QonYshShellFolder::GetDesktopFolder();
}

void QonYshShellItemIDList::ToHexText(QonZStringEx2& out) const {
  static const char* hex = "0123456789ABCDEF";
  size_t size = GetSize();
  std::string text;
  for (size_t i = 0; i < size; ++i) {
    text += hex[list_[i] >> 4];
    text += hex[list_[i] & 15];
  }
  out = text.c_str();
}

bool QonYshShellItemIDList::BeginEnum(uint32_t flags, void* owner) {
  EndEnum();
  std::unique_ptr<QonYshShellFolder> folder(BindToFolder());
  if (folder) enum_ = folder->EnumObjects(flags, owner);
  return enum_ != nullptr;
}

QonYshShellItemIDList* QonYshShellItemIDList::NextItem(bool relative) {
  if (!enum_) return nullptr;
  QonYshShellItemIDList* item = enum_->Next(relative ? nullptr : this);
  if (!item) EndEnum();
  return item;
}

void QonYshShellItemIDList::EndEnum() {
  delete enum_;
  enum_ = nullptr;
}

uint8_t* QonYshShellItemIDList::Alloc(size_t size) {
  FreeList();
  QonYshMalloc malloc;
  list_ = malloc.Alloc(size);
  return list_;
}

void QonYshShellItemIDList::FreeList() {
  QonYshMalloc::FreeIDList(list_);
  list_ = nullptr;
}

bool QonYshShellItemIDList::GetFileInfo(QonYshFileInfo* out, uint32_t flags) const {
  if (!out) return false;
  *out = QonYshFileInfo();
  if (!list_ || GetAttributes() == 0) return false;
  out->icon = GetIconIndex(flags);
  out->attributes = GetAttributes();
  GetDisplayName(out->displayName);
  GetTypeName(out->typeName);
  return true;
}
