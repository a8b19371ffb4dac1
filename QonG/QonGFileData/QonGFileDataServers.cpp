// The record's develop-chain managers and the queries built on them: image
// information, rectangles, a developed server for outside consumers, the
// cached histogram, the Bayer statistics of a rectangle and the cache
// modes forwarded to the managers.
#include <limits>
#include <vector>

#include "QonBasicLibs/QonY/QonYPerformanceProfiler.h"
#include "QonBasicLibs/metadata/QonZExifOrientation.h"
#include "QonE/bayer/QonEISInputBayerBase.h"
#include "QonE/devchain/QonEDevelopISManager.h"
#include "QonE/engine/QonEISScan.h"
#include "QonE/engine/QonEProfilerScope.h"
#include "QonE/server/QonEImageInfo.h"
#include "QonE/server/QonEImageServer.h"
#include "QonG/QonGDevelopParam.h"
#include "QonG/QonGFileData/QonGFileData.h"
#include "QonG/QonGFileData/QonGFileDataInternal.h"

using qonfd::Held;
using qonfd::TraceScope;

namespace {

// Builds develop managers for the main file and answers size, metadata, histogram and sensor
// queries through them. ISMan, AnalysisISMan and ThumbnailISMan read the same file, so a manager
// without decoded data takes it over from another that has it instead of decoding again. Analyses
// go through AnalysisISMan under a contents lock, because they change its settings.
// ImageInfoFailed is shared by the information and rectangle queries: once one of them sets it,
// the others give up early. When IsRaw is not set, the queries open a one-off image server.
QonEDevelopISManager* Manager(const QonZObjRef& h) { return Held<QonEDevelopISManager>(h); }

bool HasData(const QonZObjRef& h) {
  QonEDevelopISManager* m = Manager(h);
  return m && m->IsDataAtHand();
}

// Lets target take over the decoded data of the first source that has it.
void TakeOver(QonEDevelopISManager* target, const QonZObjRef& first, const QonZObjRef& second, bool noWait) {
  if (!target) return;
  // The first source is preferred. When neither has data, the target is left as it is and will
  // have to decode for itself.
  if (HasData(first)) {
    target->Rebuild(Manager(first), noWait);
  } else if (HasData(second)) {
    target->Rebuild(Manager(second), noWait);
  }
}

QonEImageServer* Node(const QonZObjRef& h) { return Held<QonEImageServer>(h); }

// Pulls the rectangle through a new histogram node over the server.
int16_t ScanHistogram(QonEImageServer* server, const QonZRect* rect, QonZObjRef* result) {
  QonZObjRef scan(new (std::nothrow) QonEISScanHist());
  auto* node = Held<QonEISScanHist>(scan);
  if (!node) return QON_FD_FAIL;
  int16_t r = node->SetSource(server);
  if (r == 0) r = node->Scan(rect, nullptr);
  if (r == 0) r = node->GetResult(result);
  // Reached after a failure too, so the node never keeps pointing at the caller's server.
  node->SetSource(nullptr);
  return r;
}

}  // namespace

// Asks for the raw information of the main file, which can in turn call GetISMan. It must
// therefore not be used while GetISMan is still building its manager.
int16_t QonGFileData::FillRawReadParam(const QonGDevelopParam* set, QonBRawReadParam* block) {
  if (!set || !block) return QON_FD_FAIL;
  return set->SetToRawReadParam(block, GetMainRawReadParam(false));
}

int16_t QonGFileData::OpenManager(QonEDevelopISManager* m) {
  QonYPathSpecA main;
  GetMainPathA(&main);
  const int16_t r = m->OpenSource(main, nullptr, 0);
  if (r != 0) return r;
  // The settings are applied only after the source has opened; a failed open returns the manager
  // without them.
  m->SetCacheModes(2, 2, 2);
  m->ClearStagePoints();
  m->SetSingleThread();
  return 0;
}

