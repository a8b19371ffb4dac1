// The develop parameters of a record: read once, replaced, imported, reset,
// written only when the file says something else, and worker copies taken
// back.
#include <cerrno>
#include <cmath>

#include "QonBasicLibs/QonY/QonYFolderOperations.h"
#include "QonBasicLibs/QonY/QonYPerformanceProfiler.h"
#include "QonBasicLibs/core/QonZEngineVersion.h"
#include "QonBasicLibs/core/QonZFile4html.h"
#include "QonE/engine/QonEProfilerScope.h"
#include "QonG/QonGDevelopParam.h"
#include "QonG/QonGFileData/QonGFileData.h"
#include "QonG/QonGFileData/QonGFileDataInternal.h"
#include "QonG/QonGLibraryFront.h"
#include "platform/File.h"

using qonfd::Held;
using qonfd::TraceScope;

namespace {

// Keeps a record's develop parameters in up to three places: DevelopParam holds the full set,
// FastReadParam a lighter one that answers for mark and orientation until the full one exists, and
// PendingUserMark a mark waiting for a full set. GetDevelopParam fills the first and then drops
// the second. An edit duplicates the held set, changes the copy and installs that, raising
// ParamModified. WriteDevelopParam compares with the file before writing and lowers the flag once
// both agree. The worker functions at the end assign another object of the same record over this
// one but keep this one's NoWrite.
constexpr uint32_t kAllBits = 0xFFFFFFFFu;
// Differences on which the cached developed images go.
constexpr uint32_t kImageBits = 0x410FFFF9u;
// Import's answer when either set still has kVersionNone, so its values came from no file or
// install.
constexpr int16_t kErrNotRead = -25004;

// Declares two locals, so it needs a braced block and can stand once in each; the timing runs to
// the end of that block.
#define QON_PROFILE(label)                              \
  static QonYPerformanceProfiler qonSection_(label);    \
  QonEProfilerScope qonTimed_(qonSection_)

// A set read from parameter text (or installed) carries its version.
bool WasRead(const QonGDevelopParam* p) { return p && p->paramVersion != QonGDevelopParam::kVersionNone; }

// The set written to the record's parameter file, unless the file is
// write-protected: its owner's choice is kept (EACCES). *error gets the
// errno value of a failure, else 0.
int16_t WriteParamFile(const QonGDevelopParam& set, const QonYPathSpecA& file, bool compressed, int32_t* error) {
  *error = 0;
  // Asked before WriteFile can touch the file; the status is the general create error, and only
  // *error tells that protection was the reason.
  if (plat::IsWriteProtectedFile(file.GetFullPathText())) {
    *error = EACCES;
    return QON_FILE_ERR_CREATE;
  }
  int failure = 0;
  const int16_t r = set.WriteFile(file, compressed, &failure);
  // A negative status leaves *error nonzero: with r < 0 and failure 0 it becomes EIO. With r >= 0
  // it stays 0.
  if (r < 0) *error = failure != 0 ? failure : EIO;
  return r;
}

// Takes its strings by value, so trimming leaves the caller's alone. Case does not count: "ABC"
// and "abc" are the same name.
bool NamesDiffer(QonZStringEx2 a, QonZStringEx2 b) {
  a.Trim();
  b.Trim();
  return a.CompareNoCase(b.GetString()) != 0;
}

}  // namespace

