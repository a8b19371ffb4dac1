// The record as a type: fields, copying, the main-file decision, the
// replacement of the file list and the small path and cache queries.
#include <atomic>

#include "QonBasicLibs/QonY/QonYFileKinds.h"
#include "QonBasicLibs/QonY/QonYPerformanceProfiler.h"
#include "QonBasicLibs/core/QonZStringEx2.h"
#include "QonE/devchain/QonERawKind.h"
#include "QonE/engine/QonEProfilerScope.h"
#include "QonG/QonGFileData/QonGFileData.h"
#include "QonG/QonGFileData/QonGFileDataInternal.h"
#include "QonG/QonGLibraryStart.h"

// Resolves which of a record's files is the main one and keeps everything derived from it under
// that choice. GetMainPathA fills MainPath and IsRaw together on first need, and the path and kind
// queries go through it so that both are settled before use. ClearCaches is the way to a new file
// list: it clears MainPath, which makes the next query choose again, and drops the previews,
// managers and metadata built from the old files. Copying takes the lists and path first and
// leaves the rest to CopyMembers.
std::atomic<int32_t> CurrentRecordId{-1};

// --- construction and copying ------------------------------------------------------

QonGFileData::QonGFileData() = default;

// Paths and MainPath are copied here because CopyMembers does not touch them.
QonGFileData::QonGFileData(const QonGFileData& other) : Paths(other.Paths), MainPath(other.MainPath) {
  CopyMembers(other, true);
}

QonGFileData& QonGFileData::operator=(const QonGFileData& other) {
  // Self-assignment leaves the record as it is, so CopyFrom on the record itself only clears
  // ParamModified.
  if (&other == this) return *this;
  Paths = other.Paths;
  MainPath.Copy(other.MainPath);
  CopyMembers(other, false);
  return *this;
}

// A new field of the record has to be added here, or both the copy constructor and the assignment
// lose it. No lock is taken and the fields are read one after another, so the source must not
// change meanwhile if the copy is to be consistent.
void QonGFileData::CopyMembers(const QonGFileData& o, bool) {
  AcceptAnyKind = o.AcceptAnyKind;
  IsRaw = o.IsRaw;
  NoWrite = o.NoWrite;
  ParamModified = o.ParamModified.load();
  DevelopParam.Assign(o.DevelopParam);
  FastReadParam.Assign(o.FastReadParam);
  PendingUserMark = o.PendingUserMark.load();
  HasPendingUserMark = o.HasPendingUserMark.load();
  CameraMismatch = o.CameraMismatch;
  MainFileTime = o.MainFileTime;
  MainFileSize = o.MainFileSize;
  TiffExif.Assign(o.TiffExif);
  RawAppendix.Assign(o.RawAppendix);
  ImageInfo.Assign(o.ImageInfo);
  ImageInfoFailed = o.ImageInfoFailed.load();
  ImageCache0.Assign(o.ImageCache0);
  ImageCache3.Assign(o.ImageCache3);
  ImageCache1.Assign(o.ImageCache1);
  ImageCache2.Assign(o.ImageCache2);
  ImageCache2Extra.Assign(o.ImageCache2Extra);
  ISMan.Assign(o.ISMan);
  HalfSizeISMan.Assign(o.HalfSizeISMan);
  QuarterSizeISMan.Assign(o.QuarterSizeISMan);
  AnalysisISMan.Assign(o.AnalysisISMan);
  ThumbnailISMan.Assign(o.ThumbnailISMan);
  ScanHistResult.Assign(o.ScanHistResult);
  ScanHistParam.Assign(o.ScanHistParam);
  ScanHistMode = o.ScanHistMode;
  RecordId = o.RecordId;
}

QonGFileData::~QonGFileData() {
  // The handles are let go in exactly the reverse of the order in which CopyMembers assigns them:
  // scan results and managers first, the develop parameters last. A new handle belongs in both
  // lists.
  QonZObjRef* last[] = {&ScanHistParam,   &ScanHistResult, &ThumbnailISMan,   &AnalysisISMan, &QuarterSizeISMan,
                        &HalfSizeISMan,   &ISMan,          &ImageCache2Extra, &ImageCache2,   &ImageCache1,
                        &ImageCache3,     &ImageCache0,    &ImageInfo,        &RawAppendix,   &TiffExif,
                        &FastReadParam,   &DevelopParam};
  for (QonZObjRef* h : last) h->SetLocked(nullptr);
}