// Hands out the record's main manager, making it on first use or when rebuild is set. With
// applyParams the current develop set and user orientation are applied on each call, so a kept
// manager follows later edits.
int16_t QonGFileData::GetISMan(QonZObjRef* out, bool rebuild, bool applyParams) {
  int16_t status = 0;
  if (!rebuild && ISMan.object) {
    // A kept manager may have no decoded data, in which case it borrows from the analysis or the
    // thumbnail manager.
    if (!HasData(ISMan)) TakeOver(Manager(ISMan), AnalysisISMan, ThumbnailISMan, false);
  } else {
    TraceScope trace("QonGFileData::GetISMan() Get", __FILE__, __LINE__);
    static QonYPerformanceProfiler section("QonGFileData::GetISMan() : 時間");
    QonEProfilerScope timed(section);
    QonZObjRef made;
    QonEDevelopISManager* m = qonfd::NewManager(&made) ? Manager(made) : nullptr;
    if (!m) return QON_FD_FAIL;
    // The old manager is dropped before the new file is opened. If opening fails, ISMan stays
    // empty and the status is returned below.
    ISMan.SetLocked(nullptr);
    auto* set = Held<QonGDevelopParam>(DevelopParam);
    if (set && set->isRaw) {
      QonBRawReadParam block;
      // The raw information is passed as null here. Fetching it through FillRawReadParam would
      // lead over GetMainImageInfo back into this method while ISMan is still empty.
      if (set->SetToRawReadParam(&block, nullptr) == 0) m->SetDevelopParam(&block, -2, true, 1);
    }
    status = OpenManager(m);
    if (status == 0) {
      ISMan.Assign(made);
      // Must come before ThumbnailISMan is cleared, since the decoded data may be taken from it.
      // The reduced-size managers belonged to the old ISMan and are dropped as well.
      TakeOver(m, AnalysisISMan, ThumbnailISMan, false);
      HalfSizeISMan.SetLocked(nullptr);
      QuarterSizeISMan.SetLocked(nullptr);
      ThumbnailISMan.SetLocked(nullptr);
    }
  }
  if (out && out != &ISMan) out->Assign(ISMan);
  QonEDevelopISManager* m = Manager(ISMan);
  if (!m) return status != 0 ? status : QON_FD_FAIL;
  if (applyParams) {
    // The calls below can reach ISMan again through the record, so this extra reference keeps m
    // alive until its parameters are set.
    QonZObjRef keep(m);
    if (QonGDevelopParam* set = GetDevelopParam()) {
      QonBRawReadParam block;
      if (FillRawReadParam(set, &block) == 0) m->SetDevelopParam(&block, -2, true, GetUserOrientation());
    }
  }
  return 0;
}

// On success out holds the lock on AnalysisISMan, and the caller may use the manager for as long
// as it keeps out attached.
int16_t QonGFileData::GetAnalysisISMan(QonZContentsLock* out, bool rebuild, bool onlyWhenDataAtHand) {
  if (!out) return QON_FD_FAIL;
  const bool mainData = HasData(ISMan);
  const bool thumbData = HasData(ThumbnailISMan);
  int16_t status = QON_FD_FAIL;
  // With onlyWhenDataAtHand a manager is made only if another one already has decoded data to
  // share, which avoids a costly decode for a mere query.
  if ((!AnalysisISMan.object || rebuild) && (!onlyWhenDataAtHand || mainData || thumbData)) {
    QonZObjRef made;
    if (QonEDevelopISManager* m = qonfd::NewManager(&made) ? Manager(made) : nullptr) {
      status = OpenManager(m);
      // A failed open also removes the manager held before, so a failed rebuild does not go on
      // with the old one.
      AnalysisISMan.SetLocked(status == 0 ? m : nullptr);
    }
  }
  if (!AnalysisISMan.object) return status;
  if (out->Attach(&AnalysisISMan, false, true, true) != 0) return QON_FD_FAIL;
  QonEDevelopISManager* m = Manager(AnalysisISMan);
  // The data is taken over after the lock is attached, because this changes the manager that the
  // lock guards.
  if (m && !m->IsDataAtHand()) {
    if (mainData) {
      m->Rebuild(Manager(ISMan), true);
    } else if (thumbData) {
      m->Rebuild(Manager(ThumbnailISMan), true);
    }
  }
  return 0;
}

