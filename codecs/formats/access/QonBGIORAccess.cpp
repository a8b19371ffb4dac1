// Reader choosers.
#include "codecs/formats/access/QonBGIORAccess.h"

#include <cstring>

#include "codecs/formats/access/QonBGIOBuiltins.h"
#include "codecs/formats/devices/QonBMDevice.h"

namespace {

// Further names files of a reader's extension go by (case ignored): a
// path named by the first is found by the reader answering the second.
struct ExtensionAlias {
  const char* pathExtension;
  const char* readerExtension;
};
// The alias works one way: "scan.tiff" reaches the reader that answers "tif", but "scan.tif" does
// not reach one that answers "tiff".
constexpr ExtensionAlias kExtensionAliases[] = {{"tiff", "tif"}};

// True when the extension the object answers equals the path's, or the
// path's is an alias of it.
template <typename T>
bool ExtensionMatches(T* object, const QonBSplitPath* path) {
  QonBTypedValue value;
  // A reader that cannot name its extension counts as no match, so the search moves on.
  if (object->GetProperty(QON_PROP_EXTENSION, &value) != 0 || value.GetData() == nullptr) return false;
  char text[256] = {};
  // At most 255 bytes go into the zeroed 256-byte buffer, which leaves a terminator: a 300-byte
  // value is cut to 255.
  int32_t n = value.GetSize() < 255 ? value.GetSize() : 255;
  if (n < 0) n = 0;
  std::memcpy(text, value.GetData(), static_cast<size_t>(n));
  QonBSplitPath candidate;
  candidate.SetSplitPathExtension(text);
  if (candidate.CompareSplitPathExtension(*path) == 0) return true;
  for (const ExtensionAlias& alias : kExtensionAliases) {
    if (CompareTextNoCase(candidate.GetSplitPathExtension(), alias.readerExtension) == 0 &&
        CompareTextNoCase(path->GetSplitPathExtension(), alias.pathExtension) == 0)
      return true;
  }
  return false;
}

}  // namespace

// A virtual call in a constructor stays in this class, so a derived chooser's own ResetSearch
// would not run here.
QonBGIORAccess::QonBGIORAccess() { ResetSearch(); }

int16_t QonBGIORAccess::ResetSearch() {
  QonBSplitPath folder = QonBFolders::Get().GetProgramFolder();
  int16_t status = AddSearchFolder(&folder);
  QonBSplitPath pattern("QonBR*.so");
  // The pattern is set even when adding the folder failed.
  SetPattern(&pattern);
  return status;
}

QonBGIOR* QonBGIORAccess::FindByFileName(const char* path) {
  QonBSplitPath split(path);
  return FindByPath(&split);
}

QonBGIOR* QonBGIORAccess::FindByPath(const QonBSplitPath* path) { return SearchByExtension(path); }

// Every candidate is created just to be asked for its extension. The one returned belongs to the
// caller and goes back through ReleaseObject of the same chooser. CreateByIndex is virtual, so
// derived choosers search their own list.
QonBGIOR* QonBGIORAccess::SearchByExtension(const QonBSplitPath* path) {
  if (path == nullptr) return nullptr;
  for (int32_t i = 0;; ++i) {
    QonBGIOR* object = CreateByIndex(i);
    // The first null ends the search, so a reader that cannot be created hides those after it.
    if (object == nullptr) return nullptr;
    if (ExtensionMatches(object, path)) return object;
    ReleaseObject(object);
  }
}

// With three plug-in classes, 0 to 2 are plug-ins, 3 is the built-in reader and 4 gives null.
QonBGIOR* QonBGIORAccess::CreateByIndex(int32_t index) {
  int32_t n = GetPluginClassCount();
  // Plug-ins of the reader pattern serve readers.
  if (index < n) return static_cast<QonBGIOR*>(CreateObject(index));
  if (index != n) return nullptr;
  QonBGIOR* object = QonBNewBuiltinReader(0);
  // ReleaseObject reads this index to tell a built-in reader from a plug-in's.
  if (object) object->SetClassIndex(static_cast<uint32_t>(index));
  return object;
}

QonBGIOR* QonBGIORAccess::CreateBuiltin(int32_t index) { return index == 0 ? QonBNewBuiltinReader(0) : nullptr; }

// Plug-in objects return to the loader and built-in ones are deleted. The plug-in count must
// therefore be the same as when the reader was made.
int16_t QonBGIORAccess::ReleaseObject(QonBGIOR* object) {
  if (object == nullptr) return -3;
  uint32_t n = static_cast<uint32_t>(GetPluginClassCount());
  uint32_t k = object->GetClassIndex();
  if (k < n) return static_cast<int16_t>(DeleteObject(object));
  if (k == n) delete object;
  return 0;
}

int32_t QonBGIORAccessAllNoExifDLL::GetClassCount() {
  return GetPluginClassCount() + (QonBGifReaderSwitch() ? 23 : 22);
}

QonBGIOR* QonBGIORAccessAllNoExifDLL::CreateByIndex(int32_t index) {
  int32_t n = GetPluginClassCount();
  if (index < 0) return nullptr;
  if (index < n) return static_cast<QonBGIOR*>(CreateObject(index));
  // With three plug-in classes, index 5 is built-in reader 2.
  QonBGIOR* object = QonBNewBuiltinReader(index - n);
  if (object) object->SetClassIndex(static_cast<uint32_t>(index));
  return object;
}

QonBGIOR* QonBGIORAccessAllNoExifDLL::CreateBuiltin(int32_t index) {
  return index >= 0 && index < QON_BUILTIN_READER_COUNT ? CreateByIndex(index) : nullptr;
}

int16_t QonBGIORAccessAllNoExifDLL::ReleaseObject(QonBGIOR* object) {
  if (object == nullptr) return -3;
  uint32_t n = static_cast<uint32_t>(GetPluginClassCount());
  uint32_t k = object->GetClassIndex();
  if (k < n) return static_cast<int16_t>(DeleteObject(object));
  // k is at least n here, so the unsigned difference cannot wrap: 5 - 3 = 2 is a valid built-in
  // position.
  if (k - n < static_cast<uint32_t>(QON_BUILTIN_READER_COUNT)) delete object;
  return 0;
}

QonBGIOR* QonBGIORAccess_JpegNoDLL::FindByPath(const QonBSplitPath* path) {
  // With the fixed class on, the path is not looked at.
  if (fixedClass_) return CreateByIndex(0);
  return SearchByExtension(path);
}

QonBGIOR* QonBGIORAccess_JpegNoDLL::CreateByIndex(int32_t index) {
  // Null from index 2 on is what ends SearchByExtension.
  return index == 0 || index == 1 ? QonBNewJpegReader(index) : nullptr;
}

QonBGIOR* QonBGIORAccess_JpegNoDLL::CreateBuiltin(int32_t index) {
  return index == 0 ? QonBNewBuiltinReader(0) : nullptr;
}

// No loader is involved, so plain delete fits. Null is accepted and gives 0, whereas the base
// class answers -3.
int16_t QonBGIORAccess_JpegNoDLL::ReleaseObject(QonBGIOR* object) {
  delete object;
  return 0;
}