// The first successful call reads the set, later ones return the held one. The pointer is borrowed
// from DevelopParam: installing another set can end its life, so a caller that goes on using it
// needs its own reference or a Dup. A raw record whose read fails gives null and is read again at
// the next call.
QonGDevelopParam* QonGFileData::GetDevelopParam() {
  if (!DevelopParam.object) {
    TraceScope trace("QonGFileData::GetDevelopParam() Read DevelopParam", __FILE__, __LINE__);
    // Noted before the reading, so that the end of the block clears images only if no manager was
    // open beforehand and the record is not the current one.
    const bool hadManagers = ISMan.object || ThumbnailISMan.object;
    QonZObjRef made(new (std::nothrow) QonGDevelopParam());
    auto* n = Held<QonGDevelopParam>(made);
    QonYPathSpecA main;
    GetMainPathA(&main);
    if (n && IsRaw) {
      QON_PROFILE("QonGFileData::GetDevelopParam() : パラメータ読み込み時間(Raw)");
      const QonERawInfo* info = GetMainRawReadParam(false);
      QonGDevelopParamAppendix* appendix = GetRawAppendix(false);
      uint8_t defaultsUsed = 0;
      const int16_t r = LoadDevelopParamFile(n, main, appendix, info, &defaultsUsed);
      if (r == 0) {
        const int32_t kind = main.GetKindCode();
        // Names are compared only when the loader reported defaults and no mismatch is known yet.
        // If the record's own name cannot be had, the flag stays 0; if only the set lacks a name,
        // it becomes 1.
        if (defaultsUsed && kind != 120 && kind != 121 && !CameraMismatch) {
          QonZStringEx2 own, theirs;
          if (appendix && appendix->GetCameraName(&own) == 0) {
            if (n->GetAppendix()->GetCameraName(&theirs) != 0) {
              CameraMismatch = 1;
            } else {
              CameraMismatch = NamesDiffer(own, theirs) ? 1 : 0;
            }
          }
        }
        DevelopParam.SetLocked(n);
      }
    } else if (n) {
      // The status is not looked at: a record that is not raw gets its set even when the load
      // fails, so it has parameters to edit.
      LoadDevelopParamFile(n, main, nullptr, nullptr, nullptr);
      DevelopParam.SetLocked(n);
    }
    // A mark given before the full set existed moves in now. This must follow SetLocked, since
    // SetUserMark would otherwise only make it pending again. If it equals the mark just read,
    // ParamModified stays as it was.
    if (DevelopParam.object && HasPendingUserMark) SetUserMark(PendingUserMark);
    if (!hadManagers && !IsCurrentRecord()) ClearImages();
  }
  // The full set now answers for mark and orientation; a fast set left behind could give older
  // values.
  if (DevelopParam.object) FastReadParam.SetLocked(nullptr);
  return Held<QonGDevelopParam>(DevelopParam);
}

// Adopts a set read elsewhere, but only while this record has no set, no edit and no pending mark
// that it would override. ParamModified is not raised, because the set counts as read and not as
// changed.
bool QonGFileData::TakeParamsAsRead(const QonZObjRef& params, uint8_t mismatch) {
  if (DevelopParam.object || ParamModified || HasPendingUserMark || !Held<QonGDevelopParam>(params)) return false;
  DevelopParam.Assign(params);
  CameraMismatch = mismatch;
  FastReadParam.SetLocked(nullptr);
  return true;
}

bool QonGFileData::TakeParamsAsRead(const QonGFileData& copy) {
  if (&copy == this || copy.RecordId != RecordId || !copy.HasParamsAsRead()) return false;
  return TakeParamsAsRead(copy.DevelopParam, copy.CameraMismatch);
}

// Installs a duplicate, so the caller keeps its own set. Returns 0 when the held set changed, 1
// when it was equal already, QON_FD_FAIL when no copy could be made. Null drops the held set, and
// the next GetDevelopParam reads afresh.
int16_t QonGFileData::SetDevelopParam(const QonGDevelopParam* set) {
  // Stays at all bits when there is nothing to compare with or the set is dropped, so both cache
  // steps below run.
  uint32_t d = kAllBits;
  int16_t result = 1;
  bool changed = false;
  if (set) {
    auto* own = Held<QonGDevelopParam>(DevelopParam);
    if (own) d = own->Compare(*set);
    if (!own || d != 0) {
      QonGDevelopParam* copy = set->Dup();
      if (!copy) return QON_FD_FAIL;
      const int32_t version = GetEngineVersion();
      // Stamped on the copy after the comparison, so the caller's version is untouched; engine
      // versions other than 10 and 15 leave the copy's version as it came.
      if (version == 10) copy->paramVersion = QonGDevelopParam::kVersion10;
      if (version == 15) copy->paramVersion = QonGDevelopParam::kVersion15;
      DevelopParam.SetLocked(copy);
      result = 0;
      changed = true;
    }
  } else {
    DevelopParam.SetLocked(nullptr);
    HasPendingUserMark = 0;
    result = 0;
    changed = true;
  }
  if (!changed) return result;
  ParamModified = 1;
  // The path is not wanted; the call is made for its effect on the record and has to stay ahead of
  // the IsRaw test.
  GetMainPathA(nullptr);
  // The thumbnail file goes only for a difference in the groups; a change without those bits keeps
  // it.
  if (IsRaw && (d & QON_DP_DIFF_GROUPS)) {
    QonYPathSpecA cache;
    GetDevelopedThumbnailPath(&cache);
    DeletePathSpecFile(cache);
  }
  if (d & kImageBits) {
    ReleaseImageCache(kOriginalPreview);
    ReleaseImageCache(kSmallPreview);
    ReleaseImageCache(kDevelopedThumbnail);
  }
  return result;
}