int16_t QonGFileData::SetUpAnalysisWB(QonZContentsLock* out, bool rebuild, int32_t reduction, int32_t size) {
  const int16_t r = GetAnalysisISMan(out, rebuild, false);
  if (r != 0) return r;
  const QonGDevelopParam* p = GetDevelopParam();
  if (!p) {
    // Detaches out, so that a caller that gets an error is not left holding the manager. The
    // failure below does the same.
    out->Attach(nullptr, false, true, true);
    return QON_FD_FAIL;
  }
  // The analyses (automatic exposure and white balance) read the raw data
  // through the colour-matrix set's white-balance calculator and matrix;
  // without them the manager has no scan context and answers neither.
  QonZObjRef calculator;
  QonZMatrix3 matrix;
  QonEDevelopISManager* m = Manager(AnalysisISMan);
  const int16_t st = p->cm.GetWBCalculator(&calculator, &matrix);
  if (st != 0 || !m) {
    out->Attach(nullptr, false, true, true);
    return st != 0 ? st : QON_FD_FAIL;
  }
  m->SetScanContext(calculator, matrix.m, nullptr, reduction, size);
  return 0;
}

// Makes a manager of its own rather than using ISMan, so the shrink factor and the output format
// of the consumer do not disturb the record's managers.
int16_t QonGFileData::CreateOpenISForInput2(QonZObjRef* out, int32_t shrinkFactor, int32_t* orientationOut,
                                            int32_t outputFormat) {
  GetMainPathA(nullptr);
  if (!IsRaw || !out) return QON_FD_FAIL;
  TraceScope trace("QonGFileData::CreateOpenISForInput2() Create", __FILE__, __LINE__);
  QonGDevelopParam* set = GetDevelopParam();
  if (!set) return QON_FD_FAIL;
  QonBRawReadParam block;
  int16_t r = FillRawReadParam(set, &block);
  if (r != 0) return r;
  if (block.SetShrinkFactor(shrinkFactor) != 0) return QON_FD_FAIL;
  QonZObjRef made;
  QonEDevelopISManager* m = qonfd::NewManager(&made) ? Manager(made) : nullptr;
  if (!m) return QON_FD_FAIL;
  // Caching is off for this manager, and the image is developed with orientation 1, that is
  // unturned. The caller gets the turn to apply through orientationOut.
  m->SetCacheModes(0, 0, 0);
  m->SetDevelopParam(&block, outputFormat, false, 1);
  QonYPathSpecA main;
  GetMainPathA(&main);
  if ((r = m->OpenSource(main, nullptr, 0)) != 0) return r;
  if ((r = m->GetDevelopedImageServer(out, false)) != 0) return r;
  if (orientationOut) {
    *orientationOut = 1;
    QonEImageServer* node = Node(*out);
    QonEImageInfo* info = node ? node->GetImageInfo() : nullptr;
    // An orientation of -1 in the image information leaves the reported value at 1; otherwise the
    // file's and the user's orientations are combined into one.
    if (info && info->GetOrientation() != -1)
      *orientationOut = ComposeExifOrientation(info->GetOrientation(), GetUserOrientation());
  }
  return 0;
}

QonEImageInfo* QonGFileData::GetMainImageInfo(bool force) {
  // After a failure the file is not opened again, not even with force.
  if (ImageInfoFailed) return Held<QonEImageInfo>(ImageInfo);
  if (!force && ImageInfo.object) return Held<QonEImageInfo>(ImageInfo);
  TraceScope trace("QonGFileData::GetMainImageInfo() Get", __FILE__, __LINE__);
  QonYPathSpecA main;
  GetMainPathA(&main);
  // Only raw files have a develop chain; the others are read as images.
  if (GetFileDataUseNewEngine() && IsRaw) {
    static QonYPerformanceProfiler section("QonGFileData::GetMainImageInfo() : 時間");
    QonEProfilerScope timed(section);
    // Remembers whether a manager was there before this call, which decides below if it may be
    // thrown away again.
    const bool had = ISMan.object || ThumbnailISMan.object;
    QonZObjRef local;
    if (GetISMan(&local, force, false) == 0) {
      QonEDevelopISManager* m = Manager(local);
      QonEImageInfo* info = m ? m->GetImageInfo() : nullptr;
      // The manager owns its information and may be released a few lines down, so the record keeps
      // a clone.
      ImageInfo.SetLocked(info ? info->Clone() : nullptr);
    }
    // The local reference goes first, so that it does not keep the manager alive past ClearImages.
    // A manager made only for this query is dropped unless the record is the current one; browsing
    // many records would otherwise keep one manager for each.
    local.SetLocked(nullptr);
    if (!had && !IsCurrentRecord()) ClearImages();
  } else {
    QonZObjRef server;
    if (qonfd::OpenImageServerForFile(&server, main, nullptr, GetUserOrientation()) == 0 && Node(server)) {
      QonEImageInfo* info = Node(server)->GetImageInfo();
      ImageInfo.SetLocked(info ? info->Clone() : nullptr);
    } else {
      ImageInfo.SetLocked(nullptr);
    }
  }
  if (!ImageInfo.object) ImageInfoFailed = 1;
  return Held<QonEImageInfo>(ImageInfo);
}

