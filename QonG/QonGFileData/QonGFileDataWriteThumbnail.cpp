// The record's developed-thumbnail cache file: which file, whether it may
// exist, and reading, writing and deleting it through the cache-file layer.
#include <cstring>

#include "QonBasicLibs/QonY/QonYFolderOperations.h"
#include "QonBasicLibs/core/QonZEngineVersion.h"
#include "QonBasicLibs/drawing/QonZBSBitmap.h"
#include "QonBasicLibs/tiles/QonXTccbHost.h"
#include "QonBasicLibs/tiles/QonYTccbSection.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/QonZTccbSection.h"
#include "QonG/QonGDevelopParam.h"
#include "QonG/QonGFileData/QonGFileData.h"
#include "QonG/QonGFileData/QonGFileDataInternal.h"
#include "QonG/QonGFileData/QonGFileDataThumbnailCache.h"
#include "QonG/QonGLibrarySwitches.h"

namespace {

// Kind number of the bitmap surface of a developed thumbnail.
constexpr int32_t kThumbnailSurfaceKind = 4;

// The engine selector of the record's set; -1 (allows nothing) without one.
int32_t EngineSelectorOf(const QonZObjRef& developParam) {
  const QonGDevelopParam* set = qonfd::Held<QonGDevelopParam>(developParam);
  return set ? set->paramVersion : QonGDevelopParam::kVersionNone;
}

}  // namespace

int16_t QonGFileData::CheckThumbnailTrailer(QonZStorage* storage) {
  int64_t fileTime = -1;
  GetMainFileTime(fileTime, false);
  return QonGThumbnailCacheFile::CheckTrailer(storage, GetEngineVersion(), fileTime);
}

int16_t QonGFileData::BuildThumbnailTrailer(QonZStorage* storage) {
  // Starts as the unknown time, which MakeTrailer refuses, so a lookup that leaves it unset cannot
  // produce a trailer with a false date.
  int64_t fileTime = -1;
  GetMainFileTime(fileTime, false);
  // Kept in a named variable so that the text behind GetString lives until the call has ended.
  const QonZStringEx2 version = GetSoftwareVersionText();
  return QonGThumbnailCacheFile::BuildTrailer(storage, QonGThumbnailCacheFile::EngineModeFor(EngineSelectorOf(DevelopParam)),
                                              version.GetString(), fileTime);
}

// Decodes the cache file into a new image wrapped in a bitmap, and hands the bitmap out only on
// status 0; otherwise out is left as it was.
int16_t QonGFileData::ReadDevelopedThumbnail(QonZObjRef* out) {
  QonYPathSpecA main;
  GetMainPathA(&main);
  if (!IsRaw || !out) return -1;
  QonYPathSpecA path;
  GetDevelopedThumbnailPath(&path);
  if (!path.IsValid()) return -1;
  QonZTccbSection* section = QonXTccbHost::GetDefaultSection();
  QonZTccb* image = section ? section->CreateTccb(4, nullptr, 0, -1, 0, nullptr) : nullptr;
  if (!image) return -1;
  QonZBSBitmap* bitmap = new (std::nothrow) QonZBSBitmap(kThumbnailSurfaceKind);
  if (!bitmap) {
    // No bitmap refers to the image yet, so it has to be given back to its section by hand.
    section->DeleteTccb(image);
    return -1;
  }
  // From here the reference owns the bitmap, so a failed read needs no clean-up of its own.
  QonZObjRef holder(bitmap);
  bitmap->SetTccb(image);
  int64_t fileTime = -1;
  GetMainFileTime(fileTime, false);
  const int16_t st = QonGThumbnailCacheFile::Read(path.GetFullPathText(), image, GetEngineVersion(), fileTime);
  if (st == 0) out->SetLocked(bitmap);
  return st;
}

int16_t QonGFileData::DeleteDevelopedThumbnail() {
  QonYPathSpecA path;
  GetDevelopedThumbnailPath(&path);
  if (!path.IsValid()) return static_cast<int16_t>(0xFFFF);
  return DeletePathSpecFile(path);
}

// Returns 3 when no cache file is allowed, 2 when one exists and replacing was not asked, and 1
// when there is no cached image and making one was not asked. Otherwise the status comes from the
// development or from the file layer.
int16_t QonGFileData::WriteDevelopedThumbnail(uint8_t make, uint8_t replace, QonZProgress* progress) {
  if (NoWrite || !QonGThumbnailCacheFile::IsAllowed(EngineSelectorOf(DevelopParam), GetEngineVersion())) return 3;
  QonYPathSpecA path;
  GetDevelopedThumbnailPath(&path);
  if (!path.IsValid()) return -1;
  if (!replace && PathSpecFileExists(path)) return 2;
  // Noted before the development, which may create a manager; the images are cleared at the end
  // only if the record held none at the start.
  const bool hadISMan = ISMan.object != nullptr;

  int16_t st = 1;
  bool exists = false;
  if (make) {
    if (ImageCache3.object == nullptr) {
      // The development may write the file itself.
      QonZObjRef layer;
      st = GetDisplayBS(&layer, kModeDevelopedThumbnail, nullptr, false, 100, 0, progress);
      // When a file is present after the development, the block that stores the image is skipped
      // and the development's status is returned.
      exists = PathSpecFileExists(path);
    } else {
      st = 0;
    }
  }
  // One reference of our own, so that the image outlives a release of the
  // cache while it is stored.
  QonZObjRef cache(ImageCache3);
  if (cache.object && !exists) {
    // Assumes failure until the write reports its own status, so a cached object that yields no
    // bitmap or no image ends as -1 rather than keeping an earlier 0.
    st = -1;
    QonZBSBitmap* bitmap = QonZBSBitmap::FromBS(cache.object);
    QonZTccb* image = bitmap ? bitmap->GetTccb() : nullptr;
    if (image) {
      // The cached image is in the shown orientation; the file layer turns it back, so the file
      // does not depend on the user's rotation.
      const int32_t orientation = GetUserOrientation();
      int64_t fileTime = -1;
      GetMainFileTime(fileTime, false);
      const QonZStringEx2 version = GetSoftwareVersionText();
      st = QonGThumbnailCacheFile::Write(path.GetFullPathText(), image, orientation,
                                         QonGThumbnailCacheFile::EngineModeFor(EngineSelectorOf(DevelopParam)),
                                         version.GetString(), fileTime);
    }
  }
  if (!hadISMan) ClearImages();
  return st;
}