int16_t QonGFileData::ImportDevelopParam(const QonGDevelopParam* source, const uint8_t* options, uint8_t noApply,
                                         QonZObjRef* out, uint32_t* copied) {
  if (!source) return QON_FD_FAIL;
  QonGDevelopParam* own = GetDevelopParam();
  if (!own) return QON_FD_FAIL;
  // Both sides must have been read: copying groups from or into a set without a version would mix
  // in values that belong to no file.
  if (!WasRead(source) || !WasRead(own)) return kErrNotRead;
  QonZObjRef k(own->Dup());
  auto* copy = Held<QonGDevelopParam>(k);
  if (!copy) return QON_FD_FAIL;
  TraceScope trace("QonGFileData::ImportDevelopParam() Import DevelopParam", __FILE__, __LINE__);
  QON_PROFILE("QonGFileData::ImportDevelopParam() : パラメータインポート時間");
  int16_t r = copy->CopyGroups(source, GetMainRawReadParam(false), options, copied);
  if (r == 0 && !noApply) {
    // SetDevelopParam's 1, nothing differs, also returns here, so out is filled only after a real
    // change or with noApply.
    r = SetDevelopParam(copy);
    if (r != 0) return r;
  }
  if (r == 0 && out) out->Assign(k);
  return r;
}

int16_t QonGFileData::PrepareAutoDevelopParam(uint8_t releaseAfter, QonZProgress* progress) {
  QonGDevelopParam* p = GetDevelopParam();
  if (!p) return QON_FD_FAIL;
  // 1 says that no scan was needed and the set is usable as it stands.
  if (!p->NeedsAutoScan()) return 1;
  return ResolveAutoDevelopParam(releaseAfter, 0, 8, 160, progress);
}

int16_t QonGFileData::ResetDevelopParam(QonGDevelopParam** out) {
  TraceScope trace("QonGFileData::ResetDevelopParam()", __FILE__, __LINE__);
  // Mark, orientation and output rectangle are collected before the reset, since
  // SetDevelopParam(nullptr) drops the set and the pending mark that hold them.
  const int32_t mark = GetUserMark();
  int32_t orientation = 1;
  if (auto* p = Held<QonGDevelopParam>(DevelopParam)) {
    orientation = p->userOrientation;
  } else if (auto* f = Held<QonGDevelopParam>(FastReadParam)) {
    orientation = f->userOrientation;
  }
  QonZRect trim;
  GetOutputRect(&trim);
  QonGDevelopParam* current = GetDevelopParam();
  const uint8_t fullSize = current ? current->fullSizeMode : 0;
  QON_PROFILE("QonGFileData::ResetDevelopParam() : パラメータリセット時間");

  int16_t r = QON_FD_FAIL;
  QonYPathSpecA file;
  GetDevelopParamPath(&file);
  // The file is deleted before the set is dropped, or the next read would bring the old values
  // back. If it is absent, undeletable or NoWrite is set, a raw record gets defaults built in
  // memory, while any other record just drops its set.
  if (!NoWrite && PathSpecFileExists(file) && DeletePathSpecFile(file) == 0) {
    r = SetDevelopParam(nullptr);
  } else if (IsRaw) {
    QonZObjRef made(new (std::nothrow) QonGDevelopParam());
    auto* d = Held<QonGDevelopParam>(made);
    if (!d) return QON_FD_FAIL;
    r = GetDefaultDevelopParam(d, GetRawAppendix(false), GetMainRawReadParam(false));
    if (r == 0) {
      d->fullSizeMode = fullSize;
      r = SetDevelopParam(d);
    }
  } else {
    r = SetDevelopParam(nullptr);
  }

  // If the set was dropped, the mark becomes pending here and enters the set at the next full
  // read.
  SetUserMark(mark);
  SetUserOrientation(orientation, false);
  if (!trim.IsEmpty()) {
    ResetOutputRect(trim);
  } else if (IsRaw) {
    // With no rectangle to put back, a raw record has its output rectangle set from null, on a
    // copy because the held set may be shared.
    if (QonGDevelopParam* p = GetDevelopParam()) {
      QonZObjRef k(p->Dup());
      auto* copy = Held<QonGDevelopParam>(k);
      if (copy && copy->SetOutputRect(nullptr) == 0) SetDevelopParam(copy);
    }
  }
  // r tells only how the reset itself went; the steps that put values back do not change it.
  if (out) *out = GetDevelopParam();
  return r;
}