// Returns null when there is no image information. The first call may open the file.
QonERawInfo* QonGFileData::GetMainRawReadParam(bool force) {
  QonEImageInfo* info = GetMainImageInfo(force);
  return info ? info->GetRawInfo() : nullptr;
}

// The last node's bounds (valid: its rectangle) through ISMan for a raw
// file with UseNewEngine set, else through a one-off server.
void QonGFileData::MainRect(QonZRect* out, bool force, bool valid) {
  if (!out) return;
  *out = QonZRect();
  // The rectangle has been emptied by now, so an empty one is what callers see on failure.
  if (ImageInfoFailed) return;
  QonYPathSpecA main;
  GetMainPathA(&main);
  if (GetFileDataUseNewEngine() && IsRaw) {
    QonZObjRef local;
    // The develop parameters are applied here, so the rectangle follows the record's present
    // settings and orientation. GetDefaultDevelopedImageRect does not apply them.
    if (GetISMan(&local, force, true) != 0 || !Manager(local)) {
      ImageInfoFailed = 1;
      return;
    }
    *out = valid ? Manager(local)->GetImageValidRect() : Manager(local)->GetImageRect();
    return;
  }
  QonZObjRef server;
  if (qonfd::OpenImageServerForFile(&server, main, nullptr, GetUserOrientation()) != 0 || !Node(server)) {
    ImageInfoFailed = 1;
    return;
  }
  if (valid) {
    Node(server)->GetRect(out);
  } else {
    Node(server)->GetBounds(out);
  }
}

void QonGFileData::GetMainImageRect(QonZRect* out, bool force) {
  TraceScope trace("QonGFileData::GetMainImageRect() Get", __FILE__, __LINE__);
  MainRect(out, force, false);
}

void QonGFileData::GetMainImageValidRect(QonZRect* out, bool force) {
  TraceScope trace("QonGFileData::GetMainImageValidRect() Get", __FILE__, __LINE__);
  MainRect(out, force, true);
}

void QonGFileData::GetDefaultDevelopedImageRect(QonZRect* out, bool force) {
  if (!out) return;
  *out = QonZRect();
  if (ImageInfoFailed || !GetFileDataUseNewEngine()) return;
  TraceScope trace("QonGFileData::GetDefaultDevelopedImageRect() Get", __FILE__, __LINE__);
  QonYPathSpecA main;
  GetMainPathA(&main);
  if (!IsRaw) {
    QonZObjRef server;
    if (qonfd::OpenImageServerForFile(&server, main, nullptr, GetUserOrientation()) != 0 || !Node(server)) {
      ImageInfoFailed = 1;
      return;
    }
    Node(server)->GetRect(out);
    return;
  }
  QonZObjRef local, source;
  // Takes the rectangle from the source server, ahead of the develop stages, so that the present
  // edits do not enter into it.
  if (GetISMan(&local, force, false) != 0 || !Manager(local) || Manager(local)->GetSourceImageServer(&source) != 0 ||
      !Node(source)) {
    ImageInfoFailed = 1;
    return;
  }
  Node(source)->GetRect(out);
  auto* bayer = dynamic_cast<QonEISInputBayerBase*>(Node(source));
  // Such a source delivers half the lines. A rectangle with top 10 and bottom 500 becomes 20 and
  // 1000; left and right stay.
  if (bayer && bayer->NeedsVerticalDoubling() == 1) {
    out->top *= 2;
    out->bottom *= 2;
  }
}