int16_t QonGFileData::CopyFrom(const QonGFileData& other) {
  *this = other;
  // The assignment has just copied the source's flag, so the reset has to come after it.
  ParamModified = 0;
  return 0;
}

int16_t QonGFileData::CopyFromMarked(const QonGFileData& other) {
  *this = other;
  ParamModified = 0;
  NoWrite = 1;
  return 0;
}

// --- the main file ---------------------------------------------------------------------

void QonGFileData::GetMainPathA(QonYPathSpecA* out) {
  // The choice is made once and kept while MainPath stays valid. An empty list leaves MainPath and
  // IsRaw untouched.
  if (!MainPath.IsValid() && Paths.GetCount() > 0) {
    static QonYPerformanceProfiler section("QonGFileData::GetMainPathA() : ファイル種別判定時間");
    QonEProfilerScope timed(section);
    QonYPathSpecA* candidate = nullptr;
    QonYPathSpecA* tiff = nullptr;
    QonYPathSpecA* jpeg = nullptr;
    bool candidateIsRaw = false;
    for (int32_t i = 0; i < Paths.GetCount(); ++i) {
      QonYPathSpecA* p = Paths.At(i);
      const int32_t k = DetectAndSetRawKind(*p, false);
      if (IsRawKindEnabled(k)) {
        // An empty place, or one that a file of another kind took.
        if (!candidate || !candidateIsRaw) {
          candidate = p;
          candidateIsRaw = true;
          continue;
        }
        // Two enabled raw files compete. Kinds 120 and 121 lose to other raw kinds whichever comes
        // first in the list. If both candidates are of these two kinds, the later one is taken.
        const int32_t ck = DetectAndSetRawKind(*candidate, false);
        if (ck == 120 || ck == 121) {
          candidate = p;  // any enabled raw kind wins over a DNG
        } else if (k == 120 || k == 121) {
          // the candidate stays
        } else if (candidate->GetFileKind().GetExtension().CompareNoCase(p->GetFileKind().GetExtension().GetString()) <=
                   0) {
          // The extension later in the alphabet wins, regardless of case: between "aaa" and "bbb"
          // the choice is "bbb" in either list order. With equal extensions the later file wins.
          candidate = p;
        }
      } else if (NormalizeFileKind(k) == 100) {
        // A later TIFF replaces an earlier one, and the same holds for JPEG below. Neither becomes
        // the candidate, even with AcceptAnyKind set.
        tiff = p;
      } else if (NormalizeFileKind(k) == 101) {
        jpeg = p;
      } else if (AcceptAnyKind && !candidate) {
        // A file of another kind only fills an empty place: it never
        // displaces a raw file found before it.
        candidate = p;
      }
    }
    if (candidate) {
      // IsRaw means that a candidate was found, so a file of another kind let in by AcceptAnyKind
      // sets it too.
      IsRaw = 1;
      MainPath.Copy(*candidate);
    } else {
      IsRaw = 0;
      // Without a candidate a TIFF is preferred to a JPEG, whatever their order in the list.
      if (tiff) {
        MainPath.Copy(*tiff);
      } else if (jpeg) {
        MainPath.Copy(*jpeg);
      } else {
        MainPath.Clear();
      }
    }
  }
  if (out) out->Copy(MainPath);
}

uint8_t QonGFileData::GetKindFlag() {
  // Called for its side effect: IsRaw has no meaning until the main file has been chosen.
  GetMainPathA(nullptr);
  return IsRaw;
}

int32_t QonGFileData::GetMainFileKind() {
  GetMainPathA(nullptr);
  return MainPath.GetKindCode();
}

bool QonGFileData::IsLinearDng() { return GetMainFileKind() == 121; }

bool QonGFileData::IsMainPathValid() const { return MainPath.IsValid(); }