// Returns 1 when nothing had to be written and a negative status on failure, with the errno value
// in ParamWriteError. For a raw record 0 also covers a file that already matched.
int16_t QonGFileData::WriteDevelopParam() {
  if (NoWrite) return 1;
  if ((!DevelopParam.object || !ParamModified) && !HasPendingUserMark) return 1;
  // Only a mark is pending: the full read takes it into the set, so that it is written with the
  // other values.
  if (!DevelopParam.object) GetDevelopParam();
  auto* own = Held<QonGDevelopParam>(DevelopParam);
  if (!own) {
    QonYDebugLog::Instance().TraceText("QonGFileData::WriteDevelopParam() no parameters after reading", __FILE__,
                                       __LINE__);
    return 1;
  }
  TraceScope trace("QonGFileData::WriteDevelopParam() Write DevelopParam", __FILE__, __LINE__);
  QON_PROFILE("QonGFileData::WriteDevelopParam() : 書き込み判定後の書き込み時間");
  // Bit 0 of the debug flag turns compression off: flag 0 or 2 writes compressed, 1 or 3 plain.
  const bool compressed = (qonfd::GetDebugFlag() & 1) == 0;
  QonZObjRef keepOwn(own);  // stays alive while it is compared and written
  QonYPathSpecA main, file;
  GetMainPathA(&main);
  GetDevelopParamPath(&file);
  QonGDevelopParam f;
  if (IsRaw) {
    QonGDevelopParamAppendix* appendix = GetRawAppendix(false);
    // A missing file is a difference (the reader would hand back defaults).
    const int16_t readStatus = PathSpecFileExists(file)
                                   ? LoadDevelopParamFile(&f, main, appendix, GetMainRawReadParam(false), nullptr)
                                   : QON_FD_FAIL;
    // What would be written is the set with the file's appendix; comparing
    // that keeps an equal file from being rewritten for its appendix alone.
    QonZObjRef w(own->Dup());
    auto* copy = Held<QonGDevelopParam>(w);
    if (!copy) return QON_FD_FAIL;
    if (appendix) copy->SetAppendix(appendix);
    int16_t r = 0;
    if (readStatus != 0 || *copy != f) {
      static QonYPerformanceProfiler writeSection("QonGDevelopParam::WriteFile time");
      QonEProfilerScope timed(writeSection);
      int32_t error = 0;
      r = WriteParamFile(*copy, file, compressed, &error);
      ParamWriteError = error;
      // Leaves ParamModified raised, so a later call tries the write again.
      if (r < 0) return r;
    }
    // Runs for a matching file too, as the thumbnail can be out of date on its own.
    WriteDevelopedThumbnail(0, 0, nullptr);
    ParamModified = 0;
    return r;
  }
  const int16_t readStatus =
      PathSpecFileExists(file) ? LoadDevelopParamFile(&f, main, nullptr, nullptr, nullptr) : QON_FD_FAIL;
  // Here an equal file is left alone and only the flag is lowered.
  if (readStatus == 0 && !(*own != f)) {
    ParamModified = 0;
    return 1;
  }
  int32_t error = 0;
  const int16_t r = WriteParamFile(*own, file, compressed, &error);
  ParamWriteError = error;
  if (r >= 0) ParamModified = 0;
  return r;
}

// Tells whether the edits differ from what a fresh read would give. ParamModified alone is not
// enough: a value changed and then changed back leaves it raised, yet the comparison finds
// nothing.
bool QonGFileData::HasUnsavedEdits() {
  if (!DevelopParam.object) return HasPendingUserMark != 0;
  if (!ParamModified && !HasPendingUserMark) return false;
  auto* own = Held<QonGDevelopParam>(DevelopParam);
  if (!own) return false;
  QonZObjRef keepOwn(own);
  QonYPathSpecA main;
  GetMainPathA(&main);
  // The file, or the defaults the record would start from without one.
  QonGDevelopParam f;
  const int16_t read = IsRaw ? LoadDevelopParamFile(&f, main, GetRawAppendix(false), GetMainRawReadParam(false), nullptr)
                             : LoadDevelopParamFile(&f, main, nullptr, nullptr, nullptr);
  // When there is nothing to compare with, the edits count as unsaved.
  if (read != 0) return true;
  // Only these differences count as edits; whatever else Compare reports does not make the answer
  // true.
  constexpr uint32_t kEdits =
      QON_DP_DIFF_ORIENTATION | QON_DP_DIFF_MARK | QON_DP_DIFF_GROUPS | QON_DP_DIFF_OUTPUT_RECT;
  return (own->Compare(f) & kEdits) != 0;
}