// Null params stand for the record's own set. The cached histogram is reused only while the
// parameters compare equal and the mode is the same.
int16_t QonGFileData::GetISScanHistResult(QonZObjRef* out, const QonGDevelopParam* params, int32_t mode) {
  if (!params) params = GetDevelopParam();
  if (!params) return QON_FD_FAIL;
  auto* last = Held<QonGDevelopParam>(ScanHistParam);
  int16_t status = 0;
  if (!(ScanHistResult.object && last && !(*last != *params) && ScanHistMode == mode)) {
    TraceScope trace("QonGFileData::GetISScanHistResult() Get", __FILE__, __LINE__);
    QonYPathSpecA main;
    GetMainPathA(&main);
    QonBRawReadParam block;
    if (params->isRaw) FillRawReadParam(params, &block);
    block.SetShrinkFactor(4);
    const QonZRect trim = params->outputRect;
    QonZObjRef result;
    if (GetFileDataUseNewEngine() && IsRaw) {
      // Mode 0 scans the analysis source and mode 1 the developed image; a raw file accepts no
      // other.
      if (mode != 0 && mode != 1) return QON_FD_FAIL;
      // The guard stays in place until the scan is finished, because the settings made below
      // belong to the shared analysis manager.
      QonZContentsLock guard;
      status = GetAnalysisISMan(&guard, false, false);
      if (status != 0) return status;
      QonEDevelopISManager* m = Manager(AnalysisISMan);
      m->SetDevelopParam(&block, 32, false, 1);
      m->ClearWarningLevels();
      m->ClearColorTransform();
      QonZObjRef server;
      QonZRect rect = trim;
      if (mode == 0) {
        status = m->GetAnalysisSourceImageServer(&server);
      } else {
        status = m->GetDevelopedImageServer(&server, false);
        // The developed image is shrunk by 4, so the trim is too: (400,200)-(2001,1000) becomes
        // (100,50)-(500,250), with fractions cut off. Mode 0 uses the trim unscaled.
        rect = QonZRect(trim.left / 4, trim.top / 4, trim.right / 4, trim.bottom / 4);
      }
      if (status == 0 && !Node(server)) status = QON_FD_FAIL;
      // An empty trim means the whole image.
      if (status == 0) status = ScanHistogram(Node(server), trim.IsEmpty() ? nullptr : &rect, &result);
    } else {
      // Other images are read at full size, which overrides the factor of 4 set above, and are
      // scanned whole.
      if (!IsRaw) block.SetShrinkFactor(1);
      QonZObjRef server;
      status = qonfd::OpenImageServerForFile(&server, main, &block, GetUserOrientation());
      if (status == 0 && !Node(server)) status = QON_FD_FAIL;
      if (status == 0) status = ScanHistogram(Node(server), nullptr, &result);
    }
    if (status == 0) {
      // The record keeps its own duplicate, so that later edits to params show up as a difference.
      // It is made before anything is stored, so a failure here leaves the old result, parameters
      // and mode matching each other.
      QonGDevelopParam* dup = params->Dup();
      if (!dup) return QON_FD_FAIL;
      ScanHistResult.Assign(result);
      ScanHistParam.SetLocked(dup);
      ScanHistMode = mode;
    }
  }
  if (out) out->Assign(ScanHistResult);
  return ScanHistResult.object ? 0 : (status != 0 ? status : QON_FD_FAIL);
}

