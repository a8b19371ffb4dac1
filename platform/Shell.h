// The shell namespace of this platform: reference-counted shell objects
// (folders to bind, enumerate, compare and parse; item enumerators; links
// with their persistent-file view; the list allocator), item attributes and
// descriptions, over the file system and the item lists of ShellItemList.h.
//
// Links are symbolic links: an item that is a link is never a folder, so
// walks over folders never follow one. Hidden items are those whose name
// starts with ".".
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ShellItemList.h"

namespace plat {

// Attribute bits of items.
constexpr uint32_t kShellAttrReadOnly = 0x00000001;
constexpr uint32_t kShellAttrLink = 0x00010000;
constexpr uint32_t kShellAttrHidden = 0x00080000;
constexpr uint32_t kShellAttrFolder = 0x20000000;
constexpr uint32_t kShellAttrFileSystem = 0x40000000;
constexpr uint32_t kShellAttrHasSubFolder = 0x80000000;

// Enumeration flags.
constexpr uint32_t kShellEnumFolders = 0x20;
constexpr uint32_t kShellEnumNonFolders = 0x40;
constexpr uint32_t kShellEnumHidden = 0x80;

// Icon numbers of items (0: none).
constexpr int kShellIconFile = 1;
constexpr int kShellIconFolder = 2;
constexpr int kShellIconLink = 3;

// Description kinds of items.
constexpr uint32_t kShellDescFile = 2;
constexpr uint32_t kShellDescFolder = 3;
constexpr uint32_t kShellDescOther = 4;
constexpr uint32_t kShellDescRoot = 8;

// Version of this shell layer (major x 65536 + minor).
constexpr uint32_t kShellVersion = 0x00060000;

struct ShellInterfaceId {
  uint8_t bytes[16];
};
extern const ShellInterfaceId kShellIidUnknown;
extern const ShellInterfaceId kShellIidMalloc;
extern const ShellInterfaceId kShellIidFolder;
extern const ShellInterfaceId kShellIidEnumIdList;
extern const ShellInterfaceId kShellIidLink;
extern const ShellInterfaceId kShellIidPersistFile;
bool SameInterfaceId(const ShellInterfaceId& a, const ShellInterfaceId& b);

// Base of shell objects: made with one reference, deleted by the Release
// that drops the last.
class ShellObject {
public:
  ShellObject(const ShellObject&) = delete;
  ShellObject& operator=(const ShellObject&) = delete;
  uint32_t AddRef();
  uint32_t Release();
  // Another view of this object for the interface id, with a reference for
  // the caller; false (and *out null) when it has none.
  virtual bool QueryInterface(const ShellInterfaceId& id, ShellObject** out);

protected:
  ShellObject() = default;
  virtual ~ShellObject() = default;

private:
  std::atomic<uint32_t> refs_{1};
};

// The allocator of item lists.
class ShellMalloc : public ShellObject {
public:
  static ShellMalloc* Get();  // a new reference
  uint8_t* Alloc(size_t size) { return ItemListAlloc(size); }
  void Free(uint8_t* list) { ItemListFree(list); }
  bool QueryInterface(const ShellInterfaceId& id, ShellObject** out) override;
};

class ShellEnumIdList;

// A folder of the namespace; lists it is given are relative to it.
class ShellFolder : public ShellObject {
public:
  // The namespace root.
  static ShellFolder* Desktop();

  // The sub-folder a relative list names (links to folders are followed
  // when bound on purpose); false when it is no folder.
  bool BindToObject(const uint8_t* relative, ShellFolder** out);
  // Starts listing the folder; the children come in name order.
  bool EnumObjects(uint32_t flags, ShellEnumIdList** out);
  // Compares two relative lists item by item: negative, 0 or positive.
  bool CompareIds(const uint8_t* a, const uint8_t* b, int* result);
  // The list of an absolute path, or of a path relative to this folder;
  // false when nothing is there.
  bool ParseDisplayName(const char* path, uint8_t** out);
  // Attributes of a relative list, and-ed into *mask.
  bool GetAttributesOf(const uint8_t* relative, uint32_t* mask);
  // Description of a relative list: kind and a 16-byte class id.
  bool GetDescription(const uint8_t* relative, uint32_t* kind, uint8_t classId[16]);
  const uint8_t* List() const { return list_; }
  bool QueryInterface(const ShellInterfaceId& id, ShellObject** out) override;

private:
  explicit ShellFolder(uint8_t* list) : list_(list) {}
  ~ShellFolder() override { ItemListFree(list_); }
  uint8_t* list_;  // absolute
};

class ShellEnumIdList : public ShellObject {
public:
  // The next child as a one-item list (the caller frees it); false at the end.
  bool Next(uint8_t** out);
  bool QueryInterface(const ShellInterfaceId& id, ShellObject** out) override;

private:
  friend class ShellFolder;
  ShellEnumIdList() = default;
  std::vector<std::string> names_;
  size_t next_ = 0;
};

// A symbolic link, loaded from its path; also its persistent-file view.
class ShellLink : public ShellObject {
public:
  static ShellLink* Create();
  // Persistent-file view: remembers the link's path; false when it is no link.
  bool Load(const char* path);
  // Finds the link's final target; false when it is dangling or loops.
  bool Resolve(uint32_t flags);
  // The target's list (the caller frees it).
  bool GetIdList(uint8_t** out);
  bool QueryInterface(const ShellInterfaceId& id, ShellObject** out) override;

private:
  ShellLink() = default;
  std::string path_;
  std::string target_;
};

// The attributes of an absolute list (not following a link at its end); 0
// when nothing is there.
uint32_t ItemListAttributes(const uint8_t* list);
// The display name: the last item's name, "/" for the root; "" when nothing
// is there.
std::string ItemListDisplayName(const uint8_t* list);
// "File Folder", "Link", the extension in capitals with " File", or "File".
std::string ItemListTypeName(const uint8_t* list);
// One of the kShellIcon numbers; 0 when nothing is there.
int ItemListIcon(const uint8_t* list);
// Device and inode of the item itself (links not followed).
bool ItemListIdentity(const uint8_t* list, uint64_t* device, uint64_t* inode);

}  // namespace plat
