// Owner of one item-ID list of the shell namespace (see platform/ShellItemList.h
// for the encoding: u16-length-prefixed items ending with a u16 zero; the
// empty list is the namespace root). Answers what the browser asks about an
// item: parent and last item, path and display texts, attributes, whether it
// is a folder, file or link, its folder object and its children one by one.
// Lists come back from the settings as hexadecimal text and are checked
// against their decoded size there.
#pragma once

#include <cstdint>

#include "QonBasicLibs/QonY/QonYshWrappers.h"
#include "QonBasicLibs/core/QonZStringEx2.h"

// What the item's file-information query gives.
struct QonYshFileInfo {
  int icon = 0;
  uint32_t attributes = 0;
  QonZStringEx2 displayName;
  QonZStringEx2 typeName;
};

// Special folder ids.
enum : int {
  kQonYFolderDesktop = 0x0000,
  kQonYFolderPersonal = 0x0005,
  kQonYFolderRecycleBin = 0x000A,
  kQonYFolderMyMusic = 0x000D,
  kQonYFolderMyVideo = 0x000E,
  kQonYFolderDesktopDirectory = 0x0010,
  kQonYFolderDrives = 0x0011,
  kQonYFolderAppData = 0x001A,
  kQonYFolderLocalAppData = 0x001C,
  kQonYFolderInternetCache = 0x0020,
  kQonYFolderMyPictures = 0x0027,
  kQonYFolderProfile = 0x0028,
};

class QonYshShellItemIDList {
public:
  // Takes ownership of the list (allocated by the shell allocator); with
  // none, holds the empty list.
  explicit QonYshShellItemIDList(uint8_t* list = nullptr);
  QonYshShellItemIDList(const QonYshShellItemIDList& other);
  QonYshShellItemIDList& operator=(const QonYshShellItemIDList&) = delete;
  virtual ~QonYshShellItemIDList();

  // A new object holding a copy of the raw list.
  static QonYshShellItemIDList* ConstructFromRaw(const uint8_t* raw);
  // A new object from hexadecimal text: the empty list unless the text is
  // longer than 2 characters, of even length, all hexadecimal digits, and
  // decodes to exactly one well-formed list. *status (when given) is 0, or
  // -10005 for a text that was refused.
  static QonYshShellItemIDList* FromHexText(const QonZStringEx2& text, int16_t* status = nullptr);
  // The special folder's list; null when this system has no such folder.
  static QonYshShellItemIDList* CreateSpecialFolderItemIDList(int folderId, void* owner);
  // The list of a path that names something; null otherwise.
  static QonYshShellItemIDList* CreateFromPath(const char* path, void* owner);
  // first without its terminator followed by second; a missing list takes
  // the other as it is.
  static QonYshShellItemIDList* Combine(const QonYshShellItemIDList* first, const QonYshShellItemIDList* second);
  static size_t SizeOfList(const uint8_t* raw) { return plat::ItemListSize(raw); }
  static size_t SizeWithoutLast(const uint8_t* raw) { return plat::ItemListSizeWithoutLast(raw); }

  bool IsEqual(const QonYshShellItemIDList& other) const;

  // Ends any enumeration and holds a copy of the raw list; false when no
  // memory.
  virtual bool Assign(const uint8_t* raw);
  virtual const uint8_t* GetIDList() const { return list_; }
  // All items but the last; null without list or for the empty list.
  virtual QonYshShellItemIDList* GetParent() const;
  // The last item alone (the empty list for the empty list).
  virtual QonYshShellItemIDList* GetLastItem() const;
  // The outermost file-system folder on the way to the root.
  virtual QonYshShellItemIDList* GetTopFileSystemFolder() const;
  virtual bool GetDescriptionID(QonYshDescriptionID* out) const;
  virtual int GetItemCount() const { return plat::ItemListCount(list_); }
  virtual size_t GetSize() const { return SizeOfList(list_); }
  // The file-system path; with display set, the display name where the
  // path is no plain absolute path of its own full form.
  virtual void GetPathText(QonZStringEx2& out, bool display) const;
  virtual void GetDisplayName(QonZStringEx2& out) const;
  virtual void GetTypeName(QonZStringEx2& out) const;
  virtual uint32_t GetAttributes() const;
  virtual bool GetAttributesOf(uint32_t* mask) const;
  virtual int GetIconIndex(uint32_t flags) const;
  virtual bool HasSubFolder() const { return (GetAttributes() & plat::kShellAttrHasSubFolder) != 0; }
  virtual bool IsFileSystem() const { return (GetAttributes() & plat::kShellAttrFileSystem) != 0; }
  virtual bool IsFileSystemFolder() const;
  virtual bool IsFileSystemFile() const;
  virtual bool IsFileSystemLink() const;
  // The target of a link; null for anything else or a dangling link.
  virtual QonYshShellItemIDList* ResolveLink() const;
  virtual QonYshShellFolder* BindToFolder() const;
  virtual QonYshShellFolder* GetParentFolder() const;
  // Upper-case hexadecimal of the list's bytes, terminator included.
  virtual void ToHexText(QonZStringEx2& out) const;
  virtual bool BeginEnum(uint32_t flags, void* owner);
  // The next child, absolute unless relative is set; null at the end (the
  // enumeration then ends).
  virtual QonYshShellItemIDList* NextItem(bool relative);
  virtual void EndEnum();
  // Frees the list and holds a zero-filled block of size bytes.
  virtual uint8_t* Alloc(size_t size);
  virtual void FreeList();
  virtual bool GetFileInfo(QonYshFileInfo* out, uint32_t flags) const;

private:
  uint8_t* list_ = nullptr;
  QonYshShellEnumIDList* enum_ = nullptr;
};