// Works in sensor coordinates, with right and bottom exclusive. The output pointers may be null,
// and they are written only on success.
int16_t QonGFileData::ScanBayerData(double* meanR, double* meanGr, double* meanGb, double* meanB, double* rangeR,
                                    double* rangeGr, double* rangeGb, double* rangeB, QonZRect rect, QonZRect* used) {
  TraceScope trace("QonGFileData::ScanBayerData()", __FILE__, __LINE__);
  GetMainPathA(nullptr);
  if (!GetFileDataUseNewEngine() || !IsRaw) return QON_FD_FAIL;
  QonZContentsLock guard;
  int16_t r = GetAnalysisISMan(&guard, false, false);
  if (r != 0) return r;
  QonZObjRef holder;
  if ((r = Manager(AnalysisISMan)->GetAnalysisSourceImageServer(&holder)) != 0) return r;
  QonEImageServer* node = Node(holder);
  if (!node) return QON_FD_FAIL;
  QonZRect bounds;
  if ((r = node->GetBounds(&bounds)) != 0) return r;
  // Parts outside the image are cut away; used reports what was really measured.
  const QonZRect area = rect & bounds;
  if (area.IsEmpty()) return QON_FD_FAIL;
  const int32_t bytes = node->GetBytesPerPixel();
  // A sample is read from two bytes, so a narrower pixel cannot be used.
  if (bytes < 2) return QON_FD_FAIL;
  std::vector<uint8_t> line(size_t(area.Width()) * size_t(bytes));
  const int32_t pattern = node->GetBayerPattern();
  // 64-bit sums: a large rectangle of 16-bit samples passes 32 bits.
  uint64_t sum[4] = {0, 0, 0, 0};
  int64_t count[4] = {0, 0, 0, 0};
  int32_t maxv[4] = {0, 0, 0, 0};
  int32_t minv[4] = {std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max(),
                     std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max()};
  if ((r = node->BeginRect(&area, nullptr)) != 0) return r;
  for (int32_t y = area.top; y < area.bottom; ++y) {
    if ((r = node->ReadLine(line.data())) != 0) break;
    // With an unknown pattern the lines are still read but not counted, and all four means come
    // out as -1.
    if (pattern < 0 || pattern > 3) continue;
    for (int32_t x = area.left; x < area.right; ++x) {
      // Index 0 is R, 1 the green in red rows, 2 the green in blue rows and 3 B. With pattern 1,
      // the pixel at (0,0) gives 0 ^ 1 = 1, and the one at (1,0) gives 1 ^ 1 = 0, which is R.
      // Image coordinates are used, so a rectangle starting on an odd column is still sorted
      // correctly.
      const int32_t c = (((y & 1) << 1) | (x & 1)) ^ pattern;
      const uint8_t* p = &line[size_t(x - area.left) * size_t(bytes)];
      // The low byte comes first: 0x34, 0x12 gives 0x1234, or 4660.
      const int32_t v = p[0] | (p[1] << 8);
      sum[c] += uint64_t(v);
      ++count[c];
      if (v > maxv[c]) maxv[c] = v;
      if (v < minv[c]) minv[c] = v;
    }
  }
  // Also runs after a failed read, because the loop is left with break, so each BeginRect that
  // succeeded is closed.
  node->EndRect();
  if (r != 0) return r;
  double* means[4] = {meanR, meanGr, meanGb, meanB};
  double* ranges[4] = {rangeR, rangeGr, rangeGb, rangeB};
  for (int c = 0; c < 4; ++c) {
    // A colour without samples, as in a rectangle one pixel wide, gets a mean of -1, which no real
    // sample can give.
    if (means[c]) *means[c] = count[c] ? double(sum[c]) / double(count[c]) : -1.0;
    if (ranges[c]) *ranges[c] = double(maxv[c]) - double(minv[c]);
  }
  if (used) *used = area;
  return 0;
}

int16_t QonGFileData::ReleaseSideISMans() {
  // ISMan itself stays with its full-size data and loses only its reduced caches; the other four
  // managers are dropped.
  if (QonEDevelopISManager* m = Manager(ISMan)) m->ClearReducedCaches();
  HalfSizeISMan.SetLocked(nullptr);
  QuarterSizeISMan.SetLocked(nullptr);
  AnalysisISMan.SetLocked(nullptr);
  ThumbnailISMan.SetLocked(nullptr);
  return 0;
}

// --- cache modes -----------------------------------------------------------------------------

int16_t QonGFileData::SetCacheModes(int32_t first, int32_t second, int32_t third) {
  for (QonZObjRef* h : {&ISMan, &HalfSizeISMan, &QuarterSizeISMan, &ThumbnailISMan})
    if (QonEDevelopISManager* m = Manager(*h)) m->SetCacheModes(first, second, third);
  return 0;
}

int16_t QonGFileData::ClearCacheModes() { return SetCacheModes(0, 0, 0); }

int16_t QonGFileData::SetChainModes(int32_t first, int32_t second) {
  for (QonZObjRef* h : {&ISMan, &HalfSizeISMan, &QuarterSizeISMan, &ThumbnailISMan})
    if (QonEDevelopISManager* m = Manager(*h)) m->SetPreGainModes(first, second);
  return 0;
}

int16_t QonGFileData::GetChainModes(int32_t* first, int32_t* second) {
  // ISMan answers for all, as SetChainModes gives the managers the same values. Without it the
  // result is -1 and the outputs are not written.
  QonEDevelopISManager* m = Manager(ISMan);
  if (!m) return -1;
  m->GetPreGainModes(first, second);
  return 0;
}