// Loads without raw information or appendix, which spares opening the raw data. The result may be
// shared between records, so it must not be changed in place; SetUserMark keeps a pending mark
// instead.
QonGDevelopParam* QonGFileData::GetDevelopParamFastRead() {
  if (!FastReadParam.object) {
    TraceScope trace("QonGFileData::GetDevelopParamFastRead() Get", __FILE__, __LINE__);
    QON_PROFILE("QonGFileData::GetDevelopParamFastRead() : 時間");
    QonYPathSpecA main;
    GetMainPathA(&main);
    QonZObjRef made(new (std::nothrow) QonGDevelopParam());
    auto* n = Held<QonGDevelopParam>(made);
    uint8_t defaultsUsed = 0;
    if (n && LoadDevelopParamFile(n, main, nullptr, nullptr, &defaultsUsed) == 0) {
      // Without a parameter file the read gives the reset set, the same for
      // every record: they share one (a set holds tens of kilobytes of
      // presets, a large folder thousands of frames without a file).
      static QonZObjRef* const reset = [] {
        auto* holder = new QonZObjRef(new (std::nothrow) QonGDevelopParam());
        if (auto* set = Held<QonGDevelopParam>(*holder)) set->Reset();
        return holder;
      }();
      // Two records without a parameter file end up pointing at the same reset set, and their own
      // objects are freed. If the shared set could not be allocated, the record keeps its own.
      FastReadParam.Assign(defaultsUsed != 0 && reset->object != nullptr ? *reset : made);
    } else {
      // A failed read is answered with a fresh set, which is held so that the file is not tried
      // again at each call.
      FastReadParam.SetLocked(new (std::nothrow) QonGDevelopParam());
    }
  }
  return Held<QonGDevelopParam>(FastReadParam);
}

// The full set comes first, then a pending mark, then the fast read: with 2 in the file and 5
// pending the answer is 5.
int32_t QonGFileData::GetUserMark() {
  TraceScope trace("QonGFileData::GetUserMark()", __FILE__, __LINE__);
  if (DevelopParam.object) {
    QonGDevelopParam* p = GetDevelopParam();
    return p ? static_cast<int32_t>(p->userMark) : 0;
  }
  if (HasPendingUserMark) return PendingUserMark;
  QonGDevelopParam* f = GetDevelopParamFastRead();
  return f ? static_cast<int32_t>(f->userMark) : 0;
}

int16_t QonGFileData::SetUserMark(int32_t mark) {
  if (auto* p = Held<QonGDevelopParam>(DevelopParam)) {
    if (static_cast<int32_t>(p->userMark) != mark) {
      // The mark lives in the set shared with copies: change a copy.
      QonGDevelopParam* copy = p->Dup();
      if (copy) {
        copy->userMark = static_cast<uint32_t>(mark);
        DevelopParam.SetLocked(copy);
        ParamModified = 1;
      }
    }
    HasPendingUserMark = 0;
    return 0;
  }
  auto* f = Held<QonGDevelopParam>(FastReadParam);
  if (f && static_cast<int32_t>(f->userMark) == mark) return 0;
  // Without a full set the mark waits here; GetDevelopParam takes it over, and WriteDevelopParam
  // loads the full set for its sake.
  PendingUserMark = mark;
  HasPendingUserMark = 1;
  return 0;
}

// Does not force the full read; 1 is the answer when no set can be had.
int32_t QonGFileData::GetUserOrientation() {
  if (auto* p = Held<QonGDevelopParam>(DevelopParam)) return p->userOrientation;
  if (QonGDevelopParam* f = GetDevelopParamFastRead()) return f->userOrientation;
  return 1;
}

// Only raw records have an output rectangle; for others *out is empty, which ResetDevelopParam
// takes as nothing to put back.
void QonGFileData::GetOutputRect(QonZRect* out) {
  if (!out) return;
  *out = QonZRect();
  GetMainPathA(nullptr);
  if (!IsRaw) return;
  if (QonGDevelopParam* p = GetDevelopParam()) *out = p->outputRect;
}

