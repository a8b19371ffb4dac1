// Writer choosers.
#include "codecs/formats/access/QonBGIOWAccess.h"

#include <cstring>

#include "codecs/formats/access/QonBGIOBuiltins.h"
#include "codecs/formats/devices/QonBMDevice.h"

namespace {

// Finds the writer for a path by creating candidates one after another and comparing the extension
// each reports with the path's. Indexes count the plug-in classes first and the built-in writers
// after them, and Indexed stamps a built-in object with its index so that ReleaseObject can tell
// how to dispose of it. The JPEG chooser has no plug-in part and releases without looking at an
// index.
bool ExtensionMatches(QonBGIOW* object, const QonBSplitPath* path) {
  QonBTypedValue value;
  if (object->GetProperty(QON_PROP_EXTENSION, &value) != 0 || value.GetData() == nullptr) return false;
  char text[256] = {};
  // At most 255 bytes go into the zeroed 256, so the text stays terminated; a value of 300 bytes
  // is cut to 255.
  int32_t n = value.GetSize() < 255 ? value.GetSize() : 255;
  std::memcpy(text, value.GetData(), static_cast<size_t>(n));
  QonBSplitPath candidate;
  candidate.SetSplitPathExtension(text);
  return candidate.CompareSplitPathExtension(*path) == 0;
}

QonBGIOW* Indexed(QonBGIOW* object, int32_t index) {
  if (object) object->SetClassIndex(static_cast<uint32_t>(index));
  return object;
}

}  // namespace

QonBGIOWAccess::QonBGIOWAccess() { ResetSearch(); }

int16_t QonBGIOWAccess::ResetSearch() {
  QonBSplitPath folder = QonBFolders::Get().GetProgramFolder();
  int16_t status = AddSearchFolder(&folder);
  QonBSplitPath pattern("QonBW*.so");
  SetPattern(&pattern);
  return status;
}

QonBGIOW* QonBGIOWAccess::FindByFileName(const char* path) {
  QonBSplitPath split(path);
  return FindByPath(&split);
}

QonBGIOW* QonBGIOWAccess::FindByPath(const QonBSplitPath* path) { return SearchByExtension(path); }

// The lowest matching index wins, so a plug-in goes before a built-in writer. Misses are given
// back at once; the match is the caller's until ReleaseObject. The first null ends the walk, so a
// list must have no gaps.
QonBGIOW* QonBGIOWAccess::SearchByExtension(const QonBSplitPath* path) {
  if (path == nullptr) return nullptr;
  for (int32_t i = 0;; ++i) {
    QonBGIOW* object = CreateByIndex(i);
    if (object == nullptr) return nullptr;
    if (ExtensionMatches(object, path)) return object;
    ReleaseObject(object);
  }
}

QonBGIOW* QonBGIOWAccess::CreateByIndex(int32_t index) {
  int32_t n = GetPluginClassCount();
  if (index < 0) return nullptr;
  // Plug-ins of the writer pattern serve writers.
  if (index < n) return static_cast<QonBGIOW*>(CreateObject(index));
  // With 3 plug-in classes, index 3 is built-in writer 0 and index 4 gives null.
  return index == n ? Indexed(QonBNewBuiltinWriter(0), index) : nullptr;
}

int16_t QonBGIOWAccess::ReleaseObject(QonBGIOW* object) {
  if (object == nullptr) return -3;
  // The count must be the same as at creation: had it grown from 3 to 5, a built-in object with
  // index 3 would be taken for a plug-in.
  uint32_t n = static_cast<uint32_t>(GetPluginClassCount());
  uint32_t k = object->GetClassIndex();
  if (k < n) return static_cast<int16_t>(DeleteObject(object));
  if (k == n) delete object;
  return 0;
}

QonBGIOW* QonBGIOWAccessAllNoExifDLL::CreateByIndex(int32_t index) {
  int32_t n = GetPluginClassCount();
  if (index < 0) return nullptr;
  if (index < n) return static_cast<QonBGIOW*>(CreateObject(index));
  // With n = 3, indexes 3 to 9 give built-in writers 0 to 6, and 10 ends the list.
  return index - n < 7 ? Indexed(QonBNewBuiltinWriter(index - n), index) : nullptr;
}

int16_t QonBGIOWAccessAllNoExifDLL::ReleaseObject(QonBGIOW* object) {
  if (object == nullptr) return -3;
  uint32_t n = static_cast<uint32_t>(GetPluginClassCount());
  if (object->GetClassIndex() < n) return static_cast<int16_t>(DeleteObject(object));
  delete object;
  return 0;
}

int32_t QonBGIOWAccessAllNoExifDLL2::GetClassCount() {
  return GetPluginClassCount() + (QonBGifWriterSwitch() ? 12 : 11);
}

QonBGIOW* QonBGIOWAccessAllNoExifDLL2::CreateByIndex(int32_t index) {
  int32_t n = GetPluginClassCount();
  if (index < 0) return nullptr;
  if (index < n) return static_cast<QonBGIOW*>(CreateObject(index));
  // No upper bound is checked here; the search stops where QonBNewBuiltinWriter returns null.
  return Indexed(QonBNewBuiltinWriter(index - n), index);
}

QonBGIOW* QonBGIOWAccess_JpegNoDLL::FindByPath(const QonBSplitPath* path) {
  // The path is not looked at in this mode, so even a null one gets variant 0.
  if (fixedClass_) return CreateByIndex(0);
  return SearchByExtension(path);
}

QonBGIOW* QonBGIOWAccess_JpegNoDLL::CreateByIndex(int32_t index) { return QonBNewJpegWriter(index); }

// Null is accepted and answers 0, unlike the -3 of the other choosers.
int16_t QonBGIOWAccess_JpegNoDLL::ReleaseObject(QonBGIOW* object) {
  delete object;
  return 0;
}