void QonGFileData::GetDevelopParamPath(QonYPathSpecA* out) {
  if (!out) return;
  QonYPathSpecA main;
  GetMainPathA(&main);
  GetDevelopParamFilePath(out, main);
}

void QonGFileData::GetDevelopedThumbnailPath(QonYPathSpecA* out) {
  if (!out) return;
  QonYPathSpecA main;
  GetMainPathA(&main);
  GetDevelopCacheFilePath(out, main);
}

// ScanHistParam may stay behind, because GetISScanHistResult also asks for ScanHistResult before
// it trusts the cached pair. The develop parameters are not derived from the files and are kept.
void QonGFileData::DropDerived() {
  ReleaseImageCache(kOriginalPreview);
  ReleaseImageCache(kSmallPreview);
  ReleaseImageCache(kDevelopedThumbnail);
  ReleaseImageCache(kThumbnail);
  QonZObjRef* derived[] = {&ISMan,          &HalfSizeISMan, &QuarterSizeISMan, &AnalysisISMan, &ThumbnailISMan,
                           &ScanHistResult, &TiffExif,      &RawAppendix,      &ImageInfo};
  for (QonZObjRef* h : derived) h->SetLocked(nullptr);
}

// Null paths or a count of zero empties the list and leaves AcceptAnyKind alone. A negative count
// fails, but by then the main path and the derived data are already gone.
int16_t QonGFileData::ClearCaches(const QonYPathSpecA* paths, int32_t count, uint8_t acceptAnyKind) {
  MainPath.Clear();
  DropDerived();
  if (paths && count != 0) {
    if (count < 1) return QON_FD_FAIL;
    if (!Paths.AllocAndLink(count, true)) return QON_FD_FAIL;
    for (int32_t i = 0; i < count; ++i) Paths.At(i)->Copy(paths[i]);
    AcceptAnyKind = acceptAnyKind;
    return 0;
  }
  Paths.FreeIfOwned();
  Paths.AllocAndLink(0, Paths.IsOwner());
  return 0;
}

int16_t QonGFileData::GetPaths(QonZBuffer<QonYPathSpecA>* out) const {
  // Handing in the record's own list would assign it to itself, so that case does nothing, as does
  // null.
  if (!out || out == &Paths) return 0;
  *out = Paths;
  return 0;
}

bool QonGFileData::IsImageCacheValid(int32_t index) const {
  switch (index) {
    case kThumbnail: return ImageCache0.object != nullptr;
    case kSmallPreview: return ImageCache1.object != nullptr;
    case kOriginalPreview: return ImageCache2.object != nullptr;
    case kDevelopedThumbnail: return ImageCache3.object != nullptr;
    default: return false;
  }
}

// Returns 1 when there was nothing to release, 0 when something was dropped and -1 for an unknown
// index.
int16_t QonGFileData::ReleaseImageCache(int32_t index) {
  QonZObjRef* h = nullptr;
  switch (index) {
    case kThumbnail: h = &ImageCache0; break;
    case kSmallPreview: h = &ImageCache1; break;
    case kOriginalPreview: {
      // This preview has two handles, and it counts as empty only when both are. IsImageCacheValid
      // looks at the first alone.
      const bool empty = ImageCache2.object == nullptr && ImageCache2Extra.object == nullptr;
      ImageCache2.SetLocked(nullptr);
      ImageCache2Extra.SetLocked(nullptr);
      return empty ? 1 : 0;
    }
    case kDevelopedThumbnail: h = &ImageCache3; break;
    default: return -1;
  }
  const bool empty = h->object == nullptr;
  h->SetLocked(nullptr);
  return empty ? 1 : 0;
}

int16_t QonGFileData::ClearImages() {
  // The result reports on ISMan only and is taken before the loop clears it; the other four
  // managers are dropped either way.
  const bool empty = ISMan.object == nullptr;
  QonZObjRef* managers[] = {&ISMan, &HalfSizeISMan, &QuarterSizeISMan, &AnalysisISMan, &ThumbnailISMan};
  for (QonZObjRef* h : managers) h->SetLocked(nullptr);
  return empty ? 1 : 0;
}

int16_t QonGFileData::ReleaseAllImages() {
  DropDerived();
  return 0;
}