// The rectangle is tried on a copy, so one that SetOutputRect refuses leaves the held set as it
// was.
int16_t QonGFileData::ResetOutputRect(const QonZRect& rect) {
  GetMainPathA(nullptr);
  if (!IsRaw) return QON_FD_FAIL;
  QonGDevelopParam* p = GetDevelopParam();
  if (!p) return QON_FD_FAIL;
  QonZObjRef k(p->Dup());
  auto* copy = Held<QonGDevelopParam>(k);
  if (!copy) return QON_FD_FAIL;
  const int32_t ltrb[4] = {rect.left, rect.top, rect.right, rect.bottom};
  const int16_t r = copy->SetOutputRect(ltrb);
  if (r == 0) SetDevelopParam(copy);
  return r;
}

// --- worker copies -------------------------------------------------------------------------

int16_t QonGFileData::UpdateFrom(QonGFileData* other) {
  // Only a copy of the same record may be taken back. The result is 1 when this object's settings
  // were kept, 0 when the other's were taken, negative on failure.
  if (!other || other->RecordId != RecordId) return QON_FD_FAIL;
  QonGDevelopParam* mine = GetDevelopParam();
  QonGDevelopParam* theirs = other->GetDevelopParam();
  if (!mine || !theirs) return QON_FD_FAIL;
  const uint32_t d = mine->Compare(*theirs);
  // The settings were changed here while the worker ran, so this side wins: the other's changes
  // are given up, and NoWrite keeps it from writing over the file later.
  if (d & QON_DP_DIFF_GROUPS) {
    other->ParamModified = 0;
    const int16_t w = WriteDevelopParam();
    other->NoWrite = 1;
    return w >= 0 ? 1 : w;
  }
  // Only automatic results differ. Raising the flag makes WriteDevelopParam below store them.
  if (d & QON_DP_DIFF_AUTO_ONLY) {
    other->ParamModified = 0;
    ParamModified = 1;
  }
  // Held across the assignment, so that this object's write permission and edit state remain in
  // force and not the worker's.
  const uint8_t noWrite = NoWrite, modified = ParamModified;
  *this = *other;
  NoWrite = noWrite;
  ParamModified = modified;
  const int16_t w = WriteDevelopParam();
  other->NoWrite = 1;
  return w >= 0 ? 0 : w;
}

int16_t QonGFileData::CopyAutoResultsFrom(QonGFileData* other) {
  if (!other || other->RecordId != RecordId) return QON_FD_FAIL;
  QonGDevelopParam* theirs = other->GetDevelopParam();
  if (!theirs) return QON_FD_FAIL;
  QonZObjRef k(theirs->Dup());
  auto* d = Held<QonGDevelopParam>(k);
  QonGDevelopParam* mine = GetDevelopParam();
  if (!d || !mine) return QON_FD_FAIL;
  // Puts this object's automatic results into a duplicate of the other's settings. It has to
  // happen before the assignment, which replaces the set that mine points to.
  d->CopyAutoResults(mine);
  const uint8_t noWrite = NoWrite, modified = ParamModified;
  *this = *other;
  NoWrite = noWrite;
  ParamModified = modified;
  // Compared with the set just assigned: if the automatic results made no difference the answer is
  // 1, which is returned as 0.
  const int16_t r = SetDevelopParam(d);
  return r < 0 ? r : 0;
}

int16_t QonGFileData::CopyAutoResultsIfUnresolved(QonGFileData* other) {
  if (!other || other->RecordId != RecordId) return QON_FD_FAIL;
  QonGDevelopParam* mine = GetDevelopParam();
  QonGDevelopParam* theirs = other->GetDevelopParam();
  if (!mine || !theirs) return QON_FD_FAIL;
  // 1 means this object has its results already; -1 means the other has none to give.
  if (!mine->IsAutoPresetUnresolved()) return 1;
  if (theirs->IsAutoPresetUnresolved()) return -1;
  QonZObjRef k(mine->Dup());
  auto* d = Held<QonGDevelopParam>(k);
  if (!d) return QON_FD_FAIL;
  // The other way round from CopyAutoResultsFrom: this object's settings are kept and the other's
  // results go in.
  const int16_t c = d->CopyAutoResults(theirs);
  if (c < 0) return c;
  const uint8_t noWrite = NoWrite;
  *this = *other;
  NoWrite = noWrite;
  // Raised outright, so the results get written even if SetDevelopParam finds the sets equal.
  ParamModified = 1;
  return SetDevelopParam(d);
}
