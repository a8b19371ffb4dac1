// Thin owners of the shell layer's objects: each wrapper holds one shell
// object reference and releases it when destroyed, and offers the few calls
// the system makes on it. A shared version of the shell layer gates the
// description query.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZInterfaceWrapper.h"
#include "platform/Shell.h"

class QonYshShellItemIDList;
class QonYshShellEnumIDList;

// Description of an item: its kind and a 16-byte class id (20 bytes).
struct QonYshDescriptionID {
  uint32_t descriptionId = 0;
  uint8_t classId[16] = {};
};

// Interface ids the wrappers answer for.
extern const QonZInterfaceId kQonYshIidShellLink;
extern const QonZInterfaceId kQonYshIidPersistFile;

class QonYshBase {
public:
  // Takes over the object's reference (null: none).
  explicit QonYshBase(plat::ShellObject* object = nullptr) : object_(object) {}
  QonYshBase(const QonYshBase&) = delete;
  QonYshBase& operator=(const QonYshBase&) = delete;
  virtual ~QonYshBase();

  uint32_t AddRef();
  // Drops a reference taken by AddRef (never the wrapper's own); 0 without
  // object.
  uint32_t Release();
  // A new wrapper of the object's view for the id, made by the wrapper
  // registered for it; null without object, view or registered wrapper.
  QonYshBase* QueryInterface(const QonZInterfaceId& id);
  bool IsValid() const { return object_ != nullptr; }

  // The largest version of the shell components (major x 65536 + minor),
  // computed once.
  static uint32_t GetShellVersion();
  struct ComponentVersion {
    bool present;
    uint32_t major;
    uint32_t minor;
  };
  // The largest major x 65536 + (minor & 0xFFFF) of the present components.
  static uint32_t CombineVersions(const ComponentVersion* components, int count);

protected:
  plat::ShellObject* object_;
};

class QonYshMalloc : public QonYshBase {
public:
  QonYshMalloc();
  // A zero-filled block; null without allocator.
  uint8_t* Alloc(size_t size);
  static void FreeIDList(uint8_t* block);
};

class QonYshShellFolder : public QonYshBase {
public:
  explicit QonYshShellFolder(plat::ShellFolder* folder) : QonYshBase(folder) {}
  static QonYshShellFolder* GetDesktopFolder();
  // A second wrapper of the same folder.
  QonYshShellFolder* Share();
  QonYshShellFolder* BindToObject(const uint8_t* list);
  QonYshShellEnumIDList* EnumObjects(uint32_t flags, void* owner);
  // Low 16 bits of the comparison as a signed value; 0 also on failure.
  int16_t CompareIDs(const uint8_t* one, const uint8_t* two);
  QonYshShellItemIDList* ParseDisplayName(const char* path, void* owner);
  bool GetAttributesOf(const uint8_t* list, uint32_t* mask);
  // Only for a shell version of at least 4.70 (0x40046).
  bool GetDataFromIDList(const uint8_t* list, QonYshDescriptionID* record);
  // The same gate for a given version.
  static bool DescriptionAllowed(uint32_t version) { return version >= 0x40046; }

private:
  plat::ShellFolder* Folder() const { return static_cast<plat::ShellFolder*>(object_); }
};

class QonYshShellLink : public QonYshBase {
public:
  QonYshShellLink();
  explicit QonYshShellLink(plat::ShellObject* link) : QonYshBase(link) {}
  // Loads the link file through its persistent-file view.
  bool Load(const char* path);
  bool Resolve(uint32_t timeout, uint32_t flags, void* owner);
  QonYshShellItemIDList* GetIDList();
};

class QonYshShellEnumIDList : public QonYshBase {
public:
  explicit QonYshShellEnumIDList(plat::ShellEnumIdList* e) : QonYshBase(e) {}
  // The next child: joined to the parent's list when one is given, else
  // relative; null at the end.
  QonYshShellItemIDList* Next(const QonYshShellItemIDList* parent);
};

class QonYshPersistFile : public QonYshBase {
public:
  explicit QonYshPersistFile(plat::ShellObject* object) : QonYshBase(object) {}
  bool Load(const char* path);
};
